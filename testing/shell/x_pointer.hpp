#pragma once
// Pointer input as a person gives it, through the X server (XTEST): the window under the point
// gets it like any click. Kept apart: the X11 headers define names that clash with the host's.

namespace selftest {

// Moves the pointer to the point on the root window and presses and releases the button
// (1 left, 3 right). False when the display has no XTEST.
bool x_click(int root_x, int root_y, unsigned button);

// The halves of a drag: the pointer moved to a point on the root window, and a button pressed
// or released where the pointer is. False when the display has no XTEST.
bool x_move(int root_x, int root_y);
bool x_button(unsigned button, bool pressed);

}  // namespace selftest
