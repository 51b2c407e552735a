/*
 * Drives the process-wide report switch and checks its effects on the queue folder, the marker
 * file, the wake signal and the player tag. All of this state belongs to the process and outlives
 * a single test, so the tests that use it first ask for fresh reports and clear a pending wake
 * before they look for a new one. The last test follows report_error from its arguments to the
 * stored report.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/clock.hpp"
#include "process_reports.hpp"
#include "reports/report.hpp"
#include "reports/report_queue.hpp"
#include "reports/report_switches.hpp"

namespace tw::reports {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Asking also consumes the signal, and the zero timeout means it never blocks. Some tests
// therefore call it just to clear an old wake and ignore the answer.
bool wake_pending() {
    return REPORT_UPLOAD_WAKE.wait_for(std::chrono::milliseconds(0));
}

std::vector<Report> stored(const fs::path& dir) {
    std::vector<Report> out;
    for (const auto& e : list_queue(dir, tw::now_unix_secs()))
        out.push_back(e.content.body);
    return out;
}

// Only the change from off to on wakes the uploader. Configuring the same state again must not
// cause another pass.
TEST(ReportSwitches, SwitchingOnWakesOnlyFromOff) {
    test::fresh_process_reports();
    REPORTS_ENABLED.store(false);
    wake_pending();
    reports_configure(true, std::nullopt);
    EXPECT_TRUE(wake_pending());
    reports_configure(true, std::nullopt);
    EXPECT_FALSE(wake_pending());
    EXPECT_TRUE(REPORTS_ENABLED.load());
}

// The purge goes by name: queue entries, their .tmp and .crash forms and the caps files disappear,
// while foreign names and subfolders stay, even when a subfolder holds a caps.json.
TEST(ReportSwitches, SwitchingOffPurgesOnlyTheQueuesOwnFiles) {
    const auto dir = test::fresh_process_reports();
    report_error("load", "failed", std::nullopt, std::nullopt);
    ASSERT_EQ(test::queue_files(dir).size(), 1u);
    std::ofstream(dir / "caps.tmp") << "x";
    std::ofstream(dir / "0a1b2c3d-0000-4000-8000-000000000001.tmp") << "x";
    std::ofstream(dir / "0a1b2c3d-0000-4000-8000-000000000003.crash") << "x";
    std::ofstream(dir / "notes.txt") << "mine";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "caps.json") << "x";
    testing::TempDir outside;
    const auto target = outside.path() / "precious.json";
    std::ofstream(target) << "keep";
    // Both links lead to the same outside file, but only the first has a name of the queue's own.
    // The purge has to remove that link itself and leave its target unchanged.
    fs::create_symlink(target, dir / "0a1b2c3d-0000-4000-8000-000000000002.json");
    fs::create_symlink(target, dir / "other-link");

    reports_configure(false, std::nullopt);
    EXPECT_FALSE(REPORTS_ENABLED.load());
    // The choice is also kept on disk as a marker file, which switching on again removes.
    EXPECT_EQ(read_file(test::process_data_dir() / "reports-off"), "off");
    EXPECT_TRUE(test::queue_files(dir).empty());
    EXPECT_FALSE(fs::exists(dir / "caps.json"));
    EXPECT_FALSE(fs::exists(dir / "caps.tmp"));
    EXPECT_FALSE(fs::exists(dir / "0a1b2c3d-0000-4000-8000-000000000001.tmp"));
    EXPECT_FALSE(fs::exists(dir / "0a1b2c3d-0000-4000-8000-000000000003.crash"));
    EXPECT_FALSE(fs::is_symlink(dir / "0a1b2c3d-0000-4000-8000-000000000002.json"));
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_TRUE(fs::is_symlink(dir / "other-link"));
    EXPECT_EQ(read_file(dir / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(dir / "sub" / "caps.json"));

    report_error("load", "failed", std::nullopt, std::nullopt);
    EXPECT_TRUE(test::queue_files(dir).empty()) << "reports are off";

    reports_configure(true, std::nullopt);
    EXPECT_FALSE(fs::exists(test::process_data_dir() / "reports-off"));
}

// A folder reached through a symbolic link is left alone entirely. The second purge names the real
// folder and removes the same file, which proves that the link was what held back the first.
TEST(ReportSwitches, PurgeNeverWorksThroughALinkedFolder) {
    testing::TempDir root;
    const auto real = root.path() / "real";
    fs::create_directories(real);
    std::ofstream(real / "caps.json") << "x";
    fs::create_directory_symlink(real, root.path() / "linked");
    purge_queue_folder(root.path() / "linked");
    EXPECT_TRUE(fs::exists(real / "caps.json"));
    purge_queue_folder(real);
    EXPECT_FALSE(fs::exists(real / "caps.json"));
}

// A tag of 70 characters is cut to 64. New reports take the tag from the shared value, so clearing
// it affects the next report at once.
TEST(ReportSwitches, PlayerTagIsCutAndCleared) {
    const auto dir = test::fresh_process_reports();
    reports_configure(true, std::string(70, 't'));
    EXPECT_EQ(REPORT_PLAYER_TAG.copy(), std::string(64, 't'));
    EXPECT_EQ(new_report("launcher", "error").player_tag, std::string(64, 't'));
    reports_configure(true, std::nullopt);
    EXPECT_FALSE(REPORT_PLAYER_TAG.copy());
    EXPECT_FALSE(new_report("launcher", "error").player_tag);
}

TEST(ReportError, BuildsTheErrorReport) {
    const auto dir = test::fresh_process_reports();
    wake_pending();
    // The summary takes the first line of the message that is not blank, trimmed, after the
    // trimmed context. The log keeps the message exactly as given, and a missing stack leaves just
    // the blank line after it.
    report_error("  fetch  ", " \n\t\r\n  third line  \nfourth", std::nullopt, std::string("cf1"));
    EXPECT_TRUE(wake_pending());
    report_error("render", "boom", std::string("at f()\nat g()"), std::nullopt);
    auto reports = stored(dir);
    ASSERT_EQ(reports.size(), 2u);
    // Both reports may be stored within the same second, so the test sorts them itself: "fetch"
    // comes before "render".
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.summary < b.summary; });
    EXPECT_EQ(reports[0].summary, "fetch: third line");
    EXPECT_EQ(reports[0].log, "fetch\n \n\t\r\n  third line  \nfourth\n\n");
    EXPECT_EQ(reports[0].channel, "cf1");
    EXPECT_EQ(reports[0].source, "launcher");
    EXPECT_EQ(reports[0].kind, "error");
    EXPECT_EQ(reports[1].summary, "render: boom");
    EXPECT_EQ(reports[1].log, "render\nboom\n\nat f()\nat g()");
    EXPECT_FALSE(reports[1].channel);

    // A refused duplicate does not wake the uploader.
    wake_pending();
    // This call lacks the stack of the earlier one but has the same summary, and it still counts
    // as a duplicate.
    report_error("render", "boom", std::nullopt, std::nullopt);
    EXPECT_FALSE(wake_pending());
}

}  // namespace
}  // namespace tw::reports
