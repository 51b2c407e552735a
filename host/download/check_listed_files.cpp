/*
 * Compares the listed files with what stands in a folder and collects the indices of those that do
 * not match. Each queued check carries a future that a hash task fulfils, and the calling thread
 * takes the futures from the front, so outcomes and the first error follow the list whatever order
 * the hashes end in. The tasks share the quit flag, the pause flag and one byte counter per file
 * with that thread. They also use the caller's objects by reference, which is why the checker
 * waits for them before it goes away.
 */
#include "download/check_listed_files.hpp"

#include <cerrno>

#include <deque>
#include <future>
#include <memory>
#include <optional>

#include "download/file_messages.hpp"
#include "download/file_spot.hpp"
#include "download/sha256.hpp"
#include "download/sha256_file.hpp"

namespace tw {

namespace {

// The listed file as it stands beneath the folder, opened for hashing: none when there is no
// plain file there to count (absent, a link anywhere on its way, a pipe or another special file).
// A link never counts as a listed file, whatever it points to.
Result<std::optional<FileHandle>> open_listed_file(const FolderHandle& root,
                                                   const std::filesystem::path& folder,
                                                   const TargetFile& target) {
    auto spot = open_file_spot(root, folder, target.target, false);
    // A failure to reach the file's folder counts as a missing file, whatever the error; only the
    // open below tells errors apart.
    if (!spot) {
        return std::optional<FileHandle>();
    }
    auto file = spot->folder->open_file(spot->name, FileOpen::Read);
    if (file) {
        return std::optional<FileHandle>(std::move(*file));
    }
    const std::error_code& error = file.error();
    // These errors mean there is nothing to count. Another one, such as EACCES, is returned, so an
    // unreadable file is not taken for a missing one.
    const bool not_there = error.category() == file_refusal_category() || error.value() == ENOENT ||
                           error.value() == ELOOP || error.value() == ENOTDIR;
    if (not_there) {
        return std::optional<FileHandle>();
    }
    return fail(could_not("open", target.target, error));
}

// Whether the file in the folder is the listed one.
Result<bool> is_listed_file(const FolderHandle& root, const std::filesystem::path& folder,
                            const TargetFile& target, const std::function<bool()>& stop,
                            std::atomic<std::uint64_t>& counter) {
    auto opened = open_listed_file(root, folder, target);
    if (!opened) {
        return fail(opened.error());
    }
    if (!*opened) {
        return false;
    }
    auto length = (*opened)->size();
    // Comparing the size first settles a file of another length without reading it.
    if (!length || *length != target.file.size) {
        return false;
    }
    // A digest that could not be finished is an error, not a mismatch: returning false would put
    // the file on the fetch list.
    auto digest = sha256_open_file(**opened, target.target, stop, &counter);
    if (!digest) {
        return fail(digest.error());
    }
    return same_digest_text(*digest, target.file.sha256);
}

struct Check {
    std::size_t index = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> counter;
    std::future<Result<bool>> outcome;
};

class Checker {
  public:
    Checker(const FolderHandle& root, const std::filesystem::path& root_path,
            const std::vector<TargetFile>& targets, const std::atomic<bool>& pause,
            TaskRunner& tasks)
        : root_(root), root_path_(root_path), targets_(targets), pause_(pause), tasks_(tasks) {}

    // Hashes still running stop at their next look and are waited for: they read the folder
    // and the pause flag, which the caller owns.
    ~Checker() {
        // The flag is set before the first wait; otherwise the queued files would be hashed to
        // their end first.
        quit_->store(true);
        for (auto& check : ahead_) {
            check.outcome.wait();
        }
    }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    // Queues files until CHECK_AHEAD are on the way or the list ends.
    void fill() {
        // With 300 files the first call queues 0 to 255; after one pop the next call queues 256.
        while (ahead_.size() < CHECK_AHEAD && next_ < targets_.size()) {
            queue(next_++);
        }
    }

    bool empty() const { return ahead_.empty(); }
    // Needs a queue that is not empty. The reference survives fill(), since push_back on a deque
    // moves no elements, but not pop().
    Check& front() { return ahead_.front(); }
    void pop() { ahead_.pop_front(); }

  private:
    void queue(std::size_t index) {
        auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
        auto promise = std::make_shared<std::promise<Result<bool>>>();
        // The check is stored before its task is spawned, so the destructor finds it and waits.
        ahead_.push_back(Check{index, counter, promise->get_future()});
        // The task uses `this` only before the promise is set, because the destructor may stop
        // waiting from then on.
        tasks_.spawn_hash([this, index, counter, promise, quit = quit_] {
            std::function<bool()> stop = [this, quit] { return quit->load() || pause_.load(); };
            // An exception becomes a failed result, so get() hands it over like other errors
            // instead of throwing.
            try {
                promise->set_value(
                    is_listed_file(root_, root_path_, targets_[index], stop, *counter));
            } catch (const std::exception& e) {
                promise->set_value(fail(std::string("the hash task failed: ") + e.what()));
            } catch (...) {
                promise->set_value(fail(std::string("the hash task failed")));
            }
        });
    }

    const FolderHandle& root_;
    const std::filesystem::path& root_path_;
    const std::vector<TargetFile>& targets_;
    const std::atomic<bool>& pause_;
    TaskRunner& tasks_;
    std::shared_ptr<std::atomic<bool>> quit_ = std::make_shared<std::atomic<bool>>(false);
    std::deque<Check> ahead_;
    std::size_t next_ = 0;
};

}  // namespace

Result<std::vector<std::size_t>> check_listed_files(const FolderHandle& root,
                                                    const std::filesystem::path& root_path,
                                                    const std::vector<TargetFile>& targets,
                                                    const std::atomic<bool>& pause,
                                                    TaskRunner& tasks, std::uint64_t total,
                                                    const VerifyReporter& reporter) {
    std::vector<std::size_t> to_fetch;
    std::uint64_t done = 0;
    Checker checker(root, root_path, targets, pause, tasks);
    checker.fill();
    while (!checker.empty()) {
        Check& head = checker.front();
        // Waiting in steps lets progress move within one large file: with 500 bytes done and 120
        // counted, 620 is reported. Files hashed ahead are left out until they reach the front.
        while (head.outcome.wait_for(JOB_POLL) != std::future_status::ready) {
            if (reporter) {
                reporter(done + head.counter->load(), total);
            }
        }
        auto listed = head.outcome.get();
        // Copied out because pop() destroys the entry that head refers to.
        const std::size_t index = head.index;
        checker.pop();
        checker.fill();
        if (!listed) {
            return fail(listed.error());
        }
        if (!*listed) {
            to_fetch.push_back(index);
            continue;
        }
        done += targets[index].file.size;
        if (reporter) {
            reporter(done, total);
        }
    }
    return to_fetch;
}

}  // namespace tw
