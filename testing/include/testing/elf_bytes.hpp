#pragma once
// Bytes that read as a Linux x86-64 program (an ELF header of a position-independent executable
// with an entry point) followed by `payload`; enough for the checks that look at a package.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tw::testing {

inline std::string elf_program_bytes(std::string_view payload) {
    std::string header(64, '\0');
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(header.data(), ident, sizeof ident);
    const std::uint16_t type = 3, machine = 62;
    const std::uint32_t version = 1;
    const std::uint64_t entry = 0x1040;
    std::memcpy(header.data() + 16, &type, 2);
    std::memcpy(header.data() + 18, &machine, 2);
    std::memcpy(header.data() + 20, &version, 4);
    std::memcpy(header.data() + 24, &entry, 8);
    return header + std::string(payload);
}

}  // namespace tw::testing
