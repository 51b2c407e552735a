#include "standin_control.hpp"

#include <httplib.h>

#include <fstream>

#include "webui/settings.hpp"

namespace e2e {
namespace {

httplib::Client games_client() {
    httplib::Client client(std::string(tw::settings::GAMES_ORIGIN));
    client.set_read_timeout(30, 0);
    return client;
}

}  // namespace

std::string standin_post(const std::string& path, const tw::Json& body) {
    auto client = games_client();
    auto res = client.Post(path, body.dump(), "application/json");
    return res ? res->body : "no answer";
}

std::string standin_get(const std::string& path) {
    auto client = games_client();
    auto res = client.Get(path);
    return res ? res->body : "no answer";
}

tw::Json standin_get_json(const std::string& path) {
    return tw::Json::parse(standin_get(path), nullptr, false);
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
