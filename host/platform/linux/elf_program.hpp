#pragma once
// Whether bytes are a program this machine can start: a 64-bit little-endian ELF executable (or
// position-independent executable) for x86-64 with an entry point.
#include <string_view>

namespace tw {

bool is_x86_64_elf_program(std::string_view bytes);

}  // namespace tw
