#pragma once
// A folder dialog for tests: records every opening and answers from a script, at once, or stays
// open until the test closes it.
#include <deque>
#include <mutex>
#include <vector>

#include "platform/folder_dialog.hpp"

namespace tw::testing {

class FakeFolderDialog final : public FolderDialog {
  public:
    struct Opening {
        std::string title;
        std::optional<std::filesystem::path> start;
    };

    // The next opening answers at once with this.
    void answer_next(std::optional<std::filesystem::path> chosen) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(chosen));
    }
    // Openings without a scripted answer stay open until close_all(); otherwise they answer as
    // cancelled at once.
    void keep_open() {
        std::lock_guard lock(mutex_);
        keep_open_ = true;
    }
    void choose_folder(const std::string& title, const std::optional<std::filesystem::path>& start,
                       Chosen chosen) override {
        std::optional<std::filesystem::path> answer;
        {
            std::lock_guard lock(mutex_);
            openings_.push_back(Opening{title, start});
            if (answers_.empty() && keep_open_) {
                open_.push_back(std::move(chosen));
                return;
            }
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        chosen(std::move(answer));
    }
    // Every dialog still open answers with `chosen`.
    void close_all(std::optional<std::filesystem::path> chosen = std::nullopt) {
        std::vector<Chosen> open;
        {
            std::lock_guard lock(mutex_);
            open.swap(open_);
        }
        for (auto& answer : open)
            answer(chosen);
    }
    std::size_t open_count() const {
        std::lock_guard lock(mutex_);
        return open_.size();
    }
    std::vector<Opening> openings() const {
        std::lock_guard lock(mutex_);
        return openings_;
    }

  private:
    mutable std::mutex mutex_;
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::vector<Opening> openings_;
    std::vector<Chosen> open_;
    bool keep_open_ = false;
};

}  // namespace tw::testing
