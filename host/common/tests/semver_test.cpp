/*
 * Checks version parsing and ordering, then base64. The ordering test dereferences its parse
 * results unchecked, so its texts must be ones the parsing test would accept.
 */
#include "common/semver.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"

namespace tw {
namespace {

TEST(Semver, OnlyTheStrictFormReads) {
    // The last text holds 2^64 - 1, the largest number that fits.
    for (const char* good :
         {"0.3.27", "1.0.0-rc.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92", "1.0.0+20130313",
          "1.0.0-beta+exp.sha.5114f85", "1.0.0-x-y-z.--", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(good)) << good;
    }
    // Leading zeros are refused, even in a numeric pre-release part such as "01", and 2^64 is an
    // error rather than wrapping to 0.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03",
                            "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b",
                            " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0", "1.2.3-é"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
    const auto v = *parse_semver("1.2.3-rc.1+b.7");
    EXPECT_EQ(v.major, 1u);
    // The pre-release is split at its dots and kept as text, while the build part stays whole.
    EXPECT_EQ(v.pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v.build, "b.7");
}

TEST(Semver, PrecedenceInOrder) {
    // Each is below the next.
    const std::vector<const char*> order = {"0.3.9",         "0.3.27-rc.1",
                                            "0.3.27",        "1.0.0-alpha",
                                            "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                            "1.0.0-beta",    "1.0.0-beta.2",
                                            "1.0.0-beta.11", "1.0.0-rc.1",
                                            "1.0.0",         "1.0.1",
                                            "1.1.0",         "2.0.0-99999999999999999999999",
                                            "2.0.0-a"};
    // Neighbours are compared both ways round. Numbers compare by value (9 below 27, beta.2 below
    // beta.11), a pre-release comes before its release, and a numeric part stays below "a" even
    // when too long for 64 bits.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const auto a = *parse_semver(order[i]);
        const auto b = *parse_semver(order[i + 1]);
        EXPECT_TRUE(semver_precedence(a, b) < 0) << order[i] << " < " << order[i + 1];
        EXPECT_TRUE(semver_precedence(b, a) > 0) << order[i + 1] << " > " << order[i];
    }
    EXPECT_TRUE(semver_precedence(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")) == 0);
}

TEST(Base64, CanonicalFormOnly) {
    // Lengths 0 to 6 cover each amount of padding; the explicit 3 keeps the leading NUL.
    for (const std::string& text : std::vector<std::string>{
             "", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x80", 3)}) {
        EXPECT_EQ(base64_decode(base64_encode(text)), text);
    }
    EXPECT_EQ(base64_encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64_encode(std::string_view("fo")), "Zm8=");
    // "Zm9=" differs from "Zm8=" only in bits that the padding discards; accepting both would give
    // "fo" two spellings.
    for (const char* bad :
         {"Zm8", "Zm8==", "Zm9=", "Zg=a", "Z===", "Zm 8=", "Zm8=\n", "Zm-8", "=Zm8"}) {
        EXPECT_FALSE(base64_decode(bad)) << bad;
    }
}

}  // namespace
}  // namespace tw
