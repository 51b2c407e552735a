#pragma once
// The count badge on a window's icon: the badge goes in the lower right corner of the window's
// plain icon (or is the icon when the window has none); clearing gives the plain icon back.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/window_icon.hpp"

namespace tw {

// `badge` null clears.
Status set_window_badge(GtkWindow* window, const RgbaImage* badge);

// Finds the window by label through the shell.
class GtkWindowIcons final : public WindowIcons {
  public:
    explicit GtkWindowIcons(std::function<GtkWindow*(const std::string& label)> find)
        : find_(std::move(find)) {}
    Status set_badge(const std::string& label, const RgbaImage& badge) override;
    Status clear_badge(const std::string& label) override;

  private:
    std::function<GtkWindow*(const std::string&)> find_;
};

}  // namespace tw
