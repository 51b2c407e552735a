#pragma once
// The "tarnwick://" link scheme for the current user: a desktop entry that handles
// x-scheme-handler/tarnwick, made the default in mimeapps.list. Each file is read first and
// written only where it differs; mimeapps.list keeps every other line it has.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/desktop_dirs.hpp"

namespace tw {

inline constexpr const char* LINK_SCHEME_MIME = "x-scheme-handler/tarnwick";

struct LinkSchemeFiles {
    std::filesystem::path handler;   // $XDG_DATA_HOME/applications/<identifier>.desktop
    std::filesystem::path mimeapps;  // $XDG_CONFIG_HOME/mimeapps.list
    std::string handler_id;          // <identifier>.desktop
    std::string icon;                // <identifier>: the launcher's icon in the theme
};

LinkSchemeFiles link_scheme_files(const DesktopDirs& dirs, const std::string& identifier);

std::string link_handler_text(const std::filesystem::path& program, const std::string& icon);

// mimeapps.list with our handler as the scheme's default; the rest of the text kept as it was.
// The same text when it already says so.
std::string merge_mimeapps(std::string_view text, std::string_view handler_id);

// Never fails the caller: the first failure stops the registration and writes one line
// "tarnwick:// handler not registered: <error>" through `warn`.
void register_link_scheme(const LinkSchemeFiles& files, const std::filesystem::path& program,
                          const std::function<void(const std::string&)>& warn);

// The standard-error writer the launcher uses for its one-line warnings.
void warn_to_stderr(const std::string& line);

}  // namespace tw
