// File lists a run refuses before it touches anything: two entries for one file on disk, entries
// that name folders, paths the system cannot hold, sizes no file has.
#include <gtest/gtest.h>

#include "download/file_list_check.hpp"

namespace tw {
namespace {

const std::filesystem::path FOLDER = "/games/Tarnwick Games/cf1";

std::vector<TargetFile> targets(const std::vector<std::string>& paths, std::uint64_t size = 10) {
    std::vector<TargetFile> out;
    for (const auto& path : paths) {
        out.push_back(TargetFile{ManifestFile{path, size, std::string(64, 'a')}, FOLDER / path});
    }
    return out;
}

std::string checked(const std::vector<TargetFile>& list) {
    auto result = check_download_list(list);
    return result ? "ok" : result.error();
}

TEST(FileListCheck, EntriesThatShareAFileOnDiskAreRefused) {
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    } cases[] = {
        {{"a.bin", "b.bin", "a.bin"}, "the file list names one file twice: a.bin and a.bin"},
        {{"Data/Été.PAK", "data/été.pak"},
         "the file list names one file twice: Data/Été.PAK and data/été.pak"},
        // The writer drops empty and "." parts, so these reach one file too.
        {{"d//x.bin", "d/./x.bin"}, "the file list names one file twice: d//x.bin and d/./x.bin"},
        {{"a.bin", "a.bin.part"},
         "the file list names a.bin.part, which is a name the download of a.bin needs for its "
         "working files"},
        {{"A.BIN.PART.CHUNKS", "a.bin"},
         "the file list names A.BIN.PART.CHUNKS, which is a name the download of a.bin needs for "
         "its working files"},
        {{"d/a.bin", "d/a.bin.part.chunks.tmp"},
         "the file list names d/a.bin.part.chunks.tmp, which is a name the download of d/a.bin "
         "needs for its working files"},
        {{"a.bin.part/x", "a.bin"},
         "the file list names a.bin.part/x, beneath a name the download of a.bin needs for its "
         "working files"},
        {{"tools", "tools/run.sh"},
         "the file list names tools as a file and tools/run.sh beneath it"},
        {{"Tools/run.sh", "tools"},
         "the file list names tools as a file and Tools/run.sh beneath it"},
        {{"a/b/c", "A/B"}, "the file list names A/B as a file and a/b/c beneath it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(targets(c.paths)), c.text) << c.paths.front();
    }
}

TEST(FileListCheck, WorkingNamesAreKeyedWholeWhereLetterCaseFoldsByContext) {
    // A capital sigma folds to the final form at the end of a word and to the plain one before
    // ".part": keyed as the listed name's key plus the suffix, these pairs passed, and the run
    // took the second entry for the first one's part file.
    struct Case {
        std::vector<std::string> paths;
        std::string text;
    } cases[] = {
        {{"ΑΣ", "ΑΣ.part"},
         "the file list names ΑΣ.part, which is a name the download of ΑΣ "
         "needs for its working files"},
        {{"d/ΟΔΟΣ.part.chunks", "d/ΟΔΟΣ"},
         "the file list names d/ΟΔΟΣ.part.chunks, which is a name the "
         "download of d/ΟΔΟΣ needs for its working files"},
        // Lower case on one side, and a combining mark between the sigma and the suffix.
        {{"ΑΣ́", "ασ́.part.chunks.tmp"},
         "the file list names ασ́.part.chunks.tmp, which is a name the download "
         "of ΑΣ́ needs for its working files"},
        {{"ΑΣ", "ΑΣ.part/x"},
         "the file list names ΑΣ.part/x, beneath a name the download of ΑΣ "
         "needs for its working files"},
        // A "/" ends a word, so a folder's key is still the start of the key of what it holds.
        {{"ΑΣ/x.bin", "ας"}, "the file list names ας as a file and ΑΣ/x.bin beneath it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(targets(c.paths)), c.text) << c.paths.front();
    }
}

TEST(FileListCheck, NeighboursThatOnlyLookAlikeAreFine) {
    EXPECT_EQ(checked(targets({"a.bin", "a.bin.partial", "a.part", "a.bin.tmp", "b/a.bin",
                               "b/c/a.bin", "b/c/d.bin", "a.bin2"})),
              "ok");
}

TEST(FileListCheck, EntriesNamingFoldersOrTooLongForTheSystemAreRefused) {
    const std::string name_max_ok(255 - 16, 'n');  // room left for ".part.chunks.tmp"
    const std::string deep = [] {
        std::string path;
        while (path.size() < 4095) {
            path += std::string(200, 'd') + "/";
        }
        return path + "f";
    }();
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {"dir/", "the file list names a folder, not a file: dir/"},
        {"dir/sub/.", "the file list names a folder, not a file: dir/sub/."},
        {name_max_ok + "x", "the file list names a path too long for this system: " +
                                std::string(120, 'n') + "\u2026"},
        {"d/" + std::string(256, 'e') + "/f",
         "the file list names a path too long for this system: d/" + std::string(118, 'e') +
             "\u2026"},
        {deep,
         "the file list names a path too long for this system: " + deep.substr(0, 120) + "\u2026"},
        {name_max_ok, "ok"},
        {"dir/./x", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(targets({c.path})), c.text) << c.path.substr(0, 40);
    }
    // A shortened path is cut between characters, never inside one.
    const std::string wide = std::string(119, 'w') + "\u00e9" + std::string(300, 'w') + "/";
    EXPECT_EQ(checked(targets({wide})),
              "the file list names a folder, not a file: " + std::string(119, 'w') + "\u2026");
}

TEST(FileListCheck, SizesBeyondAnyRealFileAreRefused) {
    const std::string beyond = [](std::uint64_t size) {
        return "the file list gives big.bin a size of " + std::to_string(size) +
               " bytes, more than the 1099511627776 bytes any one file may have";
    }(MAX_LISTED_FILE_SIZE + 1);
    EXPECT_EQ(checked(targets({"big.bin"}, MAX_LISTED_FILE_SIZE)), "ok");
    EXPECT_EQ(checked(targets({"big.bin"}, MAX_LISTED_FILE_SIZE + 1)), beyond);
    for (std::uint64_t size : {std::uint64_t{1} << 63, std::uint64_t{UINT64_MAX}}) {
        EXPECT_TRUE(checked(targets({"big.bin"}, size)).starts_with("the file list gives big.bin"))
            << size;
    }
}

TEST(FileListCheck, AListLargerThanAnyBuildIsRefusedWhole) {
    const std::string beyond =
        "the file list adds up to more than 17592186044416 bytes (16 TiB), more than one "
        "download may hold";
    const auto files = [](std::size_t n, std::uint64_t size) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < n; ++i) {
            paths.push_back("f" + std::to_string(i));
        }
        return targets(paths, size);
    };
    struct Case {
        std::vector<TargetFile> list;
        std::string text;
    } cases[] = {
        {files(16, MAX_LISTED_FILE_SIZE), "ok"},
        {files(17, MAX_LISTED_FILE_SIZE), beyond},
        {files(1000, MAX_LISTED_FILE_SIZE), beyond},
        {[&] {
             auto list = files(16, MAX_LISTED_FILE_SIZE);
             list.push_back(targets({"one-more-byte"}, 1).front());
             return list;
         }(),
         beyond},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(c.list), c.text) << c.list.size();
    }
}

}  // namespace
}  // namespace tw
