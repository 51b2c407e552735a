/*
 * Runs the uploader on a fake clock, so that hours of waiting take no time and every pause can be
 * compared. The fixture supplies an UploadEnv whose callbacks read its own members, writes queue
 * files to a temporary folder and plays the timers that the uploader leaves behind. One test sends
 * through a real HTTP client to a loopback server, and the others answer from a handler. The last
 * test leaves the fixture aside and checks the waits of the real process environment on an inline
 * task runner.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "platform/linux/curl_http_client.hpp"
#include "reports/gzip_member.hpp"
#include "reports/report_files.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/report_queue.hpp"
#include "reports/report_uploader.hpp"
#include "reports/reports_state.hpp"
#include "testing/fake_http_client.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/temp_dir.hpp"
#include "testing/upload_server.hpp"

namespace tw::reports {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr std::uint64_t kT0 = 1'700'000'000;

// Each report gets a new identifier, which also names its file. The accented letter puts non-ASCII
// bytes through JSON and compression.
Report report_named(const std::string& summary) {
    Report r;
    r.crash_id = uuid_v4();
    r.source = "launcher";
    r.kind = "error";
    r.app_version = "0.3.27";
    r.summary = summary;
    r.log = "log of " + summary + " \u00e9";
    r.occurred_at = "2023-11-14T22:13:20Z";
    return r;
}

// A clock that only moves when the uploader pauses or waits, with a record of each pause. The
// uploader's pauses are timers: each one queues its next step, and run() plays them in order.
struct FakeTime {
    std::uint64_t now = kT0;
    // Kind and length in seconds of each pause: "sleep" comes from after, "wait" from
    // wait_for_wake.
    std::vector<std::pair<std::string, std::int64_t>> pauses;
    std::vector<std::uint64_t> sends;
    std::deque<std::pair<seconds, std::function<void()>>> timers;
};

// The tests change the uploader's surroundings through these members, even in the middle of a
// pass, because the callbacks read them at each call.
class UploaderTest : public ::testing::Test {
  protected:
    // The callbacks hold a plain pointer to the fixture, so the environment must not be used after
    // the test has ended.
    std::shared_ptr<UploadEnv> env(const std::string& endpoint) {
        auto e = std::make_shared<UploadEnv>();
        e->enabled = [this] { return enabled_; };
        e->reports_dir = [this] { return std::optional<fs::path>(dir_); };
        e->now = [this] { return time_.now; };
        e->last_launch = [this] { return last_launch_; };
        e->launch_in_progress = [this] { return starting_; };
        e->session_token = [this] { return token_; };
        // The pause is recorded when it is requested, but on_sleep_ runs when it ends. A change
        // made there is therefore seen by the very next step.
        e->after = [this](seconds d, std::function<void()> next) {
            time_.pauses.emplace_back("sleep", d.count());
            time_.timers.emplace_back(d, [this, next = std::move(next)] {
                if (on_sleep_)
                    on_sleep_();
                next();
            });
        };
        // Answers false, meaning that the time ran out. The test that needs a wake replaces this
        // callback.
        e->wait_for_wake = [this](seconds d, std::function<void(bool)> next) {
            time_.pauses.emplace_back("wait", d.count());
            time_.timers.emplace_back(d, [next = std::move(next)] { next(false); });
        };
        e->keep_running = [] { return true; };
        e->endpoint = endpoint;
        e->user_agent = "TarnwickLauncher/0.3.27";
        return e;
    }

    // Plays the queued timers in order until none is left, moving the clock on by each.
    void run() {
        while (!time_.timers.empty()) {
            // The timer is taken out of the queue before it runs, because its step may add the
            // next one. Timers run in the order they were added and not by due time, which fits an
            // uploader that has one step open at a time.
            auto [delay, next] = std::move(time_.timers.front());
            time_.timers.pop_front();
            // The clock moves before the step runs, so the step sees the time at which its pause
            // ended.
            time_.now += static_cast<std::uint64_t>(delay.count());
            next();
        }
    }
    // One whole pass; the pass must end.
    void pass(std::shared_ptr<const UploadEnv> e, HttpClient& client, bool first) {
        bool ended = false;
        // The client belongs to the test, so the shared pointer gets a deleter that does nothing.
        // The pass only starts here, and run() carries it through its pauses to the end.
        upload_pass(std::move(e), std::shared_ptr<HttpClient>(&client, [](HttpClient*) {}), first,
                    [&ended] { ended = true; });
        run();
        EXPECT_TRUE(ended);
    }

    // Writes an entry as the queue would store it. The defaults stand for a report that has not
    // been tried yet.
    fs::path queue(const Report& r, std::uint64_t queued_at, std::uint32_t tries = 0,
                   std::uint64_t next_try = 0) {
        fs::create_directories(dir_);
        const auto path = dir_ / (r.crash_id + ".json");
        EXPECT_TRUE(
            write_file_atomic(path, write_queued_json(Queued{queued_at, tries, next_try, r})));
        return path;
    }
    // The file must exist and parse, since the result is dereferenced without a check.
    Queued read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return *read_queued(std::string((std::istreambuf_iterator<char>(in)), {}));
    }

    testing::TempDir temp_;
    // Built from temp_, so it must be declared after it.
    fs::path dir_ = temp_.path() / "reports";
    FakeTime time_;
    bool enabled_ = true;
    bool starting_ = false;
    std::uint64_t last_launch_ = 0;
    std::optional<std::string> token_;
    std::function<void()> on_sleep_;
};

TEST(GzipMember, FixedHeaderAndExactContent) {
    const std::string text = R"({"a":"b"})";
    const auto member = gzip_member(text);
    ASSERT_TRUE(member);
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end.
    const std::string header("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    EXPECT_EQ(member->substr(0, 10), header);
    EXPECT_EQ(testing::gunzip(*member), text);
    // Empty input still has to give a complete member that unpacks to nothing.
    EXPECT_EQ(testing::gunzip(*gzip_member("")), "");
}

// The delay is 900 seconds doubled for each further failure, with a ceiling of 21600. The sixth
// failure would give 28800 and is the first to be capped. The huge count checks that the doubling
// does not overflow before the ceiling applies.
TEST(RetryDelay, DoublesUpToSixHours) {
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {
        {1, 900},   {2, 1800},  {3, 3600},  {4, 7200},
        {5, 14400}, {6, 21600}, {7, 21600}, {4000000000u, 21600}};
    for (const auto& [n, delay] : cases)
        EXPECT_EQ(retry_delay_secs(n), delay) << n;
}

TEST_F(UploaderTest, SendsGzipToTheLoopbackServerAndSettlesByStatus) {
    testing::UploadServer server;
    CurlHttpClient client;
    // The flag tells whether the entry is finished with. Success does that, and so do 400 and 413,
    // while every other status here keeps the file for another try, even the redirect and the 401.
    const std::vector<std::pair<int, bool>> statuses = {
        {200, true},  {201, true},  {299, true},  {400, true},  {413, true},
        {500, false}, {429, false}, {404, false}, {301, false}, {401, false}};
    std::vector<std::pair<fs::path, Report>> queued;
    // The queue times rise by one second each, so sending the oldest first gives the order of this
    // table. That lets answers, requests and files be matched by index.
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        Report r = report_named("r" + std::to_string(i));
        queued.emplace_back(queue(r, kT0 - 100 + i), r);
    }
    std::vector<int> answers;
    for (const auto& s : statuses)
        answers.push_back(s.first);
    server.answer_with(answers);
    token_ = "session-abc";

    pass(env(server.endpoint()), client, true);

    const auto received = server.received();
    ASSERT_EQ(received.size(), statuses.size());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const auto& got = received[i];
        EXPECT_EQ(got.body.substr(0, 10),
                  std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
        EXPECT_EQ(testing::gunzip(got.body), write_report_json(queued[i].second)) << "oldest first";
        EXPECT_EQ(got.headers.at("content-type"), "application/json");
        EXPECT_EQ(got.headers.at("content-encoding"), "gzip");
        EXPECT_EQ(got.headers.at("authorization"), "Bearer session-abc");
        EXPECT_EQ(got.headers.at("user-agent"), "TarnwickLauncher/0.3.27");
        const bool deleted = statuses[i].second;
        EXPECT_EQ(fs::exists(queued[i].first), !deleted) << statuses[i].first;
        if (!deleted) {
            // A failed attempt changes only the bookkeeping: tries goes up, while the original
            // queue time and the report stay as they were.
            const Queued again = read(queued[i].first);
            EXPECT_EQ(again.tries, 1u);
            EXPECT_EQ(again.queued_at, kT0 - 100 + i);
            EXPECT_EQ(again.body, queued[i].second);
        }
    }
    // A 2 s pause after every entry.
    EXPECT_EQ(time_.pauses.size(), statuses.size());
}

TEST_F(UploaderTest, ConnectionFailureBacksOffAndLaterPassesSkip) {
    testing::FakeHttpClient client;
    const Report r = report_named("unreachable");
    // Starts with five failures already counted, so the next one is the sixth.
    const auto path = queue(r, kT0 - 10, 5, 0);
    client.set_handler(
        [](const HttpRequest&) -> Result<HttpResponse> { return fail("connection refused"); });
    pass(env("http://127.0.0.1:9/api/crash-reports"), client, true);
    Queued after = read(path);
    EXPECT_EQ(after.tries, 6u);
    // The delay is counted from the moment of the attempt. No time had passed yet, so the next try
    // is at kT0 + 21600.
    EXPECT_EQ(after.next_try, kT0 + 21600) << "the sixth failure waits six hours";
    EXPECT_TRUE(client.requests()[0].headers.size() == 2) << "no authorization without a token";

    // A later pass skips the entry without pausing; the first pass of a start sends it anyway.
    time_.pauses.clear();
    // The clock has barely moved since the failure, so the entry is not due. The request count
    // stays at one.
    pass(env("x"), client, false);
    EXPECT_EQ(client.requests().size(), 1u);
    EXPECT_TRUE(time_.pauses.empty());
    pass(env("x"), client, true);
    EXPECT_EQ(client.requests().size(), 2u);
}

TEST_F(UploaderTest, HoldsBackAroundALaunch) {
    testing::FakeHttpClient client;
    client.set_handler([this](const HttpRequest&) -> Result<HttpResponse> {
        time_.sends.push_back(time_.now);
        return HttpResponse{201, {}, ""};
    });
    // The entry is due at once, so only the recent launch can delay it.
    queue(report_named("held"), kT0 - 10);
    last_launch_ = kT0 - 30;  // a launch began 30 s ago
    pass(env("x"), client, true);
    // Looks at +0 (30 s since), +20 (50 s), +40 (70 s): sent at the first look with 60 s passed.
    ASSERT_EQ(time_.sends.size(), 1u);
    EXPECT_EQ(time_.sends[0], kT0 + 40);

    // A game being started holds it back too, until the set is empty.
    queue(report_named("held again"), kT0);
    starting_ = true;
    int looks = 0;
    // Runs at the end of each pause. The third one clears the flag after 3 times 20 seconds, which
    // gives the 60 seconds expected below. The launch time is more than 60 seconds old by then and
    // plays no part.
    on_sleep_ = [&] {
        if (++looks == 3)
            starting_ = false;
    };
    const std::uint64_t before = time_.now;
    pass(env("x"), client, false);
    ASSERT_EQ(time_.sends.size(), 2u);
    EXPECT_EQ(time_.sends[1], before + 60);
}

TEST_F(UploaderTest, NeverSendsAfterReportsWereSwitchedOff) {
    testing::FakeHttpClient client;
    client.set_handler([](const HttpRequest&) -> Result<HttpResponse> {
        return HttpResponse{500, {}, ""};
    });
    const auto first = queue(report_named("first"), kT0 - 20);
    const auto second = queue(report_named("second"), kT0 - 10);
    // Switched off during the hold-back of the first entry: nothing is sent at all.
    last_launch_ = kT0;
    // Resetting the launch time as well ends the hold-back, so the switch alone must stop the
    // sending.
    on_sleep_ = [&] {
        enabled_ = false;
        last_launch_ = 0;
    };
    pass(env("x"), client, true);
    EXPECT_TRUE(client.requests().empty());
    EXPECT_TRUE(fs::exists(first));

    // A file purged while its request was on the way is not written back.
    enabled_ = true;
    on_sleep_ = nullptr;
    // The handler plays a purge that happens during the request and then reports a failure. A
    // failure normally rewrites the entry with a higher count, which here would bring back a
    // deleted file.
    client.set_handler([&](const HttpRequest&) -> Result<HttpResponse> {
        fs::remove(first);
        fs::remove(second);
        enabled_ = false;
        return fail("timed out");
    });
    pass(env("x"), client, true);
    EXPECT_EQ(client.requests().size(), 1u) << "the pass ends before the next entry";
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

// The queue stays empty, so the recorded pauses are those of the outer loop alone: 45 seconds
// before the first pass, up to 900 between passes, and 10 more after a wake.
TEST_F(UploaderTest, Timeline) {
    testing::FakeHttpClient client;
    client.set_handler([](const HttpRequest&) -> Result<HttpResponse> {
        return HttpResponse{201, {}, ""};
    });
    auto e = env("x");
    int passes = 0;
    bool woken = false;
    e->keep_running = [&] { return passes < 3; };
    // Exchanging the flag makes the waits end with false, true and false in turn. Only the second
    // counts as a wake, and that is where the sleep of 10 comes from. The third wait also makes
    // keep_running false, which ends the loop.
    e->wait_for_wake = [&](seconds d, std::function<void(bool)> next) {
        ++passes;
        time_.pauses.emplace_back("wait", d.count());
        time_.timers.emplace_back(
            d, [next = std::move(next), w = std::exchange(woken, !woken)] { next(w); });
    };
    upload_reports(e, [&] { return std::shared_ptr<HttpClient>(&client, [](HttpClient*) {}); });
    // The call returns after setting one timer, so the test can look at the state before run()
    // plays the rest.
    EXPECT_EQ(time_.pauses, (std::vector<std::pair<std::string, std::int64_t>>{{"sleep", 45}}))
        << "nothing runs before the first wait is over";
    run();
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"sleep", 45}, {"wait", 900}, {"wait", 900}, {"sleep", 10}, {"wait", 900}};
    EXPECT_EQ(time_.pauses, expected);

    // No client, no passes.
    time_.pauses.clear();
    passes = 0;
    // The loop ends after the first sleep when the factory gives no client, and it does not go on
    // to wait.
    upload_reports(e, [] { return std::shared_ptr<HttpClient>(); });
    run();
    EXPECT_EQ(time_.pauses, (std::vector<std::pair<std::string, std::int64_t>>{{"sleep", 45}}));
}

// The process's own waits: on the runner's timers, woken by the queue's wake signal, and on no
// thread while they wait.
TEST(ProcessUploadEnv, WaitsEndAtAWakeOrAtTheirTimeAndAWakeDuringAPassIsKept) {
    testing::InlineTaskRunner tasks;
    const UploadEnv e = process_upload_env(
        tasks, [] { return false; }, [] { return std::optional<std::string>(); }, "ua");
    // The signal belongs to the process, so an earlier test may have left it set.
    REPORT_UPLOAD_WAKE.wait_for(std::chrono::milliseconds(0));  // nothing pending from before
    std::vector<bool> ends;
    const auto wait = [&] { e.wait_for_wake(seconds(900), [&](bool w) { ends.push_back(w); }); };

    wait();
    tasks.advance(std::chrono::milliseconds(899'000));
    EXPECT_TRUE(ends.empty());
    // The notification alone does not call back. The answer arrives through the runner, which is
    // why its tasks are run next.
    REPORT_UPLOAD_WAKE.notify();
    tasks.run_all();
    EXPECT_EQ(ends, (std::vector<bool>{true}));
    // The clock now stands at 909 seconds, past the 900 of the first wait. Its timer comes due
    // here and must not answer a second time.
    tasks.advance(std::chrono::milliseconds(10'000));
    EXPECT_EQ(ends, (std::vector<bool>{true})) << "the timer of a woken wait answers nothing";

    wait();
    tasks.advance(std::chrono::milliseconds(900'000));
    EXPECT_EQ(ends, (std::vector<bool>{true, false}));
    // A wake while a pass runs (no wait open) ends the next wait at once; two count as one.
    REPORT_UPLOAD_WAKE.notify();
    REPORT_UPLOAD_WAKE.notify();
    wait();
    tasks.run_all();
    EXPECT_EQ(ends, (std::vector<bool>{true, false, true}));
    // Shows that the two wakes before were kept as one: nothing is left over, so this wait lasts
    // its full 900 seconds.
    wait();
    tasks.advance(std::chrono::milliseconds(900'000));
    EXPECT_EQ(ends, (std::vector<bool>{true, false, true, false}));

    bool paused = false;
    e.after(seconds(2), [&] { paused = true; });
    // One millisecond short of two seconds nothing may happen, and the next millisecond completes
    // the pause.
    tasks.advance(std::chrono::milliseconds(1'999));
    EXPECT_FALSE(paused);
    tasks.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(paused);
}

}  // namespace
}  // namespace tw::reports
