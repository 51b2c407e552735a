#pragma once
// A job that fetches bytes of one file: the request with its retries while the server is busy,
// the session token read anew for every attempt, the response head handed to the job, the body
// streamed to it piece by piece, and the bandwidth waits between pieces.
#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "download/job.hpp"
#include "download/run_state.hpp"
#include "games/file_lists.hpp"

namespace tw {

struct RangeRequest {
    enum class Kind { None, From, Between };
    Kind kind = Kind::None;
    std::uint64_t start = 0;
    std::uint64_t last = 0;

    static RangeRequest none() { return {}; }
    static RangeRequest from(std::uint64_t start) { return {Kind::From, start, 0}; }
    static RangeRequest between(std::uint64_t start, std::uint64_t last) {
        return {Kind::Between, start, last};
    }
};

// "bytes=<start>-" or "bytes=<start>-<last>"; empty for no range.
std::string range_header_value(const RangeRequest& range);

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;  // names as sent

// The first header of that name, compared without regard to case.
std::optional<std::string> find_header(const ResponseHeaders& headers, std::string_view name);

class FetchJob : public Job {
  public:
    // `multi` is the handle of the loop that drives the job; only that loop's thread touches it.
    FetchJob(RunState& run, CURLM* multi) : run_(run), multi_(multi) {}
    ~FetchJob() override;

    void tick(time_point now) override;
    void transfer_done(int code) override;
    std::optional<time_point> deadline() const override;
    bool receiving() const override;
    void drop() override;

  protected:
    // Starts the request; the attempt counter starts at 0.
    void begin_fetch(const ManifestFile& file, RangeRequest range);
    // From `on_response` (which then returns false): drop this answer and ask again with
    // another range, the attempt counter back at 0.
    void refetch(RangeRequest range) { refetch_ = range; }
    const RangeRequest& asked_range() const { return range_; }
    // The head of the answer: true to read its body, false when the job has ended.
    virtual bool on_response(long status, const ResponseHeaders& headers) = 0;
    // One piece of the body: false when the job has ended.
    virtual bool on_piece(std::span<const char> piece) = 0;
    // The body was read to its end.
    virtual void on_body_end() = 0;
    // Reading the body failed ("download interrupted: ...").
    virtual void on_body_failed(std::string text) = 0;
    // The progress step of every written piece: counts, events and the bandwidth wait.
    void progress_step(std::uint64_t n);
    // The job cannot take a piece now (its hash is behind); the transfer is held until it can,
    // and the job is ticked again when it has news.
    virtual bool behind() { return false; }

    RunState& run_;

  private:
    enum class Phase { Idle, Requesting, Streaming, RetryWait, EndWait, Finished };

    void attempt();
    void release_handle();
    static std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t on_header_line(std::string_view line);
    std::size_t on_write(char* data, std::size_t n);

    CURLM* multi_;
    const ManifestFile* file_ = nullptr;
    RangeRequest range_;
    Phase phase_ = Phase::Idle;
    std::uint64_t attempts_ = 0;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    long status_ = 0;
    ResponseHeaders response_headers_;
    bool retry_ = false;
    bool stopped_ = false;  // the job ended itself from a callback
    std::optional<RangeRequest> refetch_;
    std::optional<time_point> retry_at_;
    std::optional<time_point> resume_at_;  // bandwidth wait
    bool held_ = false;                    // the transfer is paused for a wait below
    bool hash_held_ = false;               // ... until the job's hash has caught up
};

}  // namespace tw
