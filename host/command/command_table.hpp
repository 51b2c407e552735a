#pragma once
// The commands of the running program by exact name. Header-only: every module that registers
// commands fills it, and it must not tie those modules back to the application library.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command/command.hpp"

namespace tw {

class CommandTable {
  public:
    void add(Command command) {
        std::string name = command.name;
        commands_.insert_or_assign(std::move(name), std::move(command));
    }

    // Exact, case-sensitive match, looked up by the name as it arrived: no copy of it is made.
    const Command* find(std::string_view name) const {
        const auto it = commands_.find(name);
        return it == commands_.end() ? nullptr : &it->second;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : commands_) {
            out.push_back(entry.first);
        }
        std::ranges::sort(out);
        return out;
    }

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, Command, NameHash, std::equal_to<>> commands_;
};

}  // namespace tw
