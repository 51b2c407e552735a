/*
 * Keeps the current fault hook in one atomic pointer, so it can be swapped while other threads
 * run.
 */
#include "common/panic.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/thread_name.hpp"

namespace tw {
namespace {
std::atomic<PanicHook> current_hook{&default_panic_hook};
}

PanicHook set_panic_hook(PanicHook hook) {
    return current_hook.exchange(hook);
}

void default_panic_hook(std::string_view message, const std::source_location& where) {
    const std::string name = current_thread_name();
    // The message is a view that need not end in NUL, hence the explicit length.
    std::fprintf(stderr, "thread '%s' panicked at %s:%u:\n%.*s\n", name.c_str(), where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
}

void panic(std::string_view message, std::source_location where) {
    current_hook.load()(message, where);
    // _Exit runs no destructors or exit handlers and need not flush streams, so a hook must flush
    // its own output.
    std::_Exit(101);
}

}  // namespace tw
