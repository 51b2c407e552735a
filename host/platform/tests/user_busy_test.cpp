/*
 * Checks that user_is_busy() answers false with an unreachable display and with DISPLAY unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/user_busy.hpp"

namespace tw {
namespace {

TEST(UserBusy, NoDisplayCountsAsNotBusy) {
    ::setenv("DISPLAY", ":65000", 1);  // nothing listens there
    EXPECT_FALSE(user_is_busy());
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(user_is_busy());
}

}  // namespace
}  // namespace tw
