/*
 * Checks how notification text is escaped, cleaned of control characters and cut to length, and
 * which link is used when none is given.
 */
#include <gtest/gtest.h>

#include "shell/notify.hpp"

namespace tw {
namespace {

TEST(Notify, Escaping) {
    EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // The carriage return, \x01 and \x1f each become one space, while newline, tab, \x7f and the
    // accented letter stay.
    EXPECT_EQ(xml_escape("x\r\ny\tz\x01\x1f\x7f\u00e9"), "x \ny\tz  \x7f\u00e9");
    EXPECT_EQ(plain_text_line("Tom & <Jerry>\r\n"), "Tom & <Jerry> \n");
}

TEST(Notify, CutsByCharacters) {
    const std::string hundred(100, 't');
    const std::string body200(200, 'b');
    std::string wide;
    for (int i = 0; i < 90; ++i)
        wide += "\u20ac";  // 3 bytes each
    const auto a = prepare_notification(hundred, body200, std::nullopt);
    EXPECT_EQ(a.title, std::string(80, 't'));
    EXPECT_EQ(a.body, body200);
    EXPECT_EQ(a.link, "tarnwick://open");
    const auto b = prepare_notification(wide, body200 + "&", "tarnwick://chat/1");
    // 90 characters are cut to 80, which is 240 bytes.
    EXPECT_EQ(b.title.size(), 80u * 3);
    EXPECT_EQ(b.body, body200);  // cut before escaping: the 201st character is gone
    EXPECT_EQ(b.link, "tarnwick://chat/1");
}

}  // namespace
}  // namespace tw
