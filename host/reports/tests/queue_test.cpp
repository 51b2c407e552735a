/*
 * Drives the report queue with a clock passed in as Unix seconds, so that limits can be met to the
 * second without waiting. The queue is a folder with one JSON file per report, beside a caps.json
 * that holds the day's counts and the signatures already seen. The tests store through
 * queue_report_with or write files directly, then look at the result through list_queue, caps.json
 * or the folder itself. Storing applies the daily caps, the repeat check, the size limits and the
 * trim to fifty files, while listing removes what is expired or unreadable.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "reports/report_files.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/report_queue.hpp"
#include "testing/temp_dir.hpp"

namespace tw::reports {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDay = 86400;
// Day 19000 at 12:00 UTC, or 1641643200, the same moment as the occurred_at text in make. Noon
// leaves 43200 seconds on either side, so small offsets stay within the day.
constexpr std::uint64_t kNoon = 19000 * kDay + 43200;

Report make(std::string kind, std::string summary) {
    Report r;
    // A fresh id on each call gives each report its own file name, so a refused repeat can only
    // come from its source, kind and summary.
    r.crash_id = uuid_v4();
    r.source = "launcher";
    r.kind = std::move(kind);
    r.app_version = "0.3.27";
    r.summary = std::move(summary);
    r.occurred_at = "2022-01-08T12:00:00Z";
    return r;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class QueueTest : public ::testing::Test {
  protected:
    QueueSettings at(std::uint64_t now) const {
        return QueueSettings{true, dir_, now, std::nullopt};
    }
    bool store(Report r, std::uint64_t now) { return queue_report_with(std::move(r), at(now)); }
    // Not a pure read: listing deletes files that are expired or broken at kNoon.
    std::size_t stored() const { return list_queue(dir_, kNoon).size(); }
    Caps caps() const { return *read_caps(read_file(dir_ / "caps.json")); }

    testing::TempDir temp_;
    // Neither of the two levels exists at first, so storing has to create both. Initialised from
    // temp_, which must therefore stay declared above it.
    fs::path dir_ = temp_.path() / "data" / "reports";
};

TEST_F(QueueTest, RefusedWhenOffOrWithoutFolder) {
    EXPECT_FALSE(
        queue_report_with(make("error", "a"), QueueSettings{false, dir_, kNoon, std::nullopt}));
    EXPECT_FALSE(queue_report_with(make("error", "a"),
                                   QueueSettings{true, std::nullopt, kNoon, std::nullopt}));
    // The refusal has to come before the folder is created.
    EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(QueueTest, DailyCapsAtTheirBoundaries) {
    // The summaries differ because a repeated one would be refused as a duplicate before the cap
    // is reached.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(store(make("crash", "crash " + std::to_string(i)), kNoon)) << i;
    }
    // The crash cap is full here, yet the errors below still get in: the two counts are separate.
    EXPECT_FALSE(store(make("crash", "crash 11"), kNoon));
    for (int i = 1; i <= 20; ++i) {
        // Kinds other than "crash" share the error cap.
        EXPECT_TRUE(store(make(i % 2 ? "error" : "warning", "error " + std::to_string(i)), kNoon))
            << i;
    }
    EXPECT_FALSE(store(make("error", "error 21"), kNoon));
    EXPECT_EQ(caps().crashes, 10u);
    EXPECT_EQ(caps().errors, 20u);
    // A new UTC day restarts the counts.
    EXPECT_TRUE(store(make("crash", "next day"), kNoon + kDay));
    EXPECT_EQ(caps().crashes, 1u);
    // The division drops the half day, giving 19001.
    EXPECT_EQ(caps().day, (kNoon + kDay) / kDay);
}

TEST_F(QueueTest, DuplicateWindow) {
    ASSERT_TRUE(store(make("error", "same"), kNoon));
    // One second short of a full day is still a repeat; at exactly 86400 the window has ended.
    EXPECT_FALSE(store(make("error", "same"), kNoon + 86399));
    EXPECT_EQ(caps().errors, 1u) << "a refused duplicate raises no counter";
    EXPECT_TRUE(store(make("error", "same"), kNoon + 86400));

    // Across midnight: the counts restart, the signature does not.
    const std::uint64_t late = 20000 * kDay + 86000;
    // This is 400 seconds before midnight, so late + 1000 falls 600 seconds into day 20001 and is
    // still refused.
    ASSERT_TRUE(store(make("crash", "late"), late));
    EXPECT_FALSE(store(make("crash", "late"), late + 1000));
    // Same headline after the first line, or differing only in a redacted part: one signature.
    ASSERT_TRUE(store(make("error", "token=abc\nfirst"), late));
    // The signature is built from the redacted first line, where both token values turn into the
    // same text.
    EXPECT_FALSE(store(make("error", "token=xyz\nsecond"), late));
    // A different kind or source is another signature.
    EXPECT_TRUE(store(make("crash", "same"), kNoon + 86400));
}

TEST_F(QueueTest, BoundsAndRedactsFields) {
    Report r = make("crash", "\nsecond line");
    // Not in the form of a report id, so storing has to replace it, and the file takes the new id
    // as its name.
    r.crash_id = "abc";
    r.app_version = std::string(40, 'v');
    r.channel = std::string(70, 'c');
    // 600000 bytes; the tail cut at byte 75712 falls inside the euro sign at 75711.
    r.log = std::string(75711, 'x') + "\xE2\x82\xAC" + std::string(600000 - 75714, 'x');
    // One attachment more than the eight that are kept; the last one, a8, is dropped.
    for (int i = 0; i < 9; ++i)
        r.attachments.push_back({"a" + std::to_string(i), "t"});
    // 262146 bytes, two over the limit. The cut lands among the one-byte letters, so the full
    // 262144 remain.
    r.attachments[0].text = "\xE2\x82\xAC" + std::string(262143, 'y');
    // The head cut at byte 262144 falls inside the euro sign at 262143.
    r.attachments[1].text = "ab" + std::string(262141, 'z') + "\xE2\x82\xAC";
    r.attachments[2].name = "Bearer abc";
    ASSERT_TRUE(store(std::move(r), kNoon));
    const auto entries = list_queue(dir_, kNoon);
    ASSERT_EQ(entries.size(), 1u);
    const Report& stored_report = entries[0].content.body;
    EXPECT_TRUE(is_report_id(stored_report.crash_id));
    EXPECT_EQ(entries[0].path.filename(), stored_report.crash_id + ".json");
    // The summary is the first line only, and here that line is empty.
    EXPECT_EQ(stored_report.summary, "");
    EXPECT_EQ(stored_report.app_version.size(), 32u);
    EXPECT_EQ(stored_report.channel->size(), 64u);
    // The log keeps its last 524288 bytes at most. The cut at 600000 - 524288 = 75712 splits the
    // euro sign, whose remaining two bytes go as well, leaving 524286.
    EXPECT_EQ(stored_report.log, std::string(524286, 'x'));
    ASSERT_EQ(stored_report.attachments.size(), 8u);
    EXPECT_EQ(stored_report.attachments[0].text.size(), 262144u);
    EXPECT_EQ(stored_report.attachments[1].text, "ab" + std::string(262141, 'z'));
    EXPECT_EQ(stored_report.attachments[7].name, "a7");
    EXPECT_EQ(stored_report.attachments[2].name, "Bearer <redacted>");
}

TEST_F(QueueTest, LastSessionAtItsSizeLimit) {
    const auto session_of = [](std::size_t total) {
        // {"k":"xxx..."} is the key's 7 bytes plus the text plus 2.
        return nlohmann::json{{"k", std::string(total - 8, 'x')}};
    };
    Report fits = make("crash", "fits");
    fits.last_session = session_of(16384);
    // Checks the helper first: 6 bytes before the text, 16376 letters and 2 bytes after it make
    // 16384.
    ASSERT_EQ(fits.last_session->dump().size(), 16384u);
    Report over = make("crash", "over");
    over.last_session = session_of(16385);
    ASSERT_TRUE(store(std::move(fits), kNoon));
    ASSERT_TRUE(store(std::move(over), kNoon));
    const auto entries = list_queue(dir_, kNoon);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        // One byte too many costs only the session, not the report. The summary picks the case
        // because both entries have the same time and random paths.
        EXPECT_EQ(e.content.body.last_session.has_value(), e.content.body.summary == "fits");
    }
}

TEST_F(QueueTest, TrimsToFiftyOldestFirst) {
    fs::create_directories(dir_);
    std::vector<fs::path> paths;
    for (int i = 0; i < 50; ++i) {
        Report r = make("error", "old " + std::to_string(i));
        const auto path = dir_ / (r.crash_id + ".json");
        // Two files share the oldest time: the path decides.
        const std::uint64_t at = kNoon - 1000 + (i < 2 ? 0 : i);
        // Written directly, since store would stop at the daily cap of 20 errors. The times run
        // from kNoon - 1000, used twice, up to kNoon - 951.
        ASSERT_TRUE(write_file_atomic(path, write_queued_json(Queued{at, 0, 0, r})));
        paths.push_back(path);
    }
    // The ids are random, so which of the two paths sorts first is known only at run time.
    const fs::path first_by_path = std::min(paths[0], paths[1]);
    const fs::path second_by_path = std::max(paths[0], paths[1]);
    ASSERT_TRUE(store(make("error", "new"), kNoon));
    // The new report makes 51 files, so exactly one has to go.
    EXPECT_EQ(stored(), 50u);
    EXPECT_FALSE(fs::exists(first_by_path));
    EXPECT_TRUE(fs::exists(second_by_path));
}

TEST_F(QueueTest, ListingExpiresAndDropsBrokenFilesOnly) {
    fs::create_directories(dir_);
    const auto put = [&](std::uint64_t queued_at) {
        Report r = make("error", "x");
        const auto path = dir_ / (r.crash_id + ".json");
        EXPECT_TRUE(write_file_atomic(path, write_queued_json(Queued{queued_at, 0, 0, r})));
        return path;
    };
    // 604800 seconds are seven days: a report of exactly that age is kept, one second more and it
    // is deleted.
    const auto exactly_week = put(kNoon - 604800);
    const auto over_week = put(kNoon - 604801);
    // Times are unsigned, so a plain now - queued_at would wrap to a huge age here; a report from
    // the future must stay listed.
    const auto future = put(kNoon + 5000);
    const auto broken = dir_ / (uuid_v4() + ".json");
    std::ofstream(broken) << "{not json";
    const auto caps_file = dir_ / "caps.json";
    std::ofstream(caps_file) << "{}";
    const auto leftover = dir_ / (uuid_v4() + ".tmp");
    std::ofstream(leftover) << "{}";
    // Its name is not a report id, so listing must leave it alone although its content is no
    // report.
    const auto other = dir_ / "notes.json";
    std::ofstream(other) << "{}";
    // The name fits, but a folder is neither listed nor removed.
    const auto folder = dir_ / (uuid_v4() + ".json");
    fs::create_directories(folder);

    const auto entries = list_queue(dir_, kNoon);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, exactly_week);
    EXPECT_EQ(entries[1].path, future);
    EXPECT_FALSE(fs::exists(over_week));
    EXPECT_FALSE(fs::exists(broken));
    for (const auto& kept : {caps_file, leftover, other, folder}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

TEST_F(QueueTest, CorruptCapsCountAsEmpty) {
    fs::create_directories(dir_);
    // The repeated "errors" key makes the strict reader refuse the whole text, so neither 5 nor 6
    // is carried over.
    std::ofstream(dir_ / "caps.json") << R"({"day":1,"errors":5,"errors":6,"crashes":0,"seen":{}})";
    ASSERT_TRUE(store(make("error", "a"), kNoon));
    // Counting starts afresh at one error. A signature is source, kind and headline joined by
    // bars, mapped to the time it was stored.
    EXPECT_EQ(caps(), (Caps{kNoon / kDay, 1, 0, {{"launcher|error|a", kNoon}}}));
    EXPECT_FALSE(fs::exists(dir_ / "caps.tmp"));
}

TEST(QueueOrder, ByTimeThenPath) {
    QueueEntry a{"/q/b.json", Queued{1, 0, 0, {}}};
    QueueEntry b{"/q/a.json", Queued{2, 0, 0, {}}};
    QueueEntry c{"/q/a.json", Queued{1, 0, 0, {}}};
    EXPECT_TRUE(queue_entry_order(a, b));
    EXPECT_TRUE(queue_entry_order(c, a));
    // Equal times fall back to the path, and the reversed pair must give false, as sorting needs a
    // strict order.
    EXPECT_FALSE(queue_entry_order(a, c));
}

}  // namespace
}  // namespace tw::reports
