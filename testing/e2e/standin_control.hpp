#pragma once
// What the end-to-end runs read of the stand-in services and change in their builds folder.
#include <filesystem>
#include <string>

#include "common/json.hpp"

namespace e2e {

// A GET of the games listener read as JSON (discarded when it is none).
tw::Json standin_get_json(const std::string& path);

// Points a channel of a game at a version in the builds folder the stand-ins serve.
void point_channel(const std::filesystem::path& builds, const std::string& game,
                   const std::string& channel, const std::string& version);

}  // namespace e2e
