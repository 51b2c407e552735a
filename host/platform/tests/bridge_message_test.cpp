#include <gtest/gtest.h>

#include "platform/bridge_message.hpp"

namespace tw {
namespace {

TEST(BridgeMessage, OneObjectWithinTheDepthLimit) {
    const auto message = read_bridge_message(R"({"kind":"invoke","cmd":"x","args":{"a":[1]}})");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->at("args"), Json::parse(R"({"a":[1]})"));

    // Arguments nested 70,000 deep once overflowed the main thread's stack when they were
    // copied on the way to the command.
    const std::string deep = R"({"kind":"invoke","cmd":"x","args":{"files":)" +
                             std::string(70'000, '[') + std::string(70'000, ']') + "}}";
    EXPECT_EQ(read_bridge_message(deep).error(),
              "malformed bridge message: JSON nested deeper than 128 levels");

    EXPECT_EQ(read_bridge_message("[]").error(), "malformed bridge message: not an object");
    const auto broken = read_bridge_message(R"({"kind":)");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("malformed bridge message: parse error"))
        << broken.error();
    // The parser would stop at the NUL and read the message before it.
    const auto nul = read_bridge_message(std::string(R"({"kind":"invoke","args":{"files":[]}})") +
                                         '\0' + R"(,"more":1})");
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(),
              "malformed bridge message: parse error at byte 38: a NUL byte, which JSON text "
              "never holds");
}

TEST(BridgeMessage, AMemberGivenTwiceStaysWhileLookupsFindTheLastValue) {
    const auto message = read_bridge_message(
        R"({"kind":"emit","kind":"invoke","args":{"files":[{"path":"a","path":"b"}]}})");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->value("kind", std::string()), "invoke");
    const Json& entry = message->at("args").at("files").at(0);
    EXPECT_EQ(entry.at("path"), "b");
    EXPECT_EQ(entry.size(), 2u);
}

}  // namespace
}  // namespace tw
