#pragma once
// Whether "main" counts as on screen for the launcher that starts after an update.
#include "platform/window_system.hpp"

namespace tw {

enum class WindowWord { Shown, Hidden };

// Hidden when "main" is missing or minimised, or unless it is visible and either the user asked
// for the install or the window has the focus. A question the window cannot answer counts as
// false.
WindowWord window_word_for_install(const WindowSystem& windows, bool manual);

}  // namespace tw
