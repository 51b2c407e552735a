#pragma once
// Moving a staged pre-release build into its install.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "games/file_lists.hpp"
#include "games/install/install_services.hpp"

namespace tw {

struct ApplyRequest {
    std::string game;
    std::string version;
    std::string dir;
    std::vector<ManifestFile> files;
};

// The bytes moved into place, or the error text. Every staged file is hashed against the list
// before anything moves. Blocks.
Result<std::uint64_t> apply_staged(const InstallServices& services, const ApplyRequest& request);

}  // namespace tw
