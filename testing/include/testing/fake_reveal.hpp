#pragma once
// Reveal for tests: records the folders it was asked to show; can be told to fail.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/reveal.hpp"

namespace tw::testing {

class FakeReveal final : public Reveal {
  public:
    void fail_with(std::string text) { failure_ = std::move(text); }
    Status reveal(const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(folder);
        if (failure_) {
            return fail(*failure_);
        }
        return {};
    }
    std::vector<std::filesystem::path> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
    std::vector<std::filesystem::path> shown_;
};

}  // namespace tw::testing
