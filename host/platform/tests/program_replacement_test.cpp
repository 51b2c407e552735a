// Putting a new launcher in place of the program file: only a regular file is replaced, and only
// by the file that was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/linux/program_replacement.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

struct ProgramReplacement : ::testing::Test {
    testing::TempDir dir;
    fs::path bin = dir.path() / "bin";
    fs::path program = bin / "tarnwick-launcher";
    fs::path elsewhere = dir.path() / "elsewhere";

    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(elsewhere);
    }
};

TEST_F(ProgramReplacement, ARegularProgramTakesTheNewBytesWithItsMode) {
    write_bytes(program, "old");
    fs::permissions(program, fs::perms(0750));
    ASSERT_TRUE(replace_program_file(program, "new"));
    EXPECT_EQ(read_bytes(program), "new");
    EXPECT_EQ(fs::symlink_status(program).permissions(), fs::perms(0750));
    EXPECT_EQ(names_in(bin), std::vector<std::string>{"tarnwick-launcher"});
}

// What stands at the program path when it is no longer the program file: nothing is written in
// its place, and what it points to is left as it was.
TEST_F(ProgramReplacement, AProgramPathThatIsNoRegularFileIsRefused) {
    const fs::path real = elsewhere / "real-program";
    write_bytes(real, "real");
    fs::permissions(real, fs::perms(0750));
    const struct Case {
        std::string what;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a file", [&] { fs::create_symlink(real, program); }},
        {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, program); }},
        {"a dangling link", [&] { fs::create_symlink(elsewhere / "none", program); }},
        {"a folder", [&] { fs::create_directory(program); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(program.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        c.plant();
        const auto status = fs::symlink_status(program);
        const auto replaced = replace_program_file(program, "new");
        ASSERT_FALSE(replaced) << c.what;
        EXPECT_EQ(replaced.error(),
                  "could not replace " + program.string() + ": it is not a regular file")
            << c.what;
        EXPECT_EQ(fs::symlink_status(program).type(), status.type()) << c.what;
        EXPECT_EQ(names_in(bin), std::vector<std::string>{"tarnwick-launcher"}) << c.what;
        EXPECT_EQ(read_bytes(real), "real") << c.what;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0750)) << c.what;
        fs::remove(program);
    }
}

// The new file's name given to another file between the write and the rename: that file is not
// installed, and not deleted either.
TEST_F(ProgramReplacement, ANewFileSwappedBeforeTheRenameIsNotInstalled) {
    write_bytes(program, "old");
    fs::permissions(program, fs::perms(0755));
    const fs::path planted = elsewhere / "planted";
    const auto replaced = replace_program_file(program, "new", [&] {
        for (const auto& name : names_in(bin)) {
            if (name != "tarnwick-launcher") {
                write_bytes(planted, "planted");
                fs::rename(planted, bin / name);
            }
        }
    });
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(
        replaced.error().starts_with("could not replace " + program.string() + ": the new file "))
        << replaced.error();
    EXPECT_EQ(read_bytes(program), "old");
    const auto names = names_in(bin);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read_bytes(bin / (names[0] == "tarnwick-launcher" ? names[1] : names[0])), "planted");
}

}  // namespace
}  // namespace tw
