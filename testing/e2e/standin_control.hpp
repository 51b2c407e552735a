#pragma once
// The stand-in services' control routes and the builds index, from the driver's thread.
#include <filesystem>
#include <string>

#include "common/json.hpp"

namespace e2e {

// POST of a JSON body to the games listener; the answer's body ("no answer" when none came).
std::string standin_post(const std::string& path, const tw::Json& body);
std::string standin_get(const std::string& path);
tw::Json standin_get_json(const std::string& path);

// Points a channel of a game at a version in the builds folder the stand-ins serve.
void point_channel(const std::filesystem::path& builds, const std::string& game,
                   const std::string& channel, const std::string& version);

}  // namespace e2e
