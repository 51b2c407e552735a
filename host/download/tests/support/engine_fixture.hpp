#pragma once
// What the engine's tests share: a loopback server with generated files, a temporary install
// folder, clocks the tests control, and a sink that records events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_files.hpp"
#include "download/file_url.hpp"
#include "download/sha256_file.hpp"
#include "platform/thread_pool_runner.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"

namespace tw::testing {

// A clock that moves only when the run skips an idle wait: what a test reads on it is the sum of
// the waits the rules asked for, however slowly the machine runs the work between them.
// `on_skip` runs after each jump.
class SkippingClock final : public EngineClock {
  public:
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool skip_to(time_point deadline) override {
        {
            std::lock_guard lock(mutex_);
            now_ = std::max(now_, deadline);
        }
        if (on_skip) {
            on_skip(now());
        }
        return true;
    }
    std::function<void(time_point)> on_skip;

  private:
    std::mutex mutex_;
    time_point now_ = std::chrono::steady_clock::now();
};

// The real clock, which remembers what it last told each thread: an event stamped with the
// emitting thread's last reading carries the time the run decided on, not the time the sink got
// to it.
class ReadingClock final : public EngineClock {
  public:
    time_point now() override {
        const auto at = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (readings_.empty()) {
            first_ = at;
        }
        readings_[std::this_thread::get_id()] = at;
        return at;
    }
    bool skip_to(time_point) override { return false; }
    time_point last_on_this_thread() const {
        std::lock_guard lock(mutex_);
        auto it = readings_.find(std::this_thread::get_id());
        return it == readings_.end() ? time_point{} : it->second;
    }
    // The first reading, which a run takes as its start.
    time_point first() const {
        std::lock_guard lock(mutex_);
        return first_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::thread::id, time_point> readings_;
    time_point first_{};
};

// Every reading a second after the one before, so each piece a run receives is due for a
// progress event and the events tell what has arrived. Waits are real: none is skipped.
class SteppingClock final : public EngineClock {
  public:
    time_point now() override {
        std::lock_guard lock(mutex_);
        now_ += std::chrono::seconds(1);
        return now_;
    }
    bool skip_to(time_point) override { return false; }

  private:
    std::mutex mutex_;
    time_point now_ = std::chrono::steady_clock::now();
};

struct RecordedEvent {
    std::string name;
    Json payload;
    std::chrono::steady_clock::time_point at;
};

class RecordingSink final : public EventSink {
  public:
    void emit(const std::string& event, const Json& payload) override {
        const auto at = stamp ? stamp() : std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            events_.push_back({event, payload, at});
        }
        changed_.notify_all();
    }
    void emit_to(const std::string&, const std::string& event, const Json& payload) override {
        emit(event, payload);
    }
    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Waits for an event that meets the test; false when a deadline far beyond any slow machine
    // passed first.
    bool wait_for(const std::function<bool(const RecordedEvent&)>& test) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120),
                                 [&] { return std::ranges::any_of(events_, test); });
    }
    // What an event's time is taken from; the sink's own reading of the clock when unset.
    std::function<std::chrono::steady_clock::time_point()> stamp;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The request target of a listed path, encoded as the engine sends it.
inline std::string file_route(const std::string& path) {
    return file_url("", "cf1", "b1", path);
}

class EngineTest : public ::testing::Test {
  protected:
    ScriptServer server;
    TempDir dir;
    ThreadPoolRunner runner{1, 2};
    RecordingSink events;
    SkippingClock clock;
    std::atomic<bool> pause{false};
    std::mutex token_mutex;
    std::optional<std::string> token = "tok-1";
    TokenPolicy policy{"", true};
    EngineClock* engine_clock = &clock;  // none: the system's
    std::chrono::seconds stall_limit{60};
    EngineSettings settings{};

    void SetUp() override { policy.origin = server.origin(); }

    // Serves a generated file and gives its file-list entry.
    ManifestFile serve(const std::string& path, std::uint64_t size, std::uint64_t seed) {
        ManifestFile file{path, size, generated_sha256(seed, size)};
        server.serve(file_route(path), ServedFile{size, seed, file.sha256});
        return file;
    }

    RunServices services() {
        RunServices out{runner, [this] {
                            std::lock_guard lock(token_mutex);
                            return token;
                        }};
        out.clock = engine_clock;
        out.token_policy = policy;
        out.stall_limit = stall_limit;
        return out;
    }

    Status run(const std::vector<ManifestFile>& files, std::uint64_t rate = 0,
               std::string base = "") {
        auto targets = resolve_targets(files, dir.path());
        if (!targets) {
            return fail(targets.error());
        }
        ProgressTarget progress{events, "cf1.beta", std::nullopt};
        auto s = services();
        return download_files(*targets, dir.path(),
                              DownloadSource{base.empty() ? server.origin() : base, "cf1", "b1"},
                              pause, s, progress, rate, settings);
    }

    std::filesystem::path at(const std::string& path) const { return dir.path() / path; }

    bool verified(const ManifestFile& file) const {
        std::atomic<bool> never{false};
        auto digest = sha256_file(at(file.path), never, nullptr);
        return digest && *digest == file.sha256;
    }

    // Writes the first `length` bytes of a generated file (or other bytes) as a part file.
    void write_part(const std::string& name, std::uint64_t seed, std::uint64_t length,
                    std::uint64_t offset = 0) {
        std::vector<char> bytes(length);
        generated_bytes(seed, offset, bytes);
        std::filesystem::create_directories(at(name).parent_path());
        FILE* f = std::fopen(at(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

}  // namespace tw::testing
