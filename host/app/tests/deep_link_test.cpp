/*
 * Tests how links and play requests are read from a command line, and then what a later launch and
 * the process's own start do with them. The first three tests call the parsers directly; the next
 * runs on_second_instance against a fake window system and a recording event sink. The cases sit
 * in tables, one input with its expected results per row. EXPECT_EQ doesn't stop at a failure, so
 * the remaining rows still run, and the printed input tells which row failed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/deep_link.hpp"
#include "app/second_instance.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/recording_event_sink.hpp"

namespace tw {
namespace {

using Opt = std::optional<std::string>;

// The first row joins three rules: white space at both ends is trimmed, the scheme is put in lower
// case, and the rest keeps its case. The refused rows cover a slash right after the scheme's own
// two, a query, a fragment, a percent sign, an inner blank and a letter outside ASCII.
TEST(DeepLink, Grammar) {
    // The scheme with its slashes takes 11 bytes, so this rest of 189 fills a link to exactly 200,
    // the longest accepted; one more letter gives the refused 201.
    const std::string max_rest(200 - 11, 'a');
    struct Case {
        std::string text;
        Opt link;
    } cases[] = {
        {" \t TarnWICK://Games/CF1_beta-2.x\n", "tarnwick://Games/CF1_beta-2.x"},
        {"\u3000tarnwick://open\u00A0", "tarnwick://open"},    // Unicode white space trimmed too
        {"tarnwick://", std::nullopt},                         // 11 bytes
        {"tarnwick://a", "tarnwick://a"},                      // 12 bytes
        {"tarnwick://" + max_rest, "tarnwick://" + max_rest},  // 200 bytes
        {"tarnwick://" + max_rest + "a", std::nullopt},        // 201 bytes
        {"tarnwick:///games", std::nullopt},
        {"tarnwick://games?x", std::nullopt},
        {"tarnwick://games#x", std::nullopt},
        {"tarnwick://games%20", std::nullopt},
        {"tarnwick://my games", std::nullopt},
        {"tarnwick://caf\u00e9", std::nullopt},
        {"tarnwic://games", std::nullopt},
        {"https://games.example/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validate_deep_link(c.text), c.link) << c.text;
    }
}

// Sets the strict reading beside the loose one. A link can be refused for hand-over and still
// count as present, as with "--deep-link" followed by "--minimized" or by an empty text. Presence
// matters by itself, because it brings up "main" and suppresses a play request.
TEST(DeepLink, HandOverAndPresence) {
    struct Case {
        CommandLine args;
        Opt handed;
        bool present;
    } cases[] = {
        {{"prog", "--deep-link", "tarnwick://friends/42"}, "tarnwick://friends/42", true},
        {{"prog", "--deep-link", "TARNWICK://Open"}, "tarnwick://Open", true},
        {{"prog", "--deep-link", "-tarnwick://open"}, std::nullopt, true},
        {{"prog", "--deep-link", "--minimized"}, std::nullopt, true},
        {{"prog", "--deep-link", ""}, std::nullopt, true},
        {{"prog", "--updated", "--deep-link", "tarnwick://open"}, std::nullopt, true},
        {{"prog", "--Deep-Link", "tarnwick://open"}, std::nullopt, true},  // the bare link counts
        {{"prog", "  TarnWick:anything"}, std::nullopt, true},
        {{"prog", "tarnwick://open"}, std::nullopt, true},
        {{"tarnwick://open"}, std::nullopt, false},  // the program path never counts
        {{"prog", "--play", "cf1"}, std::nullopt, false},
        {{}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(parse_deep_link_args(c.args), c.handed) << where;
        EXPECT_EQ(has_deep_link_arg(c.args), c.present) << where;
    }
}

// Game names are matched with their case, and a dot is refused. A bad first "--play" is not made
// good by a second one. The rows with a link show that even a bare argument of the link scheme,
// too malformed to be handed over, is enough to drop the play request.
TEST(DeepLink, PlayRequest) {
    struct Case {
        CommandLine args;
        Opt game;
    } cases[] = {
        {{"prog", "--play", "cf1"}, "cf1"},
        {{"prog", "--minimized", "--play", "brackenmoor"}, "brackenmoor"},
        {{"prog", "--play", "CF1"}, std::nullopt},
        {{"prog", "--play", "cf1.beta"}, std::nullopt},
        {{"prog", "--play"}, std::nullopt},
        {{"prog", "--play", "x", "--play", "cf1"}, std::nullopt},  // only the first "--play"
        {{"--play", "cf1"}, "cf1"},                                // the program path counts here
        {{"prog", "--play", "cf1", "--deep-link", "tarnwick://open"}, std::nullopt},
        {{"prog", "--play", "cf1", "tarnwick:x"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_play_request(c.args), c.game) << ::testing::PrintToString(c.args);
    }
}

// One set of fakes with a single window. The rows that expect no showing rely on "main" being
// hidden when it is added.
struct Harness {
    testing::FakeWindowSystem windows;
    testing::RecordingEventSink events;
    Harness() { windows.add("main"); }
    bool shown() const { return windows.windows.at("main").visible; }
};

TEST(SecondLaunch, WhatShowsMainAndWhatIsSent) {
    struct Case {
        CommandLine args;
        bool shows;
        std::vector<std::string> events;
    } cases[] = {
        {{"prog", "--deep-link", "tarnwick://friends/42"},
         true,
         {"deep-link \"tarnwick://friends/42\""}},
        {{"prog", "--minimized", "tarnwick://open"},
         true,
         {}},  // a bare link shows but is not handed over
        {{"prog", "--autostart"}, false, {}},
        {{"prog", "--autostart", "--minimized"}, false, {}},
        {{"prog", "--updated", "--deep-link", "tarnwick://open"}, false, {}},
        {{"prog", "--play", "cf1"}, true, {"play-request \"cf1\""}},
        {{"prog", "--minimized", "--play", "brackenmoor"}, false, {"play-request \"brackenmoor\""}},
        {{"prog"}, true, {}},
        {{}, true, {}},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so neither the visible window nor the recorded events of one row
        // can pass for the result of the next.
        Harness fresh;
        on_second_instance(c.args, fresh.windows, fresh.events);
        // Showing and sending are checked apart because they are decided apart: "--minimized" with
        // a play request leaves "main" hidden but still sends the event. An event is recorded as
        // its name, a blank and the JSON payload, hence the quotes inside the expected texts.
        EXPECT_EQ(fresh.shown(), c.shows) << ::testing::PrintToString(c.args);
        EXPECT_EQ(fresh.events.events, c.events) << ::testing::PrintToString(c.args);
    }
}

// The same Shell and the same two command lines are used before and after the flag is set, so the
// null answers can come from after_update alone.
TEST(StartRequests, NullAfterAnUpdate) {
    Shell shell;
    const CommandLine play{"prog", "--play", "cf1"};
    const CommandLine link{"prog", "--deep-link", "tarnwick://open"};
    EXPECT_EQ(start_play_request(shell, play), "cf1");
    EXPECT_EQ(start_deep_link(shell, link), "tarnwick://open");
    EXPECT_EQ(start_deep_link(shell, link), "tarnwick://open");  // nothing is consumed
    shell.after_update.store(true);
    EXPECT_EQ(start_play_request(shell, play), std::nullopt);
    EXPECT_EQ(start_deep_link(shell, link), std::nullopt);
}

}  // namespace
}  // namespace tw
