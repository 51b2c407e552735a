// The small rules of a run: waits, texts, addresses, the bandwidth bucket, where the token goes.
#include <gtest/gtest.h>

#include "download/fetch_job.hpp"
#include "download/file_url.hpp"
#include "download/retry_after.hpp"
#include "download/status_message.hpp"
#include "download/token_bucket.hpp"
#include "download/token_policy.hpp"

namespace tw {
namespace {

// Feeds fixed inputs to the small decisions around a request and compares exact results: how long
// to wait, which text the user reads, how an address and a range are spelled, how far the rate
// limit delays a transfer, and which addresses may receive the token. The tests share no state and
// use neither the network nor the real time. The bucket is handed its time points by the caller,
// so waits are checked without sleeping.
TEST(RetryAfter, PlainSecondsCountEverythingElseWaitsTheDefault) {
    // Readable numbers are held between 1 and 60. The largest 64-bit value still parses and
    // becomes 60, while the 21-digit one overflows and gets the default of 5.
    struct Case {
        std::optional<std::string> value;
        std::uint64_t secs;
    } cases[] = {
        {std::nullopt, 5},
        {"", 5},
        {"   ", 5},
        {"0", 1},
        {"+7", 7},
        {"  45  ", 45},
        {"120", 60},
        {"60", 60},
        {"-3", 5},
        {"abc", 5},
        {"+", 5},
        {"-", 5},
        {"1 2", 5},
        {"++1", 5},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 5},
        {"123456789012345678901", 5},
        {"18446744073709551615", 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(retry_after_secs(c.value), c.secs) << (c.value ? *c.value : "(absent)");
    }
}

TEST(RetryAfter, OnlyPrintableValuesCount) {
    EXPECT_TRUE(retry_after_counts(""));
    EXPECT_TRUE(retry_after_counts("7\t"));
    EXPECT_FALSE(retry_after_counts("7\x01"));
    EXPECT_FALSE(retry_after_counts("7\x7f"));
    EXPECT_FALSE(retry_after_counts("\xc3\xa9"));
}

TEST(StatusMessage, NamesWhatTheUserCanDo) {
    EXPECT_EQ(download_status_message(401),
              "Your sign-in expired during the download. It will continue after you sign in.");
    EXPECT_EQ(download_status_message(403), "You do not have access to this game.");
    EXPECT_EQ(download_status_message(404),
              "This build is no longer available. Check for updates.");
    EXPECT_EQ(download_status_message(429),
              "The Tarnwick download server is busy. Try again in a few minutes.");
    EXPECT_EQ(download_status_message(503), download_status_message(429));
    EXPECT_EQ(download_status_message(500), "download failed (500)");
}

TEST(FileUrl, EncodesEverySegment) {
    EXPECT_EQ(file_url("https://h.example/api/", "cf1", "1.0 beta", "a b/c+d.txt"),
              "https://h.example/api/games/cf1/builds/1.0%20beta/files/a%20b/c%2Bd.txt");
    // All slashes ending the base are dropped, but empty segments inside the file's path are kept.
    EXPECT_EQ(file_url("http://h//", "g", "b", "x//y/"), "http://h/games/g/builds/b/files/x//y/");
    // Escaping goes byte by byte, so é becomes its two UTF-8 bytes. A slash is escaped here,
    // whereas file_url keeps it as a separator.
    EXPECT_EQ(encode_segment("*-._~é%/?"), "*-._%7E%C3%A9%25%2F%3F");
    EXPECT_EQ(base_game_id("cf1.beta"), "cf1");
    EXPECT_EQ(base_game_id("cf1.v2-x"), "cf1");
    EXPECT_EQ(base_game_id("brackenmoor"), "brackenmoor");
    EXPECT_EQ(base_game_id("CF1"), "CF1");
}

TEST(RangeHeader, DecimalWithoutLeadingZeros) {
    EXPECT_EQ(range_header_value(RangeRequest::from(1048576)), "bytes=1048576-");
    // The end is inclusive, one less than the start of the next chunk at 67108864.
    EXPECT_EQ(range_header_value(RangeRequest::between(33554432, 67108863)),
              "bytes=33554432-67108863");
    EXPECT_EQ(range_header_value(RangeRequest::none()), "");
}

TEST(TokenBucket, HoldsAQuarterSecondAndCarriesDebt) {
    using namespace std::chrono;
    const auto t0 = steady_clock::time_point{} + hours(1);
    EXPECT_EQ(TokenBucket(1'024'000, t0).capacity(), 256'000);
    // A quarter of this rate is 25,600, which is raised to the minimum of 65,536.
    EXPECT_EQ(TokenBucket(102'400, t0).capacity(), 65'536);

    TokenBucket bucket(100'000, t0);
    EXPECT_EQ(bucket.take_tokens(65'536, t0), nanoseconds(0));
    // The first take emptied the bucket, so this one leaves a debt of 50,000, which takes half a
    // second at 100,000 a second.
    EXPECT_EQ(bucket.take_tokens(50'000, t0), milliseconds(500));
    // Half a second later the debt is paid; a second later the bucket is full again, no more.
    EXPECT_EQ(bucket.take_tokens(0, t0 + milliseconds(500)), nanoseconds(0));
    // The second since the last take adds 100,000, capped at 65,536. The take then leaves a debt
    // of 100,000, hence one second.
    EXPECT_EQ(bucket.take_tokens(65'536 + 100'000, t0 + milliseconds(1500)), seconds(1));
    // A clock that goes backwards adds nothing.
    EXPECT_EQ(bucket.take_tokens(0, t0), seconds(1));

    TokenBucket unlimited(0, t0);
    EXPECT_EQ(unlimited.take_tokens(UINT64_MAX, t0), nanoseconds(0));
    EXPECT_EQ(rate_from_limit_kbps(0), 0u);
    EXPECT_EQ(rate_from_limit_kbps(1000), 1'024'000u);
    // The limit is capped before it is multiplied by 1024, which would otherwise overflow.
    EXPECT_EQ(rate_from_limit_kbps(UINT64_MAX), 10'000'000ULL * 1024);
}

TEST(TokenPolicy, OnlyTheGamesOriginAndNoPlainHttpUnlessAllowed) {
    TokenPolicy loopback{"http://127.0.0.1:47801", true};
    EXPECT_TRUE(loopback.allows("http://127.0.0.1:47801/games/cf1/x"));
    EXPECT_FALSE(loopback.allows("http://127.0.0.1:47802/games/cf1/x"));
    // Hosts are compared as names, without resolving them.
    EXPECT_FALSE(loopback.allows("http://localhost:47801/games/cf1/x"));
    EXPECT_FALSE(loopback.allows("not a url"));

    TokenPolicy strict{"http://127.0.0.1:47801", false};
    EXPECT_FALSE(strict.allows("http://127.0.0.1:47801/games/cf1/x"));

    TokenPolicy production{"https://games.example", false};
    // The host's case does not matter, and 443 is the default port of https, so this is the same
    // origin.
    EXPECT_TRUE(production.allows("https://GAMES.example:443/api/x"));
    EXPECT_FALSE(production.allows("http://games.example/api/x"));
    // A plain prefix comparison would let this host through.
    EXPECT_FALSE(production.allows("https://games.example.evil/api/x"));
}

}  // namespace
}  // namespace tw
