#pragma once
// Downloading a pre-release build into the staging folder inside the install, beside the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "games/install/install_services.hpp"

namespace tw {

struct StageRequest {
    std::string game;
    std::string version;
    std::string dir;
    std::vector<ManifestFile> files;
    std::vector<ManifestFile> known;
    std::optional<std::uint64_t> limit_kbps;
};

// The bytes this run had to fetch, or the error text ("paused" after a pause). Blocks.
Result<std::uint64_t> stage_game(const InstallServices& services, const StageRequest& request);

}  // namespace tw
