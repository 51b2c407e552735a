/*
 * Turns a panic or a termination into a queued crash report, then passes control to the handler
 * that was in place before. Both entry points, report_panic and report_terminate, go through
 * queue_fault_report, which reads the settings, builds the texts with panic_texts and stores them
 * with a bounded wait for the queue lock. install_report_panic_hook saves the earlier handlers;
 * where none is saved, default_panic_hook or std::abort takes over.
 */
#include "reports/report_panic.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/thread_name.hpp"
#include "platform/backtrace.hpp"
#include "platform/fatal_signals.hpp"
#include "reports/report.hpp"
#include "reports/report_queue.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

// Static initialisation runs on the program's main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();

std::atomic<PanicHook> previous_hook{nullptr};
std::atomic<std::terminate_handler> previous_terminate{nullptr};
std::once_flag installed;

// On while this thread builds and queues a fault report: a second fault passes straight on.
thread_local bool reporting_fault = false;

std::string faulting_thread_name() {
    const std::string name = current_thread_name();
    if (!name.empty() && name != "<unnamed>") {
        return name;
    }
    return std::this_thread::get_id() == main_thread_id ? "main" : "unnamed";
}

void queue_fault_report(std::string_view message, std::string_view location) {
    // The abort that may follow is this fault, not another one.
    note_fault_reported();
    if (reporting_fault) {
        return;
    }
    reporting_fault = true;
    try {
        const QueueSettings settings = process_queue_settings();
        if (settings.enabled && settings.dir) {
            Report report = new_report(SOURCE_LAUNCHER, KIND_CRASH);
            auto texts =
                panic_texts(message, location, faulting_thread_name(), capture_backtrace());
            report.summary = std::move(texts.summary);
            report.log = std::move(texts.log);
            queue_report_with(std::move(report), settings, LockWait::Bounded);
        }
    } catch (...) {
        // The fault is already fatal; its report is best effort.
    }
    // The catch above swallows whatever was thrown, so this line is reached and a later panic on
    // this thread can be reported if the process goes on.
    reporting_fault = false;
}

std::string current_exception_message() {
    // Null when the termination came without an exception in flight; that case and an exception
    // not derived from std::exception both give "panic".
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
        }
    }
    return "panic";
}

}  // namespace

PanicTexts panic_texts(std::string_view message, std::string_view location, std::string_view thread,
                       std::string_view backtrace) {
    PanicTexts texts;
    // The summary is part of the signature that admit compares, so two panics with the same place
    // and first line count as duplicates for a day, even if their logs differ.
    texts.summary = fmt::format("panicked at {}: {}", location, first_line(message));
    texts.log = fmt::format("panicked at {}:\n{}\n\nthread: {}\n\n{}", location, message, thread,
                            backtrace);
    return texts;
}

void report_panic(std::string_view message, const std::source_location& where) {
    queue_fault_report(message, fmt::format("{}:{}", where.file_name(), where.line()));
    const PanicHook previous = previous_hook.load();
    (previous != nullptr ? previous : &default_panic_hook)(message, where);
}

void report_terminate() {
    // A termination carries no source location of its own.
    queue_fault_report(current_exception_message(), "<unknown>:0");
    if (const std::terminate_handler previous = previous_terminate.load()) {
        previous();
    }
    std::abort();
}

void install_report_panic_hook() {
    // A second run would get report_panic and report_terminate back as the earlier handlers, and
    // each would then call itself without end.
    std::call_once(installed, [] {
        previous_hook.store(set_panic_hook(&report_panic));
        previous_terminate.store(std::set_terminate(&report_terminate));
    });
}

}  // namespace tw::reports
