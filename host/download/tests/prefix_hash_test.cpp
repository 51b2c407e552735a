// A chunked file's hash read from its start as far as its bytes are present: the digest of the
// whole file whatever steps the presence moves in, never a byte read beyond what is present, a
// file cut short failing the check, and a pause or a stop ending the reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <vector>

#include "download/prefix_hash.hpp"
#include "download/sha256.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"

namespace tw::testing {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct Fixture {
    InlineTaskRunner pool;
    std::atomic<bool> pause{false};
    std::atomic<int> wakes{0};
    std::shared_ptr<LoopWaker> waker = std::make_shared<LoopWaker>([this] { ++wakes; });
    TempDir dir;
    std::filesystem::path path = dir.path() / "f.part";
    std::vector<char> bytes;

    explicit Fixture(std::uint64_t size) : bytes(size) {
        generated_bytes(9, 0, bytes);
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::unique_ptr<PrefixHash> open() {
        auto file = std::make_shared<FileHandle>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return std::make_unique<PrefixHash>(pool, waker, pause, file, path);
    }
    std::string digest_of(std::uint64_t n) const {
        Sha256 hash;
        hash.update(std::span<const char>(bytes.data(), n));
        return hash.hex_digest();
    }
};

TEST(PrefixHash, TheDigestOfTheWholeFileWhateverStepsItIsPresentIn) {
    const std::uint64_t size = 3 * MiB + 77;
    const std::vector<std::vector<std::uint64_t>> steps = {
        {},      // all present when finished
        {size},  // all present at once
        {1, 2, 3, MiB - 1, MiB, MiB + 1, 2 * MiB + 5},
        {3 * MiB, 3 * MiB},  // the same presence twice
    };
    for (const auto& reached : steps) {
        Fixture f(size);
        auto hash = f.open();
        for (std::uint64_t at : reached) {
            hash->reach(at);
            f.pool.run_all();
            EXPECT_FALSE(hash->result().has_value());
        }
        hash->finish(size);
        f.pool.run_all();
        ASSERT_TRUE(hash->result().has_value());
        ASSERT_TRUE(*hash->result());
        EXPECT_EQ(**hash->result(), f.digest_of(size));
        EXPECT_EQ(f.wakes, 1);
    }
}

// A file far ahead of its hash would otherwise keep one of the pool's threads until the hash
// has caught up, and the writes of the files being received would wait behind it.
TEST(PrefixHash, ThePoolHashesABoundedTurnSoOtherWorkTakesItsTurnBetween) {
    const std::uint64_t size = 2 * PREFIX_HASH_TURN + MiB;
    Fixture f(size);
    auto hash = f.open();
    hash->finish(size);
    bool other_ran = false;
    f.pool.spawn_hash([&] { other_ran = true; });
    ASSERT_TRUE(f.pool.run_one());
    EXPECT_FALSE(other_ran);
    EXPECT_FALSE(hash->result().has_value());
    ASSERT_TRUE(f.pool.run_one());
    EXPECT_TRUE(other_ran);
    EXPECT_TRUE(hash->busy());
    f.pool.run_all();
    ASSERT_TRUE(hash->result() && *hash->result());
    EXPECT_EQ(**hash->result(), f.digest_of(size));
    EXPECT_EQ(f.wakes, 1);
}

TEST(PrefixHash, ReadsNothingBeyondWhatIsPresent) {
    Fixture f(2 * MiB);
    auto hash = f.open();
    hash->reach(MiB);
    f.pool.run_all();
    // What comes after the present bytes changes before it is written for good: the digest is of
    // the bytes as they are when they count as present.
    std::vector<char> later(MiB, 'x');
    std::fstream(f.path, std::ios::binary | std::ios::in | std::ios::out)
        .seekp(MiB)
        .write(later.data(), MiB);
    std::copy(later.begin(), later.end(), f.bytes.begin() + MiB);
    hash->finish(2 * MiB);
    f.pool.run_all();
    ASSERT_TRUE(hash->result() && *hash->result());
    EXPECT_EQ(**hash->result(), f.digest_of(2 * MiB));
}

TEST(PrefixHash, AFileCutShortGivesTheDigestOfWhatIsLeft) {
    Fixture f(2 * MiB);
    ::truncate(f.path.c_str(), MiB);
    auto hash = f.open();
    hash->finish(2 * MiB);
    f.pool.run_all();
    ASSERT_TRUE(hash->result() && *hash->result());
    EXPECT_EQ(**hash->result(), f.digest_of(MiB));
}

TEST(PrefixHash, APauseEndsTheCheckAndAStopEndsTheReading) {
    {
        Fixture f(2 * MiB);
        auto hash = f.open();
        f.pause = true;
        hash->finish(2 * MiB);
        f.pool.run_all();
        ASSERT_TRUE(hash->result().has_value());
        ASSERT_FALSE(*hash->result());
        EXPECT_EQ(hash->result()->error(), "paused");
    }
    {
        Fixture f(2 * MiB);
        auto hash = f.open();
        hash->finish(2 * MiB);
        hash.reset();  // the run ended before the pool took the work
        f.pool.run_all();
        EXPECT_EQ(f.wakes, 0);
    }
}

}  // namespace
}  // namespace tw::testing
