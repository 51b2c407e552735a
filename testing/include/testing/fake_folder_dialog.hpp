#pragma once
// A folder dialog for tests: records every opening and answers from a script.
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
    using Answer = Result<std::optional<std::filesystem::path>>;

    void answer_next(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    Result<std::optional<std::filesystem::path>> choose_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) override {
        std::lock_guard lock(mutex_);
        openings_.push_back(Opening{title, start});
        if (answers_.empty()) {
            return std::optional<std::filesystem::path>();  // the user cancelled
        }
        Answer next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }
    std::vector<Opening> openings() const {
        std::lock_guard lock(mutex_);
        return openings_;
    }

  private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Opening> openings_;
};

}  // namespace tw::testing
