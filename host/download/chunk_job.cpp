#include <fmt/format.h>

#include <algorithm>

#include "download/checked_placement.hpp"
#include "download/fetch_job.hpp"
#include "download/file_messages.hpp"
#include "download/jobs.hpp"
#include "download/prefix_hash.hpp"
#include "download/sha256.hpp"
#include "download/status_message.hpp"
#include "download/stream_writer.hpp"

namespace tw {

namespace {

std::string integrity_text(const ChunkedFile& file) {
    return fmt::format("{} failed its integrity check; it will be downloaded again.",
                       file.file.path);
}

// The file's hash from its first job on, reading what is present from the start while the rest
// arrives: an error text when its part file cannot be opened. The file's lock is held.
std::optional<std::string> open_prefix_hash(RunState& run, ChunkedFile& file) {
    if (file.hash) {
        return std::nullopt;
    }
    auto part = file.spot.folder->open_file(file.spot.part_name(), FileOpen::Read);
    if (!part) {
        return could_not("open", file.spot.part_path(), part.error());
    }
    file.hash = std::make_shared<PrefixHash>(run.services.tasks, run.waker, run.pause,
                                             std::make_shared<FileHandle>(std::move(*part)),
                                             file.spot.part_path());
    file.hash->reach(present_prefix(file.done, file.ranges));
    return std::nullopt;
}

// The check of a chunked file once all its chunks are present: the rest of its hash, then
// placing or discarding it.
class Verification {
  public:
    Verification(RunState& run, ChunkedFile& file) : run_(run), file_(file) {}

    // An error text when the verification could not start.
    std::optional<std::string> start() {
        std::lock_guard lock(*file_.lock);
        if (auto saved = save_sidecar(file_); !saved) {
            return saved.error();
        }
        if (auto error = open_prefix_hash(run_, file_)) {
            return error;
        }
        file_.hash->finish(file_.file.size);
        running_ = true;
        return std::nullopt;
    }

    bool running() const { return running_; }
    void abandon() {
        if (!running_) {
            return;  // a job that does not verify leaves the hash to the file's other jobs
        }
        std::lock_guard lock(*file_.lock);
        running_ = false;
        file_.hash.reset();
    }

    // The outcome once the hash has finished.
    std::optional<Status> poll() {
        if (!running_) {
            return std::nullopt;
        }
        std::lock_guard lock(*file_.lock);
        auto digest = file_.hash->result();
        if (!digest) {
            return std::nullopt;
        }
        running_ = false;
        // The hash has ended; its descriptor now only tells which file was hashed.
        const auto hash = std::exchange(file_.hash, nullptr);
        if (!*digest) {
            return Status(fail(digest->error()));
        }
        file_.restart = true;
        if (!same_digest_text(**digest, file_.file.sha256)) {
            delete_partial(file_);
            return Status(fail(integrity_text(file_)));
        }
        (void)file_.spot.folder->remove_file(file_.spot.sidecar_name());
        return place_checked_file(file_.file.path, file_.spot, hash->file());
    }

  private:
    RunState& run_;
    ChunkedFile& file_;
    bool running_ = false;
};

class ChunkJob final : public FetchJob {
  public:
    ChunkJob(RunState& run, CURLM* multi, ChunkedFile& file, std::size_t chunk)
        : FetchJob(run, multi), file_(file), chunk_(chunk), verification_(run, file) {
        std::tie(start_, end_) = file.ranges[chunk];
    }
    ChunkJob(const ChunkJob&) = delete;
    ChunkJob& operator=(const ChunkJob&) = delete;

    void start() override {
        {
            std::lock_guard lock(*file_.lock);
            if (auto error = open_prefix_hash(run_, file_)) {
                return fail_with(*error);
            }
            pos_ = start_ + file_.done[chunk_];
        }
        if (pos_ >= end_) {
            return complete();
        }
        begin_fetch(file_.file, RangeRequest::between(pos_, end_ - 1));
    }

    void tick(time_point now) override {
        if (verification_.running()) {
            if (auto outcome = verification_.poll()) {
                *outcome ? succeed() : fail_with(outcome->error());
            }
            return;
        }
        if (stream_) {
            if (auto noted = note_written(); !noted) {
                fail_saving(noted.error());
                return;
            }
            if (ending_ && (stream_->complete() || stream_->failure())) {
                return end_body();
            }
        }
        FetchJob::tick(now);
    }

    bool behind() override { return stream_ && stream_->behind(); }
    bool hashing() const override {
        return verification_.running() || (stream_ && stream_->busy());
    }
    bool settling() const override { return verification_.running() || ending_; }

    void drop() override {
        verification_.abandon();
        FetchJob::drop();
        close_body();
    }

  private:
    bool on_response(long status, const ResponseHeaders& headers) override {
        if (status == 200) {
            std::lock_guard lock(*file_.lock);
            file_.restart = true;
            file_.hash.reset();
            fail_with(fmt::format(
                "{} changed on the server during the download; it will be downloaded again.",
                file_.file.path));
            return false;
        }
        if (status != 206) {
            fail_with(download_status_message(status));
            return false;
        }
        if (!content_range_fits(find_header(headers, "content-range"))) {
            fail_with(fmt::format("download failed: the server sent the wrong part of {}",
                                  file_.file.path));
            return false;
        }
        auto part = file_.spot.folder->open_file(file_.spot.part_name(), FileOpen::WriteExisting);
        if (!part) {
            fail_with(could_not("open", file_.spot.part_path(), part.error()));
            return false;
        }
        // The pool writes what arrives a MiB at a time; the record counts only what it wrote.
        stream_.emplace(run_.services.tasks, run_.waker,
                        std::make_shared<FileHandle>(std::move(*part)), pos_, std::nullopt,
                        file_.write_lock);
        received_ = pos_;
        std::lock_guard lock(*file_.lock);
        saved_ = file_.done[chunk_];
        return true;
    }

    bool content_range_fits(const std::optional<std::string>& value) const {
        if (!value) {
            return false;
        }
        bool printable = std::all_of(value->begin(), value->end(), [](char c) {
            auto b = static_cast<unsigned char>(c);
            return b == '\t' || (b >= 0x20 && b <= 0x7e);
        });
        return printable && value->starts_with("bytes " + std::to_string(pos_) + "-");
    }

    bool on_piece(std::span<const char> piece) override {
        if (run_.paused()) {
            return fail_saving("paused");
        }
        if (piece.size() > end_ - received_) {
            return fail_saving(fmt::format("download failed: the server sent more of {} than asked",
                                           file_.file.path));
        }
        if (auto failed = stream_->failure()) {
            return fail_saving(could_not("write to", file_.spot.part_path(), *failed));
        }
        stream_->add(piece);
        received_ += piece.size();
        if (auto noted = note_written(); !noted) {
            return fail_saving(noted.error());
        }
        progress_step(piece.size());
        return true;
    }

    // What the pool has written into the chunk's record, the file's hash told how far the file
    // is present, and the sidecar saved once enough is new.
    Status note_written() {
        std::lock_guard lock(*file_.lock);
        file_.done[chunk_] = pos_ - start_ + stream_->written();
        if (file_.hash) {
            file_.hash->reach(present_prefix(file_.done, file_.ranges));
        }
        if (file_.done[chunk_] - saved_ > SIDECAR_SAVE_BYTES) {
            if (auto saved = save_sidecar(file_); !saved) {
                return saved;
            }
            saved_ = file_.done[chunk_];
        }
        return {};
    }

    void on_body_end() override {
        if (received_ < end_) {
            fail_saving(
                fmt::format("download interrupted: the connection closed before {} was complete",
                            file_.file.path));
            return;
        }
        stream_->finish();
        ending_ = true;
        if (stream_->complete()) {
            end_body();
        }
    }

    // Every byte of the chunk has reached the file.
    void end_body() {
        ending_ = false;
        if (auto failed = stream_->failure()) {
            fail_saving(could_not("write to", file_.spot.part_path(), *failed));
            return;
        }
        close_body();
        complete();
    }

    void on_body_failed(std::string text) override { fail_saving(std::move(text)); }

    bool fail_saving(std::string text) {
        close_body();
        fail_with(std::move(text));
        return false;
    }

    // What arrived is written before the record is saved, so the next run fetches none of it
    // again.
    void close_body() {
        ending_ = false;
        if (!stream_) {
            return;
        }
        (void)stream_->write_rest();
        {
            std::lock_guard lock(*file_.lock);
            file_.done[chunk_] = pos_ - start_ + stream_->written();
            if (file_.hash) {
                file_.hash->reach(present_prefix(file_.done, file_.ranges));
            }
            (void)save_sidecar(file_);
        }
        stream_.reset();
    }

    void complete() {
        bool last = false;
        {
            std::lock_guard lock(*file_.lock);
            last = file_.remaining-- == 1;
        }
        if (!last) {
            return succeed();
        }
        if (auto error = verification_.start()) {
            fail_with(*error);
        }
    }

    ChunkedFile& file_;
    std::size_t chunk_;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t pos_ = 0;               // where this run's request starts
    std::uint64_t received_ = 0;          // where the next byte received goes
    std::uint64_t saved_ = 0;             // the chunk's bytes the saved sidecar records
    std::optional<StreamWriter> stream_;  // writes the body on the pool as it arrives
    bool ending_ = false;                 // the body is in, the pool still writes it
    Verification verification_;
};

class VerifyJob final : public Job {
  public:
    VerifyJob(RunState& run, ChunkedFile& file) : verification_(run, file) {}

    void start() override {
        if (auto error = verification_.start()) {
            fail_with(*error);
        }
    }
    void tick(time_point) override {
        if (auto outcome = verification_.poll()) {
            *outcome ? succeed() : fail_with(outcome->error());
        }
    }
    bool hashing() const override { return verification_.running(); }
    bool settling() const override { return verification_.running(); }
    void drop() override { verification_.abandon(); }

  private:
    Verification verification_;
};

}  // namespace

std::unique_ptr<Job> make_chunk_job(RunState& run, CURLM* multi, ChunkedFile& file,
                                    std::size_t chunk) {
    return std::make_unique<ChunkJob>(run, multi, file, chunk);
}

std::unique_ptr<Job> make_verify_job(RunState& run, ChunkedFile& file) {
    return std::make_unique<VerifyJob>(run, file);
}

}  // namespace tw
