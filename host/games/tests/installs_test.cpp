/*
 * Checks the registry that keeps each game's install folder in one small JSON file. Reading is
 * lenient: a missing, damaged or unreadable file counts as no installs. Writing is strict: record
 * and forget start from the current content, put a damaged file aside first, and return the
 * system's message when they fail. Most tests therefore compare both the parsed map and the bytes
 * or files left on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "games/installs.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// Binary mode keeps the bytes as they are, so the written form can be compared exactly.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Goes by the name prefix, since the rest of the name varies. The folder must exist, or the
// iterator throws, and the order of the result is unspecified.
std::vector<std::filesystem::path> damaged_copies(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("installs.json.damaged-")) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

// Each member is built from the one before it, so their order matters. The data folder is not
// created here, which leaves that to the first write.
struct InstallsFixture : ::testing::Test {
    testing::TempDir dir;
    std::filesystem::path data = dir.path() / "local" / "app";
    std::filesystem::path file = data / "installs.json";
    InstallsRegistry registry{file};
};

TEST_F(InstallsFixture, RoundTripInTheCompactWrittenForm) {
    EXPECT_TRUE(registry.load().empty());
    EXPECT_EQ(registry.install_dir_of("cf1"), std::nullopt);

    ASSERT_TRUE(registry.record("cf1", "/home/me/Tarnwick Games/Överwatch \"1\""));
    // Non-ASCII letters are stored as they are, while the quotes are escaped; there is no added
    // white space.
    EXPECT_EQ(read_text(file), R"({"cf1":"/home/me/Tarnwick Games/Överwatch \"1\""})");
    EXPECT_EQ(registry.install_dir_of("cf1"),
              std::filesystem::path("/home/me/Tarnwick Games/Överwatch \"1\""));

    ASSERT_TRUE(registry.record("brackenmoor", "/g/bm"));
    // A second record for the same id replaces the folder instead of adding an entry.
    ASSERT_TRUE(registry.record("cf1", "/g/cf1"));
    EXPECT_EQ(registry.load(), (Installs{{"brackenmoor", "/g/bm"}, {"cf1", "/g/cf1"}}));
    ASSERT_TRUE(registry.forget("brackenmoor"));
    EXPECT_EQ(registry.load(), (Installs{{"cf1", "/g/cf1"}}));
    EXPECT_FALSE(std::filesystem::exists(data / "installs.json.tmp"));
}

TEST_F(InstallsFixture, ARecordWithAControlByteNamesNoFolderButIsKept) {
    write_text(file, R"({"cf1":"/g/cf1\u0000x","brackenmoor":"/g/b\u000am","cf1.beta":"/g/beta"})");
    EXPECT_EQ(registry.install_dir_of("cf1"), std::nullopt);  // the system would read "/g/cf1"
    EXPECT_EQ(registry.install_dir_of("brackenmoor"), std::nullopt);
    EXPECT_EQ(registry.install_dir_of("cf1.beta"), std::filesystem::path("/g/beta"));
    // Forgetting another game rewrites the file, and the two unusable records must survive that:
    // three entries less one leaves 2.
    ASSERT_TRUE(registry.forget("cf1.beta"));
    EXPECT_EQ(registry.load().size(), 2u);
}

TEST_F(InstallsFixture, DamagedContentReadsAsNothingInstalled) {
    // Some of these are valid JSON of the wrong shape, such as a list or a number for a folder. In
    // the last one \xff is four plain characters, an escape that JSON does not know.
    const char* damaged[] = {"[]", R"({"cf1":3})",     R"({"cf1":"/g"} x)", "not json",
                             "",   R"({"cf1":"\xff"})"};
    for (const char* text : damaged) {
        write_text(file, text);
        EXPECT_TRUE(read_installs(file).empty()) << text;
    }
    // The parser would stop at the NUL and read the map before it.
    for (const std::string& text : {std::string(R"({"cf1":"/g"})") + '\0' + R"(,"x")",
                                    std::string(R"({"cf1":"/g"} )") + '\0'}) {
        write_text(file, text);
        EXPECT_TRUE(read_installs(file).empty()) << text;
    }
    // White space around the object is accepted, and for a repeated key the last value wins.
    write_text(file, " {\"cf1\":\"/a\",\"cf1\":\"/b\"}\n ");
    EXPECT_EQ(read_installs(file), (Installs{{"cf1", "/b"}}));
}

TEST_F(InstallsFixture, ADamagedFileIsKeptAsideBeforeTheNextWrite) {
    write_text(file, R"({"cf1":"/g/cf1",)");
    EXPECT_TRUE(registry.load().empty());
    EXPECT_TRUE(damaged_copies(data).empty());  // reading alone changes nothing

    // The write moves the damaged bytes to a copy, then starts from an empty map, so the new entry
    // stands alone and the copy still holds the old text unchanged.
    ASSERT_TRUE(registry.record("brackenmoor", "/g/bm"));
    EXPECT_EQ(registry.load(), (Installs{{"brackenmoor", "/g/bm"}}));
    const auto copies = damaged_copies(data);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_text(copies[0]), R"({"cf1":"/g/cf1",)");

    // A second damaged file in the same second gets a name of its own.
    write_text(file, "[1]");
    // "[1]" is valid JSON but not an object, and it is put aside in the same way. The first copy
    // must not be overwritten, hence 2.
    ASSERT_TRUE(registry.record("cf1", "/g/cf1"));
    EXPECT_EQ(damaged_copies(data).size(), 2u);
}

TEST_F(InstallsFixture, AFileThatCannotBeReadFailsTheWriteAndStays) {
    // As root nothing is unreadable by its mode; a folder in the file's place is.
    std::filesystem::create_directories(file / "inside");
    // Loading hides the read error behind an empty map. Recording must not do so, or it would
    // replace content it could not read.
    EXPECT_TRUE(registry.load().empty());
    const auto written = registry.record("cf1", "/g/cf1");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    EXPECT_TRUE(damaged_copies(data).empty());
}

TEST_F(InstallsFixture, WriteFailuresAreTheSystemsMessage) {
    write_text(dir.path() / "blocker", "x");
    // A regular file stands where a parent folder is needed, so the folders cannot be created.
    InstallsRegistry blocked{dir.path() / "blocker" / "app" / "installs.json"};
    const auto written = blocked.record("cf1", "/g");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Not a directory (os error 20)");

    // A registry can be built from an error instead of a path. It keeps the message and returns it
    // on each write, while loading gives an empty map.
    InstallsRegistry unnamed{fail("unable to resolve the local data folder")};
    EXPECT_EQ(unnamed.record("cf1", "/g").error(), "unable to resolve the local data folder");
    EXPECT_TRUE(unnamed.load().empty());
}

TEST_F(InstallsFixture, ALeftoverTemporaryFileIsOverwritten) {
    // Stands for a write that was cut short; its content must not leak into the new file or block
    // it.
    write_text(data / "installs.json.tmp", "half a write");
    ASSERT_TRUE(registry.record("cf1", "/g/cf1"));
    EXPECT_EQ(read_text(file), R"({"cf1":"/g/cf1"})");
    EXPECT_FALSE(std::filesystem::exists(data / "installs.json.tmp"));
}

TEST_F(InstallsFixture, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 16; ++i) {
        writers.emplace_back([this, i] {
            for (int k = 0; k < 10; ++k) {
                // The ids run from 0 to 159 without repeats, as i * 10 + k, so an update lost
                // between one thread's read and write shows as a total below 160. A failed
                // assertion here leaves just this thread's lambda, not the test.
                ASSERT_TRUE(registry.record("game" + std::to_string(i * 10 + k),
                                            "/g/" + std::to_string(i)));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(registry.load().size(), 160u);
}

}  // namespace
}  // namespace tw
