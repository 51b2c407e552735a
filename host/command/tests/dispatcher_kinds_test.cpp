/*
 * Drives the real Dispatcher with small commands that throw, answer late, answer twice or forget
 * to answer, and checks that each call gets exactly one answer. The fixture builds the command
 * table, call() dispatches a command and runs the queued tasks, and Answers records what reaches
 * the responder. An async body can park its Reply in `held`, from where a test goes on with the
 * work by hand. The last test stands apart and follows a payload's storage into a task.
 */
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "command/command_builder.hpp"
#include "command/dispatcher.hpp"
#include "testing/inline_task_runner.hpp"

namespace tw {
namespace {

// Every answer a call got, in order: the dispatcher must give exactly one.
struct Answers {
    std::vector<Answer> got;
    // The responder keeps a pointer to this object, so the Answers must stay in place until the
    // call can no longer answer.
    Responder responder() {
        return [this](Answer a) { got.push_back(std::move(a)); };
    }
};

struct Kinds : ::testing::Test {
    testing::InlineTaskRunner tasks;
    std::optional<Reply> held;  // what an async body keeps to answer later

    // Declared after `tasks` and `held`: members are built in order, table() runs during this
    // initialiser, and the dispatcher keeps a reference to the runner.
    Dispatcher dispatcher{table(), tasks};

    CommandTable table() {
        CommandTable t;
        t.add({"call_out_of_memory", RunsOn::Call,
               [](const Payload&, const CallContext&) -> Answer { throw std::bad_alloc(); }});
        t.add({"task_out_of_memory", RunsOn::Task,
               [](const Payload&, const CallContext&) -> Answer { throw std::bad_alloc(); }});
        t.add(
            {"task_runtime_error", RunsOn::Task, [](const Payload&, const CallContext&) -> Answer {
                 throw std::runtime_error("the disk is on fire");
             }});
        // An int is not a std::exception, so it takes the catch-all branch and gives "an unknown
        // error".
        t.add({"call_throws_int", RunsOn::Call,
               [](const Payload&, const CallContext&) -> Answer { throw 7; }});
        // The body's Reply is destroyed as the exception unwinds, but the dispatcher still holds a
        // copy. So the call is answered with "boom" by the guard and not with the no-answer text.
        t.add(make_async_command<std::string>("async_throws", {"what"}, [](Reply, std::string) {
            throw std::runtime_error("boom");
        }));
        // The first answer empties the shared responder, so the guard's error for "late" has
        // nowhere to go.
        t.add(make_async_command<>("async_answers_then_throws", {}, [](Reply reply) {
            reply(Json("first"));
            throw std::runtime_error("late");
        }));
        t.add(make_async_command<std::string>("async_later", {"game"},
                                              [this](Reply reply, std::string game) {
                                                  EXPECT_EQ(game, "cf1");
                                                  // Keeps the shared state alive after the
                                                  // dispatcher's own copy goes; without it the call
                                                  // would be answered as ended without an answer.
                                                  held = std::move(reply);
                                              }));
        t.add(make_async_command<>("async_forgets", {}, [](Reply) {}));
        return t;
    }

    // Not for a command that parks its Reply: the responder points at the local `answers`, which
    // may be gone when the later answer comes. "async_later" goes through here only with arguments
    // that fail to decode.
    Answers call(std::string_view name, Json args = Json::object()) {
        Answers answers;
        dispatcher.dispatch(name, Payload(std::move(args)), CallContext{"main"},
                            answers.responder());
        // Lets a Task body finish before its answers are read; the other kinds have no task to
        // run.
        tasks.run_all();
        return answers;
    }
};

TEST_F(Kinds, AnExceptionFromABodyIsTheCallsErrorAnswer) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    const Case cases[] = {
        {"call_out_of_memory", Json::object(), "Command call_out_of_memory failed: out of memory"},
        {"task_out_of_memory", Json::object(), "Command task_out_of_memory failed: out of memory"},
        {"task_runtime_error", Json::object(),
         "Command task_runtime_error failed: the disk is on fire"},
        {"call_throws_int", Json::object(), "Command call_throws_int failed: an unknown error"},
        {"async_throws", Json{{"what", "x"}}, "Command async_throws failed: boom"},
    };
    for (const auto& c : cases) {
        const Answers a = call(c.command, c.args);
        ASSERT_EQ(a.got.size(), 1u) << c.command;
        ASSERT_FALSE(a.got[0]) << c.command;
        EXPECT_EQ(a.got[0].error(), c.error);
    }
    // A body that answered before it threw keeps its answer.
    const Answers a = call("async_answers_then_throws");
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(*a.got[0], Json("first"));
}

TEST_F(Kinds, AnAsyncCommandAnswersLaterExactlyOnce) {
    Answers answers;
    dispatcher.dispatch("async_later", Payload(Json{{"game", "cf1"}}), CallContext{"main"},
                        answers.responder());
    EXPECT_TRUE(answers.got.empty()) << "it answers when its work ends, not when it starts";
    EXPECT_EQ(tasks.pending(), 0u) << "it holds no task thread while it waits";
    ASSERT_TRUE(held);
    // Both copies share one state: 42 uses up the answer, 43 is dropped, and letting go of `held`
    // adds no error, so one entry remains.
    Reply copy = *held;
    copy(Json(42));
    (*held)(Json(43));
    held.reset();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(*answers.got[0], Json(42));

    // Arguments are decoded before the body starts; a failure answers at once.
    const Answers bad = call("async_later", Json{{"game", 5}});
    ASSERT_EQ(bad.got.size(), 1u);
    EXPECT_EQ(bad.got[0].error(),
              "invalid args `game` for command `async_later`: invalid type: integer `5`, "
              "expected a string");
    // Still empty since the reset above, which shows that the body did not run.
    EXPECT_FALSE(held);
}

// Work that goes on after the start (a dialog's callback, a long run) answers through the reply's
// guard: what it throws is the error answer, once.
TEST_F(Kinds, AnExceptionFromLaterWorkIsTheErrorAnswer) {
    Answers answers;
    dispatcher.dispatch("async_later", Payload(Json{{"game", "cf1"}}), CallContext{"main"},
                        answers.responder());
    ASSERT_TRUE(held);
    // The first exception settles the call as "out of memory". The second exception and the plain
    // answer after it find no responder, and neither changes the result.
    held->guard([] { throw std::bad_alloc(); });
    held->guard([] { throw std::runtime_error("again"); });
    held->guard([this] { (*held)(Json("late")); });
    held.reset();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].error(), "Command async_later failed: out of memory");
}

TEST_F(Kinds, AReplyDroppedWithoutAnAnswerStillAnswers) {
    const Answers a = call("async_forgets");
    // The error came from the state's destructor when the dispatcher let go of the last copy, so
    // it is there as soon as dispatch returns.
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].error(), "Command async_forgets ended without an answer");
}

// A page may send a large or deeply nested payload: it travels to a task by moves, so the body
// sees the very storage the caller handed over.
TEST(DispatcherPayload, IsMovedIntoATaskNotCopied) {
    testing::InlineTaskRunner tasks;
    const char* seen = nullptr;
    CommandTable table;
    table.add({"keep", RunsOn::Task, [&seen](const Payload& p, const CallContext&) -> Answer {
                   // On a const Json, [] does not add a missing key, so "blob" has to be in the
                   // arguments.
                   seen = std::get<Json>(p)["blob"].get_ref<const std::string&>().data();
                   return Json(nullptr);
               }});
    Dispatcher dispatcher(std::move(table), tasks);
    Json args{{"blob", std::string(1 << 20, 'x')}};
    // Taken before the move below, while `args` still owns the string. A copy made on the way
    // would have a buffer at another address.
    const char* sent = args["blob"].get_ref<const std::string&>().data();
    dispatcher.dispatch("keep", Payload(std::move(args)), CallContext{"main"}, [](Answer) {});
    tasks.run_all();
    // Compares the two addresses, not the characters: equal text in a copied buffer would fail.
    EXPECT_EQ(seen, sent);
}

}  // namespace
}  // namespace tw
