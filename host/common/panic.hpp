#pragma once
// The host's one fault path for broken invariants. The hook (the crash reports install theirs,
// chaining the one before) runs on the faulting thread; then the process ends.
#include <source_location>
#include <string_view>

namespace tw {

using PanicHook = void (*)(std::string_view message, const std::source_location& where);

// Installs a hook and answers the one it replaces (the default hook when none was set).
PanicHook set_panic_hook(PanicHook hook);

// Writes "thread '<name>' panicked at <file>:<line>:" and the message to standard error.
void default_panic_hook(std::string_view message, const std::source_location& where);

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace tw
