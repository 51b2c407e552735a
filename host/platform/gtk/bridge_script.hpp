#pragma once
#include <string>

namespace tw {

// The script injected at document start into the app scheme's pages: it defines the page's
// shell object over the script-message handler and the entry through which the host delivers
// events. The label is written in as a JSON string literal.
std::string bridge_script_source(const std::string& label);

// The name of the script-message handler the script posts to.
inline constexpr const char* BRIDGE_HANDLER = "twShell";

// The host calls this with the arguments e (event), p (payload as JSON text) and s (source
// label, empty for the host); the payload is never part of the source.
inline constexpr const char* DELIVER_EVENT_BODY =
    "if (typeof window.__TW_SHELL_DELIVER__ === 'function') window.__TW_SHELL_DELIVER__(e, p, s);";

}  // namespace tw
