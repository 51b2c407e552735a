#pragma once
// Installing, updating, repairing and verifying a game in one call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "games/install/install_services.hpp"

namespace tw {

struct InstallRequest {
    std::string game;
    std::string version;
    std::string base_url;
    std::string dir;
    std::vector<ManifestFile> files;
    std::optional<std::uint64_t> limit_kbps;
    bool verify_only = false;
};

// The bytes that had to be fetched (verify-only: that would have to be), or the error text.
// Blocks for the whole run; the game's job is held until the folder is recorded and cleaned.
Result<std::uint64_t> install_game(const InstallServices& services, const InstallRequest& request);

}  // namespace tw
