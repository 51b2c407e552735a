/*
 * Compares the whole output of the redaction functions with literal text, so a leaked secret and a
 * damaged neighbour both fail a test. Tables of cases go through redact_text, first without a user
 * name so that the fixed rules act alone, then with one. The quoting choice of mask_secret_value
 * is checked separately, and long repeated inputs put the same rules under load. A parsed JSON
 * value then shows redact_json applying them below the top level as well. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "reports/redaction.hpp"

namespace tw::reports {
namespace {

// One row of a table. Leaving out the user gives std::nullopt, which switches the user name rule
// off for that row.
struct RedactCase {
    std::string name;
    std::string input;
    std::string expected;
    std::optional<std::string> user = std::nullopt;
};

// Several rows pin down how the rules meet. A web token after Bearer ends up as the web token
// placeholder, so the bearer rule must not mask it a second time. A quoted value keeps its quotes
// and ends at the closing one. An unclosed quote is dropped together with the rest of its line,
// while the next line stays.
TEST(Redaction, FixedRules) {
    // Word boundaries take account of non-ASCII letters: a sharp s or an accented e in front makes
    // the key or the word bearer part of a longer word, which is left alone, while a guillemet
    // does not. Unicode blanks count as blanks too, so U+2028 ends a bare value.
    const std::vector<RedactCase> cases = {
        {"profile folder", R"(Opened D:\Users\alice\AppData\x.txt)",
         R"(Opened %USERPROFILE%\AppData\x.txt)"},
        {"profile folder with doubled separators", R"("path":"C:\\Users\\bob\\file")",
         R"("path":"%USERPROFILE%\\file")"},
        {"profile folder with slashes", "c:/users/Carol Ann/x", "%USERPROFILE%/x"},
        {"web token", "id eyJhbGciOi.eyJzdWIiOj.sig-x rest", "id <redacted-jwt> rest"},
        {"authorization header", "Authorization: Bearer abc.def\nnext",
         "Authorization: <redacted>\nnext"},
        {"bearer before a web token", "Bearer eyJhbGciOi.eyJzdWIiOj.sig", "Bearer <redacted-jwt>"},
        {"bearer in any case", "got bEaReR abc/DEF+=", "got Bearer <redacted>"},
        {"cookie header", "Set-Cookie: sid=abc; Path=/", "Set-Cookie: <redacted>"},
        {"proxy header with blanks", "proxy-authorization  : Basic xyz",
         "proxy-authorization  : <redacted>"},
        {"quoted member", R"({"password": "hunter2", "x": 1})",
         R"({"password": "<redacted>", "x": 1})"},
        {"bare value after _token", "url?access_token=abc123&x=1 rest",
         "url?access_token=<redacted>&x=1 rest"},
        {"bare value stops at a delimiter", "my_token=abc;rest", "my_token=<redacted>;rest"},
        {"dashed key", "x-api-key: k1,k2", "x-api-key: <redacted>,k2"},
        {"single-quoted value", "secret='x y' z", "secret='<redacted>' z"},
        {"unclosed quote takes the line", "api_key=\"abc def\nnext", "api_key=<redacted>\nnext"},
        {"escaped closing quote", R"(password="abc\")", "password=<redacted>"},
        {"key merely ending in token", "mytoken=abc", "mytoken=abc"},
        {"mixed-case key", "authToken: xyz", "authToken: <redacted>"},
        {"mixed-case key needs a lower-case letter before", "XToken=abc", "XToken=abc"},
        {"mixed-case key with digit before", "v2Session=abc", "v2Session=<redacted>"},
        {"flag with two blanks", "run --password  s3cret --verbose",
         "run --password <redacted> --verbose"},
        {"flag at the start", "/ticket abc", "/ticket <redacted>"},
        {"flag followed by a flag", "run --token --verbose", "run --token --verbose"},
        {"quoted flag value", "game -auth \"a b\"", "game -auth \"<redacted>\""},
        {"adjacent pairs after a quoted value", R"(password="a"token=b)",
         R"(password="<redacted>"token=<redacted>)"},
        {"unicode blank after bearer", "Bearer\u00A0abc", "Bearer <redacted>"},
        {"unicode blank before a flag value", "--password\u2003secret", "--password <redacted>"},
        {"unicode blanks around the separator", "token\u3000=\u3000abc",
         "token\u3000=\u3000<redacted>"},
        {"unicode blank ends a bare value", "token=abc\u2028next", "token=<redacted>\u2028next"},
        {"non-ASCII letter before a key", "\u00dfpassword=hunter2", "\u00dfpassword=hunter2"},
        {"non-ASCII letter before bearer", "\u00e9Bearer abc", "\u00e9Bearer abc"},
        {"non-ASCII punctuation before a key", "\u00abpassword=hunter2",
         "\u00abpassword=<redacted>"},
        {"underscore is a word character", "x_bearer abc", "x_bearer abc"},
        {"invalid UTF-8 is replaced first", "bad \xFF token=abc",
         "bad \xEF\xBF\xBD token=<redacted>"},
    };
    // The streamed name tells which row failed, and EXPECT_EQ lets the remaining rows run.
    for (const auto& c : cases) {
        EXPECT_EQ(redact_text(c.input, c.user), c.expected) << c.name;
    }
}

// The user name is trimmed and matched in any case, but only as a whole path part: a separator
// must stand before it, and a separator, quote, blank or the end of the text after it.
TEST(Redaction, UserNameRule) {
    // In the row with two occurrences, the first match also consumes the separator behind it. The
    // second bob then has no separator left in front and stays in the text.
    const std::vector<RedactCase> cases = {
        {"after a slash", "/home/alice/x", "/home/%USERNAME%/x", "alice"},
        {"at the end", "/home/ALICE", "/home/%USERNAME%", "alice"},
        {"before a quote", "'/home/alice'", "'/home/%USERNAME%'", " alice "},
        {"before a unicode blank", "/home/alice\u00A0x", "/home/%USERNAME%\u00A0x", "alice"},
        {"not inside a longer name", "/home/alicex/y", "/home/alicex/y", "alice"},
        {"needs a separator before", "xalice/", "xalice/", "alice"},
        {"one character disables", "/home/j/x", "/home/j/x", "j"},
        {"a dot matches only a dot", "/home/aXb/x /home/a.b/x", "/home/aXb/x /home/%USERNAME%/x",
         "a.b"},
        {"two occurrences share a separator", R"(\bob\bob\)", R"(\%USERNAME%\bob\)", "bob"},
        {"no user name", "/home/alice/x", "/home/alice/x", std::nullopt},
        {"meta characters are literal", "/u/a+b)/", "/u/%USERNAME%/", "a+b)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redact_text(c.input, c.user), c.expected) << c.name;
    }
}

// The quotes survive only when the value opens and closes with an unescaped quote. A lone quote
// cannot be both ends, and a backslash before the last quote means the value was never closed, so
// both give the bare placeholder.
TEST(Redaction, MaskSecretValue) {
    EXPECT_EQ(mask_secret_value(R"("abc")"), R"("<redacted>")");
    EXPECT_EQ(mask_secret_value("'abc'"), "'<redacted>'");
    EXPECT_EQ(mask_secret_value(R"("abc\")"), "<redacted>");
    EXPECT_EQ(mask_secret_value("\""), "<redacted>");
    EXPECT_EQ(mask_secret_value("\"abc"), "<redacted>");
    EXPECT_EQ(mask_secret_value("abc"), "<redacted>");
}

// Hostile inputs of 512 KB: RE2 never backtracks, so these finish in time linear in the input.
// The test only checks the results; the engine choice is what keeps them fast.
TEST(Redaction, PathologicalInputsOfHalfAMegabyte) {
    constexpr std::size_t kSize = 512 * 1024;
    // Repeats whole units only and never exceeds kSize. The 7 bytes of "/alicex" fit 74898 times,
    // which gives 524286 bytes rather than 524288.
    const auto repeat = [&](const std::string& unit) {
        std::string out;
        while (out.size() + unit.size() <= kSize)
            out += unit;
        return out;
    };
    const std::string parts = repeat("a_");
    EXPECT_EQ(redact_text(parts, std::nullopt), parts);
    // The x before each cookie keeps it from being a header name of its own, so nothing may
    // change.
    const std::string cookies = repeat("xcookie:");
    EXPECT_EQ(redact_text(cookies, std::nullopt), cookies);
    const std::string flags = repeat("-- ");
    EXPECT_EQ(redact_text(flags, "alice"), flags);
    // A web token needs three sections. This one stops after the first dot, so the long run of
    // letters must come back untouched.
    const std::string almost_jwt = "eyJ" + repeat("a") + ".";
    EXPECT_EQ(redact_text(almost_jwt, std::nullopt), almost_jwt);
    // Every quote after the opening one is escaped, so the value never closes and the whole line
    // collapses into one placeholder without quotes.
    EXPECT_EQ(redact_text("password=\"" + repeat("\\\""), std::nullopt), "password=<redacted>");
    const std::string blanks = repeat("\u3000 \t");
    EXPECT_EQ(redact_text(blanks, std::nullopt), blanks);
    // A pair that was skipped would leave "=a&" behind, so searching for that text covers all the
    // repetitions at once.
    const std::string pairs = repeat("token=a&");
    const std::string redacted_pairs = redact_text(pairs, std::nullopt);
    EXPECT_EQ(redacted_pairs.find("=a&"), std::string::npos);
    EXPECT_NE(redact_text(repeat("C:\\users\\"), std::nullopt).find("%USERPROFILE%"),
              std::string::npos);
    // An x follows each alice, so every position looks like a match until its last character.
    const std::string names = repeat("/alicex");
    EXPECT_EQ(redact_text(names, "alice"), names);
}

TEST(Redaction, JsonTextsAndSecretKeys) {
    // A secret key decides over the type of its value: the number 12345 under sessionId becomes
    // the placeholder string, while null stays null. Under other keys, strings go through the text
    // rules, and numbers and booleans are kept. The key keyboard merely begins with key and is not
    // secret.
    auto value = nlohmann::json::parse(R"({
        "token": "plain-looking",
        "nested": [{"sessionId": 12345, "note": "Bearer xyz", "keyboard": "us"}],
        "accessToken": "abc",
        "path": "/home/alice/save",
        "count": 3,
        "flag": true,
        "password": null
    })");
    redact_json(value, "alice");
    EXPECT_EQ(value["token"], "<redacted>");
    EXPECT_EQ(value["accessToken"], "<redacted>");
    EXPECT_EQ(value["nested"][0]["sessionId"], "<redacted>");
    EXPECT_EQ(value["nested"][0]["note"], "Bearer <redacted>");
    EXPECT_EQ(value["nested"][0]["keyboard"], "us");
    EXPECT_EQ(value["path"], "/home/%USERNAME%/save");
    EXPECT_EQ(value["count"], 3);
    EXPECT_EQ(value["flag"], true);
    EXPECT_TRUE(value["password"].is_null());
    EXPECT_TRUE(value.contains("token"));
}

}  // namespace
}  // namespace tw::reports
