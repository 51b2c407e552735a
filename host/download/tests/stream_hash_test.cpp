// The hash of a file as it arrives: the same digest as a hash of the whole, made on the hash
// pool, and a backlog that holds the transfer until the pool has caught up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "download/stream_hash.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/script_server.hpp"

namespace tw::testing {
namespace {

std::vector<char> bytes_of(std::uint64_t size, std::uint64_t seed = 3) {
    std::vector<char> out(size);
    generated_bytes(seed, 0, out);
    return out;
}

struct Fixture {
    InlineTaskRunner pool;
    std::atomic<int> wakes{0};
    std::shared_ptr<LoopWaker> waker = std::make_shared<LoopWaker>([this] { ++wakes; });
};

TEST(StreamHash, DigestOfTheWholeWhateverThePiecesAndTheBytesBefore) {
    const std::uint64_t block = STREAM_HASH_BLOCK;
    struct Case {
        std::uint64_t before, size, piece;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1},
                                           {0, 1, 1},
                                           {0, block - 1, 4096},
                                           {0, block, block},
                                           {0, block + 1, 16384},
                                           {5, 3 * block + 7, 100000},
                                           {block + 3, 2 * block, 3 * block}}) {
        const auto all = bytes_of(c.before + c.size);
        Fixture f;
        Sha256 start;
        start.update(std::span<const char>(all.data(), c.before));
        StreamHash stream(f.pool, f.waker, std::move(start));
        for (std::uint64_t at = c.before; at < all.size(); at += c.piece) {
            const auto n = std::min<std::uint64_t>(c.piece, all.size() - at);
            stream.add(std::span<const char>(all.data() + at, n));
        }
        stream.finish();
        f.pool.run_all();
        ASSERT_TRUE(stream.digest()) << c.size;
        EXPECT_EQ(*stream.digest(), generated_sha256(3, all.size())) << c.before << " " << c.size;
        EXPECT_FALSE(stream.busy());
    }
}

TEST(StreamHash, HashesOnThePoolAndHoldsTheTransferWhileTooFarBehind) {
    Fixture f;
    StreamHash stream(f.pool, f.waker, Sha256());
    const auto block = bytes_of(STREAM_HASH_BLOCK);
    // Nothing is hashed on the caller's thread: the pool has the work, the backlog grows.
    while (!stream.behind()) {
        stream.add(block);
    }
    EXPECT_TRUE(stream.busy());
    EXPECT_GE(f.pool.pending(), 1u);
    EXPECT_EQ(f.wakes, 0);
    // Once the pool has caught up the loop is woken to let the transfer go on.
    f.pool.run_all();
    EXPECT_FALSE(stream.behind());
    EXPECT_GE(f.wakes, 1);
    stream.finish();
    EXPECT_TRUE(stream.digest().has_value());
}

TEST(StreamHash, AnAbandonedHashStopsAndWakesNothing) {
    Fixture f;
    {
        StreamHash stream(f.pool, f.waker, Sha256());
        stream.add(bytes_of(2 * STREAM_HASH_BLOCK));
        stream.finish();
    }
    f.pool.run_all();
    EXPECT_EQ(f.wakes, 0);
}

}  // namespace
}  // namespace tw::testing
