// A run killed at random moments resumes from what its part files and sidecars record, and the
// build it finally leaves verifies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include "download/chunked_file.hpp"
#include "download/engine_settings.hpp"
#include "download/sidecar.hpp"
#include "support/engine_fixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;

// Forks and execs the download child, and returns its pid to the parent, which must kill or wait
// for it. A separate process is needed because SIGKILL would otherwise end the test itself. If
// exec fails, the child leaves with 127, which the caller counts as not finished.
pid_t start_child(const std::string& base, const std::filesystem::path& folder,
                  const std::filesystem::path& list) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(TW_DOWNLOAD_CHILD, TW_DOWNLOAD_CHILD, base.c_str(), folder.c_str(), list.c_str(),
                nullptr);
        ::_exit(127);
    }
    return pid;
}

// "bytes=S-" or "bytes=S-E" as (S, E or none).
std::pair<std::uint64_t, std::optional<std::uint64_t>> parse_range(const std::string& value) {
    auto dash = value.find('-');
    // Six is the length of "bytes=". For "bytes=300-499" the dash is at 9, so three characters
    // give 300 and the rest from 10 gives 499.
    std::uint64_t start = std::stoull(value.substr(6, dash - 6));
    if (dash + 1 == value.size()) {
        return {start, std::nullopt};
    }
    return {start, std::stoull(value.substr(dash + 1))};
}

class KillResumeTest : public EngineTest {};

// Each round snapshots the disk, measures what the previous run was sent beyond its record, starts
// a child, and then holds the child's requests against the snapshot. The snapshot has to come
// before the start, since the child changes the same files.
TEST_F(KillResumeTest, EveryRestartFetchesOnlyWhatIsNotRecorded) {
    std::vector<ManifestFile> files;
    files.push_back(serve("big/one.pak", 100 * MiB + 12345, 500));
    files.push_back(serve("big/two.pak", 70 * MiB, 501));
    for (int i = 0; i < 24; ++i) {
        files.push_back(
            serve("small/f" + std::to_string(i) + ".dat", 100'000 + i * 150'000, 600 + i));
    }
    server.set_speed_cap(30 * MiB);
    const auto folder = dir.path() / "game";
    const auto list = dir.path() / "files.json";
    // The stream is a temporary, so the list is flushed and closed at the end of this statement,
    // before a child reads it.
    std::ofstream(list) << Json(files.size() ? [&] {
        Json out = Json::array();
        for (const auto& f : files) {
            out.push_back(to_json(f));
        }
        return out;
    }() : Json::array()).dump();

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delay_ms(60, 400);
    std::uint64_t refetched_worst = 0;
    int kills = 0;
    for (int round = 0;; ++round) {
        // What the earlier runs left on disk, as the next run must take it up.
        std::map<std::string, Sidecar> sidecars;
        std::map<std::string, std::uint64_t> parts;
        for (const auto& f : files) {
            auto target = folder / f.path;
            if (f.size >= CHUNKED_MIN_SIZE) {
                auto text = read_text(target.string() + ".part.chunks");
                auto part = target.string() + ".part";
                // A chunked part file counts only at its full size, so its length says nothing
                // about progress; that comes from the sidecar's count for each chunk.
                if (auto sidecar = parse_sidecar(text);
                    sidecar && std::filesystem::exists(part) &&
                    std::filesystem::file_size(part) == f.size) {
                    sidecars[file_route(f.path)] = *sidecar;
                }
            } else if (std::filesystem::exists(target.string() + ".part")) {
                // For a smaller file the length of the part file is itself the progress.
                parts[file_route(f.path)] = std::filesystem::file_size(target.string() + ".part");
            }
        }
        // Copied before clearing, so that after the child ends the log holds this round's requests
        // alone.
        auto earlier = server.log();
        server.clear_log();

        // Bytes an earlier run was sent for a chunk beyond what the sidecar records.
        for (const auto& entry : earlier) {
            auto it = sidecars.find(entry.target);
            if (it == sidecars.end() || !entry.header("range")) {
                continue;
            }
            auto [start, last] = parse_range(*entry.header("range"));
            std::size_t chunk = static_cast<std::size_t>(start / CHUNK_SIZE);
            // With 4 MiB recorded for a chunk, a request that began 1 MiB into it and was sent 6
            // MiB reached 7 MiB, so 3 MiB has to come again.
            std::uint64_t recorded = chunk * CHUNK_SIZE + it->second.done.at(chunk);
            if (start + entry.body_sent > recorded) {
                refetched_worst = std::max(refetched_worst, start + entry.body_sent - recorded);
            }
        }

        // Rounds 0 to 11 are killed after their delay; round 12 is left to run to its end.
        const bool last_round = round >= 12;
        pid_t child = start_child(server.origin(), folder, list);
        int status = 0;
        if (!last_round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, &status, 0);
        // A child may finish before its kill arrives. It then counts as exited, not signalled, and
        // the loop ends early.
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        kills += WIFSIGNALED(status) ? 1 : 0;

        // The run asked exactly for what the disk did not record.
        for (const auto& entry : server.log()) {
            auto range = entry.header("range");
            if (auto it = sidecars.find(entry.target); it != sidecars.end()) {
                ASSERT_TRUE(range) << entry.request_line;
                auto [start, last] = parse_range(*range);
                std::size_t chunk = static_cast<std::size_t>(start / CHUNK_SIZE);
                EXPECT_EQ(start, chunk * CHUNK_SIZE + it->second.done.at(chunk))
                    << entry.target << " round " << round;
                EXPECT_TRUE(last.has_value());
                // If-Range makes the range conditional: a server whose file no longer has this tag
                // answers with the whole file, so old and new bytes are not mixed.
                EXPECT_EQ(entry.header("if-range"), "\"" + it->second.sha256 + "\"");
            } else if (auto part = parts.find(entry.target);
                       part != parts.end() && part->second > 0) {
                // An empty part file is left out above, as it gives no offset to resume from.
                ASSERT_TRUE(range) << entry.request_line;
                EXPECT_EQ(*range, "bytes=" + std::to_string(part->second) + "-") << entry.target;
            }
        }
        if (last_round) {
            ASSERT_TRUE(finished) << "the last run failed";
            break;
        }
        if (finished) {
            break;
        }
    }
    // Guards against a pass in which the downloads finished before enough kills had landed.
    EXPECT_GE(kills, 3);
    for (const auto& f : files) {
        std::atomic<bool> never{false};
        EXPECT_EQ(sha256_file(folder / f.path, never, nullptr), f.sha256) << f.path;
        EXPECT_FALSE(std::filesystem::exists((folder / f.path).string() + ".part")) << f.path;
        EXPECT_FALSE(std::filesystem::exists((folder / f.path).string() + ".part.chunks"))
            << f.path;
    }
    // At most one save interval per chunk came again, plus what sat in the loopback socket
    // buffers when the run died.
    EXPECT_LE(refetched_worst, SIDECAR_SAVE_BYTES + 8 * MiB);
    std::cout << "kills: " << kills
              << ", most bytes of one chunk fetched again: " << refetched_worst << "\n";
}

}  // namespace
}  // namespace tw::testing
