#include <fmt/format.h>

#include <algorithm>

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

std::string integrity_text(const ChunkedFile& file) {
    return fmt::format("{} failed its integrity check; it will be downloaded again.",
                       file.file.path);
}

// Hashing a chunked file on the hash pool once all its chunks are present, then placing or
// discarding it.
class Verification {
  public:
    Verification(RunState& run, ChunkedFile& file) : run_(run), file_(file) {}

    // An error text when the verification could not start.
    std::optional<std::string> start() {
        if (auto saved = save_sidecar(file_); !saved) {
            return saved.error();
        }
        auto part = file_.spot.folder->open_file(file_.spot.part_name(), FileOpen::Read);
        if (!part) {
            return could_not("open", file_.spot.part_path(), part.error());
        }
        auto shared_part = std::make_shared<FileHandle>(std::move(*part));
        hashed_ = shared_part;
        task_.emplace(
            run_.services.tasks, run_.pause, run_.waker,
            [shared_part, shown = file_.spot.part_path()](const std::function<bool()>& stop) {
                return sha256_open_file(*shared_part, shown, stop, nullptr);
            });
        return std::nullopt;
    }

    bool running() const { return task_.has_value(); }
    void abandon() {
        task_.reset();
        hashed_.reset();
    }

    // The outcome once the hash has finished.
    std::optional<Status> poll() {
        if (!task_) {
            return std::nullopt;
        }
        auto digest = task_->take();
        if (!digest) {
            return std::nullopt;
        }
        task_.reset();
        // The hash has ended; its descriptor now only tells which file was hashed.
        const auto hashed = std::move(hashed_);
        if (!*digest) {
            return Status(fail(digest->error()));
        }
        file_.restart = true;
        if (!same_digest_text(**digest, file_.file.sha256)) {
            delete_partial(file_);
            return Status(fail(integrity_text(file_)));
        }
        (void)file_.spot.folder->remove_file(file_.spot.sidecar_name());
        return place_checked_file(file_.file.path, file_.spot, *hashed);
    }

  private:
    RunState& run_;
    ChunkedFile& file_;
    std::shared_ptr<FileHandle> hashed_;
    std::optional<BlockingTask<std::string>> task_;
};

class ChunkJob final : public FetchJob {
  public:
    ChunkJob(RunState& run, ChunkedFile& file, std::size_t chunk)
        : FetchJob(run), file_(file), chunk_(chunk), verification_(run, file) {
        std::tie(start_, end_) = file.ranges[chunk];
    }
    ~ChunkJob() override { give_spare_block(std::move(unwritten_)); }
    ChunkJob(const ChunkJob&) = delete;
    ChunkJob& operator=(const ChunkJob&) = delete;

    void start() override {
        pos_ = start_ + file_.done[chunk_];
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
        FetchJob::tick(now);
    }

    bool hashing() const override { return verification_.running(); }
    bool settling() const override { return verification_.running(); }

    void drop() override {
        verification_.abandon();
        FetchJob::drop();
        close_body();
    }

  private:
    bool on_response(long status, const ResponseHeaders& headers) override {
        if (status == 200) {
            file_.restart = true;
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
        part_ = std::move(*part);
        received_ = pos_;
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
        // The transfer hands over pieces of 16 KiB at most: they reach the disk a MiB at a time,
        // and the sidecar counts only what has.
        if (unwritten_.capacity() == 0) {
            unwritten_ = take_spare_block();
        }
        unwritten_.insert(unwritten_.end(), piece.begin(), piece.end());
        received_ += piece.size();
        if (unwritten_.size() >= STREAM_BLOCK) {
            if (auto written = write_unwritten(); !written) {
                return fail_saving(written.error());
            }
        }
        progress_step(piece.size());
        return true;
    }

    // Puts what arrived into the part file and counts it in the chunk's record; a write that
    // fails leaves the record at what reached the file.
    Status put_unwritten() {
        if (unwritten_.empty()) {
            return {};
        }
        auto written = part_.write_all_at(received_ - unwritten_.size(), unwritten_);
        unwritten_.clear();
        if (!written) {
            return fail(could_not("write to", file_.spot.part_path(), written.error()));
        }
        file_.done[chunk_] = received_ - start_;
        return {};
    }

    // put_unwritten, then the record saved once enough is new.
    Status write_unwritten() {
        if (auto put = put_unwritten(); !put) {
            return put;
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
        if (auto written = write_unwritten(); !written) {
            fail_saving(written.error());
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
        if (!part_.is_open()) {
            return;
        }
        (void)put_unwritten();
        (void)save_sidecar(file_);
        part_.close();
    }

    void complete() {
        if (file_.remaining-- != 1) {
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
    std::uint64_t pos_ = 0;        // where this run's request starts
    std::uint64_t received_ = 0;   // where the next byte received goes
    std::uint64_t saved_ = 0;      // the chunk's bytes the saved sidecar records
    std::vector<char> unwritten_;  // received, not yet in the part file
    FileHandle part_;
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

std::unique_ptr<Job> make_chunk_job(RunState& run, ChunkedFile& file, std::size_t chunk) {
    return std::make_unique<ChunkJob>(run, file, chunk);
}

std::unique_ptr<Job> make_verify_job(RunState& run, ChunkedFile& file) {
    return std::make_unique<VerifyJob>(run, file);
}

}  // namespace tw
