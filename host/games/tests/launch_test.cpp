/*
 * Pins down how a game id and language choices become launcher arguments, when a launcher counts
 * as able to take a speech option, and which ids have a launch profile. The argument and profile
 * checks compare fixed inputs with expected values, while the speech check rewrites one launcher
 * script in a temporary folder and asks again after each rewrite. Ids are matched exactly, so CF1
 * is not cf1.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "games/language_args.hpp"
#include "games/launch_profile.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

using Args = std::vector<std::string>;
using Opt = std::optional<std::string>;

TEST(LanguageArgs, TableOfChoices) {
    struct Case {
        const char* game;
        Opt text, voice;
        bool speech;
        Args args;
    };
    // A missing text language gives enUS, and a missing or unknown voice follows the text
    // language: deDE with xxXX yields deDE twice. Letter case in a code does not matter on input,
    // but the argument has the standard spelling, so enus becomes enUS.
    const Case cases[] = {
        {"cf1", std::nullopt, std::nullopt, false, {"--locale", "enUS"}},
        {"cf1", std::nullopt, std::nullopt, true, {"--locale", "enUS", "--speech", "enUS"}},
        {"cf1", "deDE", "xxXX", true, {"--locale", "deDE", "--speech", "deDE"}},
        {"cf1", "deDE", "jaJP", true, {"--locale", "deDE", "--speech", "jaJP"}},
        {"cf1", "deDE", "jaJP", false, {"--locale", "deDE"}},
        {"cf1", "enus", std::nullopt, false, {"--locale", "enUS"}},
        {"cf1", std::nullopt, "koKR", true, {"--locale", "enUS", "--speech", "koKR"}},
        {"cf1", "zhTW", "zhtw", true, {"--locale", "zhTW", "--speech", "zhTW"}},
        {"brackenmoor", "deDE", "deDE", true, {"-culture=en"}},
        {"brackenmoor", std::nullopt, std::nullopt, false, {"-culture=en"}},
        {"cf1.beta", "deDE", "deDE", true, {}},
        {"cf1.v1", "deDE", "deDE", true, {}},
        {"CF1", "deDE", std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language_args(c.game, c.text, c.voice, c.speech), c.args)
            << c.game << " " << c.text.value_or("-") << " " << c.voice.value_or("-");
    }
}

TEST(LanguageArgs, SpeechNeedsTheQuotedOption) {
    testing::TempDir dir;
    const auto file = dir.path() / "app" / "cf174" / "launcher" / "friend.py";
    std::filesystem::create_directories(file.parent_path());
    EXPECT_FALSE(launcher_supports_speech(dir.path()));  // missing
    const std::pair<std::string, bool> cases[] = {
        {"parser.add_argument(\"--speech\")\n", true},
        {"parser.add_argument('--speech')\n", false},
        {"# --speech\n", false},
        {"\"--speech\"\xff", false},  // not UTF-8
    };
    for (const auto& [text, supports] : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(launcher_supports_speech(dir.path()), supports) << text;
    }
}

TEST(LaunchProfiles, ExactIdsOnly) {
    // Stops the test here if the profile is missing, because the lines below dereference it.
    ASSERT_TRUE(game_profile("cf1"));
    EXPECT_EQ(game_profile("cf1")->launcher_script, "tarnwick/CF1 Launcher.cmd");
    EXPECT_EQ(game_profile("cf1")->checked_folders, (Args{"tarnwick/runtime", "tarnwick/app"}));
    EXPECT_EQ(game_profile("cf1.beta")->args, (Args{"-B", "app/cf1beta_launcher.py"}));
    EXPECT_FALSE(game_profile("cf1.beta")->launcher_script);
    EXPECT_FALSE(game_profile("brackenmoor")->hide_console);
    EXPECT_TRUE(game_profile("brackenmoor")->work_dir.empty());
    for (const char* none : {"cf1.v1", "CF1", "cf1 ", "brackenmoor.", ""}) {
        EXPECT_FALSE(game_profile(none)) << none;
    }
    // The family is wider than the set of profiles: cf1.v12-rc belongs to it, while cf1.v1 above
    // has no profile.
    for (const char* family : {"cf1", "cf1.beta", "cf1.v12-rc"}) {
        EXPECT_TRUE(is_cf1_family(family)) << family;
    }
    for (const char* other : {"brackenmoor", "cf1.", "CF1", "ow2"}) {
        EXPECT_FALSE(is_cf1_family(other)) << other;
    }
}

}  // namespace
}  // namespace tw
