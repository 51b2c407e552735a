#include <gtest/gtest.h>

#include "games/file_lists.hpp"

namespace tw {
namespace {

TEST(ManifestFiles, BothFormsAndTheReadersTexts) {
    const auto read = manifest_files_from_value(
        Json::parse(R"([{"sha256":"AB","size":3,"path":"a/b","extra":true},["c",0,"cd"]])"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (std::vector<ManifestFile>{{"a/b", 3, "AB"}, {"c", 0, "cd"}}));

    const std::pair<const char*, const char*> refused[] = {
        {R"([{"size":1,"sha256":"x"}])", "missing field `path`"},
        {R"([{"path":"a","sha256":"x"}])", "missing field `size`"},
        {R"([{"path":"a","size":1}])", "missing field `sha256`"},
        {R"([["a",1]])", "invalid length 2, expected struct ManifestFile with 3 elements"},
        {R"([["a",1,"x","y"]])", "invalid length 4, expected struct ManifestFile with 3 elements"},
        {R"(["a"])", "invalid type: string \"a\", expected struct ManifestFile"},
        {R"([{"path":1,"size":1,"sha256":"x"}])", "invalid type: integer `1`, expected a string"},
        {R"([{"path":"a","size":-1,"sha256":"x"}])", "invalid value: integer `-1`, expected u64"},
    };
    for (const auto& [text, error] : refused) {
        const auto result = manifest_files_from_value(Json::parse(text));
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

}  // namespace
}  // namespace tw
