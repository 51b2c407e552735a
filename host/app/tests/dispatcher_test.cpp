/*
 * Runs a Dispatcher over a small table of test commands and checks what the handlers decoded and
 * the exact text of each refusal. Fixture::call sends a payload through dispatch, drains the
 * inline task queue and hands back the one answer, so most tests read the same whether a command
 * runs on the call or as a task. Payloads come from parsed JSON, from raw bytes, or from the
 * bridge's message reader where repeated keys matter. The last test calls dispatch itself, because
 * draining the queue would hide when each answer arrives.
 */
#include <gtest/gtest.h>

#include <optional>

#include "command/command_builder.hpp"
#include "command/dispatcher.hpp"
#include "games/file_list_codec.hpp"
#include "platform/bridge_message.hpp"
#include "shell/tray_game_codec.hpp"
#include "testing/inline_task_runner.hpp"

namespace tw {
namespace {

// A table of test commands, one per argument type, each answering what it decoded.
CommandTable test_table() {
    CommandTable table;
    // Names in the braces are paired with the template types by position, so `count` is decoded as
    // a 32-bit unsigned number before the handler runs.
    table.add(make_command<std::uint32_t>("take_u32", RunsOn::Call, {"count"},
                                          [](std::uint32_t n) -> Answer { return Json(n); }));
    // As a Task command it answers only once the queue is run; the last test depends on that. The
    // optional type is what lets `limitKbps` be left out, while `secs` stays required.
    table.add(make_command<std::uint64_t, std::optional<std::uint64_t>>(
        "take_u64", RunsOn::Task, {"secs", "limitKbps"},
        [](std::uint64_t s, std::optional<std::uint64_t> l) -> Answer {
            // An absent limit is answered as null, which keeps it apart from a limit of 0.
            return Json{{"secs", s}, {"limit", l ? Json(*l) : Json(nullptr)}};
        }));
    table.add(make_command<std::string, std::optional<std::string>>(
        "take_text", RunsOn::Call, {"title", "link"},
        [](std::string t, std::optional<std::string> l) -> Answer {
            return Json{{"title", t}, {"link", l ? Json(*l) : Json(nullptr)}};
        }));
    table.add(make_command<bool, std::optional<bool>>(
        "take_bool", RunsOn::Call, {"enabled", "explicit"},
        [](bool e, std::optional<bool> x) -> Answer {
            // The test on `x` asks whether a value was given, not whether it is true: an explicit
            // false is answered as false, and only a missing or null one as null.
            return Json{{"enabled", e}, {"explicit", x ? Json(*x) : Json(nullptr)}};
        }));
    table.add(make_command<std::string, std::vector<ManifestFile>, std::optional<std::uint64_t>,
                           std::optional<bool>>(
        "game_install", RunsOn::Task, {"game", "files", "limitKbps", "verifyOnly"},
        [](std::string, std::vector<ManifestFile> files, std::optional<std::uint64_t> limit,
           std::optional<bool> verify) -> Answer {
            // Starts as an array so that an empty file list is answered as [] and not as null.
            Json list = Json::array();
            for (const auto& f : files)
                list.push_back(to_json(f));
            // For the two optional arguments only their presence is reported, which is enough to
            // show that leaving them out does not fill in a default.
            return Json{
                {"files", list}, {"limit", limit.has_value()}, {"verify", verify.has_value()}};
        }));
    table.add(make_command<std::vector<SizedFile>>(
        "take_sized", RunsOn::Task, {"files"},
        [](std::vector<SizedFile> f) -> Answer { return Json(f.size()); }));
    // Answers the first game's name as proof that the list was decoded; the empty check keeps g[0]
    // from being read on an empty list.
    table.add(make_command<std::vector<TrayGame>, bool>(
        "set_tray_menu", RunsOn::Call, {"games", "signedIn"},
        [](std::vector<TrayGame> g, bool) -> Answer { return Json(g.empty() ? "" : g[0].name); }));
    // With no argument types the handler can take the call context instead, and its label shows
    // which caller reached it.
    table.add(make_command<>("no_args", RunsOn::Call, {},
                             [](const CallContext& ctx) -> Answer { return Json(ctx.label); }));
    // Returns a Status where the others return an Answer. Its text must reach the caller as it is,
    // without the `invalid args` prefix that decoding errors carry.
    table.add(make_command<std::string>("fails", RunsOn::Task, {"game"}, [](std::string) -> Status {
        return fail("Unknown game.");
    }));
    return table;
}

struct Fixture : ::testing::Test {
    // Declared before the dispatcher, which is constructed with it; members are built in
    // declaration order and destroyed in reverse.
    testing::InlineTaskRunner tasks;
    Dispatcher dispatcher{test_table(), tasks};

    // Dispatches one command and returns its answer, whichever way the command runs. It also
    // checks that the responder was called exactly once, so a command that answers twice or not at
    // all fails in any test that uses it.
    Answer call(std::string_view name, Payload payload, std::string label = "main") {
        std::optional<Answer> answer;
        int answers = 0;
        dispatcher.dispatch(name, payload, CallContext{label}, [&](Answer a) {
            answer = std::move(a);
            ++answers;
        });
        // Queued commands answer here. The responder refers to the locals above, so the queue has
        // to be drained before this method returns.
        tasks.run_all();
        EXPECT_EQ(answers, 1);
        // Without an answer the caller gets a failed one, so a test can go on to read it after the
        // count check has recorded the failure.
        return answer.value_or(fail("no answer"));
    }
    Answer call(std::string_view name, const char* json) {
        return call(name, Payload(Json::parse(json)));
    }
};

using DispatcherTest = Fixture;

TEST_F(DispatcherTest, NameMustMatchExactly) {
    // Case and spaces both count, and the name is repeated unaltered in the error: the trailing
    // space of the second name and the empty third name each leave two spaces in a row.
    EXPECT_EQ(call("Game_Install", "{}").error(), "Command Game_Install not found");
    EXPECT_EQ(call("game_install ", "{}").error(), "Command game_install  not found");
    EXPECT_EQ(call("", "{}").error(), "Command  not found");
}

TEST_F(DispatcherTest, ArgumentErrorTexts) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    };
    // Integers that do not fit the type are an invalid value, other kinds of JSON an invalid type.
    // So -1 and 4294967296, one more than a u32 can hold, get the first wording, while 1.5 and
    // null get the second. Errors inside a list entry still name the outer argument, `files` or
    // `games`, and not the entry's position.
    const Case cases[] = {
        {"take_u32", R"({"count":-1})",
         "invalid args `count` for command `take_u32`: invalid value: integer `-1`, expected u32"},
        {"take_u32", R"({"count":4294967296})",
         "invalid args `count` for command `take_u32`: invalid value: integer `4294967296`, "
         "expected u32"},
        {"take_u32", R"({"count":1.5})",
         "invalid args `count` for command `take_u32`: invalid type: floating point `1.5`, "
         "expected u32"},
        {"take_u32", R"({"count":null})",
         "invalid args `count` for command `take_u32`: invalid type: null, expected u32"},
        {"take_u32", R"({})",
         "invalid args `count` for command `take_u32`: command take_u32 missing required key "
         "count"},
        {"take_u64", R"({})",
         "invalid args `secs` for command `take_u64`: command take_u64 missing required key secs"},
        {"take_u64", R"({"secs":1,"limitKbps":"7"})",
         "invalid args `limitKbps` for command `take_u64`: invalid type: string \"7\", expected "
         "u64"},
        {"take_text", R"({"title":5})",
         "invalid args `title` for command `take_text`: invalid type: integer `5`, expected a "
         "string"},
        {"take_bool", R"({"enabled":"true"})",
         "invalid args `enabled` for command `take_bool`: invalid type: string \"true\", expected "
         "a boolean"},
        {"game_install", R"({"game":"cf1"})",
         "invalid args `files` for command `game_install`: command game_install missing required "
         "key files"},
        {"game_install", R"({"files":[]})",
         "invalid args `game` for command `game_install`: command game_install missing required "
         "key game"},
        {"game_install", R"({"game":"cf1","files":[{"path":"a","size":1}]})",
         "invalid args `files` for command `game_install`: missing field `sha256`"},
        {"game_install", R"({"game":"cf1","files":[["a",1]]})",
         "invalid args `files` for command `game_install`: invalid length 2, expected struct "
         "ManifestFile with 3 elements"},
        {"game_install", R"({"game":"cf1","files":["a"]})",
         "invalid args `files` for command `game_install`: invalid type: string \"a\", expected "
         "struct ManifestFile"},
        {"game_install", R"({"game":"cf1","files":[{"path":"a","size":-4,"sha256":"x"}]})",
         "invalid args `files` for command `game_install`: invalid value: integer `-4`, expected "
         "u64"},
        {"take_sized", R"({"files":[{"path":"a"}]})",
         "invalid args `files` for command `take_sized`: missing field `size`"},
        {"set_tray_menu", R"({"games":[{"id":"cf1"}],"signedIn":true})",
         "invalid args `games` for command `set_tray_menu`: missing field `name`"},
        {"fails", R"({"game":"x"})", "Unknown game."},
    };
    for (const auto& c : cases) {
        const Answer a = call(c.command, c.args);
        // Ends the test at the first case that succeeds, since such an answer has no error text to
        // compare.
        ASSERT_FALSE(a) << c.command << " " << c.args;
        EXPECT_EQ(a.error(), c.error);
    }
}

// The arguments as the shell hands them on: read from the page's message text.
Payload bridged(const std::string& args) {
    // The arguments are spliced in as text, so a key given twice is still there twice when the
    // message is read. They must be valid JSON by themselves.
    auto message = read_bridge_message(R"({"kind":"invoke","cmd":"x","args":)" + args + "}");
    // Only records the failure; gtest's ASSERT macros cannot be used in a function that returns a
    // value. The next line therefore still needs a payload, and falls back to null.
    EXPECT_TRUE(message) << message.error();
    return Payload(message ? (*message)["args"] : Json());
}

TEST_F(DispatcherTest, AFileListEntryGivingAFieldTwiceIsAnArgumentError) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;  // empty: decoded
    };
    // Repeats are refused even when both values are equal, as with the two `sha256` of "x". In the
    // second case the first entry is in the array form and decodes, so the error comes from the
    // object after it.
    const Case cases[] = {
        {"game_install",
         R"({"game":"cf1","files":[{"path":"a","size":1,"sha256":"x","path":"b"}]})",
         "invalid args `files` for command `game_install`: duplicate field `path`"},
        {"game_install",
         R"({"game":"cf1","files":[["c",0,"cd"],{"size":1,"path":"a","size":2,"sha256":"x"}]})",
         "invalid args `files` for command `game_install`: duplicate field `size`"},
        {"game_install",
         R"({"game":"cf1","files":[{"path":"a","size":1,"sha256":"x","sha256":"x"}]})",
         "invalid args `files` for command `game_install`: duplicate field `sha256`"},
        {"take_sized", R"({"files":[{"path":"a","path":"a","size":1}]})",
         "invalid args `files` for command `take_sized`: duplicate field `path`"},
        {"take_sized", R"({"files":[{"path":"a","size":1,"size":1}]})",
         "invalid args `files` for command `take_sized`: duplicate field `size`"},
        // Keys the entry does not read may repeat, as may the arguments themselves and the
        // tray's entries, whose later value wins as it always did.
        {"take_sized", R"({"files":[{"path":"a","size":1,"sha256":"x","sha256":"y"}]})", ""},
        {"game_install",
         R"({"game":"cf1","files":[{"path":"a","size":1,"sha256":"x","n":1,"n":2}]})", ""},
        {"take_text", R"({"title":"a","title":"b"})", ""},
        {"set_tray_menu", R"({"games":[{"id":"cf1","name":"A","name":"B"}],"signedIn":true})", ""},
    };
    for (const auto& c : cases) {
        const Answer a = call(c.command, bridged(c.args));
        if (*c.error == '\0') {
            EXPECT_TRUE(a) << c.args << ": " << a.error();
        } else {
            ASSERT_FALSE(a) << c.args;
            EXPECT_EQ(a.error(), c.error);
        }
    }
    // Decoding without an error does not show which value was kept, so these two check that the
    // later one was.
    EXPECT_EQ((*call("take_text", bridged(R"({"title":"a","title":"b"})")))["title"], "b");
    EXPECT_EQ(*call("set_tray_menu",
                    bridged(R"({"games":[{"id":"cf1","name":"A","name":"B"}],"signedIn":true})")),
              Json("B"));
}

TEST_F(DispatcherTest, BytesPayloadFailsEveryArgument) {
    // The wording differs from that of a missing key, so the two failures can be told apart.
    const Answer a = call("take_u32", Payload(std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(a.error(),
              "invalid args `count` for command `take_u32`: command take_u32 expected a value for "
              "key count but the "
              "IPC call used a bytes payload");
    // A command without arguments ignores the payload.
    EXPECT_EQ(*call("no_args", Payload(std::vector<std::uint8_t>{1}), "chat"), Json("chat"));
}

TEST_F(DispatcherTest, OptionalArgumentsMissingOrNullAreAbsent) {
    EXPECT_EQ(*call("take_text", R"({"title":"t"})"), Json::parse(R"({"title":"t","link":null})"));
    EXPECT_EQ(*call("take_text", R"({"title":"t","link":null})"),
              Json::parse(R"({"title":"t","link":null})"));
    // The key `other` belongs to no argument of the command and is ignored.
    EXPECT_EQ(*call("take_text", R"({"title":"t","link":"tarnwick://x/y","other":1})"),
              Json::parse(R"({"title":"t","link":"tarnwick://x/y"})"));
    // Zero is a value like any other: it satisfies the required `secs`.
    EXPECT_EQ(*call("take_u64", R"({"secs":0})"), Json::parse(R"({"secs":0,"limit":null})"));
    EXPECT_EQ(*call("take_bool", R"({"enabled":false,"explicit":true})"),
              Json::parse(R"({"enabled":false,"explicit":true})"));
    // The largest u32, one below the 4294967296 that ArgumentErrorTexts expects to be refused.
    EXPECT_EQ(*call("take_u32", R"({"count":4294967295})"), Json(4294967295u));
}

TEST_F(DispatcherTest, ManifestListsInBothForms) {
    // The first entry is an object with its keys out of order and one extra; the second is an
    // array, read by position as path, size, sha256. Both must come out in the same shape, with
    // the extra key gone and the case of "AB" kept.
    const Answer a = call(
        "game_install",
        R"({"game":"cf1","files":[{"sha256":"AB","size":3,"path":"x/y","extra":true},["z",0,"cd"]]})");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(
        (*a)["files"],
        Json::parse(
            R"([{"path":"x/y","size":3,"sha256":"AB"},{"path":"z","size":0,"sha256":"cd"}])"));
    EXPECT_EQ((*a)["limit"], false);
    EXPECT_EQ((*a)["verify"], false);
    // This command's entries need only path and size, so a sha256 is passed over here although
    // `game_install` requires it.
    EXPECT_EQ(*call("take_sized", R"({"files":[{"path":"a","size":1,"sha256":"ignored"}]})"),
              Json(1));
    EXPECT_EQ(*call("set_tray_menu",
                    R"({"games":[{"id":"cf1","name":"Cairnfall 1","x":0}],"signedIn":false})"),
              Json("Cairnfall 1"));
}

TEST_F(DispatcherTest, CallCommandsAnswerBeforeDispatchReturns) {
    bool answered = false;
    // Goes to the dispatcher directly: Fixture::call would run the queue before returning, and the
    // answer would then be there for either kind of command.
    dispatcher.dispatch("take_u32", Payload(Json::parse(R"({"count":3})")), CallContext{"main"},
                        [&](Answer) { answered = true; });
    EXPECT_TRUE(answered);
    bool task_answered = false;
    dispatcher.dispatch("take_u64", Payload(Json::parse(R"({"secs":3})")), CallContext{"main"},
                        [&](Answer) { task_answered = true; });
    EXPECT_FALSE(task_answered);  // queued on the task runner
    tasks.run_all();
    EXPECT_TRUE(task_answered);
}

}  // namespace
}  // namespace tw
