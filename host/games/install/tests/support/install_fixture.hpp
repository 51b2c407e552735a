#pragma once
// What the install commands' tests share: a folder tree of their own with the folder rules over
// it, a loopback file server with real bytes, the commands over real task threads, and a sink
// that records every event.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "command/command_table.hpp"
#include "download/file_url.hpp"
#include "download/sha256.hpp"
#include "games/games_state.hpp"
#include "games/install/install_commands.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_roots.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

struct SeenEvent {
    std::string name;
    Json payload;
};

class EventLog final : public EventSink {
  public:
    void emit(const std::string& event, const Json& payload) override {
        std::function<void(const SeenEvent&)> hook;
        {
            std::lock_guard lock(mutex_);
            events_.push_back({event, payload});
            hook = on_event;
        }
        if (hook) {
            hook(SeenEvent{event, payload});
        }
    }
    // Runs on the sending thread after each event is recorded; set before the work starts.
    std::function<void(const SeenEvent&)> on_event;
    void emit_to(const std::string&, const std::string& event, const Json& payload) override {
        emit(event, payload);
    }
    std::vector<SeenEvent> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The payloads of "install-progress" events of one stage.
    std::vector<Json> stage(const std::string& stage) const {
        std::vector<Json> out;
        for (const auto& event : all()) {
            if (event.name == "install-progress" && event.payload["stage"] == stage) {
                out.push_back(event.payload);
            }
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<SeenEvent> events_;
};

inline std::string sha256_hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hex_digest();
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline Json to_json_list(const std::vector<ManifestFile>& files) {
    Json out = Json::array();
    for (const auto& file : files) {
        out.push_back(to_json(file));
    }
    return out;
}

inline Json sized_list(const std::vector<ManifestFile>& files) {
    Json out = Json::array();
    for (const auto& file : files) {
        out.push_back(Json{{"path", file.path}, {"size", file.size}});
    }
    return out;
}

// Bytes that differ from file to file and are not all alike within one.
inline std::string content_of(std::uint64_t seed, std::size_t size) {
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x);
    }
    return out;
}

using CallAnswer = tw::Answer;

class InstallFixture : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path top = dir.path() / "root";
    Games games{top / "home/me/.local/share/tarnwick/installs.json"};
    LinuxLinkTest links;
    LinuxFileOwners owners;
    FakeDriveTypes drives;
    FakeFreeSpace space{500'000'000'000};
    RecordingLockdown lockdown;
    FolderServices folders{roots(), links, owners, drives, space, lockdown};
    ScriptServer server;
    ThreadPoolRunner runner{PoolSizes{2, 2, 2}};
    EventLog events;
    std::mutex notices_mutex;
    std::vector<std::string> notices;
    CommandTable table;

    FolderRoots roots() const { return tree_roots(top); }

    void SetUp() override {
        fs::create_directories(top / "home/me/Games");
        fs::create_directories(top / "home/me/.local/share/tarnwick");
        InstallServices services{
            games, folders, runner, events, server.origin(), [this](const std::string& text) {
                std::lock_guard lock(notices_mutex);
                notices.push_back(text);
            }};
        services.token_policy = TokenPolicy{server.origin(), true};
        // A download sees a pause within a poll of its own, which a loaded machine can stretch
        // to seconds: the wait for it to stop is ten seconds of quick looks, paid in full only
        // by the test of a job that never stops.
        services.stop_poll = std::chrono::milliseconds(10);
        services.stop_tries = 1000;
        add_install_commands(table, services);
    }

    void TearDown() override { runner.join(); }

    std::string at(const std::string& relative) const { return (top / relative).string(); }

    // Serves the bytes as one build file of the game and gives its list entry.
    ManifestFile serve(const std::string& path, const std::string& bytes,
                       const std::string& build = "b1", const std::string& game = "cf1") {
        ManifestFile file{path, bytes.size(), sha256_hex(bytes)};
        ServedFile served;
        served.content = std::make_shared<const std::string>(bytes);
        served.size = bytes.size();
        served.etag = file.sha256;
        server.serve(file_url("", game, build, path), std::move(served));
        return file;
    }

    // Calls a command as the dispatcher would and waits for its answer.
    CallAnswer call(std::string_view name, Json args,
                    std::chrono::seconds deadline = std::chrono::seconds(300)) {
        auto answer = start(name, std::move(args));
        if (answer.wait_for(deadline) != std::future_status::ready) {
            return fail("<no answer in time>");
        }
        return answer.get();
    }

    std::future<CallAnswer> start(std::string_view name, Json args) {
        const Command* command = table.find(name);
        auto promise = std::make_shared<std::promise<CallAnswer>>();
        auto future = promise->get_future();
        if (command == nullptr) {
            promise->set_value(fail("no such command"));
            return future;
        }
        if (command->runs != RunsOn::Async) {
            promise->set_value(command->body(Payload(std::move(args)), CallContext{"main"}));
            return future;
        }
        command->start(
            Payload(std::move(args)), CallContext{"main"},
            Reply(command->name, [promise](CallAnswer a) { promise->set_value(std::move(a)); }));
        return future;
    }

    static std::string error_of(const CallAnswer& answer) {
        return answer ? "<success: " + answer->dump() + ">" : answer.error();
    }

    Json install_args(const std::string& game, const std::string& folder,
                      const std::vector<ManifestFile>& files, bool verify_only = false,
                      const std::string& build = "b1") {
        return Json{{"game", game},
                    {"version", build},
                    {"baseUrl", server.origin()},
                    {"dir", folder},
                    {"files", to_json_list(files)},
                    {"limitKbps", nullptr},
                    {"verifyOnly", verify_only}};
    }

    // Every listed file stands in the folder with its listed digest.
    ::testing::AssertionResult verifies(const fs::path& folder,
                                        const std::vector<ManifestFile>& files) {
        for (const auto& file : files) {
            const auto bytes = read_file(folder / file.path);
            if (!fs::is_regular_file(fs::symlink_status(folder / file.path)) ||
                sha256_hex(bytes) != file.sha256) {
                return ::testing::AssertionFailure() << file.path << " does not verify";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::optional<std::string> recorded(const std::string& game) {
        const auto all = games.installs().load();
        const auto it = all.find(game);
        return it == all.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

}  // namespace tw::testing
