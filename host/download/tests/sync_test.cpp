// The verify-and-fetch routine: what is hashed, what is fetched, what is reported.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "download/sync_build_files.hpp"
#include "support/engine_fixture.hpp"

namespace tw::testing {
namespace {

// Hashes wait until the test lets them run, in the order it chooses; nothing else is asked of it
// by a check that fetches nothing.
class HeldHashes final : public TaskRunner {
  public:
    // Runs on the calling thread before returning, as the other non-hash spawns do, so only hashes
    // can be held back.
    void spawn(std::function<void()> task) override { task(); }
    void spawn_blocking(std::function<void()> work) override { work(); }
    Status spawn_long(std::string, std::function<void()> run) override {
        run();
        return {};
    }
    // The delay is ignored.
    void spawn_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
    void spawn_hash(std::function<void()> work) override {
        // The caller gets control back with the hash still unrun; it runs only when the test calls
        // run_last_first.
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(work));
        changed_.notify_all();
    }

    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // False when fewer than `count` hashes are held at once within 30 seconds.
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return held_.size() >= count; });
    }
    // Runs every held hash, the last queued first.
    void run_last_first() {
        std::deque<std::function<void()>> work;
        {
            // The queue is emptied under the lock but run outside it: a hash that queued another
            // through spawn_hash would otherwise lock the same mutex twice.
            std::lock_guard lock(mutex_);
            work.swap(held_);
        }
        for (auto it = work.rbegin(); it != work.rend(); ++it) {
            (*it)();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> held_;
};

class SyncTest : public EngineTest {
  protected:
    // The (done, total) byte pairs in the order they came; they add up over several calls until a
    // test clears them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

    // On success gives the bytes still to fetch when only verifying, and the bytes fetched
    // otherwise.
    Result<std::uint64_t> sync(const std::vector<ManifestFile>& files,
                               const std::filesystem::path& folder, bool verify_only) {
        ProgressTarget progress{events, "cf1", std::nullopt};
        auto s = services();
        VerifyReporter reporter = [this](std::uint64_t done, std::uint64_t total) {
            reports.emplace_back(done, total);
        };
        return sync_build_files(files, DownloadSource{server.origin(), "cf1", "b1"}, folder, pause,
                                s, progress, 0, verify_only, settings, reporter);
    }
};

TEST_F(SyncTest, HashesWhatIsThereAndFetchesOnlyTheRest) {
    auto good = serve("good.bin", 1000, 1);
    auto upper = serve("upper.bin", 2000, 2);
    auto longer = serve("longer.bin", 3000, 3);
    auto other = serve("other.bin", 4000, 4);
    auto absent = serve("dir/absent.bin", 5000, 5);
    write_part("good.bin", 1, 1000);
    write_part("upper.bin", 2, 2000);
    // The same digest in capitals must still match, so this file counts as good.
    for (auto& c : upper.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // One byte more than listed, though the first 3000 are right.
    write_part("longer.bin", 3, 3001);
    // The right length with another seed's bytes, so only the digest can tell.
    write_part("other.bin", 99, 4000);
    const std::vector<ManifestFile> files = {good, upper, longer, other, absent};

    auto counted = sync(files, dir.path(), true);
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 3000u + 4000u + 5000u);
    EXPECT_TRUE(server.log().empty());
    // Only files of the listed length and digest count as verified.
    using Report = std::pair<std::uint64_t, std::uint64_t>;
    // The total is all five files, 15000 bytes; done grows by 1000 for the first and 2000 for the
    // second.
    EXPECT_EQ(reports, (std::vector<Report>{{1000, 15000}, {3000, 15000}}));

    reports.clear();
    auto fetched = sync(files, dir.path(), false);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, 12000u);
    EXPECT_EQ(server.log().size(), 3u);
    // The file with the capital digest is left out, because verified() compares the digest text
    // exactly.
    for (const auto& file : {good, longer, other, absent}) {
        EXPECT_TRUE(verified(file)) << file.path;
    }

    // With everything in place a further run fetches nothing, and the server's log stays at three
    // requests.
    EXPECT_EQ(sync(files, dir.path(), false), 0u);
    EXPECT_EQ(server.log().size(), 3u);
}

TEST_F(SyncTest, FilesAreHashedAheadButReportedInListOrder) {
    std::vector<ManifestFile> files;
    for (std::uint64_t i = 0; i < 4; ++i) {
        files.push_back(serve("f" + std::to_string(i) + ".bin", 1000 * (i + 1), 20 + i));
        // The third file has its listed length but the bytes of seed 99, so its hash runs and then
        // fails to match.
        write_part(files.back().path, i == 2 ? 99 : 20 + i, 1000 * (i + 1));
    }
    HeldHashes hashes;
    RunServices held{hashes, [] { return std::optional<std::string>(); }};
    ProgressTarget progress{events, "cf1", std::nullopt};
    VerifyReporter reporter = [this](std::uint64_t done, std::uint64_t total) {
        reports.emplace_back(done, total);
    };
    // Written by the checking thread and read only after the join, so it needs no lock.
    Result<std::uint64_t> counted = 0;
    std::atomic<bool> finished{false};
    std::thread check([&] {
        counted = sync_build_files(files, DownloadSource{server.origin(), "cf1", "b1"}, dir.path(),
                                   pause, held, progress, 0, true, settings, reporter);
        finished = true;
    });
    // Every file is on the hash pool before the first one's outcome is known.
    EXPECT_TRUE(hashes.wait_for(files.size()));
    // Repeated until the check ends, so that a hash queued after one pass is released by the next;
    // one left held could keep the join waiting forever.
    while (!finished) {
        hashes.run_last_first();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    check.join();
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 3000u);
    // What was hashed of the first file while it waited is reported too; then each good file in
    // the list's order, the third (another digest) adding nothing.
    std::vector<std::uint64_t> shown;
    // Zeros and repeats are dropped, since how often progress is reported depends on timing.
    for (const auto& [done, total] : reports) {
        EXPECT_EQ(total, 10000u);
        if (done != 0 && (shown.empty() || shown.back() != done)) {
            shown.push_back(done);
        }
    }
    // 1000, then 1000 + 2000, then 3000 + 4000; the third file's 3000 bytes are missing from the
    // sum.
    EXPECT_EQ(shown, (std::vector<std::uint64_t>{1000, 3000, 7000}));
}

TEST_F(SyncTest, AMissingFolderIsCreatedEvenWhenOnlyVerifying) {
    auto a = serve("a.bin", 10, 6);
    auto folder = dir.path() / "new" / "game";
    EXPECT_EQ(sync({a}, folder, true), 10u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(reports.empty());
}

TEST_F(SyncTest, UnsafePathsAndPausesEndTheRoutine) {
    auto bad = sync({ManifestFile{"../escape", 1, "00"}}, dir.path(), false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unsafe path in manifest: ../escape");

    auto a = serve("a.bin", 10, 7);
    // The file is already complete and correct, so without the pause this call would succeed with
    // 0 bytes fetched.
    write_part("a.bin", 7, 10);
    pause = true;
    auto paused = sync({a}, dir.path(), false);
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error(), "paused");
}

}  // namespace
}  // namespace tw::testing
