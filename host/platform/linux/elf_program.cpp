/*
 * Judges a program by its ELF header alone; the bytes after it are not looked at.
 */
#include "platform/linux/elf_program.hpp"

#include <elf.h>

#include <cstring>

namespace tw {

bool is_x86_64_elf_program(std::string_view bytes) {
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header) {
        return false;
    }
    // Copied out because the bytes may not be aligned for an Elf64_Ehdr.
    std::memcpy(&header, bytes.data(), sizeof header);
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
           header.e_ident[EI_VERSION] == EV_CURRENT &&
           (header.e_type == ET_EXEC || header.e_type == ET_DYN) && header.e_machine == EM_X86_64 &&
           header.e_entry != 0;
}

}  // namespace tw
