#pragma once
// A self-update platform for tests: each step answers what the test scripted and records what it
// was given; a download can be held until the test lets it finish.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/self_update.hpp"

namespace tw::testing {

class FakeSelfUpdate final : public SelfUpdatePlatform {
  public:
    // Scripted answers, used in order; without one a check finds nothing, a download fails and an
    // install succeeds.
    std::optional<std::string> prepare_error;
    std::deque<Result<std::optional<UpdateRecord>>> checks;
    std::deque<Result<PackageBytes>> downloads;
    std::optional<std::string> install_error;

    // What the steps were given.
    std::vector<UpdateCheckSettings> prepared;
    std::vector<UpdateRecord> downloaded;
    std::vector<std::pair<UpdateRecord, PackageBytes>> installed;

    static UpdateRecord record(std::string version) {
        UpdateRecord r;
        r.version = version;
        r.url = "https://games.example/packages/" + version;
        r.signature = "signature of " + version;
        return r;
    }
    static PackageBytes bytes(std::string text) {
        return std::make_shared<const std::string>(std::move(text));
    }

    // Downloads wait in the platform until release_downloads.
    void hold_downloads() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release_downloads() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    // Waits until this many downloads have begun.
    bool wait_for_downloads(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return downloaded.size() >= count; });
    }

    Result<PreparedCheck> prepare_check(const UpdateCheckSettings& settings) override {
        std::lock_guard lock(mutex_);
        prepared.push_back(settings);
        if (prepare_error) {
            return fail(*prepare_error);
        }
        return PreparedCheck{settings.endpoint, {}, settings.timeout, settings.installer_args};
    }

    Result<std::optional<UpdateRecord>> check(const PreparedCheck& check) override {
        std::lock_guard lock(mutex_);
        if (checks.empty()) {
            return std::nullopt;
        }
        auto next = std::move(checks.front());
        checks.pop_front();
        if (next && *next) {
            (*next)->installer_args = check.installer_args;
        }
        return next;
    }

    Result<PackageBytes> download(const UpdateRecord& record, const std::string&) override {
        std::unique_lock lock(mutex_);
        downloaded.push_back(record);
        Result<PackageBytes> answer = fail("no download scripted");
        if (!downloads.empty()) {
            answer = std::move(downloads.front());
            downloads.pop_front();
        }
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
        return answer;
    }

    Status install(const UpdateRecord& record, const PackageBytes& package) override {
        std::lock_guard lock(mutex_);
        installed.emplace_back(record, package);
        if (install_error) {
            return fail(*install_error);
        }
        return {};
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
};

}  // namespace tw::testing
