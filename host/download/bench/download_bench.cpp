// The pieces of the download benchmark (download_bench.sh runs them side by side with other
// downloaders):
//   tw_download_bench make DIR LIST     writes a build (many small files, a few large) and its list
//   tw_download_bench fetch BASE DEST LIST [GAME BUILD]   one install run of the engine into DEST
//                                    (of that game's build; TW_BENCH_TOKEN, the session token)
//   tw_download_bench verify DIR LIST   one verify-only pass of the engine over DIR
//   tw_download_bench hash FILE         SHA-256 throughput of the engine's file hash
//   tw_download_bench threads           the hash pool's size as the launcher makes it
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "download/sha256_file.hpp"
#include "download/sync_build_files.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/script_server.hpp"
#include "testing/silent_event_sink.hpp"

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

int make(const std::filesystem::path& dir, const std::filesystem::path& list) {
    std::vector<std::pair<std::string, std::uint64_t>> files = {
        {"big/a.pak", 900 * MiB}, {"big/b.pak", 500 * MiB}, {"big/c.pak", 100 * MiB + 7}};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> small(4 * 1024, 3 * MiB);
    for (int i = 0; i < 1200; ++i) {
        files.emplace_back("data/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin",
                           small(random));
    }
    tw::Json out = tw::Json::array();
    std::vector<char> buffer(4 * MiB);
    std::uint64_t seed = 1;
    for (const auto& [path, size] : files) {
        auto target = dir / path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream file(target, std::ios::binary);
        for (std::uint64_t at = 0; at < size;) {
            std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
            tw::testing::generated_bytes(seed, at, std::span<char>(buffer.data(), n));
            file.write(buffer.data(), static_cast<std::streamsize>(n));
            at += n;
        }
        out.push_back(
            tw::to_json(tw::ManifestFile{path, size, tw::testing::generated_sha256(seed, size)}));
        ++seed;
    }
    std::ofstream(list) << out.dump();
    return 0;
}

// One pass of the verify-and-fetch routine as the launcher runs it: its pool sizes, its settings.
int sync(const std::string& base, const std::filesystem::path& dest,
         const std::filesystem::path& list, bool verify_only, const std::string& game = "cf1",
         const std::string& build = "b1") {
    std::ifstream in(list);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto files = tw::manifest_files_from_value(tw::Json::parse(text));
    tw::ThreadPoolRunner runner(tw::PoolSizes{});
    tw::testing::SilentEventSink events;
    std::atomic<bool> pause{false};
    const char* token = std::getenv("TW_BENCH_TOKEN");
    tw::RunServices services{runner, [token] {
                                 return token != nullptr ? std::optional<std::string>(token)
                                                         : std::optional<std::string>();
                             }};
    tw::ProgressTarget progress{events, "cf1", std::nullopt};
    auto result =
        tw::sync_build_files(*files, tw::DownloadSource{base, game, build}, dest, pause, services,
                             progress, 0, verify_only, tw::EngineSettings{}, nullptr);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    if (verify_only && *result != 0) {
        std::fprintf(stderr, "%llu bytes did not verify\n",
                     static_cast<unsigned long long>(*result));
        return 1;
    }
    return 0;
}

int hash(const std::filesystem::path& file) {
    std::atomic<bool> pause{false};
    auto began = std::chrono::steady_clock::now();
    auto digest = tw::sha256_file(file, pause, nullptr);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!digest) {
        std::fprintf(stderr, "%s\n", digest.error().c_str());
        return 1;
    }
    std::printf("%.1f\n", static_cast<double>(std::filesystem::file_size(file)) / secs / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) {
        return make(argv[2], argv[3]);
    }
    if (mode == "fetch" && argc == 5) {
        return sync(argv[2], argv[3], argv[4], false);
    }
    if (mode == "fetch" && argc == 7) {
        return sync(argv[2], argv[3], argv[4], false, argv[5], argv[6]);
    }
    if (mode == "verify" && argc == 4) {
        return sync("http://127.0.0.1:1", argv[2], argv[3], true);
    }
    if (mode == "threads" && argc == 2) {
        std::printf("%zu\n", tw::ThreadPoolRunner(tw::PoolSizes{}).hash_threads());
        return 0;
    }
    if (mode == "hash" && argc == 3) {
        return hash(argv[2]);
    }
    std::fprintf(
        stderr,
        "usage: tw_download_bench make DIR LIST | fetch BASE DEST LIST [GAME BUILD] | verify DIR "
        "LIST | "
        "hash FILE | threads\n");
    return 2;
}
