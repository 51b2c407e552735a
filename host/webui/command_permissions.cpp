/*
 * Decides whether a window, known by its label, may run a shell operation, call a bridge command
 * or reach an address. Operations go through a fixed table to a group, and the label's entry in
 * config.permissions must list that group; addresses are first screened for their form and then
 * tried against the label's patterns. Unknown operations, unlisted labels and unmatched addresses
 * are all refused. No state is kept between calls, so an answer depends only on the arguments and
 * the constant table.
 */
#include "webui/command_permissions.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "webui/scope_pattern.hpp"

namespace tw {
namespace {

using G = ShellGroup;

// Window creation, attention, title, show and un-minimise belong to "main"; every other window
// operation and query, events and the version are core; fetch and link opening are network.
constexpr std::array<std::pair<std::string_view, ShellGroup>, 37> kShellOps = {{
    {"app.version", G::Core},
    {"event.emit", G::Core},
    {"event.emit_to", G::Core},
    {"window.exists", G::Core},
    {"window.labels", G::Core},
    {"window.hide", G::Core},
    {"window.focus", G::Core},
    {"window.minimize", G::Core},
    {"window.toggle_maximize", G::Core},
    {"window.close", G::Core},
    {"window.destroy", G::Core},
    {"window.start_dragging", G::Core},
    {"window.start_resize_dragging", G::Core},
    {"window.set_position", G::Core},
    {"window.set_size", G::Core},
    {"window.is_maximized", G::Core},
    {"window.is_minimized", G::Core},
    {"window.is_visible", G::Core},
    {"window.is_focused", G::Core},
    {"window.is_decorated", G::Core},
    {"window.is_resizable", G::Core},
    {"window.inner_position", G::Core},
    {"window.outer_position", G::Core},
    {"window.inner_size", G::Core},
    {"window.outer_size", G::Core},
    {"window.scale_factor", G::Core},
    {"window.title", G::Core},
    {"window.available_monitors", G::Core},
    {"window.current_monitor", G::Core},
    {"window.primary_monitor", G::Core},
    {"http.fetch", G::Network},
    {"opener.open_url", G::Network},
    {"window.create", G::MainOnly},
    {"window.request_user_attention", G::MainOnly},
    {"window.set_title", G::MainOnly},
    {"window.show", G::MainOnly},
    {"window.unminimize", G::MainOnly},
}};

// The pointer refers into config and is good only as long as that entry is; null means the label
// has no permissions, which callers must check before use.
const WindowPermissions* permissions_of(const AppConfig& config, std::string_view label) {
    const auto it = config.permissions.find(std::string(label));
    return it == config.permissions.end() ? nullptr : &it->second;
}

// Splits the path at "/" and looks for a segment that is exactly "." or "..". "%2e" and "%2E" are
// turned into dots first, so "/api/%2E./x" is seen as "/api/../x".
bool has_dot_segment(std::string_view path) {
    std::string lowered;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.substr(i, 3) == "%2e" || path.substr(i, 3) == "%2E") {
            lowered += '.';
            // The loop's own ++i steps over the third character of the escape.
            i += 2;
        } else {
            lowered += path[i];
        }
    }
    std::size_t start = 0;
    while (start <= lowered.size()) {
        std::size_t end = lowered.find_first_of("/?#", start);
        const std::string_view segment = std::string_view(lowered).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "." || segment == "..") {
            return true;
        }
        // The path ends at the first "?" or "#", so dots in a query such as "?x=../y" do not
        // count.
        if (end == std::string::npos || lowered[end] != '/') {
            break;
        }
        start = end + 1;
    }
    return false;
}

bool plain_address(std::string_view address) {
    const bool control = std::ranges::any_of(address, [](char c) {
        // Where char is signed, a byte of 0x80 or more would be negative without this cast and be
        // refused as if it were a control character.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '\\';
    });
    if (control) {
        return false;
    }
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) {
        return false;
    }
    // The search starts after "://" so that its slashes are not taken for the path; an address
    // without a path has no segments to check.
    const auto path_start = address.find_first_of("/?#", scheme_end + 3);
    return path_start == std::string_view::npos || !has_dot_segment(address.substr(path_start));
}

bool in_scope(const std::vector<std::string>& scope, std::string_view address) {
    if (!plain_address(address)) {
        return false;
    }
    return std::ranges::any_of(
        scope, [&](const std::string& p) { return scope_pattern_matches(p, address); });
}

}  // namespace

std::optional<ShellGroup> shell_op_group(std::string_view op) {
    for (const auto& [name, group] : kShellOps) {
        if (name == op) {
            return group;
        }
    }
    return std::nullopt;
}

bool shell_op_allowed(const AppConfig& config, std::string_view label, std::string_view op) {
    const auto group = shell_op_group(op);
    const WindowPermissions* perms = permissions_of(config, label);
    // Both group and perms are tested before they are dereferenced, so this order has to stay.
    return group && perms &&
           std::ranges::find(perms->shell_groups, *group) != perms->shell_groups.end();
}

bool command_allowed(std::string_view label, std::string_view /*command*/) {
    return label == "main";
}

bool fetch_in_scope(const AppConfig& config, std::string_view label, std::string_view address) {
    const WindowPermissions* perms = permissions_of(config, label);
    return perms && in_scope(perms->fetch_scope, address);
}

bool open_in_scope(const AppConfig& config, std::string_view label, std::string_view address) {
    const WindowPermissions* perms = permissions_of(config, label);
    return perms && in_scope(perms->open_scope, address);
}

}  // namespace tw
