#pragma once
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

// One game of the tray menu: its id (sent back when chosen) and its label.
struct TrayGame {
    std::string id;
    std::string name;

    bool operator==(const TrayGame&) const = default;
};

// A JSON array of objects {id, name}; other keys in each entry are ignored.
Result<std::vector<TrayGame>> tray_games_from_value(const Json& value);

}  // namespace tw
