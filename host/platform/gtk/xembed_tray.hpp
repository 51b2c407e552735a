#pragma once

namespace tw {

// True when an XEmbed system tray owns its selection on the default display's screen. Kept in a
// file of its own: the X11 headers define names (Status, None) that clash with the host's.
bool xembed_tray_present();

}  // namespace tw
