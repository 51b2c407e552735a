/*
 * Provokes real faults in child processes and checks the crash files they leave behind. A child
 * installs the handlers, arms the report text and dies, and the parent then reads the .crash file
 * from the reports folder and has it adopted into the queue, as the next start would. The folder
 * is the only channel between the two, because changes to the child's memory are lost with it.
 * Other tests cover how the handlers share a signal with those installed before or after them, and
 * how the prepared JSON text is filled in.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "common/clock.hpp"
#include "common/thread_name.hpp"
#include "platform/fatal_signals.hpp"
#include "process_reports.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/report_panic.hpp"
#include "reports/report_queue.hpp"
#include "reports/report_switches.hpp"
#include "reports/signal_reports.hpp"

namespace tw::reports {
namespace {

using test::lines;

namespace fs = std::filesystem;

// A folder that cannot be opened gives an empty list instead of an exception, because the error
// goes to ec. The order of the files is unspecified, so callers check the count before they use
// the first one.
std::vector<fs::path> crash_files(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".crash")
            files.push_back(e.path());
    }
    return files;
}

// Gives an empty string when the file cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child's start as the launcher's: handlers first, then the armed text. No core files.
void start_like_the_launcher() {
    // A size limit of zero keeps the deliberate crashes from writing core files.
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    // Exit code 99 matches none of the expected endings, so a failed setup shows up as itself and
    // not as a missing report.
    if (!install_fatal_signal_handlers() || !arm_signal_reports())
        std::_Exit(99);
}

// The pointer itself is volatile, so the compiler has to load it and cannot treat the store
// through it as a known null access and drop it. The variable zero does the same for the division.
int* volatile nowhere = nullptr;
volatile int zero = 0;

// Real faults, which the sanitized build's checks would otherwise turn into reports of their own.
[[gnu::no_sanitize("undefined")]] void segfault() {
    *nowhere = 1;
}
void bus_error() {
    // A page of a file mapped beyond the file's end.
    FILE* file = std::tmpfile();
    // The temporary file is empty, yet mapping a page of it succeeds. Only the read below raises
    // SIGBUS, and volatile keeps that read although its result is discarded.
    auto* page = static_cast<volatile char*>(
        ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, ::fileno(file), 0));
    (void)page[0];
}
void illegal_instruction() {
    // On x86 this becomes an undefined instruction, which the kernel reports as SIGILL.
    __builtin_trap();
}
volatile int seven = 7;
// Integer division by zero traps as SIGFPE on x86. Both operands and the result are volatile, so
// the division is neither computed at compile time nor removed.
[[gnu::no_sanitize("undefined")]] void divide_by_zero() {
    volatile int n = seven / zero;
    (void)n;
}

struct Fault {
    int signal;
    const char* name;
    void (*raise_it)();
};

// Each test starts from a fresh reports folder, so the files it counts are its own.
class FatalSignalTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = test::fresh_process_reports(); }
    fs::path dir_;
};

// Follows a report along its whole way: fault, crash file, adoption, queue entry. The identifier
// ties the steps together, as it is the stem of the crash file, the crash_id inside it and the
// stem of the queued .json file.
TEST_F(FatalSignalTest, EachSignalLeavesOneCrashFileThatTheNextStartQueues) {
    const Fault faults[] = {{SIGSEGV, "SIGSEGV", segfault},
                            {SIGBUS, "SIGBUS", bus_error},
                            {SIGILL, "SIGILL", illegal_instruction},
                            {SIGFPE, "SIGFPE", divide_by_zero},
                            {SIGABRT, "SIGABRT", std::abort}};
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // SetUp runs once per test, not once per fault. Without a new folder here, the entry
        // adopted for one signal would still be in the queue when the next one is counted.
        dir_ = test::fresh_process_reports();
        // Read before the child starts, so the time it stores can be equal or later but not
        // earlier.
        const std::uint64_t before = now_unix_secs();
        EXPECT_EXIT(
            {
                start_like_the_launcher();
                fault.raise_it();
            },
            ::testing::KilledBySignal(fault.signal), "");
        const auto files = crash_files(dir_);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(test::queue_files(dir_).empty())
            << "the queue itself is left to the next start";
        const std::string id = files[0].stem().string();
        EXPECT_TRUE(is_report_id(id));
        const auto queued = read_queued(read_file(files[0]));
        ASSERT_TRUE(queued) << queued.error() << "\n" << read_file(files[0]);
        const Report& r = queued->body;
        EXPECT_GE(queued->queued_at, before);
        EXPECT_EQ(r.crash_id, id);
        EXPECT_EQ(r.source, "launcher");
        EXPECT_EQ(r.kind, "crash");
        EXPECT_EQ(r.summary, std::string("crashed with signal ") + fault.name);
        // Both stamps have to describe the same second, one as a number and the other as text.
        EXPECT_EQ(r.occurred_at, format_occurred_at(queued->queued_at));
        const auto log = lines(r.log);
        ASSERT_GT(log.size(), 5u) << r.log;
        EXPECT_EQ(log[0], std::string("crashed with signal ") + fault.name + ":");
        EXPECT_TRUE(log[1].starts_with("signal " + std::to_string(fault.signal) + ", ")) << log[1];
        EXPECT_EQ(log[3], "thread: main");
        EXPECT_TRUE(log[5].starts_with("   0: ")) << r.log;

        // The result is the number of reports that reached the queue. Adoption also removes the
        // crash file, so a later start cannot queue it again.
        EXPECT_EQ(adopt_signal_crash_files(dir_), 1);
        EXPECT_TRUE(crash_files(dir_).empty());
        const auto entries = list_queue(dir_, now_unix_secs());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path.filename(), id + ".json");
        EXPECT_EQ(entries[0].content.body.summary, r.summary);
        EXPECT_EQ(entries[0].content.body.occurred_at, r.occurred_at);
    }
}

// The kernel delivers a fault to the thread that caused it, so the handler runs on the named
// thread and can report that name. The join never returns.
TEST_F(FatalSignalTest, AFaultOnANamedThreadNamesIt) {
    EXPECT_EXIT(
        {
            start_like_the_launcher();
            std::thread([] {
                set_current_thread_name("tw-task-3");
                segfault();
            }).join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto files = crash_files(dir_);
    ASSERT_EQ(files.size(), 1u);
    const auto queued = read_queued(read_file(files[0]));
    ASSERT_TRUE(queued);
    EXPECT_EQ(lines(queued->body.log)[3], "thread: tw-task-3");
}

// The tag is set after the text was armed, so configuring has to bring the armed text up to date.
TEST_F(FatalSignalTest, TheCrashFileCarriesThePlayersTagOfTheMoment) {
    EXPECT_EXIT(
        {
            start_like_the_launcher();
            reports_configure(true, std::string("Fen#2041"));
            segfault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto files = crash_files(dir_);
    ASSERT_EQ(files.size(), 1u);
    const auto queued = read_queued(read_file(files[0]));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->body.player_tag, "Fen#2041");
}

TEST_F(FatalSignalTest, ReportsOffWriteNothing) {
    // Set before the child starts, so the child crashes with reports already off. It must still
    // die by the signal, and not even the folder may appear.
    REPORTS_ENABLED.store(false);
    EXPECT_EXIT(
        {
            start_like_the_launcher();
            segfault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(fs::exists(dir_));
}

// The exception escapes its thread, so the hook reports it as a panic, and the abort that follows
// raises SIGABRT. That signal must not add a crash file for the same event. The expected stderr
// text comes from the default terminate handler, which shows that it still ran.
TEST_F(FatalSignalTest, APanicThatAbortsIsReportedOnce) {
    EXPECT_EXIT(
        {
            start_like_the_launcher();
            install_report_panic_hook();
            std::thread([] { throw std::runtime_error("bad state"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "terminate called");
    EXPECT_TRUE(crash_files(dir_).empty());
    const auto entries = list_queue(dir_, now_unix_secs());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content.body.summary, "panicked at <unknown>:0: bad state");
}

// A handler installed before ours still runs, after the report.
TEST_F(FatalSignalTest, TheHandlerFoundBeforeRunsAfterTheReport) {
    EXPECT_EXIT(
        {
            struct sigaction earlier {};
            earlier.sa_sigaction = [](int, siginfo_t*, void*) { std::_Exit(7); };
            earlier.sa_flags = SA_SIGINFO;
            ::sigaction(SIGSEGV, &earlier, nullptr);
            start_like_the_launcher();
            segfault();
        },
        ::testing::ExitedWithCode(7), "");
    // The earlier handler ends the process at once, so a file can exist only if the report was
    // written before that handler was called.
    EXPECT_EQ(crash_files(dir_).size(), 1u);
}

// As the web view's script engine does: a handler put in front of ours takes the faults of its
// own guard pages and hands every other one on.
struct sigaction engine_before {};
void* guard_page = nullptr;

// Making the page writable and returning restarts the faulting instruction, which then succeeds.
// Other faults go to the saved handler through its three-argument form, so that handler must have
// been installed with SA_SIGINFO.
void engine_handler(int signal, siginfo_t* info, void* context) {
    if (info->si_addr == guard_page) {
        ::mprotect(guard_page, 4096, PROT_READ | PROT_WRITE);
        return;
    }
    engine_before.sa_sigaction(signal, info, context);
}

TEST_F(FatalSignalTest, FaultsAHandlerInFrontTakesNeverBecomeReports) {
    // The engine's handler is installed after the launcher's and saves it in engine_before. The
    // write to the guard page is repaired and must leave no file, or the child exits with 3. The
    // null write that follows is handed on and gives the one report.
    EXPECT_EXIT(
        {
            start_like_the_launcher();
            guard_page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            struct sigaction engine {};
            engine.sa_sigaction = engine_handler;
            engine.sa_flags = SA_SIGINFO;
            sigfillset(&engine.sa_mask);
            ::sigaction(SIGSEGV, &engine, &engine_before);
            *static_cast<volatile int*>(guard_page) = 1;
            if (!crash_files(dir_).empty())
                std::_Exit(3);
            segfault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(crash_files(dir_).size(), 1u);
}

TEST_F(FatalSignalTest, TheNextStartHoldsCrashFilesToTheQueuesRules) {
    fs::create_directories(dir_);
    // Puts a complete queue record straight into the folder under the .crash name, with no fault
    // behind it. The password in the log shows that redaction happens during adoption.
    auto crash_file = [&](const std::string& summary) {
        Report r = new_report(SOURCE_LAUNCHER, KIND_CRASH);
        r.summary = summary;
        r.log = "crashed with signal SIGSEGV:\nlauncher --password hunter2";
        std::ofstream(dir_ / (r.crash_id + ".crash")) << write_queued_json(Queued{1, 0, 0, r});
    };
    crash_file("crashed with signal SIGSEGV");
    crash_file("crashed with signal SIGSEGV");
    std::ofstream(dir_ / "0a1b2c3d-0000-4000-8000-000000000009.crash") << "{broken";
    // Of the three files only one is queued: the second repeats the first one's crash under
    // another identifier, and the third is not valid JSON. All three are removed all the same.
    EXPECT_EQ(adopt_signal_crash_files(dir_), 1) << "the second is the same crash again";
    EXPECT_TRUE(crash_files(dir_).empty());
    const auto entries = list_queue(dir_, now_unix_secs());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].content.body.log.find("hunter2"), std::string::npos)
        << "redacted: " << entries[0].content.body.log;
}

// The report is rendered in advance as five pieces with four gaps: time, signal name, log and
// stamp. The os and the player tag imitate markers that contain the report's own identifier, so
// the text must be split at the real gaps and not at look-alikes inside a field.
TEST(SignalCrashText, ReadsBackAroundAwkwardFields) {
    Report base = new_report(SOURCE_LAUNCHER, KIND_CRASH);
    base.os = "Linux \"x\\y\" \xc3\xa9 @signal-" + base.crash_id + "@";
    base.player_tag = "tag\n@stamp-" + base.crash_id + "@";
    const auto text = signal_crash_text(base);
    ASSERT_TRUE(text);
    // The log goes into a finished JSON string, so its line break has to arrive escaped. Reading
    // the text back turns it into a real one.
    const std::string filled = text->before_time + "42" + text->before_signal + "SIGBUS" +
                               text->before_log + "line\\nnext" + text->before_stamp +
                               "1970-01-01T00:00:42Z" + text->tail;
    const auto queued = read_queued(filled);
    ASSERT_TRUE(queued) << filled;
    EXPECT_EQ(queued->queued_at, 42u);
    EXPECT_EQ(queued->body.os, base.os);
    EXPECT_EQ(queued->body.player_tag, base.player_tag);
    EXPECT_EQ(queued->body.summary, "crashed with signal SIGBUS");
    EXPECT_EQ(queued->body.log, "line\nnext");
}

}  // namespace
}  // namespace tw::reports
