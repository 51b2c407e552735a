#pragma once
// The build-time description of the launcher that the desktop shell needs before it can open a
// window. Built once at start; nothing in it changes at run time.
#include <map>
#include <string>
#include <vector>

#include "webui/asset_store.hpp"

namespace tw {

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
    std::string label;
    std::string address;  // relative to the app origin
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool center = false;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool focus = true;
};

// Groups of the shell's own operations a window may use.
enum class ShellGroup { Core, Network, MainOnly };

struct WindowPermissions {
    std::vector<ShellGroup> shell_groups;
    std::vector<std::string> fetch_scope;  // address patterns
    std::vector<std::string> open_scope;
};

struct UpdaterConfig {
    std::string endpoint;    // with {{target}} and {{current_version}}
    std::string public_key;  // base64 of a minisign public-key block
    std::string install_mode = "quiet";
};

struct AppConfig {
    std::string product_name;
    std::string version;
    SemVer semver;
    std::string identifier;
    std::string package_name;
    std::string user_agent;
    std::vector<WindowConfig> windows;
    std::string content_security_policy;
    UpdaterConfig updater;
    std::map<std::string, WindowPermissions> permissions;  // by window label
};

// The policy text: fixed directives from the settings, then the store's script hashes.
std::string build_content_security_policy(const AssetStore& assets);

// Parses "MAJOR.MINOR.PATCH"; panics otherwise, since the value is a build constant.
SemVer parse_version_or_panic(std::string_view text);

// The labels the page may open windows with; every other label gets no permission at all.
const std::vector<std::string>& window_labels();

AppConfig build_app_context(const AssetStore& assets);

}  // namespace tw
