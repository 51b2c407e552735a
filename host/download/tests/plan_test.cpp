// The resume record on disk and how a list of files becomes jobs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/utf8.hpp"
#include "download/chunk_ranges.hpp"
#include "download/chunked_file.hpp"
#include "download/move_into_place.hpp"
#include "download/plan.hpp"
#include "download/sidecar.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// Covers the road from a resume record on disk to a list of download jobs: cutting a size into
// byte ranges, writing and parsing the record, preparing a part file, planning jobs, and refusing
// or failing a file's placement. The tests that need files open a temporary folder as the root and
// take a spot for a target from it. The preparation tests go through a fixture that seeds a part
// file and a record, runs the preparation, then reads both back from disk.
constexpr std::uint64_t MiB = 1024 * 1024;
const std::string SHA(64, 'a');

// A file that is missing reads as an empty string, which parse_sidecar rejects, so an absent
// record shows up as a failed comparison.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is on file before the
// caller goes on. Old content is truncated.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(ChunkRanges, CutsIntoChunkLengthsWithAShorterLast) {
    auto ranges = chunk_ranges(100 * MiB, 32 * MiB);
    // 100 MiB is three full chunks and 4 MiB. Ends are exclusive, so each range starts where the
    // one before it ends.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], ByteRange(0, 32 * MiB));
    EXPECT_EQ(ranges[2], ByteRange(64 * MiB, 96 * MiB));
    EXPECT_EQ(ranges[3], ByteRange(96 * MiB, 100 * MiB));
    EXPECT_TRUE(chunk_ranges(0, 32 * MiB).empty());
    EXPECT_EQ(chunk_ranges(3, 0).size(), 3u);  // a chunk of 0 counts as 1
    EXPECT_EQ(chunk_ranges(64 * MiB, 32 * MiB).size(), 2u);
    // The chunk is 2^63, so the second range starts there, and adding the chunk once more would
    // wrap to 0. The end has to be cut to the size without that overflow.
    EXPECT_EQ(chunk_ranges(UINT64_MAX, UINT64_MAX / 2 + 1).back().second, UINT64_MAX);
}

TEST(Sidecar, WritesOneCompactObjectInKeyOrder) {
    Sidecar sidecar{"AbC", 100 * MiB, 32 * MiB, {33554432, 1048576, 0, 0}};
    EXPECT_EQ(
        serialise_sidecar(sidecar),
        R"({"sha256":"AbC","size":104857600,"chunk":33554432,"done":[33554432,1048576,0,0]})");
    EXPECT_EQ(parse_sidecar(serialise_sidecar(sidecar)), sidecar);
}

TEST(Sidecar, ReaderToleratesLayoutButNotWrongContent) {
    const Sidecar expected{"ab", 5, 2, {2, 1, 0}};
    // The text is a std::string because a C string would end at the NUL and lose what follows. The
    // long size, 18446744073709551616, is 2^64, one more than 64 bits hold.
    struct Case {
        std::string text;
        bool readable;
    } cases[] = {
        {R"( { "done" : [2,1,0] ,"chunk":2, "size":5 , "sha256":"ab" } )", true},
        {R"({"sha256":"ab","size":5,"chunk":2,"done":[2,1,0],"extra":{"x":[1]}})", true},
        {R"(["ab",5,2,[2,1,0]])", true},
        {R"({"sha256":"ab","size":5,"chunk":2})", false},                          // missing key
        {R"({"sha256":"ab","size":5,"size":5,"chunk":2,"done":[2,1,0]})", false},  // repeated key
        {R"({"sha256":7,"size":5,"chunk":2,"done":[2,1,0]})", false},
        {R"({"sha256":"ab","size":-5,"chunk":2,"done":[2,1,0]})", false},
        {R"({"sha256":"ab","size":5.5,"chunk":2,"done":[2,1,0]})", false},
        {R"({"sha256":"ab","size":18446744073709551616,"chunk":2,"done":[2,1,0]})", false},
        {R"({"sha256":"ab","size":5,"chunk":2,"done":[2,"1",0]})", false},
        {R"({"sha256":"ab","size":5,"chunk":2,"done":[2,1,0]} x)", false},
        // The parser would stop at the NUL and read the record before it.
        {std::string(R"({"sha256":"ab","size":5,"chunk":2,"done":[2,1,0]})") + '\0' + "x", false},
        {std::string(R"(["ab",5,2,[2,1,0]])") + '\0', false},
        {R"(["ab",5,2])", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto parsed = parse_sidecar(c.text);
        EXPECT_EQ(parsed.has_value(), c.readable) << c.text;
        // An unexpected refusal has already been reported without ending the loop, and an empty
        // optional must not be dereferenced.
        if (parsed) {
            EXPECT_EQ(*parsed, expected) << c.text;
        }
    }
}

class PrepareChunked : public ::testing::Test {
  protected:
    // Declared before the paths, which are built from it: members are initialised in declaration
    // order.
    testing::TempDir dir;
    ManifestFile file{"big.bin", 100 * MiB, SHA};
    std::filesystem::path target = dir.path() / "big.bin";
    std::filesystem::path part = dir.path() / "big.bin.part";
    std::filesystem::path sidecar = dir.path() / "big.bin.part.chunks";

    // The root handle and the spot end with this call, yet a test saves the record through the
    // returned value afterwards, so that value must not depend on them.
    Result<ChunkedFile> prepare() {
        auto root = FolderHandle::open(dir.path());
        auto spot = open_file_spot(*root, dir.path(), target, true);
        return prepare_chunked_file(file, *spot, 32 * MiB);
    }
    void make_part(std::uint64_t length) {
        // The comma operator creates the empty file first, since resize_file needs one that
        // exists. Only the length matters to these tests, not the bytes.
        std::filesystem::resize_file((write_text(part, ""), part), length);
    }
};

// Without a readable record, the part's length counts as one run from the start: 40 MiB fills
// chunk 0 and 8 MiB of chunk 1. A readable record that does not fit the hash, size, entry count or
// full part length resets all to zero instead of falling back to that length.
TEST_F(PrepareChunked, TakesUpWhatAnEarlierRunLeft) {
    const std::string upper(64, 'A');
    // The done list is passed as raw JSON so that cases can give too few entries or numbers too
    // large for a chunk.
    auto record = [&](const std::string& sha, std::uint64_t size, const std::string& done) {
        return R"({"sha256":")" + sha + R"(","size":)" + std::to_string(size) +
               R"(,"chunk":33554432,"done":)" + done + "}";
    };
    using Done = std::vector<std::uint64_t>;
    // An empty optional leaves that file out altogether. The remaining count is of chunks not yet
    // complete: with 32 MiB, 1, 0 and 4 MiB done, two remain, because the last chunk is only 4 MiB
    // long.
    struct Case {
        const char* what;
        std::optional<std::string> sidecar;
        std::optional<std::uint64_t> part_length;
        Done done;
        std::uint64_t remaining;
    } cases[] = {
        {"nothing there", std::nullopt, std::nullopt, {0, 0, 0, 0}, 4},
        {"40 MiB part, no sidecar", std::nullopt, 40 * MiB, {32 * MiB, 8 * MiB, 0, 0}, 3},
        {"part longer than the file", std::nullopt, 101 * MiB, {0, 0, 0, 0}, 4},
        {"matching sidecar in other case",
         record(upper, 100 * MiB, "[33554432,1048576,0,0]"),
         100 * MiB,
         {32 * MiB, MiB, 0, 0},
         3},
        {"matching sidecar, part a byte short",
         record(SHA, 100 * MiB, "[33554432,1048576,0,0]"),
         100 * MiB - 1,
         {0, 0, 0, 0},
         4},
        {"done beyond the chunks is clamped",
         record(SHA, 100 * MiB, "[99999999999,1,0,99999999]"),
         100 * MiB,
         {32 * MiB, 1, 0, 4 * MiB},
         2},
        {"extra key",
         R"({"x":1,"sha256":")" + SHA + R"(","size":104857600,"chunk":33554432,"done":[5,0,0,0]})",
         100 * MiB,
         {5, 0, 0, 0},
         4},
        {"missing done: contiguous bytes",
         R"({"sha256":")" + SHA + R"(","size":104857600,"chunk":33554432})",
         100 * MiB,
         {32 * MiB, 32 * MiB, 32 * MiB, 4 * MiB},
         0},
        {"other size", record(SHA, 99 * MiB, "[1,1,1,1]"), 100 * MiB, {0, 0, 0, 0}, 4},
        {"other sha256",
         record(std::string(64, 'b'), 100 * MiB, "[1,1,1,1]"),
         100 * MiB,
         {0, 0, 0, 0},
         4},
        {"wrong number of entries", record(SHA, 100 * MiB, "[1,1,1]"), 100 * MiB, {0, 0, 0, 0}, 4},
        {"sidecar without part file",
         record(SHA, 100 * MiB, "[1,1,1,1]"),
         std::nullopt,
         {0, 0, 0, 0},
         4},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so a part file left by the case before would be taken for
        // progress.
        std::filesystem::remove(part);
        std::filesystem::remove(sidecar);
        if (c.sidecar) {
            write_text(sidecar, *c.sidecar);
        }
        if (c.part_length) {
            make_part(*c.part_length);
        }
        auto prepared = prepare();
        ASSERT_TRUE(prepared) << c.what << ": " << prepared.error();
        EXPECT_EQ(prepared->done, c.done) << c.what;
        EXPECT_EQ(prepared->remaining, c.remaining) << c.what;
        // The part has its full length after preparation, whether it was absent, short or too long
        // before. From then on its length says nothing about progress; only the record does.
        EXPECT_EQ(std::filesystem::file_size(part), 100 * MiB) << c.what;
        // The record is rewritten to agree with the returned list, clamped or reset values
        // included, so a run that ends here resumes from the same state.
        EXPECT_EQ(parse_sidecar(read_text(sidecar)), (Sidecar{SHA, 100 * MiB, 32 * MiB, c.done}))
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "big.bin.part.chunks.tmp")) << c.what;
    }
}

TEST_F(PrepareChunked, NothingIsSavedOnceTheFileRestarts) {
    auto prepared = prepare();
    ASSERT_TRUE(prepared);
    prepared->done[0] = 7;
    // With this set, saving reports success but leaves the record alone: entry 0 stays 0 on disk
    // although it is 7 in memory.
    prepared->restart = true;
    ASSERT_TRUE(save_sidecar(*prepared));
    EXPECT_EQ(parse_sidecar(read_text(sidecar))->done[0], 0u);
}

TEST_F(PrepareChunked, ASidecarThatCannotBeWrittenEndsThePreparation) {
    // A folder under the temporary record's name makes opening it for writing fail, even for a
    // user whom file permissions would not stop.
    std::filesystem::create_directory(dir.path() / "big.bin.part.chunks.tmp");
    auto prepared = prepare();
    ASSERT_FALSE(prepared);
    EXPECT_TRUE(prepared.error().starts_with(
        "Could not write to " + (dir.path() / "big.bin.part.chunks.tmp").string() + ": "))
        << prepared.error();
}

TEST(PlanDownload, JobsFollowTheListWithOneFilesChunksTogether) {
    testing::TempDir dir;
    auto root = FolderHandle::open(dir.path());
    auto target = [&](const std::string& path, std::uint64_t size) {
        return TargetFile{ManifestFile{path, size, SHA}, dir.path() / path};
    };
    using K = DownloadJob::Kind;
    // The default settings split files from 64 MiB on: one byte less stays whole, exactly 64 MiB
    // becomes two chunks and 96 MiB three. The folder "sub" does not exist yet, so planning has to
    // create it.
    auto plan = plan_download({target("a", 10), target("sub/big", 96 * MiB),
                               target("b", 64 * MiB - 1), target("edge", 64 * MiB)},
                              EngineSettings{}, *root, dir.path());
    ASSERT_TRUE(plan) << plan.error();
    // The second number counts within its own kind: "b" is third in the list but whole file 1, and
    // "edge" is chunked file 1. The third number is the chunk.
    std::vector<DownloadJob> expected = {{K::WholeFile, 0}, {K::Chunk, 0, 0},  {K::Chunk, 0, 1},
                                         {K::Chunk, 0, 2},  {K::WholeFile, 1}, {K::Chunk, 1, 0},
                                         {K::Chunk, 1, 1}};
    EXPECT_EQ(plan->jobs, expected);
    EXPECT_EQ(plan->whole.size(), 2u);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "sub/big.part"), 96 * MiB);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.part"));  // small files wait for their job

    // Once every chunk is there, the file only needs its check.
    std::filesystem::remove(dir.path() / "edge.part.chunks");
    // The first plan left the part at its full 64 MiB. With the record gone, that length counts as
    // complete, so only the hash check can tell that no bytes ever arrived.
    auto again = plan_download({target("edge", 64 * MiB)}, EngineSettings{}, *root, dir.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->jobs, (std::vector<DownloadJob>{{K::VerifyFile, 0}}));
    EXPECT_EQ(again->present, 64 * MiB);
}

TEST(FileSpot, RefusesATargetTheSystemWouldReadAsAnotherName) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "root");
    // The root sits one level down so that a file escaping through ".." would land where the test
    // can look for it.
    const auto root_path = dir.path() / "root";
    auto root = FolderHandle::open(root_path);
    using namespace std::string_literals;
    // A NUL ends the name at the system call: "..\0x" would be opened as "..".
    for (const std::string& relative :
         {"..\0x/escape.bin"s, "sub\0/x.bin"s, "a\nb.bin"s, "../escape.bin"s}) {
        // The s suffix on the literals keeps the NUL and the text after it in the path.
        const auto target = root_path / relative;
        auto spot = open_file_spot(*root, root_path, target, true);
        ASSERT_FALSE(spot) << relative;
        EXPECT_EQ(spot.error(), "unsafe path in manifest: " + path_text(target));
    }
    // The refusal has to come before any folder or file is created.
    EXPECT_TRUE(std::filesystem::is_empty(root_path));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.bin"));
}

TEST(MoveIntoPlace, APartFileThatVanishedIsBlamedOnAntivirus) {
    testing::TempDir dir;
    auto root = FolderHandle::open(dir.path());
    auto spot = open_file_spot(*root, dir.path(), dir.path() / "x.bin", true);
    // No part file was ever written, so the move finds its source missing, just as if it had been
    // removed after the check.
    auto moved = move_into_place("x.bin", *spot);
    ASSERT_FALSE(moved);
    EXPECT_EQ(
        moved.error(),
        "x.bin was downloaded and checked, then removed from " +
            (dir.path() / "x.bin.part").string() +
            " before it could be put in place. A virus scanner or another program may have removed "
            "or quarantined it: let it keep the file, then press Install again.");
}

}  // namespace
}  // namespace tw
