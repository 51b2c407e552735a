/*
 * Runs the take-over code on real files in a temporary folder and compares the JSON it returns,
 * often as dumped text, so key order counts as well as values. Each fixture builds the paths the
 * code looks in under its own TempDir, and the tests write files there before calling. The folder
 * rules need no files: they get a lookup over a fixed map.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "bm/legacy_folders.hpp"
#include "bm/legacy_import.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the bytes are there for the next read.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lays out a user's data folder and a game folder side by side. Neither is created up front, so a
// test that writes no hand-off file also has no "data" folder.
class LegacyImport : public ::testing::Test {
  protected:
    fs::path local() const { return temp_.path() / "data"; }
    fs::path hand_off() const { return local() / "Tarnwick" / "import.json"; }
    fs::path consumed() const { return local() / "Tarnwick" / "import.consumed.json"; }
    fs::path game() const { return temp_.path() / "games" / "Brackenmoor"; }
    Result<Json> run() { return import_legacy(local()); }

    testing::TempDir temp_;
};

// Two ways to nothing: no data folder is known, or it is known but the file is missing. Both count
// as nothing to import, not as a failure.
TEST_F(LegacyImport, NoFolderOrNoFileAnswersNull) {
    EXPECT_EQ(*import_legacy(std::nullopt), Json(nullptr));
    EXPECT_EQ(*run(), Json(nullptr));
}

// Two marks in front make sure that all leading ones are skipped, not just the first. The null
// region in the file comes back as null.
TEST_F(LegacyImport, FullHandOffWithByteOrderMarksIsReadAndConsumed) {
    write(game() / "Brackenmoor.exe", "x");
    write(hand_off(),
          "\xEF\xBB\xBF\xEF\xBB\xBF{\"brackenmoor\":{\"installPath\":\"" + game().string() +
              "\",\"version\":\"1.2\",\"region\":null},\"settings\":{\"startWithWindows\":"
              "true}}");
    auto answer = run();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), "{\"brackenmoor\":{\"installPath\":\"" + game().string() +
                                  "\",\"version\":\"1.2\",\"region\":null,\"exeFound\":true},"
                                  "\"settings\":{\"startWithWindows\":true},\"warning\":null}");
    EXPECT_FALSE(fs::exists(hand_off()));
    EXPECT_TRUE(fs::exists(consumed()));
    EXPECT_EQ(*run(), Json(nullptr)) << "the second call finds nothing";
}

// Each case is a successful call: problems with the content show up in the warning, not as an
// error, and the file is consumed either way.
TEST_F(LegacyImport, ContentCases) {
    fs::create_directories(game() / "Brackenmoor.exe");  // a folder of that name is no program
    struct Case {
        std::string content;
        std::string answer;
    };
    const std::string path = game().string();
    const Case cases[] = {
        {"{}", R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":null})"},
        {R"({"brackenmoor":{"installPath":")" + path + R"("}})",
         R"({"brackenmoor":{"installPath":")" + path +
             R"(","version":null,"region":null,"exeFound":false},"settings":{"startWithWindows":null},"warning":null})"},
        {R"({"brackenmoor":{"version":"1"}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"The hand-off file from the old launcher was unreadable (missing field `installPath`)."})"},
        {R"({"settings":{"startWithWindows":1}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"The hand-off file from the old launcher was unreadable (invalid type: integer `1`, expected a boolean)."})"},
        {R"({"settings":{},"settings":{}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"The hand-off file from the old launcher was unreadable (duplicate field `settings`)."})"},
        {R"({"brackenmoor":{"installPath":"/no/such/folder"}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"Your old Brackenmoor folder was not found (/no/such/folder)."})"},
        {R"({"brackenmoor":{"installPath":"games/Brackenmoor"}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"Your old Brackenmoor folder was not found (games/Brackenmoor)."})"},
        // The part before the NUL exists; the path as written does not.
        {R"({"brackenmoor":{"installPath":")" + path + R"(\u0000x"}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"Your old Brackenmoor folder was not found ()" +
             path + R"(\u0000x)."})"},
        // A folder of that name exists, but no path the launcher hands on holds a control byte.
        {R"({"brackenmoor":{"installPath":")" + path + R"(\nx"}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"Your old Brackenmoor folder was not found ()" +
             path + R"(\nx)."})"},
        {R"({"brackenmoor":{"installPath":")" + path + R"(/%HOME%/.."}})",
         R"({"brackenmoor":null,"settings":{"startWithWindows":null},"warning":"Your old Brackenmoor folder was not found ()" +
             path + R"(/%HOME%/..)."})"},
    };
    // These folders make sure the text check does the refusing: the path ending in /%HOME%/..
    // leads back to the game folder and the name with the line break exists, so a check for
    // existence alone would accept both.
    fs::create_directories(game() / "%HOME%");
    fs::create_directories(path + "\nx");
    for (const auto& c : cases) {
        // The pass before consumed its file, so each case writes a new one; the rename then
        // replaces the older consumed copy.
        write(hand_off(), c.content);
        auto answer = run();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->dump(), c.answer) << c.content;
        EXPECT_FALSE(fs::exists(hand_off())) << "consumed: " << c.content;
    }
}

// Running from the temporary folder makes games/Brackenmoor a real folder for relative lookups, so
// the refusal has to come from the missing leading slash.
TEST_F(LegacyImport, RelativePathIsRefusedEvenWhenItExistsFromTheWorkingFolder) {
    const auto previous = fs::current_path();
    fs::create_directories(game());
    fs::current_path(temp_.path());
    write(hand_off(), R"({"brackenmoor":{"installPath":"games/Brackenmoor"}})");
    auto answer = run();
    // The working folder belongs to the whole process. It is put back before ASSERT_TRUE, which
    // leaves the test on failure and would skip the restore.
    fs::current_path(previous);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["brackenmoor"], Json(nullptr));
}

// Covers two kinds of failure: bytes that are not UTF-8, and a folder in the file's place. Unlike
// broken JSON, these return an error and do not consume the file.
TEST_F(LegacyImport, UnreadableFileFailsEveryTimeAndStays) {
    // The byte 0xFF cannot occur in UTF-8.
    write(hand_off(), "{\"brackenmoor\":\"\xFF\"}");
    // The second call fails the same way because the first returned before the rename.
    for (int call = 0; call < 2; ++call) {
        auto answer = run();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "could not read import.json: stream did not contain valid UTF-8");
    }
    EXPECT_TRUE(fs::exists(hand_off()));
    fs::remove(hand_off());
    // fopen accepts a folder on Linux and the read then fails; 21 is EISDIR there.
    fs::create_directories(hand_off());
    auto folder = run();
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with("could not read import.json: ")) << folder.error();
    EXPECT_NE(folder.error().find("(os error 21)"), std::string::npos) << folder.error();
}

class FindLegacy : public ::testing::Test {
  protected:
    fs::path roaming() const { return temp_.path() / "config"; }
    void settings(std::string_view content) {
        write(roaming() / "nl.quillsbury.brackenmoor" / "launcher-settings.json", content);
    }
    // Dumping through Json adds the quotes and escapes the path, so a control byte in a folder
    // name still gives valid JSON.
    std::string quoted(const fs::path& path) const { return Json(path.string()).dump(); }
    testing::TempDir temp_;
};

// The program is in both folders, so the answer shows which was tried first. The version file is
// in the inner folder, the one that is answered.
TEST_F(FindLegacy, InnerFolderWinsAndVersionIsRead) {
    const fs::path outer = temp_.path() / "Games" / "Brackenmoor";
    write(outer / "Brackenmoor.exe", "x");
    write(outer / "Brackenmoor" / "Brackenmoor.exe", "x");
    write(outer / "Brackenmoor" / "installed_version.json", "\xEF\xBB\xBF{\"version\":\"2.0.1\"}");
    settings("\xEF\xBB\xBF{\"installPath\":" + quoted(outer) + "}");
    EXPECT_EQ(find_legacy_brackenmoor(roaming()).dump(),
              "{\"installPath\":" + quoted(outer / "Brackenmoor") + ",\"version\":\"2.0.1\"}");
    // Read-only: the same answer on every call.
    EXPECT_EQ(find_legacy_brackenmoor(roaming()), find_legacy_brackenmoor(roaming()));
}

// There is no inner folder, so the second candidate matches. The version is a number, not text, so
// it is answered as null without losing the install.
TEST_F(FindLegacy, OuterFolderAndUnusableVersion) {
    const fs::path outer = temp_.path() / "Games" / "BM";
    write(outer / "Brackenmoor.exe", "x");
    write(outer / "installed_version.json", R"({"version":3})");
    settings("{\"installPath\":" + quoted(outer) + "}");
    EXPECT_EQ(find_legacy_brackenmoor(roaming()).dump(),
              "{\"installPath\":" + quoted(outer) + ",\"version\":null}");
}

// The "%", control byte and NUL cases point at programs that exist, so null there comes from the
// path check and not from a missing file.
TEST_F(FindLegacy, RefusedOrMissingAnswersNull) {
    const fs::path outer = temp_.path() / "Games" / "%ProgramFiles%";
    write(outer / "Brackenmoor.exe", "x");
    const fs::path plain = temp_.path() / "Games" / "Plain";
    write(plain / "Brackenmoor.exe", "x");
    const fs::path escaped = temp_.path() / "Games" / "Esc\x1b";
    write(escaped / "Brackenmoor.exe", "x");
    const std::string program = (plain / "Brackenmoor.exe").string();
    const std::string cases[] = {
        "{\"installPath\":" + quoted(outer) + "}",
        // Cut at the NUL, the second candidate would be the program itself.
        R"({"installPath":")" + program + R"(\u0000"})",
        "{\"installPath\":" + quoted(escaped) + "}",
        R"({"installPath":"Games/BM"})",
        R"({"installPath":5})",
        R"({"installPath":"/nowhere"})",
        "not json",
        "[]",
    };
    // Opening the stream truncates the settings file, so each case replaces the one before.
    for (const auto& c : cases) {
        settings(c);
        EXPECT_EQ(find_legacy_brackenmoor(roaming()), Json(nullptr)) << c;
    }
    EXPECT_EQ(find_legacy_brackenmoor(std::nullopt), Json(nullptr));
}

// Three steps: both variables set win over HOME; a relative XDG_DATA_HOME and an unset
// XDG_CONFIG_HOME fall back to HOME; with nothing set both folders are absent.
TEST(LegacyFolders, XdgVariablesThenHome) {
    auto env = [](std::map<std::string, std::string> values) {
        // The map is captured by copy, because the parameter is gone once env returns.
        return [values](const char* name) -> std::optional<std::string> {
            auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
    };
    auto set = legacy_folders_from(
        env({{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}));
    EXPECT_EQ(set.local_app_data, fs::path("/d"));
    EXPECT_EQ(set.roaming_app_data, fs::path("/c"));
    auto home = legacy_folders_from(env({{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}}));
    EXPECT_EQ(home.local_app_data, fs::path("/h/.local/share"));
    EXPECT_EQ(home.roaming_app_data, fs::path("/h/.config"));
    auto none = legacy_folders_from(env({}));
    EXPECT_FALSE(none.local_app_data);
    EXPECT_FALSE(none.roaming_app_data);
}

}  // namespace
}  // namespace tw
