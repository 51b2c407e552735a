// Download runs against the loopback server: what is asked for, what is written, how the run
// ends when the server misbehaves.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "download/chunked_file.hpp"
#include "download/file_messages.hpp"
#include "download/sidecar.hpp"
#include "support/engine_fixture.hpp"
#include "support/file_size_limit.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;
const std::string BUSY = "The Tarnwick download server is busy. Try again in a few minutes.";

// Small chunking so chunk behaviour shows on files of a few MiB.
EngineSettings small_chunks() {
    // With these a 3 MiB file is asked for in three ranges, and a file of exactly 1 MiB in a
    // single range from 0 to 1048575.
    return EngineSettings{4, 1 * MiB, 1 * MiB};
}

TEST_F(EngineTest, FetchesWholeFilesWithTheLaunchersHeaders) {
    // The last number selects the file's content; a part file written with the same number holds
    // the same bytes, and one with another number holds different ones.
    auto a = serve("a.bin", 300'000, 1);
    auto b = serve("dir/sub/b b+.bin", 70'000, 2);
    auto empty = serve("empty", 0, 3);
    auto result = run({a, b, empty});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(verified(a));
    EXPECT_TRUE(verified(b));
    EXPECT_TRUE(verified(empty));
    EXPECT_FALSE(std::filesystem::exists(at("a.bin.part")));

    auto log = server.log();
    ASSERT_EQ(log.size(), 2u);  // the empty file needs no request
    // The space and the plus sign are escaped in the request, while the slashes between folders
    // stay as they are.
    auto request = server.log_of("/games/cf1/builds/b1/files/dir/sub/b%20b%2B.bin");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].request_line.substr(0, 4), "GET ");
    EXPECT_EQ(request[0].header("user-agent"), "TarnwickLauncher/0.3.27");
    EXPECT_EQ(request[0].header("authorization"), "Bearer tok-1");
    // With no part file there is nothing to resume, so neither header of a resume may appear.
    EXPECT_FALSE(request[0].header("range"));
    EXPECT_FALSE(request[0].header("if-range"));
}

TEST_F(EngineTest, FifthJobStartsWhenOneOfTheFirstFourEnds) {
    std::vector<ManifestFile> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(serve("f" + std::to_string(i), 40'000, 10 + i));
    }
    // The first four stop part-way until the test lets them go on, so the order is the test's.
    for (int i = 0; i < 4; ++i) {
        server.script(file_route(files[i].path), {Answer{.hold_after = 10'000}});
    }
    auto running = std::async(std::launch::async, [&] { return run(files); });
    // The outcomes are stored and asserted only after the run has ended. An ASSERT that returned
    // early would destroy the future, whose destructor waits for the run, while the held answers
    // keep that run from ending.
    const bool four_under_way = server.wait_until_waiting(4);
    const auto fifth_before = server.asked(file_route("f4"));
    // One release frees one of the four places. If the fifth request then comes while three
    // answers are still held, a single finished job was enough to start it.
    server.release_held(file_route("f0"));
    const bool fifth_asked = server.wait_until_asked(file_route("f4"), 1);
    const bool three_still_held = server.wait_until_waiting(3);
    server.release_held();
    const auto result = running.get();
    ASSERT_TRUE(four_under_way);
    EXPECT_EQ(fifth_before, 0u) << "a fifth transfer beside four";
    EXPECT_TRUE(fifth_asked) << "the fifth waited for more than one of the four";
    EXPECT_TRUE(three_still_held);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(server.log().size(), 5u);
}

TEST_F(EngineTest, ResumesAWholeFileFromItsPartFile) {
    auto file = serve("r.bin", 3 * MiB, 4);
    // The first MiB of the same content, so appending the rest gives the listed digest.
    write_part("r.bin.part", 4, MiB);
    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    auto log = server.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("range"), "bytes=1048576-");
    // The listed digest in quotes serves as the ETag, so the server continues the file only if it
    // still holds that version.
    EXPECT_EQ(log[0].header("if-range"), "\"" + file.sha256 + "\"");
    // 3 MiB listed less 1 MiB already there leaves 2 MiB to send.
    EXPECT_EQ(log[0].body_sent, 2 * MiB);
}

TEST_F(EngineTest, AResumeAnsweredWithTheWholeFileStartsOver) {
    auto file = serve("r.bin", 2 * MiB, 5);
    write_part("r.bin.part", 99, MiB);  // bytes of another version of the file
    server.script(file_route("r.bin"), {Answer{.ignore_range = true}});
    ASSERT_TRUE(run({file}));
    // A 200 body begins at byte 0. Had it been appended to the old MiB, or had those bytes stayed
    // in the hash, this check would fail.
    EXPECT_TRUE(verified(file));
    EXPECT_EQ(server.log()[0].status, 200);
}

TEST_F(EngineTest, AChangedFileOnTheServerIsFetchedWholeThroughIfRange) {
    auto file = serve("r.bin", 2 * MiB, 6);
    write_part("r.bin.part", 6, MiB);
    // Same bytes under a different ETag: the If-Range no longer matches, so the server answers 200
    // with all 2 MiB instead of the missing half. The content still fits the list, which is why
    // the file verifies.
    server.serve(file_route("r.bin"), ServedFile{2 * MiB, 6, "another-etag"});
    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    EXPECT_EQ(server.log()[0].status, 200);
    EXPECT_EQ(server.log()[0].body_sent, 2 * MiB);
}

TEST_F(EngineTest, ACompletePartFileIsCheckedWithoutARequest) {
    auto good = serve("good.bin", 500'000, 7);
    auto bad = serve("bad.bin", 500'000, 8);
    write_part("good.bin.part", 7, 500'000);
    // Full length but wrong content: the extra argument is what makes this part file fail its
    // check.
    write_part("bad.bin.part", 8, 500'000, 1);
    ASSERT_TRUE(run({good}));
    EXPECT_TRUE(verified(good));
    auto result = run({bad});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "bad.bin failed its integrity check; it will be downloaded again.");
    EXPECT_FALSE(std::filesystem::exists(at("bad.bin.part")));
    // Covers both runs. The damaged file is removed but not asked for again within the run that
    // found it; fetching it is left to a later run.
    EXPECT_TRUE(server.log().empty());
}

TEST_F(EngineTest, AFlippedByteFailsTheCheckAndThePartFileGoes) {
    auto file = serve("flip.bin", 2 * MiB, 9);
    server.script(file_route("flip.bin"), {Answer{.flip_at = 123'456}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "flip.bin failed its integrity check; it will be downloaded again.");
    EXPECT_FALSE(std::filesystem::exists(at("flip.bin.part")));
    EXPECT_FALSE(std::filesystem::exists(at("flip.bin")));

    // The same damage again with the file split into chunks, where the sidecar has to go together
    // with the part file. If it stayed, its counts would describe bytes that no longer exist.
    settings = small_chunks();
    // Byte 1,500,000 lies in the second of the two chunks (1,048,576 to 2,097,151). Both answers
    // carry the flip, so it does not matter which chunk is asked for first.
    server.script(file_route("flip.bin"),
                  {Answer{.flip_at = 1'500'000}, Answer{.flip_at = 1'500'000}});
    result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "flip.bin failed its integrity check; it will be downloaded again.");
    EXPECT_FALSE(std::filesystem::exists(at("flip.bin.part")));
    EXPECT_FALSE(std::filesystem::exists(at("flip.bin.part.chunks")));
}

TEST_F(EngineTest, AWholeFileBodyLongerThanListedFailsTheJob) {
    auto file = serve("long.bin", 100'000, 10);
    server.script(file_route("long.bin"), {Answer{.extra_bytes = 5'000'000}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "download failed: the server sent more of long.bin than asked");
    // The surplus must not reach the disk: a part file longer than the listed size could not be
    // resumed.
    EXPECT_LE(std::filesystem::file_size(at("long.bin.part")), 100'000u);
}

TEST_F(EngineTest, ACutConnectionKeepsWhatArrivedForTheNextRun) {
    auto file = serve("cut.bin", 2 * MiB, 11);
    server.script(file_route("cut.bin"), {Answer{.cut_after = 700'000}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("download interrupted: ")) << result.error();
    // How much of the 700,000 bytes got through before the cut varies, so the test reads the real
    // length and expects the next request to start exactly there.
    const auto kept = std::filesystem::file_size(at("cut.bin.part"));
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 700'000u);

    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    EXPECT_EQ(server.log().back().header("range"), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(EngineTest, AFailedWriteEndsTheRunAndTheNextResumesFromWhatReachedTheFile) {
    auto file = serve("full.bin", 3 * MiB + 5, 12);
    std::uint64_t kept = 0;
    {
        // The file cannot grow past 1.5 MiB while this object lives, so a write fails part-way
        // through the 3 MiB body. The closing brace lifts the limit before the second run, which
        // needs the full size.
        FileSizeLimit limit(MiB + MiB / 2);
        auto result = run({file});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), could_not("write to", at("full.bin.part"),
                                            std::error_code(EFBIG, std::system_category())));
        // Read from the disk rather than assumed: whatever the failed write left behind decides
        // where the next range begins.
        kept = std::filesystem::file_size(at("full.bin.part"));
        EXPECT_LE(kept, MiB + MiB / 2);
    }
    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    EXPECT_EQ(server.log().back().header("range"), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(EngineTest, ChunkAnswersMustCarryTheAskedPart) {
    settings = small_chunks();
    auto file = serve("c.bin", MiB, 12);  // one chunk, asked from 0
    const std::string wrong = "download failed: the server sent the wrong part of c.bin";
    // A missing value lets the server send its true header, while an empty one stands for no
    // header. "bytes 01-" starts with the right digit but names another start, so the comparison
    // has to reach as far as the dash.
    struct Case {
        std::optional<std::string> content_range;
        bool passes;
    } cases[] = {
        {std::nullopt, true},  // the true "bytes 0-1048575/1048576"
        {"bytes 0-", true},    // only the start is looked at
        {"bytes 1048576-2097151/3145728", false},
        {"", false},  // none at all
        {"bytes 01-", false},
        {"bytes 0-\x01", false},
    };
    for (const auto& c : cases) {
        // Otherwise the verification of a later case could pass on the file an earlier case left
        // behind.
        std::filesystem::remove(at("c.bin"));
        server.script(file_route("c.bin"), {Answer{.content_range = c.content_range}});
        auto result = run({file});
        EXPECT_EQ(result.has_value(), c.passes) << c.content_range.value_or("(true)");
        if (!c.passes) {
            EXPECT_EQ(result.error(), wrong);
        } else {
            EXPECT_TRUE(verified(file));
        }
    }
    // The end of a range is inclusive, so 1 MiB from 0 ends at 1048575.
    EXPECT_EQ(server.log()[0].header("range"), "bytes=0-1048575");
}

TEST_F(EngineTest, AChunkAnsweredWithTheWholeFileRestartsThatFile) {
    settings = small_chunks();
    auto file = serve("c.bin", 3 * MiB, 13);
    // A chunk request answered with the whole file cannot be fitted in beside the other chunks.
    // Unlike the resume of a whole file, which carries on with the 200 body, this ends the run and
    // removes both working files, so that the next run starts clean.
    server.script(file_route("c.bin"), {Answer{.ignore_range = true}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "c.bin changed on the server during the download; it will be downloaded again.");
    EXPECT_FALSE(std::filesystem::exists(at("c.bin.part")));
    EXPECT_FALSE(std::filesystem::exists(at("c.bin.part.chunks")));
}

TEST_F(EngineTest, ChunkBodiesTooLongOrTooShortAreRefused) {
    settings = small_chunks();
    auto file = serve("c.bin", MiB, 14);
    server.script(file_route("c.bin"), {Answer{.extra_bytes = 10}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "download failed: the server sent more of c.bin than asked");
    // The piece that ran past the chunk's end was not written; what came before it is kept.
    auto kept = parse_sidecar(read_text(at("c.bin.part.chunks")))->done.at(0);
    EXPECT_GT(kept, MiB - 64 * 1024);
    EXPECT_LE(kept, MiB);

    // Both working files go, so the second half starts at byte 0 and the 300,000 below counts
    // nothing from the first.
    std::filesystem::remove(at("c.bin.part.chunks"));
    std::filesystem::remove(at("c.bin.part"));
    server.script(file_route("c.bin"), {Answer{.short_length = 300'000}});
    result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "download interrupted: the connection closed before c.bin was complete");
    auto sidecar = parse_sidecar(read_text(at("c.bin.part.chunks")));
    ASSERT_TRUE(sidecar);
    // Exact rather than a range: each byte that arrived before the early end has to be recorded,
    // because the next request starts from this number.
    EXPECT_EQ(sidecar->done, std::vector<std::uint64_t>{300'000});

    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    // Only the missing tail of the chunk is asked for, still up to the chunk's own end.
    EXPECT_EQ(server.log().back().header("range"), "bytes=300000-1048575");
    EXPECT_FALSE(std::filesystem::exists(at("c.bin.part.chunks")));
}

TEST_F(EngineTest, ChunksOfSeveralFilesInterleaveAndEachFileIsCheckedOnce) {
    settings = small_chunks();
    auto a = serve("a.bin", 5 * MiB + 3, 15);
    auto b = serve("b/b.bin", 2 * MiB, 16);
    auto small = serve("s.bin", 1000, 17);
    write_part("b/b.bin.part", 16, 2 * MiB);  // all there, no sidecar: only its check
    ASSERT_TRUE(run({a, small, b}));
    EXPECT_TRUE(verified(a));
    EXPECT_TRUE(verified(b));
    EXPECT_TRUE(verified(small));
    // Five full chunks and a last one of 3 bytes make six requests.
    EXPECT_EQ(server.log_of(file_route("a.bin")).size(), 6u);
    EXPECT_TRUE(server.log_of(file_route("b/b.bin")).empty());
    EXPECT_FALSE(std::filesystem::exists(at("a.bin.part.chunks")));
}

TEST_F(EngineTest, OneFailureEndsTheRunAndChunkJobsSaveWhatTheyHave) {
    settings = small_chunks();
    auto big = serve("big.bin", 3 * MiB, 18);
    auto missing = ManifestFile{"gone.bin", 10, std::string(64, '0')};
    auto never = serve("never.bin", 10, 19);
    // Each chunk sends a first part and then nothing; the 404 is held until the events show
    // that every chunk's first part has arrived (on this clock every piece is reported).
    constexpr std::uint64_t first_part = 64 * 1024;
    // The three stalled chunks and the held 404 take all four places, so never.bin can be asked
    // for only if the run goes on after the failure.
    server.script(file_route("big.bin"), std::vector<Answer>(3, Answer{.stall_after = first_part}));
    server.script(file_route("gone.bin"), {Answer{.status = 404, .hold_first = true}});
    SteppingClock stepping;
    engine_clock = &stepping;
    auto running = std::async(std::launch::async, [&] { return run({big, missing, never}); });
    // Waits until 3 x 65,536 = 196,608 bytes are reported. Releasing the 404 earlier could end the
    // run before a chunk had received its part, and the sidecar's counts would then vary.
    const bool arrived = events.wait_for(
        [&](const RecordedEvent& e) { return e.payload.value("done", 0ULL) == 3 * first_part; });
    const bool held = server.wait_until_waiting(4);  // the three stalls and the 404
    server.release_held();
    const auto result = running.get();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(held);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This build is no longer available. Check for updates.");
    EXPECT_EQ(server.asked(file_route("never.bin")), 0u);
    auto sidecar = parse_sidecar(read_text(at("big.bin.part.chunks")));
    ASSERT_TRUE(sidecar);
    EXPECT_EQ(sidecar->done, std::vector<std::uint64_t>(3, first_part));
    // The part file has its full length although only 192 KiB arrived. In a chunked download the
    // length therefore says nothing about progress; the sidecar does.
    EXPECT_EQ(std::filesystem::file_size(at("big.bin.part")), 3 * MiB);
}

TEST_F(EngineTest, StatusesThatEndADownload) {
    auto file = serve("s.bin", 10, 20);
    // Each case expects a single request, so none of these answers is retried. A 503 needs a
    // readable Retry-After to count as busy, and the header does not make a 500 worth another try.
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string text;
    } cases[] = {
        {401, {}, "Your sign-in expired during the download. It will continue after you sign in."},
        {403, {}, "You do not have access to this game."},
        {404, {}, "This build is no longer available. Check for updates."},
        {503, {}, BUSY},                          // no Retry-After: not retried
        {503, {{"Retry-After", "7\x01"}}, BUSY},  // not printable: as if absent
        {500, {{"Retry-After", "1"}}, "download failed (500)"},
        {302, {}, "download failed (302)"},  // a redirect that goes nowhere
    };
    for (const auto& c : cases) {
        // The log is emptied for each case so that the count below covers this run alone.
        server.clear_log();
        server.script(file_route("s.bin"), {Answer{.status = c.status, .headers = c.headers}});
        auto result = run({file});
        ASSERT_FALSE(result) << c.status;
        EXPECT_EQ(result.error(), c.text) << c.status;
        EXPECT_EQ(server.log().size(), 1u) << c.status;
    }
}

TEST_F(EngineTest, BusyAnswersAreRetriedAfterTheirWait) {
    auto file = serve("w.bin", 10, 21);
    // Waits are held between 1 and 60 seconds: "0" becomes 1 and "120" becomes 60. A plus sign and
    // surrounding spaces are accepted. An empty value, a date or a number too long for 64 bits
    // falls back to 5 seconds. A 429 is retried even without the header, also after 5 seconds,
    // while a 503 needs the header to be there, if only empty.
    struct Case {
        int status;
        std::optional<std::string> retry_after;
        std::chrono::seconds wait;
    } cases[] = {
        {503, "10", 10s},
        {503, "", 5s},
        {503, "0", 1s},
        {503, "+7", 7s},
        {503, "  45  ", 45s},
        {503, "120", 60s},
        {503, "Wed, 21 Oct 2015 07:28:00 GMT", 5s},
        {503, "123456789012345678901", 5s},
        {429, std::nullopt, 5s},
        {429, "7\x01", 5s},
        {429, "3", 3s},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(at("w.bin"));
        server.clear_log();
        Answer busy{.status = c.status};
        if (c.retry_after) {
            busy.headers.emplace_back("Retry-After", *c.retry_after);
        }
        server.script(file_route("w.bin"), {busy});
        // Measured on the fixture's clock, which skips over waits, so a case of 60 seconds does
        // not take a minute to run.
        const auto began = clock.now();
        ASSERT_TRUE(run({file})) << c.retry_after.value_or("(absent)");
        const auto took = clock.now() - began;
        // The busy answer and the successful one after it.
        EXPECT_EQ(server.log().size(), 2u);
        EXPECT_GE(took, c.wait) << c.retry_after.value_or("(absent)");
        // The upper bound catches a wait that was counted twice or fell back to a longer default.
        EXPECT_LT(took, c.wait + 1s) << c.retry_after.value_or("(absent)");
    }
}

TEST_F(EngineTest, TheHundredAndTwentyFirstBusyAnswerEndsTheRun) {
    auto file = serve("busy.bin", 10, 22);
    // Each 429 comes without Retry-After and costs 5 seconds. The 120 waits add up to 600 seconds,
    // and the 121st answer ends the run at once: one more wait would reach 605 and break the upper
    // bound.
    server.script(file_route("busy.bin"), std::vector<Answer>(121, Answer{.status = 429}));
    const auto began = clock.now();
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), BUSY);
    EXPECT_EQ(server.log().size(), 121u);
    EXPECT_GE(clock.now() - began, 120 * 5s);
    EXPECT_LT(clock.now() - began, 120 * 5s + 5s);
}

TEST_F(EngineTest, EveryAttemptReadsTheTokenAnew) {
    auto file = serve("t.bin", 10, 23);
    // Two busy answers and then the file make three requests, with a wait before the second and
    // the third.
    server.script(file_route("t.bin"), {Answer{.status = 429}, Answer{.status = 429}});
    // The page hands over a new token while the request waits.
    clock.on_skip = [&](auto) {
        std::lock_guard lock(token_mutex);
        token = "tok-2";
    };
    ASSERT_TRUE(run({file}));
    auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    // The first request went out before any wait, so it still carries the old token; a token read
    // once per run would show up again in the second.
    EXPECT_EQ(log[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(log[1].header("authorization"), "Bearer tok-2");

    // Signed out: no Authorization at all.
    token.reset();
    std::filesystem::remove(at("t.bin"));
    ASSERT_TRUE(run({file}));
    EXPECT_FALSE(server.log().back().header("authorization"));
}

TEST_F(EngineTest, TheTokenGoesOnlyToTheGamesOriginOverAllowedSchemes) {
    auto file = serve("t.bin", 10, 24);
    // An origin that is not the server's: the download still succeeds, just without the token, so
    // withholding it is not an error.
    policy.origin = "http://127.0.0.1:1";
    ASSERT_TRUE(run({file}));
    EXPECT_FALSE(server.log().back().header("authorization"));

    std::filesystem::remove(at("t.bin"));
    policy = TokenPolicy{server.origin(), false};  // a build that allows no plain http
    ASSERT_TRUE(run({file}));
    EXPECT_FALSE(server.log().back().header("authorization"));

    // Carried along a redirect on the same origin, never to another one.
    ScriptServer elsewhere;
    // The same content under the same digest, so the file verifies although it comes from the
    // other origin.
    elsewhere.serve(file_route("t.bin"), ServedFile{10, 24, file.sha256});
    policy = TokenPolicy{server.origin(), true};
    std::filesystem::remove(at("t.bin"));
    server.script(file_route("t.bin"),
                  {Answer{.redirect = elsewhere.origin() + file_route("t.bin")}});
    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    // The request that was redirected carried the token; the one that followed the redirect to the
    // other origin must not.
    EXPECT_EQ(server.log().back().header("authorization"), "Bearer tok-1");
    ASSERT_EQ(elsewhere.log().size(), 1u);
    EXPECT_FALSE(elsewhere.log()[0].header("authorization"));
}

TEST_F(EngineTest, PausingDuringARetryWaitEndsTheRunWithinAPausePoll) {
    auto file = serve("p.bin", 10, 25);
    server.script(file_route("p.bin"), {Answer{.status = 503, .headers = {{"Retry-After", "60"}}}});
    const auto began = clock.now();
    // Sets the flag one second into a wait of 60. The run may go on for at most one poll of 250 ms
    // after that, so it has to look at the flag during the wait and not just at its end.
    clock.on_skip = [&](auto now) {
        if (now - began >= 1s) {
            pause = true;
        }
    };
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "paused");
    EXPECT_LE(clock.now() - began, 1s + 250ms);
    // A second request would mean that the pause was noticed only after the retry.
    EXPECT_EQ(server.log().size(), 1u);
}

TEST_F(EngineTest, TheBandwidthLimitHoldsForTheRunAsAWhole) {
    auto a = serve("a.bin", 2 * MiB, 26);
    auto b = serve("b.bin", 2 * MiB, 27);
    const auto began = clock.now();
    // Both files are fetched side by side under one limit. If each had its own, 2 MiB apiece would
    // be done in about 2 seconds; sharing it takes 4 less 0.25, about 3.75.
    ASSERT_TRUE(run({a, b}, MiB));
    const auto took = std::chrono::duration<double>(clock.now() - began).count();
    // 4 MiB at 1 MiB/s, less the quarter-second the bucket holds at the start.
    EXPECT_GE(took, 3.7);
    EXPECT_LT(took, 4.3);
    EXPECT_TRUE(verified(a));
    EXPECT_TRUE(verified(b));
}

TEST_F(EngineTest, PausingDuringABandwidthWaitEndsTheRun) {
    auto a = serve("a.bin", 4 * MiB, 28);
    const auto began = clock.now();
    clock.on_skip = [&](auto now) {
        if (now - began >= 1s) {
            pause = true;
        }
    };
    // At 512 KiB a second the 4 MiB would need about 8 seconds, so the pause after one second
    // falls while the run is being held back by the limit.
    auto result = run({a}, 512 * 1024);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "paused");
    EXPECT_LE(clock.now() - began, 1s + 250ms);
}

TEST_F(EngineTest, ProgressIsSpacedAndNeverInTheFirstQuarterSecond) {
    // Measured where the run applies the rule: each event carries the reading the run took to
    // decide on it, and the run's start is the clock's first reading.
    ReadingClock reading;
    engine_clock = &reading;
    // Stamps each event with the last clock reading made on the reporting thread, so the
    // comparison uses the very value the run decided on and not a later one.
    events.stamp = [&] { return reading.last_on_this_thread(); };
    // Slows the server so that the run lasts long enough for several events; at full speed it
    // could end before the first one is due.
    server.set_speed_cap(500'000);
    std::vector<ManifestFile> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(serve("p" + std::to_string(i), 600'000, 30 + i));
    }
    ASSERT_TRUE(run(files));
    auto recorded = events.events();
    ASSERT_GE(recorded.size(), 2u);
    // Beginning with the run's first reading makes the first pass of the loop check the quiet
    // start, and the later passes the gap between events.
    auto previous = reading.first();
    std::uint64_t last_done = 0;
    for (const auto& event : recorded) {
        EXPECT_EQ(event.name, "install-progress");
        EXPECT_GT(event.at - previous, 250ms);
        previous = event.at;
        EXPECT_EQ(event.payload["game"], "cf1.beta");
        EXPECT_EQ(event.payload["stage"], "downloading");
        // Four files of 600,000 bytes: the total belongs to the run, not to one file.
        EXPECT_EQ(event.payload["total"], 2'400'000u);
        // Four transfers report into one count, which may stand still between events but must not
        // go back.
        EXPECT_GE(event.payload["done"].get<std::uint64_t>(), last_done);
        EXPECT_GT(event.payload["speed"].get<double>(), 0);
        last_done = event.payload["done"].get<std::uint64_t>();
    }
    // Compared as text because looking values up by key would not show the order in which the keys
    // are written.
    EXPECT_EQ(recorded[0].payload.dump().substr(0, 43),
              R"({"game":"cf1.beta","stage":"downloading","d)");
}

TEST_F(EngineTest, AStalledServerNeitherHoldsAPauseNorTheRunForEver) {
    // The bounds here are real time on steady_clock, so no test clock is plugged in.
    engine_clock = nullptr;
    // Far beyond the bound below: only the pause can end this transfer within it.
    stall_limit = std::chrono::minutes(5);
    auto file = serve("stall.bin", 2 * MiB, 40);
    server.script(file_route("stall.bin"), {Answer{.stall_after = 100'000}});
    auto running = std::async(std::launch::async, [&] { return run({file}); });
    // The pause has to fall while the transfer is stuck, so the test first waits until the server
    // has sent its 100,000 bytes and gone quiet.
    const bool stalled = server.wait_until_waiting(1);
    const auto paused_at = std::chrono::steady_clock::now();
    pause = true;
    auto result = running.get();
    const auto took = std::chrono::steady_clock::now() - paused_at;
    ASSERT_TRUE(stalled);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "paused");
    // Generous for a loaded machine; what matters is that it is not the stall limit.
    EXPECT_LT(took, 60s);

    // Without a pause, a transfer that receives nothing for the stall limit ends.
    pause = false;
    stall_limit = 1s;
    // Not even a first byte of the body arrives, so the limit has to count from the start of the
    // transfer and not from the last piece received. The flag had to be cleared above, or this run
    // would end as paused.
    server.script(file_route("stall.bin"), {Answer{.stall_after = 0}});
    result = run({file});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("download interrupted: ")) << result.error();
}

TEST_F(EngineTest, WritesNeverFollowALinkPlantedInTheFolder) {
    TempDir outside;
    // A link to a folder outside: following it would put a.bin there, so creating the folder has
    // to fail at this level and the outside folder stays empty.
    std::filesystem::create_directory_symlink(outside.path(), at("linked"));
    auto a = serve("linked/a.bin", 1000, 41);
    auto result = run({a});
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().starts_with("Could not create the folder " + at("linked").string() + ": "))
        << result.error();
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

    // A link where a working file goes is replaced, never written through.
    auto b = serve("b.bin", 1000, 42);
    std::ofstream(outside.path() / "victim") << "keep";
    // Opening this name in the ordinary way would follow the link and overwrite the victim's text.
    // The download must still succeed, so the link may not block it either.
    std::filesystem::create_symlink(outside.path() / "victim", at("b.bin.part"));
    ASSERT_TRUE(run({b}));
    EXPECT_TRUE(verified(b));
    EXPECT_EQ(read_text(outside.path() / "victim"), "keep");

    settings = small_chunks();
    auto c = serve("c.bin", 2 * MiB, 43);
    // The chunked download uses one more working name, the temporary sidecar, and a link there has
    // to be treated the same way.
    std::filesystem::create_symlink(outside.path() / "victim", at("c.bin.part.chunks.tmp"));
    ASSERT_TRUE(run({c}));
    EXPECT_EQ(read_text(outside.path() / "victim"), "keep");
}

TEST_F(EngineTest, AResumeTheServerCannotSatisfyStartsThatFileOverOnce) {
    auto file = serve("r.bin", 2 * MiB, 50);
    write_part("r.bin.part", 50, MiB);
    // The refusal concerns the range, not the file: the MiB on disk is given up and the second
    // request goes out without a Range, for all 2 MiB.
    server.script(file_route("r.bin"), {Answer{.status = 416}});
    ASSERT_TRUE(run({file}));
    EXPECT_TRUE(verified(file));
    auto log = server.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("range"), "bytes=1048576-");
    EXPECT_FALSE(log[1].header("range"));
    EXPECT_EQ(log[1].body_sent, 2 * MiB);

    // Only once per run: a second refusal ends it, and the part file is already gone, so the
    // next run asks for the whole file.
    std::filesystem::remove(at("r.bin"));
    // Puts the same starting point back, so that the two refusals below meet a resume and then the
    // fresh start that follows it.
    write_part("r.bin.part", 50, MiB);
    server.clear_log();
    server.script(file_route("r.bin"), {Answer{.status = 416}, Answer{.status = 416}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "download failed (416)");
    // The resume and one fresh start; a third request would mean the restart is not limited and
    // could go round without end.
    EXPECT_EQ(server.log().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(at("r.bin.part")));
    ASSERT_TRUE(run({file}));
    EXPECT_FALSE(server.log().back().header("range"));
    EXPECT_TRUE(verified(file));
}

TEST_F(EngineTest, APartialAnswerToAWholeFileRequestIsTheServersFault) {
    auto file = serve("p.bin", 1000, 51);
    // A 206 answers a request that carried no Range, so where its bytes belong is unknown. It is
    // refused before a part file exists, leaving nothing that a later run could take for a
    // beginning.
    server.script(file_route("p.bin"), {Answer{.status = 206, .body = "part"}});
    auto result = run({file});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "download failed: the server sent the wrong part of p.bin");
    EXPECT_FALSE(std::filesystem::exists(at("p.bin.part")));
}

TEST_F(EngineTest, AListThatCannotBeWrittenAsGivenFetchesNothing) {
    settings = small_chunks();
    auto a = serve("a.bin", 3 * MiB, 52);
    auto b = serve("b.bin", 1000, 53);
    // Differs from a.bin by case alone; where the file system ignores case, the two would be
    // written to one file.
    auto upper = a;
    upper.path = "A.BIN";
    auto scratch = b;
    scratch.path = "a.bin.part";
    auto folder = b;
    folder.path = "dir/";
    // 2^63 bytes, far above the limit of 2^40 (1 TiB) named in the error.
    auto huge = ManifestFile{"huge.bin", 1ULL << 63, a.sha256};
    struct Case {
        std::vector<ManifestFile> files;
        std::string text;
    } cases[] = {
        {{a, b, a}, "the file list names one file twice: a.bin and a.bin"},
        {{a, upper}, "the file list names one file twice: a.bin and A.BIN"},
        {{a, scratch},
         "the file list names a.bin.part, which is a name the download of a.bin needs for its "
         "working files"},
        {{b, folder}, "the file list names a folder, not a file: dir/"},
        {{b, huge},
         "the file list gives huge.bin a size of 9223372036854775808 bytes, more than the "
         "1099511627776 bytes any one file may have"},
    };
    // Each list also holds at least one good entry. Neither a request nor a file may result from
    // it, so the whole list has to be checked before the first transfer starts.
    for (const auto& c : cases) {
        auto result = run(c.files);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.text);
        EXPECT_TRUE(server.log().empty()) << c.text;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.text;
    }
}

TEST_F(EngineTest, NothingThrownInsideARunLeavesIt) {
    auto file = serve("x.bin", 1000, 54);
    struct Case {
        // The run asks for the token while it is working, so a callback that throws raises the
        // exception inside the run. The last case throws an int, which has no message to pass on
        // and which a handler for std::exception alone would miss.
        std::function<void()> thrower;
        std::string text;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "download failed: not enough memory"},
        {[] { throw std::runtime_error("broken"); }, "download failed: broken"},
        {[] { throw 42; }, "download failed: an unexpected error"},
    };
    for (const auto& c : cases) {
        // Calls download_files directly instead of the fixture's run, because the token callback
        // has to be replaced for each case.
        auto s = services();
        s.token = [&]() -> std::optional<std::string> {
            c.thrower();
            return std::nullopt;
        };
        auto targets = resolve_targets({file}, dir.path());
        ProgressTarget progress{events, "cf1", std::nullopt};
        auto result =
            download_files(*targets, dir.path(), DownloadSource{server.origin(), "cf1", "b1"},
                           pause, s, progress, 0, settings);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.text);
    }
}

}  // namespace
}  // namespace tw::testing
