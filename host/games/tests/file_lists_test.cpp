/*
 * Pins what the two file-list readers accept and the exact error text for what they refuse. An
 * entry may be an object with named fields or an array read by position, and
 * manifest_files_from_value and sized_files_from_value differ in how many fields they take. Each
 * test reads a good list first, then walks a table of refused inputs. Those inputs go through
 * parse_json_keeping_repeats, so that a repeated member is still there for the reader to refuse.
 */
#include <gtest/gtest.h>

#include "common/json_repeats.hpp"
#include "games/file_lists.hpp"

namespace tw {
namespace {

TEST(ManifestFiles, BothFormsAndTheReadersTexts) {
    // The object lists its fields out of order and carries an unknown one, neither of which
    // matters. The digest "AB" comes back in its own case, and a size of 0 is valid.
    const auto read = manifest_files_from_value(
        Json::parse(R"([{"sha256":"AB","size":3,"path":"a/b","extra":true},["c",0,"cd"]])"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (std::vector<ManifestFile>{{"a/b", 3, "AB"}, {"c", 0, "cd"}}));

    // Each row pairs an input with its full error text. The array form needs exactly three
    // elements, so both two and four are refused.
    const std::pair<const char*, const char*> refused[] = {
        {R"([{"size":1,"sha256":"x"}])", "missing field `path`"},
        {R"([{"path":"a","sha256":"x"}])", "missing field `size`"},
        {R"([{"path":"a","size":1}])", "missing field `sha256`"},
        {R"([["a",1]])", "invalid length 2, expected struct ManifestFile with 3 elements"},
        {R"([["a",1,"x","y"]])", "invalid length 4, expected struct ManifestFile with 3 elements"},
        {R"(["a"])", "invalid type: string \"a\", expected struct ManifestFile"},
        {R"([{"path":1,"size":1,"sha256":"x"}])", "invalid type: integer `1`, expected a string"},
        {R"([{"path":"a","size":-1,"sha256":"x"}])", "invalid value: integer `-1`, expected u64"},
        // Read as the bridge reads them, which keeps a repeated member.
        {R"([{"path":"a","size":1,"sha256":"x","path":"b"}])", "duplicate field `path`"},
        {R"([{"path":"a","size":1,"size":1,"sha256":"x"}])", "duplicate field `size`"},
        {R"([["c",0,"cd"],{"sha256":"x","path":"a","size":1,"sha256":"y"}])",
         "duplicate field `sha256`"},
    };
    // The parse result is dereferenced unchecked, so each row must be well-formed JSON even though
    // its list is refused.
    for (const auto& [text, error] : refused) {
        const auto result = manifest_files_from_value(*parse_json_keeping_repeats(text));
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

TEST(SizedFiles, ObjectAndPairFormsAndTheReadersTexts) {
    // 18446744073709551615 is the largest 64-bit unsigned value; it would not survive a detour
    // through a signed integer or a double. Here sha256 is just another ignored member.
    const auto read = sized_files_from_value(Json::parse(
        R"([{"size":3,"path":"a/b","sha256":"ignored"},["c",0],["d",18446744073709551615]])"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (std::vector<SizedFile>{{"a/b", 3}, {"c", 0}, {"d", 18446744073709551615u}}));
    // Only the fields read may not repeat.
    EXPECT_EQ(sized_files_from_value(*parse_json_keeping_repeats(
                  R"([{"path":"a","size":1,"x":0,"sha256":"","x":1,"sha256":""}])")),
              (std::vector<SizedFile>{{"a", 1}}));

    // In the pair form the path comes first, so [1,"a"] fails on its 1 as a non-string. The outer
    // value must be a list even for a single file, which is why a bare object is refused.
    const std::pair<const char*, const char*> refused[] = {
        {R"([{"size":1}])", "missing field `path`"},
        {R"([{"path":"a"}])", "missing field `size`"},
        {R"([["a"]])", "invalid length 1, expected struct SizedFile with 2 elements"},
        {R"([["a",1,"x"]])", "invalid length 3, expected struct SizedFile with 2 elements"},
        {R"([[1,"a"]])", "invalid type: integer `1`, expected a string"},
        {R"([["a",-1]])", "invalid value: integer `-1`, expected u64"},
        {R"([7])", "invalid type: integer `7`, expected struct SizedFile"},
        {R"({"path":"a","size":1})", "invalid type: a map, expected a sequence"},
        {R"([{"path":"a","path":"b","size":1}])", "duplicate field `path`"},
        {R"([{"size":1,"path":"a","size":2}])", "duplicate field `size`"},
    };
    // An accepted row ends the test at once, since there would be no error to read; a wrong text
    // is only recorded and the remaining rows still run.
    for (const auto& [text, error] : refused) {
        const auto result = sized_files_from_value(*parse_json_keeping_repeats(text));
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

}  // namespace
}  // namespace tw
