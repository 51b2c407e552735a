/*
 * Checks the desktop files the launcher writes, namely the autostart entry, the link handler with
 * its line in mimeapps.list and the game shortcuts, by calling the functions on temporary folders.
 * Home supplies the user's folders, Scheme adds the link-scheme paths and collects warnings, and
 * Shortcut stands apart with a fake guard and a place that tests can alter. Whole texts are
 * compared where the exact content matters, and inode numbers tell whether a file was written
 * again. One test also asks the gio program which handler it finds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/text_files.hpp"
#include "shell/autostart.hpp"
#include "shell/desktop_entry.hpp"
#include "shell/desktop_shortcut.hpp"
#include "shell/link_scheme.hpp"
#include "testing/fake_desktop_services.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The tests compare this path as text, so nothing has to be installed there.
const fs::path kProgram = "/opt/tarnwick/tarnwick-launcher";

// A missing file reads as an empty string, so checks for absence use fs::exists instead.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text) {
    // An ofstream does not create folders and would fail without a word if the parent were
    // missing.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that is written again gets a new inode (written beside, then renamed over).
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Members are initialised in the order they are declared: dirs needs temp's path and autostart
// needs dirs, so this order has to stay.
struct Home : ::testing::Test {
    testing::TempDir temp;
    DesktopDirs dirs{temp.path(), temp.path() / ".local/share", temp.path() / ".config",
                     std::nullopt};
    fs::path autostart = autostart_file(dirs, "uk.tarnwick.launcher");
};

TEST_F(Home, AutostartWrittenOnceThenOnlyWhenItDiffers) {
    EXPECT_EQ(autostart, temp.path() / ".config/autostart/uk.tarnwick.launcher.desktop");
    ASSERT_TRUE(set_autostart(autostart, kProgram, true, false, false));
    EXPECT_EQ(read(autostart),
              "[Desktop Entry]\nType=Application\nName=Tarnwick\n"
              "Exec=\"/opt/tarnwick/tarnwick-launcher\" --autostart\n"
              "Icon=uk.tarnwick.launcher\nStartupWMClass=Tarnwick\nTerminal=false\n");
    const ino_t first = inode(autostart);
    ASSERT_TRUE(set_autostart(autostart, kProgram, true, false, false));
    EXPECT_EQ(inode(autostart), first);  // same arguments: not written again

    ASSERT_TRUE(set_autostart(autostart, kProgram, true, true, false));
    // The new file is created while the old one still exists, so the two cannot share an inode
    // number and a difference proves the rewrite.
    EXPECT_NE(inode(autostart), first);
    EXPECT_NE(
        read(autostart).find("Exec=\"/opt/tarnwick/tarnwick-launcher\" --autostart --minimized\n"),
        std::string::npos);

    // With no mark from the user in the entry, turning autostart off deletes the file. The next
    // test covers the marked entry, which is kept.
    ASSERT_TRUE(set_autostart(autostart, kProgram, false, false, false));
    EXPECT_FALSE(fs::exists(autostart));
    ASSERT_TRUE(set_autostart(autostart, kProgram, false, false, false));  // nothing there: null
    EXPECT_FALSE(fs::exists(autostart));

    // The program path is passed as a result that may hold an error, and that error has to come
    // back word for word.
    const auto no_path = set_autostart(autostart, fail("No such file or directory (os error 2)"),
                                       true, false, false);
    ASSERT_FALSE(no_path);
    EXPECT_EQ(no_path.error(), "No such file or directory (os error 2)");
}

TEST_F(Home, AutostartKeepsTheUsersDisabledMarkUnlessExplicit) {
    // The entry has an outdated program path and the mark GNOME sets when the user switches an
    // autostart entry off. An ordinary call must renew the path but leave the mark, or the next
    // start would undo the user's choice.
    const std::string marked =
        "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\"/old/place\" --autostart\n"
        "X-GNOME-Autostart-enabled=false\n";
    write(autostart, marked);
    ASSERT_TRUE(set_autostart(autostart, kProgram, true, false, false));
    EXPECT_NE(read(autostart).find("X-GNOME-Autostart-enabled=false\n"), std::string::npos);
    EXPECT_NE(read(autostart).find("Exec=\"/opt/tarnwick/tarnwick-launcher\" --autostart\n"),
              std::string::npos);

    // Turning it off keeps the entry, hidden, so the mark is still there for the next start.
    ASSERT_TRUE(set_autostart(autostart, kProgram, false, false, false));
    EXPECT_NE(read(autostart).find("Hidden=true\n"), std::string::npos);
    EXPECT_NE(read(autostart).find("X-GNOME-Autostart-enabled=false\n"), std::string::npos);

    // Only the last argument differs from the first call in this test. It must also remove the
    // Hidden line that the call before it left behind.
    ASSERT_TRUE(set_autostart(autostart, kProgram, true, false, true));  // explicit: mark cleared
    EXPECT_EQ(read(autostart).find("X-GNOME-Autostart-enabled"), std::string::npos);
    EXPECT_EQ(read(autostart).find("Hidden"), std::string::npos);
}

TEST_F(Home, AutostartWriteFailureIsTheSystemText) {
    // A folder in the way blocks the write whatever rights the test runs with, while a read-only
    // folder would not stop root.
    fs::create_directories(autostart);  // a folder where the file should be
    fs::create_directories(autostart / "keep");
    const auto failed = set_autostart(autostart, kProgram, true, false, false);
    ASSERT_FALSE(failed);
    // Which system error comes back is left open; the text only has to carry its number.
    EXPECT_NE(failed.error().find("(os error "), std::string::npos) << failed.error();
}

TEST(DesktopEntry, ExecQuotingOfAwkwardPaths) {
    // Two rounds of escaping add up here. Quoting for Exec puts a backslash before the quote, the
    // dollar sign and the backslash, and escaping as a string value then doubles each backslash. A
    // quote thus ends up behind two backslashes, and a single backslash becomes four. The percent
    // sign is doubled because a single one would start a field code.
    EXPECT_EQ(autostart_exec("/opt/my \"odd\" $dir\\100%/prog", false),
              "\"/opt/my \\\\\"odd\\\\\" \\\\$dir\\\\\\\\100%%/prog\" --autostart");
}

// Home is constructed before these members, so dirs is ready when files is derived from it. Each
// run stands for one start of the launcher, and warnings pile up over all runs of a test.
struct Scheme : Home {
    LinkSchemeFiles files = link_scheme_files(dirs, "uk.tarnwick.launcher");
    std::vector<std::string> warnings;
    void run() {
        register_link_scheme(files, kProgram,
                             [this](const std::string& l) { warnings.push_back(l); });
    }
};

TEST_F(Scheme, WrittenOnceAndNamedByGio) {
    // The list starts with a comment, a default for another type, a rival handler for our scheme
    // and a second group. The comparison after the run shows that only the rival's line changes.
    write(files.mimeapps,
          "# mine\n[Default "
          "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tarnwick=other.desktop\n\n"
          "[Added Associations]\nimage/png=viewer.desktop;\n");
    run();
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(read(files.handler),
              "[Desktop Entry]\nType=Application\nName=Tarnwick\n"
              "Exec=\"/opt/tarnwick/tarnwick-launcher\" --deep-link %u\n"
              "MimeType=x-scheme-handler/tarnwick;\nNoDisplay=true\n"
              "Icon=uk.tarnwick.launcher\nStartupWMClass=Tarnwick\nTerminal=false\n");
    EXPECT_EQ(read(files.mimeapps),
              "# mine\n[Default Applications]\ntext/html=firefox.desktop\n"
              "x-scheme-handler/tarnwick=uk.tarnwick.launcher.desktop\n\n"
              "[Added Associations]\nimage/png=viewer.desktop;\n");
    const ino_t handler = inode(files.handler), mimeapps = inode(files.mimeapps);
    run();  // the next start finds everything in place
    EXPECT_EQ(inode(files.handler), handler);
    EXPECT_EQ(inode(files.mimeapps), mimeapps);

    // GIO ignores a handler whose program does not exist, so this one names a real file.
    const fs::path program = temp.path() / "bin/tarnwick-launcher";
    write(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    register_link_scheme(files, program, [this](const std::string& l) { warnings.push_back(l); });
    // env -i drops the caller's environment, and the XDG variables point at the test's home and at
    // a folder that is never created, so handlers installed on the machine cannot answer. The test
    // needs gio in /usr/bin or /bin. Its errors are folded into the output, so a failed check
    // shows them.
    const std::string command =
        "env -i PATH=/usr/bin:/bin HOME='" + temp.path().string() + "' XDG_DATA_HOME='" +
        dirs.data_home.string() + "' XDG_CONFIG_HOME='" + dirs.config_home.string() +
        "' XDG_DATA_DIRS='" + (temp.path() / "none").string() + "' XDG_CONFIG_DIRS='" +
        (temp.path() / "none").string() + "' gio mime x-scheme-handler/tarnwick 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), pipe) != nullptr)
        out += buf;
    ::pclose(pipe);
    // The cleared environment sets no language either, so gio answers with its untranslated
    // English text, which can be matched here.
    EXPECT_NE(out.find("Default application for"), std::string::npos) << out;
    EXPECT_NE(out.find("uk.tarnwick.launcher.desktop"), std::string::npos) << out;
}

TEST_F(Scheme, MimeappsMerges) {
    // The cases are an empty list, a list without the group, a group followed by another one, and
    // our key in a foreign group only. In the third the new line lands after a/b=c.desktop and
    // before the blank line. In the fourth the line under [X] survives, because the search for the
    // key starts at the group's own header.
    struct Case {
        std::string before, after;
    } cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/tarnwick=uk.tarnwick.launcher.desktop\n"},
        {"[Added Associations]\na/b=c.desktop;\n",
         "[Added Associations]\na/b=c.desktop;\n\n[Default "
         "Applications]\nx-scheme-handler/tarnwick=uk.tarnwick.launcher.desktop\n"},
        {"[Default Applications]\na/b=c.desktop\n\n[X]\nk=v\n",
         "[Default "
         "Applications]\na/b=c.desktop\nx-scheme-handler/"
         "tarnwick=uk.tarnwick.launcher.desktop\n\n[X]\nk=v\n"},
        {"[X]\nx-scheme-handler/tarnwick=keep.desktop\n[Default Applications]\n",
         "[X]\nx-scheme-handler/tarnwick=keep.desktop\n[Default "
         "Applications]\nx-scheme-handler/tarnwick=uk.tarnwick.launcher.desktop\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_mimeapps(c.before, "uk.tarnwick.launcher.desktop"), c.after) << c.before;
    }
}

TEST_F(Scheme, FailureStopsWithOneLine) {
    // Creating x inside it turns the handler's own path into a folder that is not empty, which a
    // file cannot replace.
    fs::create_directories(files.handler / "x");  // the handler cannot be written
    run();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("tarnwick:// handler not registered: ")) << warnings[0];
    EXPECT_FALSE(fs::exists(files.mimeapps));  // the later step is not attempted
}

// Dotfile managers keep these files as links into a folder of their own; a write goes through
// the link to the file it names, and the link stays.
TEST_F(Scheme, LinkedFilesAreWrittenThroughTheirLinks) {
    // Absolute and Relative differ in how the link names its target, Chain passes through a second
    // link, and Dangling names a file that the write itself has to create.
    enum class Kind { Absolute, Relative, Chain, Dangling };
    for (const Kind kind : {Kind::Absolute, Kind::Relative, Kind::Chain, Kind::Dangling}) {
        // Each kind gets a home of its own, so files left by one round cannot satisfy the checks
        // of the next.
        testing::TempDir home;
        const DesktopDirs d{home.path(), home.path() / ".local/share", home.path() / ".config",
                            std::nullopt};
        const LinkSchemeFiles f = link_scheme_files(d, "uk.tarnwick.launcher");
        const fs::path start = autostart_file(d, "uk.tarnwick.launcher");
        const fs::path store = home.path() / "dotfiles";
        fs::create_directories(store);
        const std::vector<fs::path> names = {start, f.mimeapps, f.handler};
        // Targets are numbered by position in names, so kept-0 belongs to the autostart entry,
        // kept-1 to mimeapps.list and kept-2 to the handler.
        const auto kept = [&](std::size_t i) { return store / ("kept-" + std::to_string(i)); };
        for (std::size_t i = 0; i < names.size(); ++i) {
            const fs::path& name = names[i];
            fs::create_directories(name.parent_path());
            // The list starts with a group that must survive the merge, and the other two files
            // with stale text that must go. For Dangling the targets stay missing.
            if (kind != Kind::Dangling)
                write(kept(i),
                      name == f.mimeapps ? "[Added Associations]\na/b=c.desktop;\n" : "old\n");
            switch (kind) {
                case Kind::Absolute:
                case Kind::Dangling:
                    fs::create_symlink(kept(i), name);
                    break;
                case Kind::Relative:
                    // A relative link is resolved from the folder it lies in, not from the working
                    // directory, so the target is expressed from there.
                    fs::create_symlink(fs::relative(kept(i), name.parent_path()), name);
                    break;
                case Kind::Chain:
                    // The name leads to via-N and that to kept-N, so the write has to follow two
                    // links, and stopping at the first would replace via-N with a file.
                    fs::create_symlink(kept(i), store / ("via-" + std::to_string(i)));
                    fs::create_symlink(store / ("via-" + std::to_string(i)), name);
                    break;
            }
        }
        ASSERT_TRUE(set_autostart(start, kProgram, true, false, false));
        std::vector<std::string> lines;
        register_link_scheme(f, kProgram, [&](const std::string& l) { lines.push_back(l); });
        // An enum class does not print by itself; the number shown counts the kinds from Absolute
        // as 0.
        EXPECT_TRUE(lines.empty()) << static_cast<int>(kind);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(names[i])) << names[i] << " " << static_cast<int>(kind);
            // Reading the target directly must give the same text as reading through the link. Two
            // missing files would also compare equal, which the content checks below rule out.
            EXPECT_EQ(read(kept(i)), read(names[i])) << names[i];
        }
        EXPECT_NE(read(start).find("--autostart"), std::string::npos);
        EXPECT_EQ(read(f.handler), link_handler_text(kProgram, "uk.tarnwick.launcher"));
        const std::string merged = read(f.mimeapps);
        EXPECT_NE(merged.find("x-scheme-handler/tarnwick=uk.tarnwick.launcher.desktop"),
                  std::string::npos);
        // A dangling list had no text before the merge, so there is no earlier group to look for.
        if (kind != Kind::Dangling) {
            EXPECT_TRUE(merged.starts_with("[Added Associations]\na/b=c.desktop;\n")) << merged;
        }
        // Nothing but the named files appears beside the links or their targets.
        for (const fs::path& folder : {start.parent_path(), f.mimeapps.parent_path(), store}) {
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
        }
    }
}

TEST_F(Home, ALinkLoopIsAnErrorNotAReplacement) {
    fs::create_directories(autostart.parent_path());
    // The link holds just its own file name, which leads back to the link, so following it never
    // reaches a file.
    fs::create_symlink(autostart.filename(), autostart);  // names itself
    const auto written = set_autostart(autostart, kProgram, true, false, false);
    ASSERT_FALSE(written);
    // On Linux, 40 is the number for too many levels of symbolic links.
    EXPECT_NE(written.error().find("(os error 40)"), std::string::npos) << written.error();
    // is_symlink looks at the link itself and therefore works on a loop. A rename over the name
    // would have left an ordinary file here.
    EXPECT_TRUE(fs::is_symlink(autostart));
}

// The Desktop folder is not created here, so making it falls to create_desktop_shortcut. place
// stays changeable, which lets a test swap the program for an error.
struct Shortcut : ::testing::Test {
    testing::TempDir temp;
    testing::FakeShortcutGuard guard;
    ShortcutPlace place{temp.path() / "Desktop", kProgram, "uk.tarnwick.launcher"};
};

TEST_F(Shortcut, FileContentIsExact) {
    guard.installed["cf1"] = temp.path() / "games/cf1";
    const auto made = create_desktop_shortcut("cf1", guard, place);
    ASSERT_TRUE(made) << made.error();
    // The id cf1 becomes the display name, which serves both as the file's name and as the Name
    // key. Path in the text below is the launcher's folder, not the game's.
    EXPECT_EQ(*made, (temp.path() / "Desktop/Cairnfall 1.desktop").string());
    EXPECT_EQ(read(*made),
              "[Desktop Entry]\nType=Application\nName=Cairnfall 1\nComment=Play Cairnfall 1 with "
              "Tarnwick\n"
              "Exec=\"/opt/tarnwick/tarnwick-launcher\" --play "
              "cf1\nPath=/opt/tarnwick\nIcon=uk.tarnwick.launcher\nStartupWMClass=Tarnwick\n"
              "Terminal=false\n");
    // Some desktops refuse to start an entry from the desktop folder unless it is executable. The
    // mask leaves the other permission bits unchecked.
    EXPECT_EQ(fs::status(*made).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    // An existing shortcut of the same name is overwritten without an error.
    write(*made, "old");
    ASSERT_TRUE(create_desktop_shortcut("cf1", guard, place));  // replaced
    EXPECT_NE(read(*made), "old");
}

// A game's own icon file is a Windows program no desktop draws: the shortcut shows the
// launcher's icon, whether the game's file is there or not.
TEST_F(Shortcut, IconIsTheLaunchersUnlessTheGamesFileIsAPictureADesktopDraws) {
    const fs::path folder = temp.path() / "games/bm";
    guard.installed["brackenmoor"] = folder;
    // The round without the program has to come first, since the file written in the second round
    // stays in place.
    for (const bool program_there : {false, true}) {
        if (program_there)
            write(folder / "Brackenmoor.exe", "MZ");
        const auto made = create_desktop_shortcut("brackenmoor", guard, place);
        ASSERT_TRUE(made);
        const auto keys = desktop_entry_keys(read(*made));
        EXPECT_EQ(keys.at("Icon"), "uk.tarnwick.launcher") << program_there;
        EXPECT_EQ(keys.at("StartupWMClass"), "Tarnwick");
        EXPECT_EQ(keys.at("Exec"), "\"/opt/tarnwick/tarnwick-launcher\" --play brackenmoor");
    }
    write(folder / "logo.png", "png");
    write(folder / "logo.svg", "svg");
    write(folder / "logo.xpm", "xpm");
    write(folder / "logo.ico", "ico");
    fs::create_directories(folder / "folder.png");
    // Brackenmoor.exe and logo.ico exist by now, so their false comes from the kind of file.
    // folder.png has a fitting name but is a folder, and missing.png and the bare logo were never
    // written.
    struct Case {
        fs::path file;
        bool drawn;
    } cases[] = {
        {folder / "logo.png", true},    {folder / "logo.svg", true},
        {folder / "logo.xpm", true},    {folder / "Brackenmoor.exe", false},
        {folder / "logo.ico", false},   {folder / "missing.png", false},
        {folder / "folder.png", false}, {folder / "logo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop_can_draw(c.file), c.drawn) << c.file;
}

TEST_F(Shortcut, Refusals) {
    // The guard reports cf1.beta as installed, so its refusal must come from the id itself, while
    // cf1 is a known game that is not installed.
    guard.installed["cf1.beta"] = temp.path() / "beta";
    EXPECT_EQ(create_desktop_shortcut("cf1", guard, place).error(),
              "This game is not installed on this PC.");
    EXPECT_EQ(create_desktop_shortcut("cf1.beta", guard, place).error(), "Unknown game.");
    guard.installed["cf1"] = temp.path() / "cf1";
    // With cf1 now installed, the program path is the next obstacle, and its error has to arrive
    // without any added text.
    place.program = fail("Permission denied (os error 13)");
    EXPECT_EQ(create_desktop_shortcut("cf1", guard, place).error(),
              "Permission denied (os error 13)");
    place.program = kProgram;
    // The program is valid again, so the blocked folder is the only cause left. This relies on the
    // refused calls above not having created Desktop, since a file could not take its place.
    write(temp.path() / "Desktop", "a file, not a folder");
    const auto blocked = create_desktop_shortcut("cf1", guard, place);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().starts_with("could not create the shortcut: ")) << blocked.error();
}

TEST(UserDirs, DesktopFolder) {
    const fs::path home = "/home/pat";
    // The cases cover $HOME being filled in, a comment and leading blanks before the key, an
    // unquoted relative value, a longer key that merely starts the same, a key cut off before its
    // equals sign, and escaped quotes inside the value.
    struct Case {
        std::string text;
        std::optional<fs::path> dir;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home / "Schreibtisch"},
        {"# c\n  XDG_DESKTOP_DIR=\"/data/desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
         fs::path("/data/desk")},
        {"XDG_DESKTOP_DIR=relative\n", std::nullopt},
        {"XDG_DESKTOP_DIRX=\"$HOME/x\"\nXDG_DESKTOP_DIR", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", home / "My \"Desk\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_dir_from_text(c.text, "XDG_DESKTOP_DIR", home), c.dir) << c.text;
    }
    testing::TempDir temp;
    DesktopDirs dirs{temp.path(), temp.path() / "d", temp.path() / "c", std::nullopt};
    // Without a user-dirs.dirs file the answer is Desktop in the home folder. Once the file exists
    // in the config folder the next call must use it, so the first answer may not be remembered.
    EXPECT_EQ(desktop_folder(dirs), temp.path() / "Desktop");
    write(temp.path() / "c/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(desktop_folder(dirs), temp.path() / "Bureau");
}

}  // namespace
}  // namespace tw
