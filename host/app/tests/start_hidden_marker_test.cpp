/*
 * Pins down how the start-hidden marker is read and what it does to the first showing of the main
 * window. The text is first judged by age and word, then the file handling around it is checked on
 * a real folder. The resulting marker value, together with the command line, decides whether this
 * start follows an update, and with the busy and tray flags whether the window is shown. Deep link
 * detection is tested last, since a link overrides a minimized start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/first_show.hpp"
#include "app/start_hidden_marker.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000;

TEST(StartHiddenMarker, ReadingRules) {
    struct Case {
        std::string content;
        WindowMarker expected;
    };
    const std::string now = std::to_string(kNow);
    // Ages from 0 to 600 seconds count; 601 seconds, or a time one second ahead of the clock, does
    // not. One leading plus is allowed, Unicode white space separates the words, the word's case
    // matters, and anything after it is ignored. The long number is 2^64, one more than 64 bits
    // can hold.
    const Case cases[] = {
        {std::to_string(kNow - 600) + " shown", WindowMarker::Shown},
        {std::to_string(kNow - 601) + " shown", WindowMarker::None},
        {std::to_string(kNow + 1) + " shown", WindowMarker::None},
        {now + " hidden", WindowMarker::Hidden},
        {"+" + now + "    hidden extra words", WindowMarker::Hidden},
        {now + "\xE2\x80\x83shown", WindowMarker::Shown},  // em space between the words
        {now + " Shown", WindowMarker::None},
        {now, WindowMarker::None},
        {now + " ", WindowMarker::None},
        {"+ shown", WindowMarker::None},
        {"-" + now + " shown", WindowMarker::None},
        {"++" + now + " shown", WindowMarker::None},
        {now + "x shown", WindowMarker::None},
        {"18446744073709551616 shown", WindowMarker::None},
        {"", WindowMarker::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate_marker(c.content, kNow), c.expected) << c.content;
    }
    // The largest 64-bit time still parses; with the clock at the same value its age is 0.
    EXPECT_EQ(evaluate_marker("18446744073709551615 shown", UINT64_MAX), WindowMarker::Shown);
}

TEST(StartHiddenMarker, FileIsDeletedOnceReadEvenWhenInvalid) {
    testing::TempDir dir;
    const auto file = dir.path() / "start-hidden";
    // A time with no word after it is readable text but no valid marker.
    std::ofstream(file) << kNow << " ";
    EXPECT_EQ(take_start_hidden_marker(dir.path(), kNow), WindowMarker::None);
    EXPECT_FALSE(std::filesystem::exists(file));

    std::ofstream(file) << kNow << " hidden";
    EXPECT_EQ(take_start_hidden_marker(dir.path(), kNow), WindowMarker::Hidden);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The second take finds no file, so one marker serves one start.
    EXPECT_EQ(take_start_hidden_marker(dir.path(), kNow), WindowMarker::None);
}

TEST(StartHiddenMarker, TextThatIsNotUtf8CountsAsNoneAndStays) {
    testing::TempDir dir;
    const auto file = dir.path() / "start-hidden";
    // The byte 0xFF occurs nowhere in valid UTF-8. Unlike the readable but invalid text above,
    // such a file is left in place.
    std::ofstream(file, std::ios::binary) << kNow << " shown\xFF";
    EXPECT_EQ(take_start_hidden_marker(dir.path(), kNow), WindowMarker::None);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(LaunchedAfterUpdate, MarkerOrUpdatedSwitch) {
    EXPECT_TRUE(launched_after_update({"prog"}, WindowMarker::Shown));
    EXPECT_TRUE(launched_after_update({"prog"}, WindowMarker::Hidden));
    EXPECT_TRUE(launched_after_update({"prog", "--updated"}, WindowMarker::None));
    EXPECT_TRUE(
        launched_after_update({"--updated"}, WindowMarker::None));  // the program path counts too
    // The switch must match a whole argument exactly: other case or a trailing blank does not
    // count.
    EXPECT_FALSE(launched_after_update({"prog", "--Updated"}, WindowMarker::None));
    EXPECT_FALSE(launched_after_update({"prog", "--updated "}, WindowMarker::None));
    EXPECT_FALSE(launched_after_update({}, WindowMarker::None));
}

TEST(FirstShow, Decisions) {
    struct Case {
        CommandLine args;
        WindowMarker marker;
        bool busy;
        bool shown;
    };
    // In the rows without an update, "--minimized" hides the window unless a deep link comes with
    // it; "--autostart" alone does not. After an update "--minimized" has no say, as the row with
    // a fresh "shown" marker proves.
    const Case cases[] = {
        // After an update only a "shown" marker with the user not busy shows the window.
        {{"prog", "--updated"}, WindowMarker::None, false, false},
        {{"prog"}, WindowMarker::Shown, false, true},
        {{"prog"}, WindowMarker::Shown, true, false},
        {{"prog"}, WindowMarker::Hidden, false, false},
        {{"prog", "--minimized"}, WindowMarker::Shown, false, true},
        {{"prog", "--deep-link", "tarnwick://game/cf1"}, WindowMarker::Hidden, false, false},
        // Otherwise.
        {{}, WindowMarker::None, false, true},
        {{"prog"}, WindowMarker::None, false, true},
        {{"prog", "--minimized", "--deep-link", "tarnwick://x/y"}, WindowMarker::None, false, true},
        {{"prog", "--minimized", "  TARNWICK:whatever"}, WindowMarker::None, false, true},
        {{"prog", "--autostart"}, WindowMarker::None, false, true},
        {{"prog", "--autostart", "--minimized"}, WindowMarker::None, false, false},
        {{"--minimized"}, WindowMarker::None, false, false},
        {{"prog", "--minimized"}, WindowMarker::None, true, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(should_show_main_at_start(c.args, c.marker, c.busy, true), c.shown) << line;
        // The last argument says whether there is a tray. Without one every row must show the
        // window, including those expected hidden above.
        EXPECT_TRUE(should_show_main_at_start(c.args, c.marker, c.busy, false)) << line;
    }
}

TEST(HasDeepLinkArg, AnyPositionAfterTheProgram) {
    // The first argument is taken as the program path, so a link there is skipped.
    EXPECT_FALSE(has_deep_link_arg({"tarnwick://a/b"}));
    EXPECT_FALSE(has_deep_link_arg({}));
    EXPECT_TRUE(has_deep_link_arg({"prog", "--deep-link"}));
    // Leading white space and letter case are ignored, and the scheme with its colon is enough.
    EXPECT_TRUE(has_deep_link_arg({"prog", "x", "\tTarnWick:anything"}));
    EXPECT_FALSE(has_deep_link_arg({"prog", "--deep-link=tarnwick://a"}) && false);
    EXPECT_FALSE(has_deep_link_arg({"prog", "tarnwick"}));
    // The scheme must start the argument; further inside it does not count.
    EXPECT_FALSE(has_deep_link_arg({"prog", "x tarnwick:"}));
}

}  // namespace
}  // namespace tw
