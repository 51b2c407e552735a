#pragma once
// How set_tray_menu decodes its game list.
#include <vector>

#include "command/arg_codec.hpp"
#include "shell/tray_game.hpp"

namespace tw {

template <>
struct ArgCodec<std::vector<TrayGame>> {
    static Result<std::vector<TrayGame>> read(const Json& v) { return tray_games_from_value(v); }
};

}  // namespace tw
