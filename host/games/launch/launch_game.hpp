#pragma once
// Starting an installed game for the signed-in user: refuse what must not start, check the
// installed files against the current build's list (keeping them open), close the partner's
// client and other Cairnfall copies for the Cairnfall 1 family, exchange the launch pass for the
// partner game, start the program and hand it to the exit watch.
#include <string>
#include <vector>

#include "common/result.hpp"
#include "games/launch/launch_args.hpp"
#include "games/launch/launch_services.hpp"

namespace tw {

// The display names of the programs closed before the start (empty outside the Cairnfall 1
// family), or the refusal. It waits (for the build list, each file's hash, other programs to
// close, the partner's exchange), so it runs on a thread of its own.
Result<std::vector<std::string>> launch_game(const LaunchServices& services,
                                             const GameLaunchArgs& args);

}  // namespace tw
