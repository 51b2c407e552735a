/*
 * Checks the ordering and filtering of the audio device list and the idle time's arithmetic, each
 * from a table of cases. The device lists are passed in directly and the ticks come from a fake
 * source, so no sound server or real input is needed.
 */
#include <gtest/gtest.h>

#include "shell/audio_list.hpp"
#include "shell/idle_time.hpp"
#include "testing/fake_desktop_services.hpp"

namespace tw {
namespace {

std::vector<std::string> names(const std::vector<AudioDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back(d.kind.substr(5, 2) + ":" + d.name + (d.is_default ? "*" : ""));
    return out;
}

TEST(AudioDevices, SortAndFilter) {
    struct Case {
        const char* what;
        std::vector<AudioDevice> listed;
        std::vector<std::string> answer;
    } cases[] = {
        {"default first, then names without letter case",
         {{"audiooutput", "Speakers", false},
          {"audiooutput", "headset", true},
          {"audiooutput", "Alpha", false}},
         {"ou:headset*", "ou:Alpha", "ou:Speakers"}},
        {"inputs before outputs whatever the names",
         {{"audiooutput", "A", true}, {"audioinput", "Z", false}, {"audioinput", "Y", true}},
         {"in:Y*", "in:Z", "ou:A*"}},
        {"blank names dropped",
         {{"audioinput", " \t ", true}, {"audiooutput", "Out", false}},
         {"ou:Out"}},
        {"no microphone", {{"audiooutput", "Out", true}}, {"ou:Out*"}},
        {"prefix first, non-ASCII lower-cased, equal keys keep their order",
         {{"audioinput", "\u00c9cho 2", false},
          {"audioinput", "mic", false},
          {"audioinput", "Mic", false},
          {"audioinput", "\u00e9cho", false},
          {"audioinput", "Micro", false}},
         {"in:mic", "in:Mic", "in:Micro", "in:\u00e9cho", "in:\u00c9cho 2"}},
    };
    for (const auto& c : cases) {
        // In the last case "mic" and "Mic" compare equal and stay as listed, while the shorter
        // "écho" moves ahead of "Écho 2" although it was listed after it.
        EXPECT_EQ(names(finish_audio_list(c.listed)), c.answer) << c.what;
    }
    // A failed listing gives an empty list, not an error.
    EXPECT_TRUE(finish_audio_list(fail("no server")).empty());
}

TEST(IdleTime, WrapsAt32Bits) {
    struct Case {
        std::optional<InputTicks> ticks;
        std::uint32_t idle;
    } cases[] = {
        {std::nullopt, 0},
        {InputTicks{1000, 1000}, 0},
        {InputTicks{5000, 1500}, 3500},
        {InputTicks{100, 4294967196u}, 200},  // the clock passed 2^32 since the last input
        {InputTicks{0, 4294967295u}, 1},
    };
    for (const auto& c : cases) {
        testing::FakeIdleSource source;
        source.ticks = c.ticks;
        // For ticks 100 and 4294967196 the clock ran 100 up to 2^32 and 100 beyond it, which the
        // 32-bit subtraction gives as 200.
        EXPECT_EQ(idle_ms(source), c.idle);
    }
}

}  // namespace
}  // namespace tw
