/*
 * Gives a launch a throwaway world to run in. BuildFiles holds a build's bytes,
 * LaunchWorld::install writes them under a temporary home and records the folder, and services()
 * binds the world's state, fakes and hooks into what launch_game takes. Events end up in a
 * WaitableSink, where a test blocks until the one it needs arrives. Set the addresses and the
 * lookup timeout before calling services(), which copies them; env_vars and reports_on are read
 * through hooks and may change later. Those hooks point back into the world, so it must outlive
 * the services and any launch still using them.
 */
#pragma once
// What the launch tests share: a user's folders in a temporary tree, the games state, an
// install written from a list of files (or fetched from a loopback server), the services of a
// launch with fakes where the test wants them, events recorded from every thread, and the fake
// game's report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/sha256.hpp"
#include "folders/folder_roots.hpp"
#include "games/games_state.hpp"
#include "games/launch/launch_game.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/linux/posix_process_starter.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/fake_process_table.hpp"
#include "testing/fake_wait_clock.hpp"
#include "testing/memory_credential_store.hpp"
#include "testing/temp_dir.hpp"

namespace tw::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode leaves the bytes as they are, so sizes and digests agree with the file. A file that
// cannot be opened reads as an empty string, which lets a test poll for output that does not exist
// yet.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    // Parent folders come first because the stream does not create them. The stream is a temporary
    // that closes at the end of its statement, so the bytes are written out before the function
    // returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string sha256_hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(std::span<const char>(bytes.data(), bytes.size()));
    return hash.hex_digest();
}

inline std::string fake_game_bytes() {
    // Read from disk once per process, since builds that contain a program use the same bytes;
    // callers get a copy they may move from.
    static const std::string bytes = read_file(TW_FAKE_GAME);
    return bytes;
}

// Polls until the condition holds or the deadline passes; generous for a loaded machine.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
    // A steady clock, so a change of the system time neither cuts the wait short nor stretches it.
    // The condition runs on the caller's thread, at least once whatever the limit, and must lock
    // for itself whatever it shares with others.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Descriptors of this process that name a file below the folder.
inline int open_files_under(const fs::path& folder) {
    // Each entry in /proc/self/fd is a link to the open file. A descriptor may close between the
    // listing and the reading of its link, so a link that fails is skipped. The added slash keeps
    // /a/bc from counting as below /a/b, and leaves out a descriptor of the folder itself.
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(entry.path(), link_ec).string();
        if (!link_ec && target.starts_with(folder.string() + "/")) {
            ++count;
        }
    }
    return count;
}

// Events from any thread, each as name and payload.
class WaitableSink final : public EventSink {
  public:
    void emit(const std::string& event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(event, payload);
        // All waiters are woken because each may be waiting for a different name or number.
        cv_.notify_all();
    }
    // The first argument is dropped, so addressed events land in the same list and are found by
    // name like the others.
    void emit_to(const std::string&, const std::string& event, const Json& payload) override {
        emit(event, payload);
    }
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // emitting.
    std::vector<std::pair<std::string, Json>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The payload of the n-th (0-based) event of that name, once it has come.
    std::optional<Json> wait_for(const std::string& name, std::size_t n = 0,
                                 std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex_);
        std::optional<Json> found;
        // The whole list is searched at each wake and once before waiting, so an event that came
        // earlier is found at once. Only matching names raise seen: for n = 1 the first match is
        // compared as 0 and passed over, the second as 1 and taken. When the limit runs out, found
        // stays empty.
        cv_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const auto& [event, payload] : events_) {
                if (event == name && seen++ == n) {
                    found = payload;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, Json>> events_;
};

// Fixed answers, so what a launch derives from the launcher's own path does not depend on where
// the test binary lies.
class FixedOwnProcess final : public OwnProcess {
  public:
    std::vector<std::string> command_line() override { return {"/opt/tarnwick/tarnwick-launcher"}; }
    Result<fs::path> program_path() override { return fs::path("/opt/tarnwick/tarnwick-launcher"); }
};

// Counts the starts it passes on; with no starter behind it, every start fails.
class CountingStarter final : public ProcessStarter {
  public:
    explicit CountingStarter(ProcessStarter* real) : real_(real) {}
    Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec) override {
        {
            // The spec is recorded before the start is tried, so failed starts count too. The lock
            // ends with this block and is not held while a process is being started.
            std::lock_guard lock(mutex_);
            specs_.push_back(spec);
        }
        if (real_ == nullptr) {
            return fail("no process is started in this test");
        }
        return real_->start(spec);
    }
    std::vector<ProcessSpec> specs() const {
        std::lock_guard lock(mutex_);
        return specs_;
    }

  private:
    // Borrowed, not owned: a starter given here must outlive this object.
    ProcessStarter* real_;
    mutable std::mutex mutex_;
    std::vector<ProcessSpec> specs_;
};

// The files of one build: their bytes and the list the games server gives for them.
class BuildFiles {
  public:
    BuildFiles& add(const std::string& path, std::string bytes) {
        // Asked before the assignment below, which would itself insert the path. Adding a path
        // again replaces its bytes but keeps its place: a, b, a gives the list a, b with the newer
        // bytes for a.
        if (!files_.contains(path)) {
            order_.push_back(path);
        }
        files_[path] = std::move(bytes);
        return *this;
    }
    // Puts the fake game's executable at the path, so a launch of the installed build has
    // something real to run.
    BuildFiles& add_program(const std::string& path) { return add(path, fake_game_bytes()); }
    std::vector<ManifestFile> list() const {
        std::vector<ManifestFile> out;
        // Goes by the order of adding, since the map would give the paths sorted. Size and digest
        // are worked out from the bytes held, so the list agrees with what write_to puts on disk.
        for (const std::string& path : order_) {
            const std::string& bytes = files_.at(path);
            out.push_back(ManifestFile{path, bytes.size(), sha256_hex(bytes)});
        }
        return out;
    }
    void write_to(const fs::path& folder) const {
        for (const auto& [path, bytes] : files_) {
            write_file(folder / path, bytes);
        }
    }
    const std::map<std::string, std::string>& bytes() const { return files_; }

  private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> order_;
};

// Five files. The open-files test adds 300 modules to them for the 305 it speaks of, so a file
// added here shifts that number.
inline BuildFiles cf1_build() {
    BuildFiles build;
    build.add_program("tarnwick/runtime/pythonw.exe")
        .add("tarnwick/runtime/python311.zip", "runtime library")
        .add("tarnwick/app/cf1_launcher.py", "print('cf1')\n")
        .add("tarnwick/app/common.py", "x = 1\n")
        .add("Cairnfall/_live_/Cairnfall.exe", "MZ the game client");
    return build;
}

// Has the same program path as cf1_build but a launcher script and client of its own.
inline BuildFiles cf1_beta_build() {
    BuildFiles build;
    build.add_program("tarnwick/runtime/pythonw.exe")
        .add("tarnwick/app/cf1beta_launcher.py", "print('beta')\n")
        .add("Cairnfall/GameClientApp.exe", "MZ the beta client");
    return build;
}

inline BuildFiles brackenmoor_build() {
    BuildFiles build;
    build.add_program("Brackenmoor.exe").add("Brackenmoor/Content/Paks/base.pak", "pak");
    return build;
}

// Wraps the entries in the object form of a reply, under the files key.
inline Json build_reply(const std::vector<ManifestFile>& files) {
    Json list = Json::array();
    for (const ManifestFile& file : files) {
        list.push_back(to_json(file));
    }
    return Json{{"build", "b1"}, {"files", list}};
}

inline const std::string kTicket = "Tk3-pass_0123456789abc";  // 22 characters

// One user's world: folders, games state, services. Tests that need several fresh worlds make
// them one after another.
class LaunchWorld {
  public:
    // A session token is there from the start. PATH is the only variable the runner's lookup finds
    // until a test adds more, so the environment of the machine running the tests does not show
    // through it.
    LaunchWorld() {
        games.set_token(std::string("session-token"));
        env_vars["PATH"] = "/usr/bin:/bin";
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path install_of(const std::string& game) const { return home() / "Tarnwick Games" / game; }

    // Writes the build into the game's folder and records it in installs.json.
    fs::path install(const std::string& game, const BuildFiles& build) {
        const fs::path folder = install_of(game);
        build.write_to(folder);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns the folder.
        EXPECT_TRUE(games.installs().record(game, folder));
        return folder;
    }

    LaunchServices services(HttpClient& http, ProcessStarter& starter) {
        // Looks names up in env_vars in place of the real environment, under a lock because a
        // launch may ask from another thread while the test changes the map. A missing name gives
        // no value, which differs from an empty one.
        RunnerSettings runner{[this](const char* name) -> std::optional<std::string> {
                                  std::lock_guard lock(env_mutex);
                                  auto it = env_vars.find(name);
                                  return it == env_vars.end() ? std::nullopt
                                                              : std::optional(it->second);
                              },
                              roots.local_data};
        // The default exit hooks only keep what they are handed: collected crashes go to a list
        // for the test to read, and nothing is queued for upload.
        ExitServices exits{
            games,
            events,
            [this] { return reports_on.load(); },
            [this] {
                return reports::EvidenceFolders{home() / ".local" / "share", home() / "Documents"};
            },
            "ada",
            [this](reports::GameExit exit, std::optional<fs::path> local,
                   std::optional<fs::path> documents) {
                std::lock_guard lock(collected_mutex);
                collected.push_back({std::move(exit), local, documents});
            }};
        LaunchSettings settings;
        settings.build_lookup.api_base = api_base;
        settings.build_lookup.token_policy = TokenPolicy{api_base, true};
        if (lookup_timeout) {
            settings.build_lookup.timeout = *lookup_timeout;
        }
        settings.exchange_url = exchange_url;
        // Filled by position. The caller's http and starter are passed in beside the world's own
        // members, so they too have to last as long as the launch needs them.
        return LaunchServices{
            games, tasks, http,   credentials,      processes,          clock, starter, own,
            roots, links, runner, std::move(exits), std::move(settings)};
    }

    struct Collected {
        reports::GameExit exit;
        std::optional<fs::path> local;
        std::optional<fs::path> documents;
    };
    std::vector<Collected> collected_so_far() {
        std::lock_guard lock(collected_mutex);
        return collected;
    }

    // The order of declaration matters: roots is worked out from dir and games from roots, and
    // members are built from top to bottom. Being first, dir is also destroyed last, after
    // everything that uses its folders.
    TempDir dir;
    FolderRoots roots = folder_roots_for(dir.path() / "home", dir.path() / "home/.local/share",
                                         "uk.tarnwick.launcher");
    Games games{installs_file(roots)};
    ThreadPoolRunner tasks{2, 2};
    MemoryCredentialStore credentials;
    FakeProcessTable processes;
    FakeWaitClock clock;
    PosixProcessStarter posix;
    FixedOwnProcess own;
    LinuxLinkTest links;
    WaitableSink events;
    std::atomic<bool> reports_on{false};
    // Loopback port 1, so until a test names its own server a lookup stays on this machine.
    std::string api_base = "http://127.0.0.1:1/api";
    std::optional<std::chrono::milliseconds> lookup_timeout;  // the launcher's own when unset
    std::string exchange_url = "http://127.0.0.1:1/auth/tarnwick/exchange";
    std::mutex env_mutex;
    std::map<std::string, std::string> env_vars;
    // Guards collected, which the exit hook may fill from another thread; a test reads it through
    // collected_so_far.
    std::mutex collected_mutex;
    std::vector<Collected> collected;
};

// gtest makes a new fixture object for each test, so every test gets fresh folders, games state
// and events.
class LaunchFixture : public ::testing::Test, public LaunchWorld {};

}  // namespace tw::testing
