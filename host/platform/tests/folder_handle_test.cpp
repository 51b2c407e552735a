// Files beneath a folder opened the way the download engine opens them: never through a link,
// never waiting on a pipe, never writing to a file that has a name elsewhere.
#include "platform/folder_handle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "common/os_error.hpp"
#include "platform/linux/no_link_open.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// A file that cannot be opened reads as an empty text, the same as an empty file. The extra
// parentheses keep the line from being parsed as a function declaration.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets a folder to work in and, outside it, a file that must come through unchanged.
// Tests put other names for that file into the folder and then open those names through the
// handle.
class FolderHandleTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::TempDir outside;
    // Built from `outside`, so it must stay declared after it: members are initialised in the
    // order they are declared.
    std::filesystem::path victim = outside.path() / "victim";
    FolderHandle folder;

    void SetUp() override {
        folder = *FolderHandle::open(dir.path());
        // Any write or truncation that reaches the file through another name shows up as a text
        // other than "keep".
        std::ofstream(victim) << "keep";
    }

    // What opening `name` in `mode` gives: "ok" or the error's text.
    std::string opened(const std::string& name, FileOpen mode) {
        auto file = folder.open_file(name, mode);
        return file ? "ok" : os_error_text(file.error());
    }
};

TEST_F(FolderHandleTest, OnlyPlainFilesOpenAndOnlyUnlinkedOnesForWriting) {
    // Nothing ever opens the other end of this pipe, so a plain blocking open for reading would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    // The hard link makes the victim a file with two names, and a link count of 2 is what the
    // writing modes refuse. Hard links cannot cross file systems, so both temporary folders must
    // lie on the same one.
    std::filesystem::create_hard_link(victim, dir.path() / "hard");
    std::filesystem::create_symlink(victim, dir.path() / "soft");
    std::filesystem::create_directory(dir.path() / "folder");
    std::ofstream(dir.path() / "plain") << "plain";

    const std::string not_regular = "not a regular file";
    const std::string links = "the file has more than one hard link";
    // The system's own error for a link met where none may be followed; the other two refusals are
    // texts of the program's own.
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
    // Name and mode are printed with a failure because the same name appears with several modes.
    for (const auto& c : cases) {
        EXPECT_EQ(opened(c.name, c.mode), c.outcome) << c.name << " " << static_cast<int>(c.mode);
    }
    // None of the refused opens may have emptied the file on the way to its refusal.
    EXPECT_EQ(read_text(victim), "keep");
}

// CreateFresh accepts the names the other modes refuse, because it puts a new file at the name
// instead of opening the old entry. The loop shows this for a pipe, a hard link, a symbolic link
// and a free name.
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
        // A count of 1 tells the new file from the victim, which had two names when the test
        // began.
        EXPECT_EQ(identity->links, 1u) << name;
        // Two levels of answer: the outer one says whether the lookup worked, the inner one
        // whether the name exists.
        auto named = folder.entry_identity(name);
        ASSERT_TRUE(named && named->has_value()) << name;
        // The open file and the file found under the name must be one and the same, or the writes
        // would have gone to a file nobody can find there.
        EXPECT_TRUE((*named)->same_file(*identity)) << name;
        // The text is read back by name while the handle is still open, so write_all_at may not
        // hold bytes back until the file is closed.
        EXPECT_EQ(read_text(dir.path() / name), "new") << name;
    }
    EXPECT_EQ(read_text(victim), "keep");
    // Down from 2 to 1: the name "hard" was taken away from the victim, while the file and its own
    // name stayed.
    EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
    // A free name is a successful lookup with nothing in it, not an error.
    auto gone = folder.entry_identity("gone");
    EXPECT_TRUE(gone && !gone->has_value());
}

// A new folder is only ever one this call made: whatever has the name already is refused and
// left as it is. Its identity is the entry's, and a rename keeps it.
TEST_F(FolderHandleTest, ANewFolderIsOneMadeNowAndARenameKeepsItsIdentity) {
    std::filesystem::create_directory(dir.path() / "there");
    // A file inside the existing folder shows whether the refused call emptied or replaced it.
    std::ofstream(dir.path() / "there/mine") << "mine";
    std::filesystem::create_directory_symlink(outside.path(), dir.path() / "soft");
    std::ofstream(dir.path() / "plain") << "plain";
    for (const char* name : {"there", "soft", "plain"}) {
        auto made = folder.new_child(name);
        ASSERT_FALSE(made) << name;
        // Error codes compare by category as well as by number, so EEXIST is wrapped in the system
        // category. The link to a folder gives the same error as a real entry: it is not followed
        // and taken for an existing folder.
        EXPECT_EQ(made.error(), std::error_code(EEXIST, std::system_category())) << name;
    }
    EXPECT_EQ(read_text(dir.path() / "there/mine"), "mine");
    auto made = folder.new_child("fresh");
    ASSERT_TRUE(made) << os_error_text(made.error());
    // Taken through the handle before the rename, to be compared with what the new name leads to
    // afterwards.
    auto identity = made->identity();
    ASSERT_TRUE(identity);
    ASSERT_TRUE(folder.rename("fresh", "renamed"));
    auto named = folder.entry_identity("renamed");
    ASSERT_TRUE(named && named->has_value());
    EXPECT_TRUE((*named)->same_file(*identity));
    // The counter-check: another folder must differ, so a same_file that simply agreed with
    // everything would fail here.
    auto other = folder.entry_identity("there");
    ASSERT_TRUE(other && other->has_value());
    EXPECT_FALSE((*other)->same_file(*identity));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A tree whose levels can each be made a link to a copy of the tree elsewhere.
class NoLinkOpenTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    std::filesystem::path real = dir.path() / "a/b/c";
    // Has the same b/c below it as the real tree. Wherever a link is put, the full path still
    // leads to an existing folder, so a refusal can only come from the link and not from a missing
    // entry.
    std::filesystem::path outside = dir.path() / "outside/b/c";

    void SetUp() override {
        std::filesystem::create_directories(real);
        std::filesystem::create_directories(outside);
        std::ofstream(outside / "marker") << "outside";
    }

    // The level (relative to the temporary folder) moved aside and a link to `target` put there.
    void make_link(const std::string& level, const std::filesystem::path& target) {
        // The real folder has to leave its name before the link can take it: "a/b" becomes
        // "a/b.real", and "a/b" is then the link.
        std::filesystem::rename(dir.path() / level, dir.path() / (level + ".real"));
        std::filesystem::create_directory_symlink(target, dir.path() / level);
    }
};

// What each way of opening answers: "ok" or the error's text.
std::string outcome(int fd) {
    // errno is read before any other call can change it, so callers hand over the result of the
    // open directly.
    if (fd < 0) {
        return os_error_text(errno);
    }
    ::close(fd);
    return "ok";
}

// Each arrangement is tried in three ways, which must agree: open_without_links,
// walk_without_links, and FolderHandle::open. A caller therefore sees the same error whichever of
// them is used.
TEST_F(NoLinkOpenTest, ALinkAtAnyLevelIsRefusedByTheKernelAndByTheWalk) {
    const std::string loop = os_error_text(ELOOP);
    // `arrange` is a function because the tree is rebuilt before each case; changes made while the
    // table is filled would be lost. It captures the fixture by reference and acts on the tree as
    // it is then.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string path;
        std::string answer;
    } cases[] = {
        {"plain", [] {}, "a/b/c", "ok"},
        {"trailing slash and dot parts", [] {}, "a/./b//c/", "ok"},
        {"the folder itself", [&] { make_link("a/b/c", outside); }, "a/b/c", loop},
        {"its parent", [&] { make_link("a/b", dir.path() / "outside/b"); }, "a/b/c", loop},
        {"the top level", [&] { make_link("a", dir.path() / "outside"); }, "a/b/c", loop},
        {"a relative link", [&] { make_link("a", "outside"); }, "a/b/c", loop},
        {"a file on the way", [&] { std::ofstream(dir.path() / "f") << "x"; }, "f/c",
         os_error_text(ENOTDIR)},
        {"missing", [] {}, "a/b/none", os_error_text(ENOENT)},
    };
    for (const auto& c : cases) {
        // Undoes the case before. remove_all deletes a link without entering it, so `outside`
        // survives. Folders set aside lower down go with "a"; only "a.real" lies beside it and
        // needs a removal of its own.
        std::filesystem::remove_all(dir.path() / "a");
        std::filesystem::remove_all(dir.path() / "a.real");
        std::filesystem::create_directories(real);
        c.arrange();
        const auto path = (dir.path() / c.path).string();
        EXPECT_EQ(outcome(linux_open::open_without_links(path.c_str(), O_RDONLY)), c.answer)
            << c.name;
        EXPECT_EQ(outcome(linux_open::walk_without_links(path.c_str(), O_RDONLY)), c.answer)
            << c.name;
        auto handle = FolderHandle::open(path);
        EXPECT_EQ(handle ? "ok" : os_error_text(handle.error()), c.answer) << c.name;
    }
}

TEST_F(NoLinkOpenTest, TheWalkPassesFoldersItMayOnlyEnter) {
    // With only the enter bit, the owner may pass through "a" but not list it, so a walk that
    // opened each level for reading would be refused. Root is exempt from these checks, so the
    // test proves this only for an ordinary user.
    std::filesystem::permissions(dir.path() / "a", std::filesystem::perms::owner_exec);
    const auto path = real.string();
    EXPECT_EQ(outcome(linux_open::walk_without_links(path.c_str(), O_RDONLY)), "ok");
    // Full rights are given back so that the tree can be listed and removed afterwards.
    std::filesystem::permissions(dir.path() / "a", std::filesystem::perms::owner_all);
}

TEST_F(NoLinkOpenTest, AChildOnTheSameMountRefusesLinksAndMounts) {
    auto top = FolderHandle::open(dir.path() / "a");
    ASSERT_TRUE(top);
    std::filesystem::create_directory_symlink(outside, dir.path() / "a/link");
    // The second argument says whether a missing child may be made: with false the folder must
    // already exist, with true "made" is created.
    EXPECT_TRUE(top->child_on_mount("b", false));
    EXPECT_EQ(top->child_on_mount("link", false).error(),
              std::error_code(ELOOP, std::system_category()));
    EXPECT_TRUE(top->child_on_mount("made", true));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/made"));
    const auto mounted = dir.path() / "a/mounted";
    std::filesystem::create_directory(mounted);
    if (::mount(outside.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "bind mounts need root: " << last_os_error_text();
    }
    // Asked while the mount stands and checked after it is undone, because a failed ASSERT leaves
    // the test at once.
    const auto answer = top->child_on_mount("mounted", false);
    ::umount(mounted.c_str());
    ASSERT_FALSE(answer);
    // A mount point is refused with an error from the program's own category, since it is not a
    // system error with an errno number.
    EXPECT_EQ(answer.error(),
              std::error_code(static_cast<int>(FileRefusal::MountPoint), file_refusal_category()));
}

}  // namespace
}  // namespace tw
