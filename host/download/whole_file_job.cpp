#include <fmt/format.h>

#include <utility>
#include <vector>

#include "download/checked_placement.hpp"
#include "download/fetch_job.hpp"
#include "download/file_messages.hpp"
#include "download/jobs.hpp"
#include "download/sha256.hpp"
#include "download/sha256_file.hpp"
#include "download/status_message.hpp"
#include "download/stream_writer.hpp"

namespace tw {

namespace {

// What an earlier run left in the part file, hashed.
struct Prefix {
    Sha256 hash;
    std::uint64_t have = 0;
};

Result<Prefix> hash_prefix(FileHandle& part, const std::filesystem::path& shown,
                           const std::function<bool()>& stop) {
    Prefix prefix;
    const std::span<char> buffer = hash_read_buffer();
    part.advise_sequential();
    for (;;) {
        if (stop()) {
            return fail("paused");
        }
        auto n = part.read(buffer);
        if (!n) {
            return fail(could_not("read", shown, n.error()));
        }
        if (*n == 0) {
            return prefix;
        }
        prefix.hash.update(buffer.first(*n));
        prefix.have += *n;
    }
}

class WholeFileJob final : public FetchJob {
  public:
    WholeFileJob(RunState& run, CURLM* multi, const TargetFile& target)
        : FetchJob(run, multi), target_(target) {}
    WholeFileJob(const WholeFileJob&) = delete;
    WholeFileJob& operator=(const WholeFileJob&) = delete;

    void start() override {
        auto spot = open_file_spot(run_.root, run_.root_path, target_.target, true);
        if (!spot) {
            return fail_with(spot.error());
        }
        spot_ = std::move(*spot);
        // A sidecar beside a small file is left from a time the file was listed larger.
        (void)spot_.folder->remove_file(spot_.sidecar_name());
        // Whatever cannot be opened as this run's own part file (absent, a link, a pipe, a file
        // with another name) counts as empty and is replaced when the answer comes.
        auto part = spot_.folder->open_file(spot_.part_name(), FileOpen::ReadWrite);
        if (!part) {
            return resume_from(Prefix{});
        }
        // The bytes resumed from are hashed from this descriptor, and the rest is written through
        // it, so the digest covers exactly the file that is put in place.
        part_ = std::make_shared<FileHandle>(std::move(*part));
        prefix_task_.emplace(
            run_.services.tasks, run_.pause, run_.waker,
            [part = part_, shown = spot_.part_path()](const std::function<bool()>& stop) {
                return hash_prefix(*part, shown, stop);
            });
    }

    void tick(time_point now) override {
        if (awaiting_digest_) {
            if (auto failed = stream_->failure()) {
                return fail_writing(*failed);
            }
            if (auto digest = stream_->digest()) {
                awaiting_digest_ = false;
                check_and_place(*digest);
            }
            return;
        }
        if (prefix_task_) {
            if (auto done = prefix_task_->take()) {
                prefix_task_.reset();
                if (!*done) {
                    return fail_with(done->error());
                }
                return resume_from(std::move(**done));
            }
            return;
        }
        FetchJob::tick(now);
    }

    bool hashing() const override {
        return prefix_task_.has_value() || awaiting_digest_ || (stream_ && stream_->busy());
    }

    bool settling() const override { return awaiting_digest_; }

    void drop() override {
        keep_what_arrived();
        prefix_task_.reset();
        FetchJob::drop();
        part_.reset();
    }

  private:
    void resume_from(Prefix prefix) {
        hash_ = std::move(prefix.hash);
        have_ = prefix.have;
        if (have_ > target_.file.size) {
            start_over();
        }
        if (have_ == target_.file.size) {
            if (!part_) {
                auto created = spot_.folder->open_file(spot_.part_name(), FileOpen::CreateFresh);
                if (!created) {
                    return fail_with(could_not("create", spot_.part_path(), created.error()));
                }
                part_ = std::make_shared<FileHandle>(std::move(*created));
            }
            run_.done += have_;
            return finish();
        }
        begin_fetch(target_.file, have_ == 0 ? RangeRequest::none() : RangeRequest::from(have_));
    }

    // Forgets the part file: its name goes, the bytes come again from the start.
    void start_over() {
        have_ = 0;
        stream_.reset();
        hash_.reset();
        part_.reset();
        (void)spot_.folder->remove_file(spot_.part_name());
    }

    bool on_response(long status, const ResponseHeaders&) override {
        const bool ranged = asked_range().kind != RangeRequest::Kind::None;
        if (status == 200) {
            stream_.reset();
            hash_.reset();
            have_ = 0;
            part_.reset();
            auto part = spot_.folder->open_file(spot_.part_name(), FileOpen::CreateFresh);
            if (!part) {
                fail_with(could_not("create", spot_.part_path(), part.error()));
                return false;
            }
            part_ = std::make_shared<FileHandle>(std::move(*part));
        } else if (status == 206 && ranged && part_) {
            // The range is not checked: a wrong part fails the digest at the end.
        } else if (status == 206) {
            // Part of a file nobody asked part of: the server's fault, whatever the disk holds.
            fail_with(fmt::format("download failed: the server sent the wrong part of {}",
                                  target_.file.path));
            return false;
        } else if (status == 416 && ranged && !restarted_) {
            // The server has less of the file than the part file holds: the part file is of
            // something else. Once per run, the file starts again from nothing.
            restarted_ = true;
            start_over();
            refetch(RangeRequest::none());
            return false;
        } else {
            fail_with(download_status_message(status));
            return false;
        }
        run_.done += have_;
        if (!stream_) {
            stream_.emplace(run_.services.tasks, run_.waker, part_, have_,
                            std::exchange(hash_, Sha256()));
        }
        return true;
    }

    bool behind() override { return stream_ && stream_->behind(); }

    bool on_piece(std::span<const char> piece) override {
        if (run_.paused()) {
            keep_what_arrived();
            fail_with("paused");
            return false;
        }
        // A body longer than the listed size is not what was asked for; stop before it fills
        // the disk.
        if (piece.size() > target_.file.size - have_) {
            stream_.reset();
            part_.reset();
            fail_with(fmt::format("download failed: the server sent more of {} than asked",
                                  target_.file.path));
            return false;
        }
        if (auto failed = stream_->failure()) {
            fail_writing(*failed);
            return false;
        }
        // Written and hashed on the pool, a MiB at a time.
        stream_->add(piece);
        have_ += piece.size();
        progress_step(piece.size());
        return true;
    }

    void fail_writing(const std::error_code& error) {
        stream_.reset();
        part_.reset();
        fail_with(could_not("write to", spot_.part_path(), error));
    }

    // A run that ends keeps what arrived for the next one to resume from, if it can.
    void keep_what_arrived() {
        if (stream_) {
            (void)stream_->write_rest();
            stream_.reset();
        }
    }

    void on_body_end() override { finish(); }

    void on_body_failed(std::string text) override {
        keep_what_arrived();
        part_.reset();
        fail_with(std::move(text));
    }

    // The digest of every byte written, hashed on the pool as they arrived (or, when the part
    // file already held them all, while it was read), then the file placed.
    void finish() {
        if (!stream_) {
            return check_and_place(hash_.hex_digest());
        }
        stream_->finish();
        awaiting_digest_ = true;
        if (auto digest = stream_->digest()) {
            awaiting_digest_ = false;
            check_and_place(*digest);
        }
    }

    // The check that the part file is still the file written stays right before the rename.
    void check_and_place(const std::string& digest) {
        stream_.reset();
        if (!same_digest_text(digest, target_.file.sha256)) {
            part_.reset();
            (void)spot_.folder->remove_file(spot_.part_name());
            return fail_with(fmt::format(
                "{} failed its integrity check; it will be downloaded again.", target_.file.path));
        }
        auto placed = place_checked_file(target_.file.path, spot_, *part_);
        part_.reset();
        if (!placed) {
            return fail_with(placed.error());
        }
        succeed();
    }

    const TargetFile& target_;
    FileSpot spot_;
    // Shared with the prefix hash while it runs, then with the stream while it writes.
    std::shared_ptr<FileHandle> part_;
    Sha256 hash_;                         // what the part file held, until the stream takes it
    std::optional<StreamWriter> stream_;  // writes and hashes the bytes as they arrive
    bool awaiting_digest_ = false;
    std::uint64_t have_ = 0;  // bytes received, counted from the start of the file
    bool restarted_ = false;
    std::optional<BlockingTask<Prefix>> prefix_task_;
};

}  // namespace

std::unique_ptr<Job> make_whole_file_job(RunState& run, CURLM* multi, const TargetFile& target) {
    return std::make_unique<WholeFileJob>(run, multi, target);
}

}  // namespace tw
