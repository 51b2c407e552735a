#include "standin_control.hpp"

#include <fstream>

#include "smoke_kit.hpp"

namespace e2e {

tw::Json standin_get_json(const std::string& path) {
    return tw::Json::parse(smoke::stand_in_get(path), nullptr, false);
}

void point_channel(const std::filesystem::path& builds, const std::string& game,
                   const std::string& channel, const std::string& version) {
    const auto file = builds / "index.json";
    tw::Json index = tw::Json::parse(std::ifstream(file), nullptr, false);
    index[game][channel] = version;
    // Written beside and renamed: the stand-ins read the index on every request.
    const auto partial = builds / "index.json.partial";
    std::ofstream(partial) << index.dump(2);
    std::filesystem::rename(partial, file);
}

}  // namespace e2e
