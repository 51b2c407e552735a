/*
 * Checks the text rules that stand between outside input and the file system: which game ids
 * parse, which manifest paths may be joined to a root, how paths are folded into comparison keys,
 * and which strings count as plain local paths. Most tests run a table through one function. The
 * join tests also fix the exact error text, since resolve_targets passes on the refusal of the
 * path that stopped it.
 */
#include <gtest/gtest.h>

#include "games/game_id.hpp"
#include "games/safe_paths.hpp"

namespace tw {
namespace {

TEST(GameIds, KnownIdsAndVersionLines) {
    struct Case {
        const char* id;
        bool known;
        const char* base;
        std::optional<std::string> variant;
    };
    // A version variant is a lower-case v, then a digit, then lower-case letters, digits or
    // hyphens. So v2024-01-beta3 parses, while va lacks the digit, v1A has a capital and v1.2 has
    // a second dot. For refused ids the base and variant columns are not compared.
    const Case cases[] = {
        {"cf1", true, "cf1", std::nullopt},
        {"cf1.beta", true, "cf1", "beta"},
        {"brackenmoor", true, "brackenmoor", std::nullopt},
        {"cf1.v1", true, "cf1", "v1"},
        {"cf1.v2024-01-beta3", true, "cf1", "v2024-01-beta3"},
        {"CF1", false, "", {}},
        {"Brackenmoor", false, "", {}},
        {"cf1.", false, "", {}},
        {"cf1 ", false, "", {}},
        {"cf1.V1", false, "", {}},
        {"cf1.v1A", false, "", {}},
        {"cf1.v1.2", false, "", {}},
        {"cf1.va", false, "", {}},
        {"cf1.v", false, "", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_game_id(c.id);
        ASSERT_EQ(parsed.has_value(), c.known) << c.id;
        if (parsed) {
            EXPECT_EQ(parsed->base, c.base) << c.id;
            EXPECT_EQ(parsed->variant, c.variant) << c.id;
        }
    }
    // A version line does not inherit the programs of its base id: cf1 is recognised by the Python
    // runtime, cf1.v9 by the game's own executables.
    EXPECT_EQ(parse_game_id("cf1")->programs,
              std::vector<std::string>{"tarnwick/runtime/pythonw.exe"});
    EXPECT_EQ(
        parse_game_id("cf1.v9")->programs,
        (std::vector<std::string>{"Cairnfall/Cairnfall.exe", "Cairnfall/_live_/Cairnfall.exe"}));
}

TEST(GameIds, VersionNameLengthLimits) {
    EXPECT_FALSE(is_version_variant("v"));
    EXPECT_TRUE(is_version_variant("v1"));
    // The limit counts the whole variant, including the leading v1: 2 + 29 = 31 characters pass
    // and 2 + 30 = 32 do not.
    EXPECT_TRUE(is_version_variant("v1" + std::string(29, 'a')));   // 31
    EXPECT_FALSE(is_version_variant("v1" + std::string(30, 'a')));  // 32
    EXPECT_FALSE(is_version_variant("beta"));
    EXPECT_TRUE(parse_game_id("cf1.v1" + std::string(29, '-')).has_value());
}

TEST(SafeJoin, RefusesEverythingThatCouldLeaveTheRoot) {
    const std::filesystem::path root = "/games/cf1";
    struct Case {
        const char* relative;
        const char* joined;  // nullptr: refused
    };
    // Accepted paths are joined as written, without tidying, so a//b.txt keeps both slashes. A ..
    // part is refused even where it would stay inside the root, as in a/.., and so is a leading
    // dot part, although a/./b.txt passes. Names that merely begin with dots, such as ... and
    // .hidden, are ordinary.
    const Case cases[] = {
        {"a/b.txt", "/games/cf1/a/b.txt"},
        {"a//b.txt", "/games/cf1/a//b.txt"},
        {"a/./b.txt", "/games/cf1/a/./b.txt"},
        {"a/b/", "/games/cf1/a/b/"},
        {"...", "/games/cf1/..."},
        {".hidden/x", "/games/cf1/.hidden/x"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"..", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/..", nullptr},
        {"./a", nullptr},
        {".", nullptr},
        {"a\\b", nullptr},
        {"C:x", nullptr},
        {"a/b:c", nullptr},
    };
    for (const Case& c : cases) {
        const auto joined = safe_join(root, c.relative);
        if (c.joined == nullptr) {
            ASSERT_FALSE(joined) << c.relative;
            EXPECT_EQ(joined.error(), std::string("unsafe path in manifest: ") + c.relative);
        } else {
            ASSERT_TRUE(joined) << c.relative << ": " << joined.error();
            // Compared as strings because two filesystem paths that differ only in doubled slashes
            // compare equal, which would hide a change to the joined text.
            EXPECT_EQ(joined->string(), c.joined);
        }
    }
}

TEST(SafeJoin, RefusesControlBytesTheSystemWouldReadAsTheEndOrPartOfAName) {
    using namespace std::string_literals;
    // "..\0x" is not ".." as a whole string, but the system call stops at the NUL and sees "..".
    for (const std::string& relative :
         {"..\0x"s, "a/..\0/b"s, "a\0b"s, "\0"s, "a\nb"s, "a/\x1f"s, "a\tb"s}) {
        // The s suffix keeps the bytes after an embedded NUL, so the function receives the full
        // length and the error must repeat the full name too.
        const auto joined = safe_join("/games/cf1", relative);
        ASSERT_FALSE(joined) << relative;
        EXPECT_EQ(joined.error(), "unsafe path in manifest: " + relative);
    }
    const auto targets = resolve_targets({{"a.bin", 1, "aa"}, {"..\0/x.bin"s, 2, "bb"}}, "/g");
    ASSERT_FALSE(targets);
    EXPECT_EQ(targets.error(), "unsafe path in manifest: ..\0/x.bin"s);
}

TEST(SafeJoin, ResolveTargetsStopsAtTheFirstRefusal) {
    const std::vector<ManifestFile> files = {
        {"a.bin", 1, "aa"}, {"../up.bin", 2, "bb"}, {"c.bin", 3, "cc"}};
    const auto targets = resolve_targets(files, "/g");
    // One bad path fails the whole list: the result holds the error and no targets, not even the
    // one for a.bin, which came before it.
    ASSERT_FALSE(targets);
    EXPECT_EQ(targets.error(), "unsafe path in manifest: ../up.bin");

    const auto ok = resolve_targets({files[0], files[2]}, "/g");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[1].file, files[2]);
    EXPECT_EQ((*ok)[1].target, std::filesystem::path("/g/c.bin"));
}

TEST(PathKey, FoldsSeparatorsEdgesAndCase) {
    // The sigma row expects the final form at the end of the word, and ß stays a single letter.
    // Slashes are trimmed at both ends, so a path made only of slashes gives the same empty key as
    // an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"Tarnwick\\App\\X.PY", "tarnwick/app/x.py"},
        {"/tarnwick/app/", "tarnwick/app"},
        {"//a//", "a"},
        {"ÄÖÜ/Straße", "äöü/straße"},
        {"ΟΔΟΣ", "οδος"},
        {"", ""},
        {"///", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(path_key(in), out) << in;
    }
    EXPECT_EQ(path_key("TARNWICK/app"), path_key("tarnwick\\APP/"));
}

TEST(PlainLocalPath, OnlyAbsolutePathsWithOneLeadingSlash) {
    const std::pair<const char*, bool> cases[] = {
        {"/", true},
        {"/home/me/Games", true},
        {"/a:b", true},
        {"//server/share", false},
        {"\\\\server\\share", false},
        {"\\\\?\\C:\\x", false},
        {"C:\\Games", false},
        {"relative/dir", false},
        {"", false},
        {" /home", false},
    };
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(is_plain_local_path(text), plain) << text;
    }
    using namespace std::string_literals;
    for (const std::string& text : {"/home/me/Games/..\0"s, "/a\0b"s, "/a\nb"s, "/a\x7f"s}) {
        // The last byte doubles as the expected answer: the first three strings end in NUL or b
        // and must be refused, while the one ending in 0x7f must pass.
        EXPECT_EQ(is_plain_local_path(text), text.back() == '\x7f') << text;  // C0 only
    }
}

}  // namespace
}  // namespace tw
