// Files beneath a folder opened the way the download engine opens them: never through a link,
// never waiting on a pipe, never writing to a file that has a name elsewhere.
#include "platform/folder_handle.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/os_error.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FolderHandleTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::TempDir outside;
    std::filesystem::path victim = outside.path() / "victim";
    FolderHandle folder;

    void SetUp() override {
        folder = *FolderHandle::open(dir.path());
        std::ofstream(victim) << "keep";
    }

    // What opening `name` in `mode` gives: "ok" or the error's text.
    std::string opened(const std::string& name, FileOpen mode) {
        auto file = folder.open_file(name, mode);
        return file ? "ok" : os_error_text(file.error());
    }
};

TEST_F(FolderHandleTest, OnlyPlainFilesOpenAndOnlyUnlinkedOnesForWriting) {
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_hard_link(victim, dir.path() / "hard");
    std::filesystem::create_symlink(victim, dir.path() / "soft");
    std::filesystem::create_directory(dir.path() / "folder");
    std::ofstream(dir.path() / "plain") << "plain";

    const std::string not_regular = "not a regular file";
    const std::string links = "the file has more than one hard link";
    const std::string loop = os_error_text(ELOOP);
    struct Case {
        const char* name;
        FileOpen mode;
        std::string outcome;
    } cases[] = {
        {"pipe", FileOpen::Read, not_regular},
        {"pipe", FileOpen::ReadWrite, not_regular},
        {"pipe", FileOpen::WriteExisting, not_regular},
        {"pipe", FileOpen::CreateKeep, not_regular},
        {"hard", FileOpen::Read, "ok"},  // reading through another name changes nothing
        {"hard", FileOpen::ReadWrite, links},
        {"hard", FileOpen::WriteExisting, links},
        {"hard", FileOpen::CreateKeep, links},
        {"soft", FileOpen::Read, loop},
        {"soft", FileOpen::CreateKeep, loop},
        {"folder", FileOpen::Read, not_regular},
        {"plain", FileOpen::ReadWrite, "ok"},
        {"absent", FileOpen::CreateKeep, "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opened(c.name, c.mode), c.outcome) << c.name << " " << static_cast<int>(c.mode);
    }
    EXPECT_EQ(read_text(victim), "keep");
}

TEST_F(FolderHandleTest, AFreshFileReplacesWhateverHadTheNameWithoutTouchingIt) {
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_hard_link(victim, dir.path() / "hard");
    std::filesystem::create_symlink(victim, dir.path() / "soft");
    for (const char* name : {"pipe", "hard", "soft", "absent"}) {
        auto file = folder.open_file(name, FileOpen::CreateFresh);
        ASSERT_TRUE(file) << name << ": " << os_error_text(file.error());
        ASSERT_TRUE(file->write_all_at(0, std::string_view("new")));
        auto identity = file->identity();
        ASSERT_TRUE(identity);
        EXPECT_TRUE(identity->regular) << name;
        EXPECT_EQ(identity->links, 1u) << name;
        auto named = folder.entry_identity(name);
        ASSERT_TRUE(named && named->has_value()) << name;
        EXPECT_TRUE((*named)->same_file(*identity)) << name;
        EXPECT_EQ(read_text(dir.path() / name), "new") << name;
    }
    EXPECT_EQ(read_text(victim), "keep");
    EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
    auto gone = folder.entry_identity("gone");
    EXPECT_TRUE(gone && !gone->has_value());
}

}  // namespace
}  // namespace tw
