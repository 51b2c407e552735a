#pragma once
// The host's fault path: a crash report about the fault is queued (when reports are on) before
// the handler that was in place runs and the process ends. Host panics arrive through the panic
// hook, uncaught exceptions and other terminations through the terminate handler. Nothing here
// runs inside a signal handler; a fatal signal that follows such a fault (the abort after a
// termination) reports nothing more.
#include <source_location>
#include <string>
#include <string_view>

namespace tw::reports {

// The panic hook: queues the report, then calls the hook installed before it.
void report_panic(std::string_view message, const std::source_location& where);

// The terminate handler: queues the report, then calls the handler installed before it.
[[noreturn]] void report_terminate();

// Installs both, once; later calls change nothing.
void install_report_panic_hook();

// The crash report's texts, for the given fault.
struct PanicTexts {
    std::string summary;
    std::string log;
};
PanicTexts panic_texts(std::string_view message, std::string_view location, std::string_view thread,
                       std::string_view backtrace);

}  // namespace tw::reports
