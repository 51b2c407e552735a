#pragma once
// Which window may do what: the shell's own operations by group, the program's bridge commands
// by label, and the fetch and link-opening scopes. The shell asks before every call; a label
// that is not one of the program's windows may do nothing.
#include <optional>
#include <string_view>

#include "webui/app_config.hpp"

namespace tw {

// The group of a shell operation ("window.show", "http.fetch", ...); nothing for an unknown one.
std::optional<ShellGroup> shell_op_group(std::string_view op);

bool shell_op_allowed(const AppConfig& config, std::string_view label, std::string_view op);

// The program's own commands: "main" may call every one; the chat window and the friend
// pop-outs call none (the chat store, the badge, toasts and error reports all live in "main").
bool command_allowed(std::string_view label, std::string_view command);

// True when an entry of the label's scope matches the whole address. Addresses with dot
// segments or white space are never in scope: the HTTP client would resolve "/api/../x" to "/x"
// after the pattern had matched "/api/*".
bool fetch_in_scope(const AppConfig& config, std::string_view label, std::string_view address);
bool open_in_scope(const AppConfig& config, std::string_view label, std::string_view address);

}  // namespace tw
