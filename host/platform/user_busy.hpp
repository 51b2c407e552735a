#pragma once

namespace tw {

// The user is busy when the active window of the desktop is full-screen and belongs to another
// program. Any failure to find out (no display, no window manager) counts as not busy.
bool user_is_busy();

}  // namespace tw
