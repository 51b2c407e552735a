// One install run in a process of its own: the kill-and-resume test starts it, kills it with
// SIGKILL at a random moment and starts it again until it finishes.
//   tw_download_child <base address> <folder> <file list as JSON>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "download/sync_build_files.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/silent_event_sink.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw_download_child BASE FOLDER LIST\n");
        return 2;
    }
    std::ifstream in(argv[3]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto files = tw::manifest_files_from_value(tw::Json::parse(text));
    if (!files) {
        std::fprintf(stderr, "%s\n", files.error().c_str());
        return 2;
    }
    tw::ThreadPoolRunner runner(1, 2);
    tw::testing::SilentEventSink events;
    std::atomic<bool> pause{false};
    tw::RunServices services{runner, [] { return std::optional<std::string>("child-token"); }};
    services.token_policy = tw::TokenPolicy{argv[1], true};
    tw::ProgressTarget progress{events, "cf1", std::nullopt};
    auto result =
        tw::sync_build_files(*files, tw::DownloadSource{argv[1], "cf1", "b1"}, argv[2], pause,
                             services, progress, 0, false, tw::EngineSettings{}, nullptr);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(*result));
    return 0;
}
