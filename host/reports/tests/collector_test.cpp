/*
 * Tests how a game's exit becomes a crash report: what counts as evidence, which summary, log and
 * attachments are chosen, and what reaches the queue. The fixture builds a folder tree in a
 * temporary directory and stamps files with times relative to kStart, so that a file's age decides
 * whether it belongs to the session. Four cases call collect_game_crash directly; two go through
 * collect_crash_after_exit and a runner and then read the queue. The last test covers how the
 * evidence folders are derived from the environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "common/clock.hpp"
#include "common/json_depth.hpp"
#include "platform/thread_pool_runner.hpp"
#include "process_reports.hpp"
#include "reports/crash_collector.hpp"
#include "reports/evidence_folders.hpp"
#include "reports/report_queue.hpp"

namespace tw::reports {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 1'700'000'000;  // Unix seconds of the game's start
// The same moment in FILETIME ticks of 100 ns, ten million to the second, which is the form
// GameExit is given.
constexpr std::uint64_t kStartTicks = FILETIME_UNIX_EPOCH + kStart * 10'000'000ULL;

void set_mtime(const fs::path& path, std::int64_t offset_secs) {
    struct timespec times[2];
    // A negative offset wraps in the unsigned sum and still comes out right: kStart plus -3 is
    // 1,699,999,997.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(kStart + offset_secs);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void put(const fs::path& path, const std::string& content, std::int64_t offset_secs = 5) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement; a write flushed after set_mtime
    // would replace the chosen time.
    std::ofstream(path, std::ios::binary) << content;
    set_mtime(path, offset_secs);
}

// Call it after the folder has been filled, since adding an entry renews the folder's own
// modification time.
void folder(const fs::path& path, std::int64_t offset_secs) {
    fs::create_directories(path);
    set_mtime(path, offset_secs);
}

class CollectorTest : public ::testing::Test {
  protected:
    GameExit exit_of(std::string game, std::optional<std::int32_t> code) const {
        return GameExit{std::move(game), install_, "1.4.2", "live", code, kStartTicks};
    }
    std::optional<Report> collect(const GameExit& exit) {
        return collect_game_crash(*files_, exit, local_, documents_);
    }

    // Declared first because the paths below are built from it, and members are initialised in
    // declaration order.
    testing::TempDir temp_;
    fs::path install_ = temp_.path() / "games" / "brackenmoor";
    fs::path local_ = temp_.path() / "local";
    fs::path documents_ = temp_.path() / "Documents";
    fs::path outside_ = temp_.path() / "outside";
    std::shared_ptr<EvidenceFiles> files_ = make_evidence_files();
};

// The fixture of a Brackenmoor crash: two crash folders (the newer wins), one from before the
// session, a game log with two markers, the session record, and links that lead outside.
void brackenmoor_crash_tree(const fs::path& install, const fs::path& local,
                            const fs::path& outside) {
    const fs::path crash = install / "Brackenmoor/Saved/Crashes/CrashA";
    put(crash / "CrashContext.runtime-xml",
        "<Root><ErrorMessage>\n  Access violation at 0x0 \nmore</ErrorMessage>");
    // Eight texts besides the context file make nine candidates, and the report is expected to
    // hold seven, so g.txt and h.txt fall away.
    for (const auto name :
         {"a.log", "b.txt", "c.json", "d.xml", "e.txt", "f.txt", "g.txt", "h.txt"}) {
        put(crash / name, std::string("content of ") + name);
    }
    put(crash / "UEMinidump.dmp", "MDMP");
    put(outside / "secret.txt", "private");
    // In byte order '0' sorts before the other names, so in a list sorted by name a followed link
    // would show up first instead of falling behind the cut.
    fs::create_symlink(outside / "secret.txt", crash / "0-link.txt");
    // The newest of the real folders at 8 s, against 6 s for CrashB and -3 s for Before.
    folder(crash, 8);
    folder(install / "Saved/Crashes/Before", -3);
    put(local / "Brackenmoor/Saved/Crashes/CrashB/x.txt", "older");
    folder(local / "Brackenmoor/Saved/Crashes/CrashB", 6);

    // A linked Saved folder with a newer crash: never looked into.
    put(outside / "Saved/Crashes/Evil/evil.txt", "outside");
    // At 100 s this folder would win over CrashA if the link were followed.
    folder(outside / "Saved/Crashes/Evil", 100);
    fs::create_directories(install / "Saved");
    fs::create_directory_symlink(outside / "Saved/Crashes", install / "Saved/Crashes/Linked");

    // The 140,000 x put the first marker more than two windows of 65,536 bytes before the second,
    // out of reach wherever the window lies around the later one.
    const std::string log = "boot\nFatal error: first\n" + std::string(140000, 'x') +
                            "\nAssertion failed: cond \ntail\n";
    put(install / "Brackenmoor/Saved/Logs/Brackenmoor.log", log, 10);
    // The key b occurs twice and the keys are out of order: the report is expected to keep the
    // last b and to list the keys sorted.
    put(install / "Brackenmoor/Saved/LastSession.json", R"({"b":1,"a":{"d":2,"c":3},"b":4})", 10);
}

TEST_F(CollectorTest, BrackenmoorCrashFolderLogAndSession) {
    brackenmoor_crash_tree(install_, local_, outside_);
    const auto report = collect(exit_of("brackenmoor", 0));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->source, "brackenmoor");
    EXPECT_EQ(report->kind, "crash");
    EXPECT_EQ(report->exit_code, 0);
    EXPECT_EQ(report->game_version, "1.4.2");
    EXPECT_EQ(report->channel, "live");
    // The first line of the message that is not blank, trimmed; "more" on the next line is left
    // out.
    EXPECT_EQ(report->summary, "Access violation at 0x0");
    std::vector<std::string> names;
    for (const auto& a : report->attachments)
        names.push_back(a.name);
    // The dump and the link are absent, although their names would sort before a.log.
    EXPECT_EQ(names, (std::vector<std::string>{"Crashes/CrashA/CrashContext.runtime-xml",
                                               "Crashes/CrashA/a.log", "Crashes/CrashA/b.txt",
                                               "Crashes/CrashA/c.json", "Crashes/CrashA/d.xml",
                                               "Crashes/CrashA/e.txt", "Crashes/CrashA/f.txt"}));
    EXPECT_EQ(report->attachments[1].text, "content of a.log");
    // The window around the later marker's line: its start lies past the earlier marker.
    EXPECT_EQ(report->log.find("Fatal error"), std::string::npos);
    // 29 is the length of the searched text, 24 for the marker's line and 5 for the tail, so the
    // log must run to the end of the file.
    EXPECT_EQ(report->log.rfind("Assertion failed: cond \ntail\n"), report->log.size() - 29);
    ASSERT_TRUE(report->last_session);
    EXPECT_EQ(report->last_session->dump(), R"({"a":{"c":3,"d":2},"b":4})");
}

TEST_F(CollectorTest, BrackenmoorDecisionsAndSummaries) {
    const fs::path saved = install_ / "Saved";
    // Clean exit, markers in the log but no crash folder: nothing.
    put(saved / "Logs/Brackenmoor.log", "Fatal error: looks bad\n", 10);
    EXPECT_FALSE(collect(exit_of("brackenmoor", 0)));
    // No exit code: always reported, here with the marker line.
    auto unknown = collect(exit_of("brackenmoor", std::nullopt));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->summary, "Fatal error: looks bad");

    // A crash folder 1 s before the start counts (the 2 s margin); 3 s before does not.
    folder(saved / "Crashes/Early", -1);
    EXPECT_TRUE(collect(exit_of("brackenmoor", 0)));
    // Only the folder's time changes here, so the opposite result comes from the margin alone.
    set_mtime(saved / "Crashes/Early", -3);
    EXPECT_FALSE(collect(exit_of("brackenmoor", 0)));

    // No marker: the first line the crash pattern matches, else the first non-blank line.
    put(saved / "Logs/Brackenmoor.log",
        "\n  \nstarting up\nLogInit: Unhandled Exception: 0xC0000005\n", 10);
    EXPECT_EQ(collect(exit_of("brackenmoor", 1))->summary,
              "LogInit: Unhandled Exception: 0xC0000005");
    put(saved / "Logs/Brackenmoor.log", "\n  \n  starting up  \nbye\n", 10);
    EXPECT_EQ(collect(exit_of("brackenmoor", 1))->summary, "starting up");
    fs::remove(saved / "Logs/Brackenmoor.log");
    EXPECT_EQ(collect(exit_of("brackenmoor", -5))->summary, "Brackenmoor stopped (exit code -5)");

    // A marker 10 bytes in keeps the log from its start; a long marker line is cut to 500.
    const std::string long_line = "Fatal error: " + std::string(600, 'e');
    const std::string log = "0123456789" + long_line + "\n" + std::string(70000, 'y');
    put(saved / "Logs/Brackenmoor.log", log, 10);
    const auto windowed = collect(exit_of("brackenmoor", 1));
    // The marker's line is 10 + 613 bytes and the whole text 70,624, so a window that starts at
    // byte 0 ends inside the run of y.
    EXPECT_EQ(windowed->log, log.substr(0, 65536));
    // The summary keeps the ten digits too: the line is cut from its own start, not from the
    // marker.
    EXPECT_EQ(windowed->summary, log.substr(0, 500));

    // A session record cut at its read limit does not parse and is left out.
    put(saved / "LastSession.json", R"({"k":")" + std::string(17000, 'z') + R"("})", 10);
    EXPECT_FALSE(collect(exit_of("brackenmoor", 1))->last_session);

    // A session is kept only as deep as a queue file can hold it two levels down.
    const auto arrays = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    put(saved / "LastSession.json", arrays(kMaxJsonDepth - 2), 10);
    EXPECT_TRUE(collect(exit_of("brackenmoor", 1))->last_session);
    put(saved / "LastSession.json", arrays(kMaxJsonDepth - 1), 10);
    EXPECT_FALSE(collect(exit_of("brackenmoor", 1))->last_session);
    put(saved / "LastSession.json", arrays(8000), 10);
    EXPECT_FALSE(collect(exit_of("brackenmoor", 1))->last_session);
}

TEST_F(CollectorTest, Cairnfall1Decisions) {
    const fs::path logs = install_ / "tarnwick/cf1-launcher-data/logs";
    EXPECT_FALSE(collect(exit_of("cf1", 0)));
    // The part after the dot is not carried over: "cf1.beta" reports as cf1.
    const auto minor = collect(exit_of("cf1.beta", 3));
    ASSERT_TRUE(minor);
    EXPECT_EQ(minor->source, "cf1");
    EXPECT_EQ(minor->kind, "error");
    EXPECT_EQ(minor->summary, "Cairnfall 1 stopped (exit code 3)");
    EXPECT_EQ(collect(exit_of("cf1", -1))->kind, "crash");
    EXPECT_EQ(collect(exit_of("cf1", 6))->kind, "crash");
    EXPECT_EQ(collect(exit_of("cf1", std::nullopt))->summary, "Cairnfall 1 stopped (no exit code)");
    EXPECT_FALSE(collect(exit_of("ow2", 1)));

    // Launcher-script logs: the newest is the log, the next two are attached, capitals and
    // empty or old files are not considered.
    put(logs / "run-4.log", "oldest in session", 4);
    put(logs / "run-3.log", "third", 5);
    put(logs / "run-2.log", "second", 6);
    // At 7 s this is the newest log that counts; its indented and blank lines must be passed over
    // to reach the ValueError line for the summary.
    put(logs / "run-1.log",
        "Traceback (most recent call last):\n  File \"x\"\n\tmore\n\nValueError: bad\n", 7);
    // LOUD.LOG and empty.log are stamped 9 s, later than run-1, so either would take its place if
    // it were considered.
    put(logs / "LOUD.LOG", "ignored", 9);
    put(logs / "empty.log", "", 9);
    put(logs / "old.log", "ignored", -10);
    const auto with_logs = collect(exit_of("cf1", 3));
    EXPECT_EQ(with_logs->kind, "error");
    EXPECT_EQ(with_logs->summary, "ValueError: bad");
    ASSERT_EQ(with_logs->attachments.size(), 2u);
    EXPECT_EQ(with_logs->attachments[0].name, "cf1-launcher-data/logs/run-2.log");
    EXPECT_EQ(with_logs->attachments[1].name, "cf1-launcher-data/logs/run-3.log");

    // One readable error file makes it a crash and gives the summary; the Assert log is attached
    // without counting as evidence.
    put(documents_ / "Cairnfall/Logs/errors/Error1.TXT",
        "<GreyfoldError.Summary:>\n\n  Out of memory \n<:GreyfoldError.Summary>", 8);
    put(documents_ / "Cairnfall/Logs/Assert.log", "assert text", 8);
    const auto crash = collect(exit_of("cf1", 3));
    EXPECT_EQ(crash->kind, "crash");
    EXPECT_EQ(crash->summary, "Out of memory");
    std::vector<std::string> names;
    for (const auto& a : crash->attachments)
        names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "cf1-launcher-data/logs/run-2.log", "cf1-launcher-data/logs/run-3.log",
                         "Cairnfall/Logs/errors/Error1.TXT", "Cairnfall/Logs/Assert.log"}));
    // With the error file gone and Assert.log still there, the kind drops back to error, which
    // shows that the assert log alone is no evidence.
    fs::remove(documents_ / "Cairnfall/Logs/errors/Error1.TXT");
    EXPECT_EQ(collect(exit_of("cf1", 3))->kind, "error");
}

TEST_F(CollectorTest, ErrorFilesNewestThreeAcrossFolders) {
    // By time the order is e2 (4 s), e3 (3 s), e4 (2 s), e1 (1 s), so e1 is the one that drops
    // out; e5 is newer still but has the wrong extension.
    put(documents_ / "Cairnfall/Logs/errors/e1.txt", "one", 1);
    put(documents_ / "Cairnfall/Logs/Cairnfall/errors/e2.txt", "two", 4);
    put(install_ / "Cairnfall/_live_/Errors/e3.txt", "three", 3);
    put(install_ / "Cairnfall/_live_/Errors/e4.txt", "four", 2);
    put(install_ / "Cairnfall/_live_/Errors/e5.log", "not an error file", 9);
    const auto report = collect(exit_of("cf1", 0));
    ASSERT_TRUE(report);
    std::vector<std::string> names;
    for (const auto& a : report->attachments)
        names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cairnfall/Logs/Cairnfall/errors/e2.txt",
                                               "Cairnfall/_live_/Errors/e3.txt",
                                               "Cairnfall/_live_/Errors/e4.txt"}));
    // Without a known Documents folder only the install folder's errors remain.
    const auto no_docs = collect_game_crash(*files_, exit_of("cf1", 0), local_, std::nullopt);
    ASSERT_TRUE(no_docs);
    EXPECT_EQ(no_docs->attachments.size(), 2u);
}

TEST_F(CollectorTest, AGameExitLeavesTheExpectedQueuedReport) {
    const auto dir = test::fresh_process_reports();
    brackenmoor_crash_tree(install_, local_, outside_);
    // Takes a wake that an earlier test may have left pending in the process-wide signal, so the
    // later check sees only this collection's.
    REPORT_UPLOAD_WAKE.wait_for(std::chrono::milliseconds(0));
    ThreadPoolRunner runner(1, 1);
    collect_crash_after_exit(runner, exit_of("brackenmoor", 0), local_, documents_);
    // The collection runs on the runner, so the queue is read only after join; the same runner is
    // used again below.
    runner.join();
    const auto entries = list_queue(dir, now_unix_secs());
    ASSERT_EQ(entries.size(), 1u);
    const Report& stored = entries[0].content.body;
    EXPECT_EQ(stored.summary, "Access violation at 0x0");
    EXPECT_EQ(stored.attachments.size(), 7u);
    EXPECT_EQ(stored.last_session->dump(), R"({"a":{"c":3,"d":2},"b":4})");
    // This also consumes the wake, which the last check of the test relies on.
    EXPECT_TRUE(REPORT_UPLOAD_WAKE.wait_for(std::chrono::milliseconds(0)));

    // A clean exit queues nothing and does not wake the uploader.
    collect_crash_after_exit(runner, exit_of("cf1", 0), local_, documents_);
    runner.join();
    EXPECT_EQ(list_queue(dir, now_unix_secs()).size(), 1u);
    EXPECT_FALSE(REPORT_UPLOAD_WAKE.wait_for(std::chrono::milliseconds(0)));
}

TEST_F(CollectorTest, ACollectionPastItsLimitIsDropped) {
    const auto dir = test::fresh_process_reports();
    brackenmoor_crash_tree(install_, local_, outside_);
    // Files that take longer to read than the limit allows.
    class SlowFiles final : public EvidenceFiles {
      public:
        explicit SlowFiles(std::shared_ptr<EvidenceFiles> inner) : inner_(std::move(inner)) {}
        std::vector<EvidenceEntry> list(const fs::path& r, const fs::path& p) override {
            // One listing alone takes 300 ms, three times the limit of 100 ms set below; the other
            // calls pass straight through.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return inner_->list(r, p);
        }
        std::optional<EvidenceEntry> details(const fs::path& r, const fs::path& p) override {
            return inner_->details(r, p);
        }
        std::optional<std::string> read_head(const fs::path& r, const fs::path& p,
                                             std::size_t n) override {
            return inner_->read_head(r, p, n);
        }
        std::optional<std::string> read_tail(const fs::path& r, const fs::path& p,
                                             std::size_t n) override {
            return inner_->read_tail(r, p, n);
        }

      private:
        std::shared_ptr<EvidenceFiles> inner_;
    };
    ThreadPoolRunner runner(1, 1);
    collect_crash_after_exit(
        runner, exit_of("brackenmoor", 0), local_, documents_,
        CrashCollectionDeps{std::make_shared<SlowFiles>(files_), std::chrono::milliseconds(100)});
    // Waits for the slow collection to end, so that an empty queue means the report was dropped
    // and not merely late.
    runner.join();
    EXPECT_TRUE(list_queue(dir, now_unix_secs()).empty());
}

}  // namespace
}  // namespace tw::reports

namespace tw::reports {
namespace {

TEST(EvidenceFolders, KnownFoldersFromTheEnvironment) {
    std::map<std::string, std::string> env = {{"HOME", "/home/p"}};
    std::optional<std::string> dirs_text;
    // env and dirs_text are captured by reference, so each call works out the folders again from
    // their values at that moment.
    const auto folders = [&] {
        return evidence_folders(
            [&](const char* name) -> std::optional<std::string> {
                const auto it = env.find(name);
                return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            [&](const std::filesystem::path& path) -> std::optional<std::string> {
                return path == "/home/p/.config/user-dirs.dirs" ? dirs_text : std::nullopt;
            });
    };
    EXPECT_EQ(folders().local_app_data, "/home/p/.local/share");
    EXPECT_EQ(folders().documents, "/home/p/Documents");
    // The comment line is passed over and $HOME is replaced by the value of HOME.
    dirs_text = "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(folders().documents, "/home/p/Dokumente");
    dirs_text = "XDG_DOCUMENTS_DIR=\"/data/docs\"\n";
    EXPECT_EQ(folders().documents, "/data/docs");
    // A path that is not absolute is ignored, and the default below HOME applies again.
    dirs_text = "XDG_DOCUMENTS_DIR=relative\n";
    EXPECT_EQ(folders().documents, "/home/p/Documents");
    env["XDG_DATA_HOME"] = "/xdg/data";
    EXPECT_EQ(folders().local_app_data, "/xdg/data");
    env["XDG_DATA_HOME"] = "not/absolute";
    EXPECT_EQ(folders().local_app_data, "/home/p/.local/share");
    // Without HOME there is no base for a default either, so both folders are absent.
    env.clear();
    EXPECT_FALSE(folders().local_app_data);
    EXPECT_FALSE(folders().documents);
}

}  // namespace
}  // namespace tw::reports
