// The verify-and-fetch routine: what is hashed, what is fetched, what is reported.
#include <gtest/gtest.h>

#include "download/sync_build_files.hpp"
#include "support/engine_fixture.hpp"

namespace tw::testing {
namespace {

class SyncTest : public EngineTest {
  protected:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

    Result<std::uint64_t> sync(const std::vector<ManifestFile>& files,
                               const std::filesystem::path& folder, bool verify_only) {
        ProgressTarget progress{events, "ow1", std::nullopt};
        auto s = services();
        VerifyReporter reporter = [this](std::uint64_t done, std::uint64_t total) {
            reports.emplace_back(done, total);
        };
        return sync_build_files(files, DownloadSource{server.origin(), "ow1", "b1"}, folder, pause,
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
    for (auto& c : upper.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    write_part("longer.bin", 3, 3001);
    write_part("other.bin", 99, 4000);
    const std::vector<ManifestFile> files = {good, upper, longer, other, absent};

    auto counted = sync(files, dir.path(), true);
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 3000u + 4000u + 5000u);
    EXPECT_TRUE(server.log().empty());
    // Only files of the listed length and digest count as verified.
    using Report = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(reports, (std::vector<Report>{{1000, 15000}, {3000, 15000}}));

    reports.clear();
    auto fetched = sync(files, dir.path(), false);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, 12000u);
    EXPECT_EQ(server.log().size(), 3u);
    for (const auto& file : {good, longer, other, absent}) {
        EXPECT_TRUE(verified(file)) << file.path;
    }

    EXPECT_EQ(sync(files, dir.path(), false), 0u);
    EXPECT_EQ(server.log().size(), 3u);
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
    write_part("a.bin", 7, 10);
    pause = true;
    auto paused = sync({a}, dir.path(), false);
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error(), "paused");
}

}  // namespace
}  // namespace tw::testing
