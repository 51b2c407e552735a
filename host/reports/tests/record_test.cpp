/*
 * Pins down the stored form of a report and the helpers behind it: ids, UTC times, JSON text, cuts
 * in UTF-8 text and the replacing of files. The JSON tests work on strings: they write a record
 * and read it back, then alter the written text at one spot per case to see whether the reader
 * accepts it. Reading is all or nothing, so one bad field refuses the whole record. Only the file
 * test at the end touches the disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/json_depth.hpp"
#include "reports/report.hpp"
#include "reports/report_files.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/text_cut.hpp"
#include "testing/temp_dir.hpp"

namespace tw::reports {
namespace {

TEST(ReportId, UuidHasVersionAndVariantDigits) {
    // The ids are random, so a wrong digit might appear only now and then; many rounds make it
    // likely to show.
    for (int i = 0; i < 200; ++i) {
        const std::string id = uuid_v4();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        // The variant fixes the top two bits of this digit as 10, which leaves 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        EXPECT_TRUE(is_report_id(id));
        EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
    }
    std::array<std::uint8_t, 16> ones{};
    // With all bits set, only the forced ones differ: the version digit becomes 4, and byte 8
    // becomes (0xFF & 0x3F) | 0x80 = 0xBF.
    ones.fill(0xFF);
    EXPECT_EQ(uuid_v4_from_bytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(ReportId, AcceptsOnlyTheExactForm) {
    const std::string zeros = "00000000-0000-0000-0000-000000000000";
    // Only the form counts: the version digit is 0 here and the id is still accepted.
    EXPECT_TRUE(is_report_id(zeros));
    // Upper case is accepted on reading, although uuid_v4 writes lower case only.
    EXPECT_TRUE(is_report_id("ABCDEF00-0000-0000-0000-00000000abcd"));
    EXPECT_FALSE(is_report_id(zeros.substr(1)));
    EXPECT_FALSE(is_report_id(zeros + "0"));
    std::string no_dash = zeros;
    // Index 23 holds the last of the four dashes; the length stays 36, so only the dash check can
    // refuse this.
    no_dash[23] = '0';
    EXPECT_FALSE(is_report_id(no_dash));
    std::string letter_g = zeros;
    letter_g[3] = 'g';
    EXPECT_FALSE(is_report_id(letter_g));
}

TEST(OccurredAt, CivilDatesFromUnixSeconds) {
    EXPECT_EQ(format_occurred_at(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_occurred_at(86399), "1970-01-01T23:59:59Z");
    // Day 11016 exactly. 2000 is a leap year because it divides by 400, unlike other century years
    // such as 1900.
    EXPECT_EQ(format_occurred_at(951782400), "2000-02-29T00:00:00Z");
    // One second before 1 March, so the leap day has to last to its end.
    EXPECT_EQ(format_occurred_at(1709251199), "2024-02-29T23:59:59Z");
    // The year grows to five digits rather than being cut or wrapped.
    EXPECT_EQ(format_occurred_at(253402300800ULL), "10000-01-01T00:00:00Z");
}

// Sets each optional field, so that a round trip would show the loss of one. Quotes, a line feed
// and a non-ASCII letter put the escaping to work, and the strict-reading cases search for these
// exact values in the written text.
Report sample_report() {
    Report r;
    r.crash_id = "0a1b2c3d-0000-4000-8000-000000000001";
    r.source = "cf1";
    r.kind = "crash";
    r.app_version = "0.3.27";
    r.game_version = "1.2";
    r.channel = "beta";
    r.exit_code = -1073741819;
    r.os = "Debian 12";
    r.summary = "boom \"quoted\"";
    r.log = "line\nnext\u00e9";
    r.attachments = {{"a.txt", "x"}, {"b.log", "y"}};
    // The keys are out of order on purpose, at both levels, so that sorted output can be told from
    // copied input.
    r.last_session = nlohmann::json::parse(R"({"z":1,"a":{"y":true,"b":null}})");
    r.occurred_at = "2024-01-02T03:04:05Z";
    r.player_tag = "Player#1234";
    return r;
}

TEST(ReportJson, WritesKeysInOrderAndAbsentFieldsAsNull) {
    // The optional fields stay unset and must be written as null, while empty texts and lists stay
    // "" and [].
    Report r;
    r.crash_id = "id";
    r.source = "launcher";
    r.kind = "error";
    r.app_version = "0.3.27";
    r.occurred_at = "1970-01-01T00:00:00Z";
    EXPECT_EQ(
        write_report_json(r),
        R"({"crashId":"id","source":"launcher","kind":"error","appVersion":"0.3.27","gameVersion":null,)"
        R"("channel":null,"exitCode":null,"os":"","summary":"","log":"","attachments":[],)"
        R"("lastSession":null,"occurredAt":"1970-01-01T00:00:00Z","playerTag":null})");
    Queued q{5, 1, 7, r};
    // The first 40 characters end inside the "body" key; the body's own text is already compared
    // above.
    EXPECT_EQ(write_queued_json(q).substr(0, 40), R"({"queuedAt":5,"tries":1,"nextTry":7,"bod)");
    Caps caps{19000, 2, 1, {{"launcher|error|x", 99}}};
    EXPECT_EQ(write_caps_json(caps),
              R"({"day":19000,"errors":2,"crashes":1,"seen":{"launcher|error|x":99}})");
}

TEST(ReportJson, RoundTripsAndSortsLastSession) {
    const Queued q{1700000000, 3, 1700000900, sample_report()};
    const std::string text = write_queued_json(q);
    // The input had z before a and y before b. Sorted keys give one fixed text for equal sessions.
    EXPECT_NE(text.find(R"("lastSession":{"a":{"b":null,"y":true},"z":1})"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("exitCode":-1073741819)"), std::string::npos);
    const auto back = read_queued(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, q);
    const auto caps = read_caps(write_caps_json(Caps{1, 2, 3, {{"s", 4}}}));
    ASSERT_TRUE(caps);
    EXPECT_EQ(*caps, (Caps{1, 2, 3, {{"s", 4}}}));
}

TEST(ReportJson, StrictReadingRefusesTheWholeText) {
    const std::string body = write_report_json(sample_report());
    // Leaves out tries and nextTry, so each case built on it also relies on their default of 0.
    const auto with_body = [&](const std::string& b) {
        return R"({"queuedAt":1,"body":)" + b + "}";
    };
    // Changes the first match only. The searched text must occur in the body exactly as written,
    // because std::string::replace throws when find returns npos.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = body;
        b.replace(b.find(from), from.size(), to);
        return with_body(b);
    };
    struct Case {
        std::string name;
        std::string text;
        bool readable;
    };
    // Unknown keys are skipped, but repeated keys are refused, except inside the body's own
    // lastSession, whose content is free. Numbers must fit their type: 4294967296 is one past 32
    // unsigned bits, and 2147483648 one past a signed 32-bit value. For depth, three objects
    // surround the arrays, so with a limit of 128, 125 arrays just fit and 126 do not.
    const std::vector<Case> cases = {
        {"tries and nextTry default to 0", with_body(body), true},
        {"unknown keys are skipped", R"({"extra":[1,{"a":2}],"queuedAt":1,"body":)" + body + "}",
         true},
        {"blank after the value", with_body(body) + " \n", true},
        {"null optional fields", replaced(R"("channel":"beta")", R"("channel":null)"), true},
        {"missing optional field", replaced(R"("channel":"beta",)", ""), true},
        {"duplicate key in lastSession keeps the last",
         replaced(R"("lastSession":{)", R"("lastSession":{"z":0,)"), true},
        {"duplicate key deeper in lastSession keeps the last",
         replaced(R"("lastSession":{)", R"("lastSession":{"n":[{"k":1,"k":2}],)"), true},
        {"duplicate key below another lastSession",
         R"({"extra":{"lastSession":{"k":1,"k":2}},"queuedAt":1,"body":)" + body + "}", false},
        // The file, its body and the session's own object, then arrays to the limit.
        {"lastSession nested to the limit",
         replaced(R"("lastSession":{)", R"("lastSession":{"d":)" +
                                            std::string(kMaxJsonDepth - 3, '[') +
                                            std::string(kMaxJsonDepth - 3, ']') + ","),
         true},
        {"lastSession nested past the limit",
         replaced(R"("lastSession":{)", R"("lastSession":{"d":)" +
                                            std::string(kMaxJsonDepth - 2, '[') +
                                            std::string(kMaxJsonDepth - 2, ']') + ","),
         false},
        {"missing queuedAt", R"({"body":)" + body + "}", false},
        {"missing body", R"({"queuedAt":1})", false},
        {"body without attachments",
         replaced(R"("attachments":[{"name":"a.txt","text":"x"},{"name":"b.log","text":"y"}],)",
                  ""),
         false},
        {"duplicate top-level key", R"({"queuedAt":1,"queuedAt":2,"body":)" + body + "}", false},
        {"duplicate key in body", replaced(R"("os":)", R"("os":"x","os":)"), false},
        {"duplicate key in attachment",
         replaced(R"({"name":"a.txt",)", R"({"name":"a","name":"a.txt",)"), false},
        {"negative tries", R"({"queuedAt":1,"tries":-1,"body":)" + body + "}", false},
        {"tries beyond 32 bits", R"({"queuedAt":1,"tries":4294967296,"body":)" + body + "}", false},
        {"tries as text", R"({"queuedAt":1,"tries":"1","body":)" + body + "}", false},
        {"fractional queuedAt", R"({"queuedAt":1.5,"body":)" + body + "}", false},
        {"exitCode beyond i32", replaced("-1073741819", "2147483648"), false},
        {"exitCode below i32", replaced("-1073741819", "-2147483649"), false},
        {"summary of wrong type", replaced(R"("summary":"boom \"quoted\"")", R"("summary":1)"),
         false},
        {"trailing garbage", with_body(body) + "x", false},
        {"two values", with_body(body) + "{}", false},
        // The parser would stop at the NUL and read the value before it.
        {"a NUL byte after the value", with_body(body) + std::string(1, '\0') + "x", false},
        {"a NUL byte after blank", with_body(body) + " " + std::string(1, '\0'), false},
    };
    for (const auto& c : cases) {
        // The name is printed on failure, since all cases share this one line.
        EXPECT_EQ(read_queued(c.text).has_value(), c.readable) << c.name;
    }
    // The lowest 32-bit value is still accepted; the table refuses the one below it.
    EXPECT_TRUE(read_queued(replaced("-1073741819", "-2147483648")));
    const auto dup = read_queued(replaced(R"("lastSession":{)", R"("lastSession":{"z":0,)"));
    ASSERT_TRUE(dup);
    // The inserted z of 0 comes first and the sample's own z of 1 later, so the later value wins.
    EXPECT_EQ(dup->body.last_session->at("z"), 1);
    // A game's 16 KB session of nested arrays once cost over 1 GiB on every queue read.
    const auto deep = read_queued(
        replaced(R"("lastSession":{)",
                 R"("lastSession":{"d":)" + std::string(8192, '[') + std::string(8192, ']') + ","));
    // An assertion, because error() may be read only when there is no value.
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "JSON nested deeper than 128 levels");
    // Unlike tries in a queued report, seen has no default: a caps text without it is refused.
    EXPECT_FALSE(read_caps(R"({"day":1,"errors":0,"crashes":0})"));
    // The tolerance for repeated keys in lastSession does not extend to seen.
    EXPECT_FALSE(read_caps(R"({"day":1,"errors":0,"crashes":0,"seen":{"a":1,"a":2}})"));
    EXPECT_FALSE(read_caps(R"({"day":1,"errors":0,"crashes":0,"seen":{"a":-1}})"));
}

TEST(TextCut, CutsFallOnCharacterBoundaries) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string text = "ab" + euro + "cd";  // 7 bytes
    // A limit equal to the length cuts nothing.
    EXPECT_EQ(keep_tail(text, 7), text);
    EXPECT_EQ(keep_tail(text, 4), "cd");  // the cut at byte 3 lies inside the euro sign
    // The tail starts at byte 2, the euro sign's first byte, so the sign is kept whole.
    EXPECT_EQ(keep_tail(text, 5), euro + "cd");
    // The cut at byte 4 lies inside the sign and moves back to byte 2; a head gets shorter, never
    // longer than asked.
    EXPECT_EQ(head_cut(text, 4), "ab");
    EXPECT_EQ(head_cut(text, 5), "ab" + euro);
    EXPECT_EQ(head_cut(text, 100), text);
    // Counts characters, not bytes: three characters are 1 + 1 + 3 = 5 bytes.
    EXPECT_EQ(first_chars(text, 3), "ab" + euro);
    EXPECT_EQ(first_chars(text, 10), text);
    EXPECT_EQ(char_count(text), 5u);
    // The carriage return goes along with the line feed.
    EXPECT_EQ(first_line("one\r\ntwo"), "one");
    EXPECT_EQ(first_line("\nrest"), "");
}

TEST(ReportFiles, WritesThroughTemporaryAndKeepsOldFileOnFailure) {
    testing::TempDir dir;
    const auto caps = dir.path() / "caps.json";
    ASSERT_TRUE(write_file_atomic(caps, "one"));
    // The temporary was renamed onto the target, so none is left after success.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "caps.tmp"));
    std::ifstream in(caps);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "one");
    // The extension is replaced, not appended, so the temporary lies in the same folder as its
    // target, where a rename can take its place.
    EXPECT_EQ(temporary_path_for(dir.path() / "abc.json"), dir.path() / "abc.tmp");

    // A folder in the target's place makes the rename fail: the temporary stays, the target too.
    const auto blocked = dir.path() / "blocked" / "caps.json";
    // The inner folder keeps the target from being empty, as a rename onto an empty folder may
    // behave differently between systems.
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_FALSE(write_file_atomic(blocked, "two"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "blocked" / "caps.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

}  // namespace
}  // namespace tw::reports
