/*
 * Builds a child's environment list by dropping the inherited entries that are overridden and
 * appending the new ones.
 */
#include "platform/process_starter.hpp"

#include <string_view>

namespace tw {

std::vector<std::string> merged_environment(const std::vector<std::string>& base,
                                            const EnvironmentVars& vars) {
    // An entry without '=' is its own name, since substr with npos keeps the whole text.
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    out.reserve(base.size() + vars.size());
    for (const std::string& entry : base) {
        const std::string_view name = name_of(entry);
        bool replaced = false;
        for (const auto& [var, value] : vars) {
            replaced = replaced || var == name;
        }
        if (!replaced) {
            out.push_back(entry);
        }
    }
    // Variables are appended as given, so a name listed twice in `vars` appears twice.
    for (const auto& [var, value] : vars) {
        out.push_back(var + "=" + value);
    }
    return out;
}

}  // namespace tw
