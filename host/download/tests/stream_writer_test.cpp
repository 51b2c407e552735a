// The bytes of a file as they arrive: written and hashed on the hash pool, with
// the same digest as a hash of the whole, a backlog that holds the transfer until the pool has
// caught up, and a file that holds exactly what `written()` says, whatever stops the stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "download/stream_writer.hpp"
#include "support/file_size_limit.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"

namespace tw::testing {
namespace {

constexpr std::uint64_t BLOCK = STREAM_BLOCK;

std::vector<char> bytes_of(std::uint64_t size, std::uint64_t seed = 3) {
    std::vector<char> out(size);
    generated_bytes(seed, 0, out);
    return out;
}

std::span<const char> part_of(const std::vector<char>& bytes, std::uint64_t from, std::uint64_t n) {
    return std::span<const char>(bytes.data() + from, n);
}

struct Fixture {
    InlineTaskRunner pool;
    std::atomic<int> wakes{0};
    std::shared_ptr<LoopWaker> waker = std::make_shared<LoopWaker>([this] { ++wakes; });
    TempDir dir;
    std::filesystem::path path = dir.path() / "f.part";
    std::shared_ptr<FileHandle> file =
        std::make_shared<FileHandle>(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));

    std::vector<char> on_disk() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    }
    // From now on every write through the stream's descriptor fails, as on a full disk.
    void refuse_writes() {
        int read_only = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::dup2(read_only, file->fd());
        ::close(read_only);
    }
};

TEST(StreamWriter, WritesAndHashesTheWholeWhateverThePiecesAndTheBytesBefore) {
    struct Case {
        std::uint64_t before, size, piece;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1},
                                           {0, 1, 1},
                                           {0, BLOCK - 1, 4096},
                                           {0, BLOCK, BLOCK},
                                           {0, BLOCK + 1, 16384},
                                           {5, 3 * BLOCK + 7, 100000},
                                           {BLOCK + 3, 2 * BLOCK, 3 * BLOCK}}) {
        const auto all = bytes_of(c.before + c.size);
        Fixture f;
        ASSERT_TRUE(f.file->write_all_at(0, part_of(all, 0, c.before)));
        Sha256 start;
        start.update(part_of(all, 0, c.before));
        StreamWriter stream(f.pool, f.waker, f.file, c.before, std::move(start));
        for (std::uint64_t at = c.before; at < all.size(); at += c.piece) {
            stream.add(part_of(all, at, std::min<std::uint64_t>(c.piece, all.size() - at)));
        }
        stream.finish();
        f.pool.run_all();
        ASSERT_TRUE(stream.digest()) << c.size;
        EXPECT_EQ(*stream.digest(), generated_sha256(3, all.size())) << c.before << " " << c.size;
        EXPECT_EQ(stream.written(), c.size);
        EXPECT_TRUE(f.on_disk() == all) << c.before << " " << c.size;
        EXPECT_FALSE(stream.busy());
    }
}

TEST(StreamWriter, WorksOnThePoolAndHoldsTheTransferWhileTooFarBehind) {
    Fixture f;
    StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
    const auto block = bytes_of(BLOCK);
    // Nothing is written on the caller's thread: the pool has the work, the backlog grows.
    while (!stream.behind()) {
        stream.add(block);
    }
    EXPECT_TRUE(stream.busy());
    EXPECT_GE(f.pool.pending(), 1u);
    EXPECT_EQ(stream.written(), 0u);
    EXPECT_TRUE(f.on_disk().empty());
    EXPECT_EQ(f.wakes, 0);
    // Once the pool has caught up the loop is woken to let the transfer go on.
    f.pool.run_all();
    EXPECT_FALSE(stream.behind());
    EXPECT_GE(f.wakes, 1);
    EXPECT_EQ(stream.written(), STREAM_BACKLOG);
    stream.finish();
    EXPECT_TRUE(stream.digest().has_value());
}

// A stream whose bytes come as fast as the pool writes them would otherwise keep one of its
// threads for the whole file, and the other files' writes would wait behind it.
TEST(StreamWriter, ThePoolWritesOneBlockPerTurnSoOtherWorkTakesItsTurnBetween) {
    Fixture f;
    StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
    const auto all = bytes_of(3 * BLOCK);
    stream.add(all);
    bool other_ran = false;
    f.pool.spawn_hash([&] { other_ran = true; });
    ASSERT_TRUE(f.pool.run_one());
    EXPECT_EQ(stream.written(), BLOCK);
    EXPECT_FALSE(other_ran);
    ASSERT_TRUE(f.pool.run_one());
    EXPECT_TRUE(other_ran);
    EXPECT_EQ(stream.written(), BLOCK);
    stream.finish();
    f.pool.run_all();
    EXPECT_EQ(stream.written(), 3 * BLOCK);
    EXPECT_TRUE(f.on_disk() == all);
    EXPECT_EQ(stream.digest(), generated_sha256(3, 3 * BLOCK));
}

TEST(StreamWriter, AStoppedStreamWritesNothingMoreAndWakesNothing) {
    Fixture f;
    {
        StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
        stream.add(bytes_of(2 * BLOCK));
        stream.finish();
    }
    f.pool.run_all();
    EXPECT_EQ(f.wakes, 0);
    EXPECT_TRUE(f.on_disk().empty());
}

TEST(StreamWriter, WhatIsStillWaitingIsWrittenInOrderWhenARunEnds) {
    Fixture f;
    const auto all = bytes_of(3 * BLOCK + 500);
    StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
    stream.add(part_of(all, 0, BLOCK));
    f.pool.run_all();  // the first block is written by the pool
    stream.add(part_of(all, BLOCK, all.size() - BLOCK));
    EXPECT_EQ(stream.written(), BLOCK);
    ASSERT_TRUE(stream.write_rest());
    EXPECT_EQ(stream.written(), all.size());
    f.pool.run_all();  // the task queued for the second block finds the stream stopped
    EXPECT_TRUE(f.on_disk() == all);
}

TEST(StreamWriter, AFailedWriteEndsTheWritingSoTheFileHasNoHole) {
    Fixture f;
    const auto all = bytes_of(3 * BLOCK);
    StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
    stream.add(part_of(all, 0, BLOCK));
    f.pool.run_all();
    f.refuse_writes();
    stream.add(part_of(all, BLOCK, 2 * BLOCK));
    f.pool.run_all();
    ASSERT_TRUE(stream.failure().has_value());
    EXPECT_EQ(*stream.failure(), std::error_code(EBADF, std::system_category()));
    EXPECT_GE(f.wakes, 1);
    EXPECT_FALSE(stream.behind());  // the transfer goes on to learn of it
    EXPECT_EQ(stream.written(), BLOCK);
    stream.finish();
    EXPECT_FALSE(stream.digest().has_value());
    // Nothing after the failed block is written, by the pool or at the run's end.
    EXPECT_FALSE(stream.write_rest());
    EXPECT_EQ(f.on_disk().size(), BLOCK);
}

// A disk that fills up part-way through a block: what reached the file is counted, so a chunk's
// record and a resumed stream both start where the file really ends.
TEST(StreamWriter, AWriteThatFailsPartWayThroughABlockCountsWhatReachedTheFile) {
    Fixture f;
    const auto all = bytes_of(3 * BLOCK);
    StreamWriter stream(f.pool, f.waker, f.file, 0, Sha256());
    {
        FileSizeLimit limit(BLOCK + BLOCK / 2);
        stream.add(all);
        f.pool.run_all();
    }
    ASSERT_TRUE(stream.failure().has_value());
    EXPECT_EQ(*stream.failure(), std::error_code(EFBIG, std::system_category()));
    EXPECT_EQ(stream.written(), BLOCK + BLOCK / 2);
    EXPECT_EQ(f.on_disk().size(), BLOCK + BLOCK / 2);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + BLOCK + BLOCK / 2, f.on_disk().begin()));
}

}  // namespace
}  // namespace tw::testing
