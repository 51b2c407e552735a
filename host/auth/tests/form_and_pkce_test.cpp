/*
 * Checks the text forms a sign-in sends and reads: form encoding, query lookup, the random
 * verifier with its challenge, and the authorize address. Fixed inputs, among them a counting byte
 * source in place of the secure one, make the results exact strings.
 */
#include <gtest/gtest.h>

#include "auth/authorize_address.hpp"
#include "auth/form_encoding.hpp"
#include "auth/pkce.hpp"

namespace tw {
namespace {

TEST(FormEncoding, KeepsOnlyTheUnreservedSetAndWritesBlanksAsPlus) {
    EXPECT_EQ(form_encode("aZ09*-._"), "aZ09*-._");
    EXPECT_EQ(form_encode("a b~c/d:e"), "a+b%7Ec%2Fd%3Ae");
    // Encoding goes byte by byte, so one two-byte UTF-8 letter becomes two escapes.
    EXPECT_EQ(form_encode("\xC3\xA9&="), "%C3%A9%26%3D");
    EXPECT_EQ(form_body({{"k y", "v&1"}, {"b", ""}}), "k+y=v%261&b=");
}

TEST(QueryParam, DecodingAndFirstPairWins) {
    struct Case {
        const char* query;
        const char* key;
        std::optional<std::string> value;
    };
    // A key without "=" has an empty value, while an absent key gives nothing. Keys are decoded
    // before they are compared, broken escapes stay as written, and a byte that is not UTF-8
    // becomes U+FFFD.
    const Case cases[] = {
        {"state=a+b", "state", "a b"},
        {"state=first&state=second", "state", "first"},
        {"&&state=x&", "state", "x"},
        {"code", "code", ""},
        {"code=", "code", ""},
        {"st%61te=%7E", "state", "~"},
        {"state=%zz%4", "state", "%zz%4"},
        {"state=%FF", "state", "\xEF\xBF\xBD"},
        {"State=x", "state", std::nullopt},
        {"", "state", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_param(c.query, c.key), c.value) << c.query;
    }
}

TEST(Pkce, VerifierChallengeAndStateShapes) {
    std::uint8_t counter = 0;
    RandomSource counting = [&](std::span<std::uint8_t> bytes) -> Status {
        for (auto& b : bytes) {
            b = counter++;
        }
        return {};
    };
    // 32 bytes are 256 bits, which take 43 characters of six bits; 16 bytes take 22.
    auto verifier = random_bytes(32, counting);
    ASSERT_TRUE(verifier);
    EXPECT_EQ(verifier->size(), 43u);
    EXPECT_EQ(*verifier, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    EXPECT_EQ(random_bytes(16, counting)->size(), 22u);
    // Checked against an independent SHA-256 and base64 implementation.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mJ92K1qAy-NSxVLEIt-8uA"),
              "lwsj0zmR7wrEvLJlWbEiRUrAXYBW59yozx1IT459EIE");
    // The bits split into 62, 63 and a zero-filled 60, which covers both URL-safe characters.
    EXPECT_EQ(base64url(std::vector<std::uint8_t>{0xfb, 0xff}), "-_8");

    RandomSource broken = [](std::span<std::uint8_t>) -> Status { return fail("no entropy"); };
    EXPECT_EQ(random_bytes(32, broken).error(), "random: no entropy");
    ASSERT_TRUE(secure_random(std::span<std::uint8_t>()));
}

TEST(AuthorizeAddress, SixPairsInOrderFormEncoded) {
    auto address = authorize_address("https://account.example", "http://127.0.0.1:5000/callback",
                                     "st-ate_1", "ch");
    ASSERT_TRUE(address);
    EXPECT_EQ(*address,
              "https://account.example/oauth/authorize?response_type=code&client_id=launcher&"
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback&state=st-ate_1&"
              "code_challenge=ch&code_challenge_method=S256");
    EXPECT_FALSE(authorize_address("not a url", "r", "s", "c"));
}

}  // namespace
}  // namespace tw
