// A run's transfers received by several loops at once: what they share has to hold for the run
// as a whole, as it does with one loop.
#include <gtest/gtest.h>

#include <future>

#include "support/engine_fixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;

class LoopsTest : public EngineTest {
  protected:
    std::vector<ManifestFile> files(int count, std::uint64_t size, std::uint64_t seed) {
        std::vector<ManifestFile> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(serve("l" + std::to_string(i) + ".bin", size, seed + i));
        }
        return out;
    }
};

TEST_F(LoopsTest, TheBandwidthLimitHoldsAcrossEveryLoop) {
    // One file per job slot, so each loop has a transfer of its own; with one job the same bytes
    // go through one loop. A bucket per loop would let four loops take four times the limit.
    for (std::uint64_t parallel : {1u, 4u}) {
        settings.parallel_jobs = parallel;
        auto four = files(4, MiB, 60 + parallel * 4);
        const auto began = clock.now();
        ASSERT_TRUE(run(four, MiB)) << parallel;
        const auto took = std::chrono::duration<double>(clock.now() - began).count();
        // 4 MiB at 1 MiB/s, less the quarter-second the bucket holds at the start.
        EXPECT_GE(took, 3.7) << parallel;
        EXPECT_LT(took, 4.3) << parallel;
        for (const auto& file : four) {
            EXPECT_TRUE(verified(file)) << file.path;
        }
    }
}

TEST_F(LoopsTest, APauseEndsEveryLoopAndEachKeepsWhatArrived) {
    // On this clock every piece is reported, so the events tell when all first parts are in.
    SteppingClock stepping;
    engine_clock = &stepping;
    stall_limit = std::chrono::minutes(5);  // far beyond the bound below
    constexpr std::uint64_t first_part = 300'000;
    auto four = files(4, 2 * MiB, 70);
    for (const auto& file : four) {
        // Silent after a first part: only the pause can end these transfers soon.
        server.script(file_route(file.path), {Answer{.stall_after = first_part}});
    }
    auto running = std::async(std::launch::async, [&] { return run(four); });
    const bool arrived = events.wait_for(
        [&](const RecordedEvent& e) { return e.payload.value("done", 0ULL) == 4 * first_part; });
    const auto paused_at = std::chrono::steady_clock::now();
    pause = true;
    auto result = running.get();
    const auto took = std::chrono::steady_clock::now() - paused_at;
    ASSERT_TRUE(arrived);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "paused");
    EXPECT_LT(took, 60s);  // generous for a loaded machine, and not the stall limit
    EXPECT_EQ(server.log().size(), 4u);
    for (const auto& file : four) {
        EXPECT_EQ(std::filesystem::file_size(at(file.path + ".part")), first_part) << file.path;
    }
}

TEST_F(LoopsTest, OneLoopsFailureEndsTheOthersAndNoFurtherJobStarts) {
    SteppingClock stepping;
    engine_clock = &stepping;
    stall_limit = std::chrono::minutes(5);
    constexpr std::uint64_t first_part = 200'000;
    auto three = files(3, 2 * MiB, 80);
    for (const auto& file : three) {
        server.script(file_route(file.path), {Answer{.stall_after = first_part}});
    }
    auto missing = ManifestFile{"gone.bin", 10, std::string(64, '0')};
    auto never = serve("never.bin", 10, 84);
    // The 404 is held until the other three, each in a loop of its own, have their first parts.
    server.script(file_route("gone.bin"), {Answer{.status = 404, .hold_first = true}});
    std::vector<ManifestFile> list = three;
    list.push_back(missing);
    list.push_back(never);
    auto running = std::async(std::launch::async, [&] { return run(list); });
    const bool arrived = events.wait_for(
        [&](const RecordedEvent& e) { return e.payload.value("done", 0ULL) == 3 * first_part; });
    const bool held = server.wait_until_waiting(4);  // the three stalls and the 404
    const auto failed_at = std::chrono::steady_clock::now();
    server.release_held();
    auto result = running.get();
    const auto took = std::chrono::steady_clock::now() - failed_at;
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(held);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This build is no longer available. Check for updates.");
    EXPECT_LT(took, 60s);  // not the stall limit
    EXPECT_EQ(server.asked(file_route("never.bin")), 0u);
    for (const auto& file : three) {
        EXPECT_EQ(std::filesystem::file_size(at(file.path + ".part")), first_part) << file.path;
    }
}

TEST_F(LoopsTest, ChunksOfOneFileOnSeveralLoopsMakeOneRecordAndOneCheck) {
    // Every chunk of the file is in flight at once, on different loops, while a second file's
    // chunks queue behind them; each file is hashed and placed once, and its record goes.
    settings = EngineSettings{4, MiB, MiB};
    auto a = serve("a.bin", 6 * MiB + 11, 90);
    auto b = serve("b.bin", 3 * MiB, 91);
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove(at("a.bin"));
        std::filesystem::remove(at("b.bin"));
        server.clear_log();
        ASSERT_TRUE(run({a, b})) << round;
        EXPECT_TRUE(verified(a)) << round;
        EXPECT_TRUE(verified(b)) << round;
        EXPECT_EQ(server.log_of(file_route("a.bin")).size(), 7u) << round;
        EXPECT_EQ(server.log_of(file_route("b.bin")).size(), 3u) << round;
        EXPECT_FALSE(std::filesystem::exists(at("a.bin.part.chunks"))) << round;
        EXPECT_FALSE(std::filesystem::exists(at("b.bin.part"))) << round;
    }
}

}  // namespace
}  // namespace tw::testing
