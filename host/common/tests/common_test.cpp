/*
 * Exercises small helpers for hex, header fields, clock conversion, JSON reading, white space,
 * UTF-8 and addresses, with inputs on both sides of the limits they keep. The JSON tests lean on
 * one another's ground: the plain, depth-limited and repeat-keeping readers must agree on the
 * nesting limit, on parse errors and on NUL bytes, and nested_arrays builds the deep inputs for
 * them. Error texts are often compared word for word, so rewording a message in a helper breaks
 * tests here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/clock.hpp"
#include "common/header_value.hpp"
#include "common/hex.hpp"
#include "common/json_depth.hpp"
#include "common/json_read.hpp"
#include "common/json_repeats.hpp"
#include "common/unicode_space.hpp"
#include "common/url.hpp"
#include "common/utf8.hpp"

namespace tw {
namespace {

TEST(HexLower, WritesTwoLowerCaseDigitsPerByte) {
    const std::uint8_t bytes[] = {0, 171, 255};
    // 0 must keep both digits, and 171 is 10 * 16 + 11, hence "ab".
    EXPECT_EQ(hex_lower(bytes), "00abff");
    EXPECT_EQ(hex_lower({}), "");
}

TEST(HeaderValue, RefusesWhatWouldEndOrCutTheHeaderLine) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal: as a plain C string, "a\0b" would end at the NUL and
    // be tested as the harmless "a".
    for (const auto& bad : {"a\rb"s, "a\nb"s, "a\0b"s, "\x01"s, "a\x7f"s}) {
        EXPECT_FALSE(is_header_value(bad)) << bad;
        EXPECT_FALSE(is_header_name(bad)) << bad;
    }
    // A value may be empty and may hold a tab or bytes from 0x80 up, as in the UTF-8 "é" here.
    for (const auto& good : {""s, "Bearer abc.def"s, "tab\there"s, "caf\xc3\xa9"s}) {
        EXPECT_TRUE(is_header_value(good)) << good;
    }
    EXPECT_TRUE(is_header_name("X-Request-Id"));
    // Names follow a stricter rule than values: empty text, a colon, a space and a tab are all
    // refused.
    for (const auto& bad : {""s, "a:b"s, "a b"s, "a\tb"s}) {
        EXPECT_FALSE(is_header_name(bad)) << bad;
    }
}

TEST(Clock, FileTimeConversion) {
    EXPECT_EQ(unix_secs_from_filetime(0), 0u);
    // A time before 1970 gives 0; a plain unsigned subtraction would wrap round to a huge number.
    EXPECT_EQ(unix_secs_from_filetime(FILETIME_UNIX_EPOCH - 1), 0u);
    EXPECT_EQ(unix_secs_from_filetime(FILETIME_UNIX_EPOCH), 0u);
    // FILETIME counts steps of 100 ns, 10,000,000 to the second, so 19,999,999 steps are 1.9999999
    // seconds and round down to 1.
    EXPECT_EQ(unix_secs_from_filetime(FILETIME_UNIX_EPOCH + 19'999'999), 1u);
    const auto now = now_unix_secs();
    // Only a lower bound can be checked against a running clock, so this fails on a machine whose
    // clock is set earlier.
    EXPECT_GT(now, 1'700'000'000u);
}

TEST(JsonRead, TypeAndRangeMessages) {
    EXPECT_EQ(json_read::u32(Json(-1)).error(), "invalid value: integer `-1`, expected u32");
    // 2^32 is one past the largest u32. It has to be an error, since a narrowing cast would turn
    // it into 0.
    EXPECT_EQ(json_read::u32(Json(4294967296ULL)).error(),
              "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(*json_read::u32(Json(4294967295ULL)), 4294967295u);
    EXPECT_EQ(json_read::u32(Json(1.5)).error(),
              "invalid type: floating point `1.5`, expected u32");
    // Text that spells a boolean is still a string: nothing is converted between JSON types.
    EXPECT_EQ(json_read::boolean(Json("true")).error(),
              "invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(json_read::string(Json(nullptr)).error(), "invalid type: null, expected a string");
    // 2^64 - 1 has no exact double, so this value survives only if the number stays an integer all
    // the way.
    EXPECT_EQ(*json_read::u64(Json(18446744073709551615ULL)), 18446744073709551615ULL);
}

// nested_arrays(2) is "[[]]". A depth of 0 gives empty text, which is not JSON.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonDepth, OutsideJsonNestsAtMostTheSharedLimit) {
    EXPECT_TRUE(parse_json_within_depth(nested_arrays(kMaxJsonDepth)));
    EXPECT_TRUE(parse_plain_json_within_depth(nested_arrays(kMaxJsonDepth)));
    std::string objects;
    // The <= opens one object more than the limit allows, with the number 1 innermost, to show
    // that objects count as levels just as arrays do.
    for (std::size_t i = 0; i <= kMaxJsonDepth; ++i) {
        objects += R"({"a":)";
    }
    objects += "1" + std::string(kMaxJsonDepth + 1, '}');
    // 70,000 levels once overflowed the stack on the way to a command.
    for (const std::string& text :
         {nested_arrays(kMaxJsonDepth + 1), nested_arrays(70'000), objects}) {
        const auto parsed = parse_json_within_depth(text);
        // ASSERT leaves the test here if the text was accepted, so error() is not asked of a
        // result that holds a value.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "JSON nested deeper than 128 levels");
        EXPECT_EQ(parse_plain_json_within_depth(text).error(), parsed.error());
    }
    // The limit can be passed in, and the message names the limit in force: three levels against
    // 2.
    EXPECT_EQ(parse_plain_json_within_depth("[[[]]]", 2).error(),
              "JSON nested deeper than 2 levels");

    EXPECT_EQ(*parse_json_within_depth(R"( {"b":[1,"x"],"a":null} )"),
              Json::parse(R"({"b":[1,"x"],"a":null})"));
    // In turn: no text, an array cut short, text after a complete value, and a string that is
    // never closed.
    for (const char* broken : {"", "[1,", R"({"a":1} x)", R"(["secret)"}) {
        const auto parsed = parse_json_within_depth(broken);
        ASSERT_FALSE(parsed) << broken;
        EXPECT_TRUE(parsed.error().starts_with("parse error")) << parsed.error();
        // The message must not quote the input, which may hold private text.
        EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << parsed.error();
    }
}

// Texts that the parser, stopping at a NUL, read as the value before it.
const std::pair<std::string, std::size_t> NUL_TEXTS[] = {
    {std::string(R"({"files":[]})") + '\0' + R"(,{"files":[{"path":"x"}]})", 13},
    {std::string(R"({"files":[]} )") + '\0', 14},
    {std::string(1, '\0'), 1},
    {std::string(R"(["a)") + '\0' + R"("])", 4},
};

TEST(JsonText, EveryReaderRefusesARawNulByte) {
    // Each reader's error, empty when it read a value.
    const auto error_of = [](const auto& result) {
        // error() is read only when there is no value; an empty string therefore stands for
        // success in the checks below.
        return result ? std::string() : result.error();
    };
    // The lambdas give the readers one signature, so that one loop can run them all over the same
    // texts.
    const std::function<std::string(std::string_view)> readers[] = {
        [&](std::string_view t) { return error_of(parse_json_within_depth(t)); },
        [&](std::string_view t) { return error_of(parse_plain_json_within_depth(t)); },
        [&](std::string_view t) { return error_of(parse_json_keeping_repeats(t)); },
    };
    for (const auto& read : readers) {
        for (const auto& [text, at] : NUL_TEXTS) {
            // The position counts from 1: {"files":[]} is 12 bytes long, so a NUL straight after
            // it is byte 13.
            EXPECT_EQ(read(text), "parse error at byte " + std::to_string(at) +
                                      ": a NUL byte, which JSON text never holds");
        }
        // Written as an escape, a NUL is a character like any other.
        EXPECT_EQ(read(R"(["a\u0000b"])"), "");
    }
}

TEST(JsonRepeats, ARepeatedMemberStaysWhileLookupsFindItsLastValue) {
    const auto read = parse_json_keeping_repeats(
        R"({"a":1,"b":{"x":[1],"x":{"y":2,"y":3}},"a":2,"c":[{"p":"q","p":"r"}],"a":3})");
    ASSERT_TRUE(read) << read.error();
    const Json& v = *read;
    EXPECT_EQ(members_named(v, "a"), 3u);
    EXPECT_EQ(v.at("a"), 3);
    EXPECT_EQ(v.value("a", 0), 3);
    EXPECT_EQ(members_named(v["b"], "x"), 2u);
    // Both copies of "y" show 3: the count of repeats is kept, but the earlier value 2 is replaced
    // by the last one.
    EXPECT_EQ(v["b"]["x"].dump(), R"({"y":3,"y":3})");
    EXPECT_EQ(members_named(v["b"]["x"], "y"), 2u);
    EXPECT_EQ(v["c"][0].at("p"), "r");
    EXPECT_EQ(members_named(v["c"][0], "p"), 2u);
    EXPECT_EQ(members_named(v, "b"), 1u);
    EXPECT_EQ(members_named(v, "z"), 0u);
    // v["c"] is an array; it has no members of its own, and those of its elements are not counted.
    EXPECT_EQ(members_named(v["c"], "p"), 0u);
    // Any reader that keeps one member per name reads the last value from the dump.
    EXPECT_EQ(nlohmann::json::parse(v.dump()),
              nlohmann::json::parse(R"({"a":3,"b":{"x":{"y":3}},"c":[{"p":"r"}]})"));

    // An object of many members keeps its names in a table: the same rule holds there.
    std::string wide = "{";
    // k0 to k39 come first, then k3 twice and k39 once more, so k3 occurs three times. k38 shows
    // that a name without repeats keeps its value.
    for (int i = 0; i < 40; ++i)
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += R"("k3":"x","k39":"y","k3":"z"})";
    const auto many = parse_json_keeping_repeats(wide);
    ASSERT_TRUE(many) << many.error();
    EXPECT_EQ(members_named(*many, "k3"), 3u);
    EXPECT_EQ(many->at("k3"), "z");
    EXPECT_EQ(many->at("k39"), "y");
    EXPECT_EQ(many->at("k38"), 38);

    // Without repeated names the result equals that of the ordinary parser.
    EXPECT_EQ(*parse_json_keeping_repeats(R"( {"b":[1,"x"],"a":null} )"),
              Json::parse(R"({"b":[1,"x"],"a":null})"));
    EXPECT_EQ(parse_json_keeping_repeats(nested_arrays(kMaxJsonDepth + 1)).error(),
              "JSON nested deeper than 128 levels");
    // The last text breaks off after a repeated name, before its colon, so the failure falls in
    // the middle of handling a repeat.
    for (const char* broken : {"", "[1,", R"({"a":1} x)", R"({"a":1,"a")"}) {
        const auto parsed = parse_json_keeping_repeats(broken);
        ASSERT_FALSE(parsed) << broken;
        EXPECT_TRUE(parsed.error().starts_with("parse error")) << parsed.error();
    }
}

// The literals are split before "b" because a hex escape takes in every hex digit that follows:
// "\xA0b" would be a single, too large escape.
TEST(UnicodeSpace, SplitsAtEveryKindOfWhiteSpace) {
    // U+00A0 no-break space, U+3000 ideographic space, U+2028 line separator.
    const auto words = split_unicode_whitespace(
        " a\xC2\xA0\xC2\xA0"
        "b\xE3\x80\x80\tc\xE2\x80\xA8 ");
    // Neighbouring spaces, even of different kinds, make one gap, and those at the ends add no
    // empty words.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "a");
    EXPECT_EQ(words[1], "b");
    EXPECT_EQ(words[2], "c");
    // E2 80 83 is U+2003, an em space. The space between x and y stays, as only the ends are
    // trimmed.
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x83 x y \n"), "x y");
    EXPECT_TRUE(split_unicode_whitespace(" \t ").empty());
}

TEST(UnicodeSpace, OnlyTheValidFormOfASpaceIsOne) {
    // Overlong forms of U+0020 (C0 A0, E0 80 A0, F0 80 80 A0) and of U+00A0 (E0 82 A0), and a cut
    // sequence, are bytes inside a word, never white space.
    for (const std::string_view text :
         {"\xC0\xA0x\xC0\xA0", "\xE0\x82\xA0x\xE0\x80\xA0", "\xF0\x80\x80\xA0x", "x\xC2"}) {
        EXPECT_EQ(trim_unicode_whitespace(text), text);
        EXPECT_EQ(split_unicode_whitespace(text), std::vector<std::string_view>{text});
    }
    // C2 85 is U+0085, the next-line control, which counts as white space too.
    EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0x\xC2\x85"), "x");
    // The offset 1 skips the "a". The length is that of the sequence alone, 4, and not the offset
    // where it ends, 5.
    const auto decoded = decode_utf8_at("a\xF0\x9F\x98\x80", 1);
    EXPECT_EQ(decoded.code_point, U'\U0001F600');
    EXPECT_EQ(decoded.length, 4u);
}

TEST(Utf8, ValidatesAndReplaces) {
    EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a lone surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // an overlong form
    // One bad byte becomes one U+FFFD, three bytes long in UTF-8, and its neighbours stay as they
    // were.
    EXPECT_EQ(to_valid_utf8("a\xFF"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Url, OriginKeepsOnlyNonDefaultPorts) {
    struct Case {
        const char* address;
        const char* origin;
    };
    // Between them the cases cover lower-casing, dropping path and query, a default port left out,
    // another port kept, and a scheme with no known default.
    for (const auto& c : {Case{"https://Example.COM/a?b", "https://example.com"},
                          Case{"https://example.com:443/", "https://example.com"},
                          Case{"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
                          Case{"twapp://app.tarnwick.ui/index.html", "twapp://app.tarnwick.ui"}}) {
        const auto url = parse_url(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(url_origin(*url), c.origin);
    }
    EXPECT_FALSE(parse_url("https://user@evil.example/"));
    EXPECT_FALSE(parse_url("not a url"));
    // 99999 fits an unsigned int, so only the explicit limit of 65535 refuses it.
    EXPECT_FALSE(parse_url("https://host:99999/"));
}

TEST(Url, AHostIsAPlainNameOrAnAddressInBrackets) {
    // Each would be compared as one host and reached as another, or not be a host at all.
    for (const std::string_view address : {"http://a::80/", "http://a:b:80/",
                                           "http://a\x01"
                                           "b/",
                                           "http://a\nb.example/", "http://a b/", "http://a\x7f/",
                                           "http://evil.example\\.trusted.example/",
                                           "http://[::1%25eth0]/", "http://[a b]/", "http://[]/"}) {
        // In "a::80" the last colon starts the port, which leaves "a:" as the host, refused for
        // its colon. "[::1%25eth0]" fails because "%" is not allowed inside brackets.
        EXPECT_FALSE(parse_url(address)) << address;
    }
    // The brackets stay part of the host, so the colons inside them are not taken for the start of
    // a port.
    EXPECT_EQ(parse_url("http://[::1]:8080/x")->host, "[::1]");
    // Hex letters are lower-cased like names, so two spellings of one address compare equal.
    EXPECT_EQ(parse_url("http://[::FFFF:127.0.0.1]/")->host, "[::ffff:127.0.0.1]");
    EXPECT_EQ(parse_url("http://a:80/")->host, "a");
}

}  // namespace
}  // namespace tw
