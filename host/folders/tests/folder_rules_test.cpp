/*
 * Checks the folder rules against a small directory tree in a temporary folder that stands for the
 * whole file system. The fixture pairs the real Linux link and owner checks with fakes for drive
 * kinds and free space and a recorder for lockdowns, and hands them to the rules through one
 * FolderServices. Validation and checking judge a folder, creation makes it and may lock it down,
 * and the tests compare the exact refusal text as well as what was left on disk. Each test gets a
 * new fixture, so folders, links and recorded lockdowns do not carry over.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "folders/chosen_folder.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_rules.hpp"
#include "folders/folder_texts.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace texts = folder_texts;
namespace fs = std::filesystem;

// Owner given to folders that must look like another account's. Handing a folder to another user
// with chown needs root rights on Linux, so the ownership test stops at its ASSERT without them.
constexpr std::uint32_t kUnusedUid = 54321;

// A small tree standing in for the whole file system: system folders, two homes, a file.
struct FolderTree : ::testing::Test {
    // Declaration order matters from here to services: members are initialised top to bottom, top
    // needs dir, and services calls roots(), which reads top.
    testing::TempDir dir;
    fs::path top = dir.path() / "root";
    LinuxLinkTest links;
    LinuxFileOwners owners;
    testing::FakeDriveTypes drives;
    testing::FakeFreeSpace space{123456789};
    testing::RecordingLockdown lockdown;
    // Holds references to the members above, so a copy of services still reports to the same fakes
    // and the same lockdown recorder.
    FolderServices services{roots(), links, owners, drives, space, lockdown};

    // Sets no local_data, the launcher's own data folder; the test of that rule sets it on a copy.
    FolderRoots roots() const {
        FolderRoots r;
        r.root = top;
        r.home = top / "home/me";
        r.games_root = top / "home/me/Tarnwick Games";
        r.local_games = top / "home/me/.local/share/Tarnwick Games";
        return r;
    }
    void SetUp() override {
        // Both "bin" and "BIN" are made, so that the case rule is tried on two real folders.
        for (const char* folder :
             {"bin", "usr/local", "etc", "var/lib", "home/me/.local/share", "home/me/.config/x",
              "home/me/Games", "root", "opt/games", "BIN"}) {
            fs::create_directories(top / folder);
        }
        // A plain file where a folder is expected, used for the "is a file" refusals and for a
        // failing create.
        std::ofstream(top / "opt/file.txt") << "x";
    }
    std::string at(const std::string& relative) const { return (top / relative).string(); }
    // Folds both outcomes into one string for the tables. The "ok:" prefix keeps an accepted path
    // from being mistaken for an error text.
    std::string validated(const std::string& text) const {
        const auto result = validate_install_folder(services.roots, text);
        return result ? "ok:" + result->string() : result.error();
    }
};

// The user folders are refused only down to a certain depth: home/me/.local/share is refused and
// home/me/.local/share/games passes, just as root/.config/y is refused and root/.config/y/z
// passes.
TEST_F(FolderTree, PathRules) {
    const std::string ok = "ok:";
    const std::string user(texts::kUserFolder);
    const std::string system(texts::kSystemFolder);
    // Some rows also fix the order of the rules or the form of the answer. "opt/../etc/x" gets the
    // ".." text, not the system folder text. "opt/file.txt/sub" names the file that stands in the
    // way, not the folder asked for. The padded "opt/./games//cf1/" loses its outer spaces, its
    // "." and its empty parts and comes back as opt/games/cf1.
    const std::pair<std::string, std::string> cases[] = {
        {top.string(), std::string(texts::kDriveRoot)},
        {top.string() + "/", std::string(texts::kDriveRoot)},
        {at("bin"), system},
        {at("usr/local/games"), system},
        {at("etc/x"), system},
        {at("var/lib/games"), system},
        {at("lost+found"), system},
        {at("BIN/games"), ok + at("BIN/games")},  // names are case-sensitive here
        {at("home"), user},
        {at("home/me"), user},
        {at("home/other"), user},
        {at("home/me/.local"), user},
        {at("home/me/.config"), user},
        {at("home/me/.local/share"), user},
        {at("home/me/.config/x"), user},
        {at("home/me/.local/share/games"), ok + at("home/me/.local/share/games")},
        {at("home/me/Games"), ok + at("home/me/Games")},
        {at("root"), user},
        {at("root/.config/y"), user},
        {at("root/.config/y/z"), ok + at("root/.config/y/z")},
        {at("opt/games/new/deeper"), ok + at("opt/games/new/deeper")},
        {"  " + at("opt/./games//cf1/") + " ", ok + at("opt/games/cf1")},
        {at("opt/%GAMES%/cf1"), std::string(texts::kNotFullPath)},
        {at("opt/../etc/x"), std::string(texts::kDotDot)},
        {at("opt/file.txt/sub"), at("opt/file.txt") + " is a file, not a folder."},
        {at("opt/file.txt"), at("opt/file.txt") + " is a file, not a folder."},
        {"relative/games", std::string(texts::kNotLocal)},
        {"//server/share/games", std::string(texts::kNotLocal)},
        {"", std::string(texts::kNotLocal)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(validated(text), expected) << text;
    }
}

TEST_F(FolderTree, AControlByteIsRefusedBeforeTheTextBecomesAPath) {
    using namespace std::string_literals;
    // Each would otherwise pass every rule and name a shorter or other folder at the system call:
    // "<home>/Games/..\0" would be created and answered as a folder in normal form.
    const std::string hostile[] = {at("home/me/Games/..\0"s), at("home/me/Games/ok\0/x"s),
                                   at("home/me/Games/a\nb"s), at("home/me/Games/\x1b[0m"s)};
    // All four entry points must refuse the text by themselves, since create_install_folder can be
    // called without a check before it. The s suffix on the literals keeps what follows the \0; a
    // plain literal would be cut there and test a harmless path.
    for (const std::string& text : hostile) {
        EXPECT_EQ(validated(text), texts::kNotLocal) << text;
        const auto checked = check_install_folder(services, {}, "", text);
        EXPECT_EQ(checked ? "<accepted>" : checked.error(), texts::kNotLocal) << text;
        const auto created = create_install_folder(services, fs::path(text));
        EXPECT_EQ(created ? "<created>" : created.error(), texts::kNotLocal) << text;
        const auto chosen = check_chosen_folder(services.roots, text);
        EXPECT_EQ(chosen ? "<accepted>" : chosen.error(),
                  "Only a folder on a drive in this PC can be used (no network paths).")
            << text;
    }
    // A system call ends a path at the first zero byte, so "ok\0/x" let through would have left a
    // folder named "ok".
    EXPECT_FALSE(fs::exists(top / "home/me/Games/ok"));
    EXPECT_TRUE(lockdown.locked().empty());
}

TEST_F(FolderTree, EverySystemFolderAndAnythingInside) {
    for (const char* name : {"bin", "boot", "dev", "etc", "lib", "lib32", "lib64", "libx32",
                             "lost+found", "proc", "run", "sbin", "srv", "sys", "usr", "var"}) {
        // SetUp makes only a few of these folders, so the refusal has to come from the name and
        // not from what exists.
        EXPECT_EQ(validated(at(name)), texts::kSystemFolder) << name;
        EXPECT_EQ(validated(at(std::string(name) + "/games/cf1")), texts::kSystemFolder) << name;
    }
    // Whole names are compared: "binaries" begins with "bin" but is no system folder.
    EXPECT_EQ(validated(at("binaries/games")), "ok:" + at("binaries/games"));
}

TEST_F(FolderTree, AMissingTreeTopIsNoDrive) {
    // Works on a copy, so the fixture's own root stays valid. A missing folder below an existing
    // root is accepted elsewhere in these tests; only the missing root itself gives this answer.
    FolderRoots missing = services.roots;
    missing.root = dir.path() / "no-such-root";
    const auto result = validate_install_folder(missing, (missing.root / "games/cf1").string());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), texts::kNoDrive);
}

TEST_F(FolderTree, LinksAnywhereOnTheWayAreRefused) {
    // The links cover different places on the way: the last part (opt/jump), a middle part with
    // missing folders below it (opt/jump/cf1/new), the first level (shortcut), and a link that
    // leaves the tree (opt/games/cf1).
    fs::create_directory_symlink(top / "opt/games", top / "opt/jump");
    fs::create_directory_symlink(top / "opt", top / "shortcut");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", top / "opt/games/cf1");
    for (const char* folder :
         {"opt/jump", "opt/jump/cf1/new", "shortcut/games/x", "opt/games/cf1"}) {
        const auto result = check_install_folder(services, {}, "cf1", at(folder));
        ASSERT_FALSE(result) << folder;
        EXPECT_EQ(result.error(), texts::kLink) << folder;
    }
    // Missing folders alone are no reason to refuse; without a link on the way the path passes.
    EXPECT_TRUE(check_install_folder(services, {}, "cf1", at("opt/games/missing/below")));
}

// The launcher's data folder under a data home of its own, so the folders that hold it are not
// already refused as the user's folders.
TEST_F(FolderTree, TheLaunchersOwnDataFolderIsNeverAGameFolder) {
    fs::create_directories(top / "opt/xdg/tarnwick/wine/cf1");
    // Makes opt/alias/tarnwick a second name for opt/xdg/tarnwick, needed by the last case.
    fs::create_directory_symlink(top / "opt/xdg", top / "opt/alias");
    const std::string own(texts::kOwnData);
    struct Case {
        const char* data;  // where the data folder is named
        const char* folder;
        std::string answer;
    } cases[] = {
        {"opt/xdg/tarnwick", "opt/xdg/tarnwick", own},
        {"opt/xdg/tarnwick", "opt/xdg/tarnwick/wine/cf1", own},
        {"opt/xdg/tarnwick", "opt/xdg/tarnwick/webview/new", own},
        {"opt/xdg/tarnwick", "opt/xdg", own},
        {"opt/xdg/tarnwick", "opt", own},
        {"opt/xdg/tarnwick", "opt/xdg/Tarnwick Games/cf1", "ok"},
        {"opt/xdg/tarnwick", "opt/xdg/tarnwick-old", "ok"},
        {"opt/xdg/tarnwick", "opt/games/cf1", "ok"},
        // Named through a link, the data folder is still recognised at its real path.
        {"opt/alias/tarnwick", "opt/xdg/tarnwick/cf1", own},
    };
    // Checking and validating must agree on each case. The refusal covers the data folder, what
    // lies inside it and the folders around it, so "opt" is refused as well, while the sibling
    // "tarnwick-old" passes although its name starts the same.
    for (const auto& c : cases) {
        FolderServices own_data = services;
        own_data.roots.local_data = top / c.data;
        const auto checked = check_install_folder(own_data, {}, "cf1", at(c.folder));
        EXPECT_EQ(checked ? "ok" : checked.error(), c.answer) << c.data << " " << c.folder;
        const auto valid = validate_install_folder(own_data.roots, at(c.folder));
        EXPECT_EQ(valid ? "ok" : valid.error(), c.answer) << c.data << " " << c.folder;
    }
    // With no data folder named the rule has nothing to compare, so a path refused above is
    // accepted here.
    FolderServices unnamed = services;
    unnamed.roots.local_data.reset();
    EXPECT_TRUE(check_install_folder(unnamed, {}, "cf1", at("opt/xdg/tarnwick/x")));
}

TEST_F(FolderTree, NetworkAndRemovableDrivesAreRefused) {
    // The kind is set on an outer folder while the paths asked about end in a cf1 that does not
    // exist, so the answer has to come from a folder further up.
    drives.set(top / "opt", DriveKind::Network);
    drives.set(top / "home/me/Games", DriveKind::Removable);
    for (const char* folder : {"opt/games/cf1", "home/me/Games/cf1"}) {
        const auto result = check_install_folder(services, {}, "cf1", at(folder));
        ASSERT_FALSE(result) << folder;
        EXPECT_EQ(result.error(), texts::kNotFixed);
    }
}

TEST_F(FolderTree, NestingWithAnotherGamesFolder) {
    const Installs installs = {{"brackenmoor", at("opt/games/bm")}};
    struct Case {
        const char* game;
        const char* folder;
        bool passes;
    };
    // A game's own recorded folder never stands in its way: brackenmoor may take opt/games
    // although that holds its opt/games/bm. An empty game id owns nothing and is refused inside
    // bm. "bmx" only shares leading letters with "bm", and "BM" is another name because case
    // counts.
    const Case cases[] = {
        {"cf1", "opt/games/bm", false},        {"cf1", "opt/games", false},
        {"cf1", "opt/games/bm/sub", false},    {"cf1", "opt/games/bmx", true},
        {"brackenmoor", "opt/games/bm", true}, {"brackenmoor", "opt/games", true},
        {"", "opt/games/bm/x", false},         {"cf1", "opt/games/BM", true},
    };
    for (const Case& c : cases) {
        const auto result = check_install_folder(services, installs, c.game, at(c.folder));
        EXPECT_EQ(result.has_value(), c.passes) << c.game << " " << c.folder;
        // A refusal for some other reason would also give passes == false, so the text is compared
        // too.
        if (!result) {
            EXPECT_EQ(result.error(), texts::kNesting);
        }
    }
}

TEST_F(FolderTree, ANewTopFolderIsLockedDownOnce) {
    // Three levels are created, but only the one directly below the root is locked down.
    ASSERT_TRUE(create_install_folder(services, top / "newtop/a/b"));
    EXPECT_TRUE(fs::is_directory(top / "newtop/a/b"));
    EXPECT_EQ(lockdown.locked(), std::vector<fs::path>{top / "newtop"});

    // opt was there already, so no new top folder appears and the count stays at 1.
    ASSERT_TRUE(create_install_folder(services, top / "opt/games/x/y"));  // the first level existed
    EXPECT_EQ(lockdown.locked().size(), 1u);
}

TEST_F(FolderTree, TheGamesRootIsLockedOnEveryPrepare) {
    const fs::path games_root = services.roots.games_root;
    // The first call creates the games root and the next two find it in place, yet each call locks
    // it again. That gives three equal entries, none of them for cf1 or brackenmoor.
    ASSERT_TRUE(create_install_folder(services, games_root / "cf1"));
    ASSERT_TRUE(create_install_folder(services, games_root / "brackenmoor"));
    ASSERT_TRUE(create_install_folder(services, games_root));
    EXPECT_EQ(lockdown.locked(), (std::vector<fs::path>{games_root, games_root, games_root}));

    // A games root that is itself a new top folder is locked once, not twice.
    testing::RecordingLockdown fresh;
    // Uses a recorder of its own, because the fixture's already holds three entries. The folder
    // meets both rules here, as new top folder and as games root, and must still be recorded once.
    FolderServices top_games{services.roots, links, owners, drives, space, fresh};
    top_games.roots.games_root = top / "Tarnwick Games";
    ASSERT_TRUE(create_install_folder(top_games, top / "Tarnwick Games/cf1"));
    EXPECT_EQ(fresh.locked(), std::vector<fs::path>{top / "Tarnwick Games"});
}

TEST_F(FolderTree, InsideTheGamesRootEveryFolderMustBeOurs) {
    // The real owner check has to see this process as the current user, or the refusals below
    // would prove nothing.
    ASSERT_EQ(::geteuid(), owners.current_user());
    const fs::path games_root = services.roots.games_root;
    fs::create_directories(games_root / "theirs");
    ASSERT_EQ(::chown((games_root / "theirs").c_str(), kUnusedUid, kUnusedUid), 0);

    // The parent belongs to the other account, not the folder asked for, and the message must name
    // that parent.
    const auto refused = create_install_folder(services, games_root / "theirs/cf1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (games_root / "theirs").string() +
                  " belongs to another account on this PC, so Tarnwick will not install there. "
                  "Choose another folder.");
    // The refusal has to come before anything is created.
    EXPECT_FALSE(fs::exists(games_root / "theirs/cf1"));

    // Outside the games root nobody's ownership is examined.
    fs::create_directories(top / "opt/theirs");
    ASSERT_EQ(::chown((top / "opt/theirs").c_str(), kUnusedUid, kUnusedUid), 0);
    EXPECT_TRUE(create_install_folder(services, top / "opt/theirs/cf1"));

    // Creating looks for links inside the games root itself and names the link it met, unlike the
    // general link refusal of check_install_folder, which names no path.
    fs::create_directory_symlink(top / "opt", games_root / "jump");
    EXPECT_EQ(create_install_folder(services, games_root / "jump/x").error(),
              (games_root / "jump").string() +
                  " is a link to another place, so Tarnwick will not install there. Choose another "
                  "folder.");
}

TEST_F(FolderTree, OwnerCheckFailuresAndCreateFailures) {
    const fs::path games_root = services.roots.games_root;
    fs::create_directories(games_root / "odd");
    testing::FakeLinkTest fake_links;
    testing::FakeFileOwners fake_owners(1000);
    // Makes the link test fail with an error, which is a different outcome from finding a link:
    // the folder could not be checked, so the error text goes into the answer.
    fake_links.mark_unreadable(games_root / "odd");
    FolderServices faked{services.roots, fake_links, fake_owners, drives, space, lockdown};
    EXPECT_EQ(create_install_folder(faked, games_root / "odd/x").error(),
              "Tarnwick could not check " + (games_root / "odd").string() +
                  " (Permission denied (os error 13)). Choose another folder.");

    // A new link test without marks lets the check get past links, so the failing owner lookup is
    // what answers.
    testing::FakeLinkTest plain_links;
    fake_owners.fail_for(games_root);
    FolderServices no_owner{services.roots, plain_links, fake_owners, drives, space, lockdown};
    EXPECT_EQ(
        create_install_folder(no_owner, games_root / "x").error(),
        "Tarnwick could not check who owns " + games_root.string() + ". Choose another folder.");

    // create_install_folder does not give validation's "is a file" answer here. The system's own
    // error comes through: 20 is ENOTDIR, since opt/file.txt cannot hold a folder.
    EXPECT_EQ(create_install_folder(services, top / "opt/file.txt/sub").error(),
              "Tarnwick could not create " + at("opt/file.txt/sub") +
                  " (Not a directory (os error 20)). Choose another folder.");
}

TEST_F(FolderTree, FreeBytesAskAtTheNearestExistingFolder) {
    EXPECT_EQ(free_bytes_at(services, top / "opt/games/not/yet"), 123456789u);
    // "not/yet" does not exist, so the question must go to opt/games, the last folder on the way
    // that does.
    EXPECT_EQ(space.asked().back(), top / "opt/games");
}

TEST_F(FolderTree, ChosenFolderChecks) {
    // This check has its own answers: a path with ".." gets the "own folder" text instead of the
    // ".." refusal, and so do the root and a folder directly below it. A missing folder and a
    // plain file share one text. Unlike an install folder, the chosen folder must already exist.
    const std::pair<std::string, std::string> cases[] = {
        {at("home/me/Games"), "ok"},
        {at("opt/games/../games"),
         "Choose the game's own folder, not a drive or a top-level folder."},
        {at("opt"), "Choose the game's own folder, not a drive or a top-level folder."},
        {top.string(), "Choose the game's own folder, not a drive or a top-level folder."},
        {at("opt/missing"), "That folder does not exist."},
        {at("opt/file.txt"), "That folder does not exist."},
        {at("opt/%x%"), "The install folder is not a full path (" + at("opt/%x%") +
                            "). Choose a folder in Settings."},
        {"//server/share", "Only a folder on a drive in this PC can be used (no network paths)."},
    };
    for (const auto& [text, expected] : cases) {
        const auto result = check_chosen_folder(services.roots, text);
        EXPECT_EQ(result ? "ok" : result.error(), expected) << text;
    }
}

TEST(FolderPaths, ComponentsAndComparisons) {
    // Empty and "." parts vanish, so doubled and trailing slashes make no difference to the
    // comparisons below.
    EXPECT_EQ(path_components("//a/./b//c/"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(path_from_components({"a", "b"}), fs::path("/a/b"));
    // No parts at all stand for the root.
    EXPECT_EQ(path_from_components({}), fs::path("/"));
    EXPECT_TRUE(same_path("/a/b/", "/a/b"));
    EXPECT_FALSE(same_path("/a/B", "/a/b"));  // Linux names differ by case
    EXPECT_EQ(path_compare_key("/Games/cf1//"), "/Games/cf1");
    EXPECT_TRUE(nests_with("/g/cf1", "/g/cf1/sub"));
    EXPECT_TRUE(nests_with("/g/cf1/sub", "/g/cf1/"));
    // "cf10" starts with the letters of "cf1" but is a sibling; nesting goes by whole parts, and
    // in either direction as the two lines above show.
    EXPECT_FALSE(nests_with("/g/cf1", "/g/cf10"));
}

}  // namespace
}  // namespace tw
