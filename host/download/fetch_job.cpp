/*
 * Fetches a file, or a byte range of it, over HTTP as one transfer on the loop's multi handle.
 * begin_fetch starts the first attempt; curl then calls header_cb and write_cb, which judge the
 * answer's head and pass on or hold back the body. The loop reports the end through transfer_done
 * and calls tick for what waits on time or on the hash. The flags set inside the callbacks tell
 * transfer_done why a transfer ended, since curl reports a refused answer only as a write error.
 */
#include "download/fetch_job.hpp"

#include <algorithm>
#include <charconv>

#include "common/header_value.hpp"
#include "download/file_url.hpp"
#include "download/launcher_http.hpp"
#include "download/retry_after.hpp"

namespace tw {

namespace {

// Header names match in either case, so "Retry-After" also finds "retry-after". The sizes are
// compared first because std::equal reads b for the full length of a.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
               };
               return lower(x) == lower(y);
           });
}

bool is_followed_redirect(long status, const ResponseHeaders& headers) {
    bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirect && find_header(headers, "location").has_value();
}

}  // namespace

// Both ends are inclusive: start 0 and last 99 give "bytes=0-99", 100 bytes, while From with start
// 100 gives "bytes=100-", the rest of the file.
std::string range_header_value(const RangeRequest& range) {
    switch (range.kind) {
        case RangeRequest::Kind::None:
            return {};
        case RangeRequest::Kind::From:
            return "bytes=" + std::to_string(range.start) + "-";
        case RangeRequest::Kind::Between:
            return "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.last);
    }
    return {};
}

std::optional<std::string> find_header(const ResponseHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

FetchJob::~FetchJob() {
    release_handle();
}

// Keeps only a pointer to `file`, which must outlive the attempts: a retry builds its URL and
// headers from it again.
void FetchJob::begin_fetch(const ManifestFile& file, RangeRequest range) {
    file_ = &file;
    range_ = range;
    attempts_ = 0;
    attempt();
}

// Needs easy_ and headers_ to be null, as transfer_done leaves them before a retry: a list still
// there would be appended to and send its old headers again.
void FetchJob::attempt() {
    if (run_.paused()) {
        phase_ = Phase::Finished;
        fail_with("paused");
        return;
    }
    const std::string url =
        file_url(run_.source.base, run_.source.game, run_.source.build, file_->path);
    easy_ = curl_easy_init();
    if (easy_ == nullptr) {
        phase_ = Phase::Finished;
        fail_with("download failed: the request could not be created");
        return;
    }
    // The token is read now, so one the page set while this request waited is used.
    if (run_.services.token && run_.services.token_policy.allows(url)) {
        if (auto token = run_.services.token(); token && is_header_value(*token)) {
            headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + *token).c_str());
        }
    }
    if (range_.kind != RangeRequest::Kind::None) {
        headers_ = curl_slist_append(headers_, ("Range: " + range_header_value(range_)).c_str());
        // The hash stands as the entity tag the server must still hold: if its tag differs, it
        // answers with the whole file instead of a range of other content.
        if (is_header_value(file_->sha256)) {
            headers_ = curl_slist_append(headers_, ("If-Range: \"" + file_->sha256 + "\"").c_str());
        }
    }
    const bool plain = run_.services.token_policy.allow_plain_http;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    // curl copies the string options but not this list, so headers_ must live until the handle is
    // gone.
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, std::string(USER_AGENT).c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(DOWNLOAD_CONNECT_TIMEOUT.count()));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed within the same protections: no step down to plain http where it
    // is not allowed, and curl never carries the Authorization header to another origin.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, plain ? "http,https" : "https");
    curl_easy_setopt(easy_, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(run_.buffer_size));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(run_.services.stall_limit.count()));
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    // The loop reads this pointer back as a Job*, so it has to be stored as one: the void* in
    // between would not adjust a FetchJob* to its base.
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, static_cast<Job*>(this));
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &FetchJob::header_cb);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &FetchJob::write_cb);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    error_buffer_[0] = '\0';
    status_ = 0;
    response_headers_.clear();
    retry_ = false;
    stopped_ = false;
    held_ = false;
    resume_at_.reset();
    phase_ = Phase::Requesting;
    curl_multi_add_handle(multi_, easy_);
}

// The list goes after the handle that refers to it. Nulling both pointers lets the destructor call
// this again after drop or transfer_done.
void FetchJob::release_handle() {
    if (easy_ != nullptr) {
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (headers_ != nullptr) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

// Nothing may be thrown through the transfer library: an exception ends the job instead.
std::size_t FetchJob::header_cb(char* data, std::size_t size, std::size_t count, void* self) {
    auto* job = static_cast<FetchJob*>(self);
    try {
        return job->on_header_line(std::string_view(data, size * count));
    } catch (...) {
        job->stopped_ = true;
        job->fail_with_current_exception();
        return 0;
    }
}

std::size_t FetchJob::write_cb(char* data, std::size_t size, std::size_t count, void* self) {
    auto* job = static_cast<FetchJob*>(self);
    try {
        return job->on_write(data, size * count);
    } catch (...) {
        job->stopped_ = true;
        job->fail_with_current_exception();
        return 0;
    }
}

std::size_t FetchJob::on_header_line(std::string_view line) {
    const std::size_t whole = line.size();
    if (phase_ != Phase::Requesting) {
        return whole;  // trailers of a chunked body
    }
    if (line.starts_with("HTTP/")) {
        std::size_t space = line.find(' ');
        long code = 0;
        if (space != std::string_view::npos) {
            std::from_chars(line.data() + space + 1, line.data() + line.size(), code);
        }
        // A redirect or 1xx answer has a head of its own before the final one, so each status line
        // starts the headers afresh. "HTTP/1.1 206 Partial Content" gives 206; a code that cannot
        // be read stays 0.
        status_ = code;
        response_headers_.clear();
        return whole;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (!line.empty()) {
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            response_headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return whole;
    }
    // The blank line: the head of one answer is complete.
    if (status_ / 100 == 1 || is_followed_redirect(status_, response_headers_)) {
        return whole;
    }
    auto retry_after = find_header(response_headers_, "retry-after");
    if (retry_after && !retry_after_counts(*retry_after)) {
        retry_after.reset();
    }
    // 429 is retried with or without Retry-After, 503 only with one that counts. attempts_ starts
    // at 0, so after MAX_RETRIES retries the next such answer goes to on_response like any other.
    if ((status_ == 429 || (status_ == 503 && retry_after)) && attempts_ < MAX_RETRIES) {
        retry_ = true;
        retry_at_ = run_.clock.now() + std::chrono::seconds(retry_after_secs(retry_after));
        return 0;  // the answer is dropped unread
    }
    phase_ = Phase::Streaming;
    if (!on_response(status_, response_headers_)) {
        // on_response may refuse an answer after setting refetch_, the range to request instead;
        // only without one is the job over.
        stopped_ = !refetch_;
        return 0;
    }
    return whole;
}

std::size_t FetchJob::on_write(char* data, std::size_t n) {
    if (phase_ != Phase::Streaming) {
        return n;
    }
    if (resume_at_ && run_.clock.now() < *resume_at_) {
        held_ = true;
        return CURL_WRITEFUNC_PAUSE;  // curl keeps the piece and hands it over again
    }
    resume_at_.reset();
    if (behind()) {
        held_ = true;
        hash_held_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!on_piece(std::span<const char>(data, n))) {
        stopped_ = true;
        return 0;
    }
    return n;
}

// The wait binds the next piece, not this one: these n bytes are already counted, and on_write
// pauses what comes before resume_at_.
void FetchJob::progress_step(std::uint64_t n) {
    auto wait = run_.progress_step(n);
    if (wait.count() > 0) {
        resume_at_ = run_.clock.now() + wait;
    }
}

void FetchJob::tick(time_point now) {
    if (phase_ == Phase::RetryWait && retry_at_ && now >= *retry_at_) {
        retry_at_.reset();
        if (refetch_) {
            range_ = *refetch_;
            refetch_.reset();
            attempts_ = 0;
        } else {
            ++attempts_;
        }
        attempt();
    } else if (phase_ == Phase::Streaming && held_ && hash_held_) {
        if (!behind()) {
            // Cleared before the call, because curl may hand over the kept piece inside
            // curl_easy_pause and on_write may hold it again.
            held_ = false;
            hash_held_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
    } else if (phase_ == Phase::Streaming && held_ && resume_at_ && now >= *resume_at_) {
        held_ = false;
        resume_at_.reset();
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    } else if (phase_ == Phase::EndWait && (!resume_at_ || now >= *resume_at_)) {
        resume_at_.reset();
        phase_ = Phase::Finished;
        on_body_end();
    }
}

void FetchJob::transfer_done(int code) {
    const auto result = static_cast<CURLcode>(code);
    const bool head_seen = phase_ == Phase::Streaming;
    const std::string text =
        error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(result);
    release_handle();
    // The flags come before the result: a retry, refetch or stop was forced by a callback's return
    // value, so curl's error code then says nothing about the connection.
    if (retry_) {
        phase_ = Phase::RetryWait;
        return;
    }
    if (refetch_ && state() == State::Running) {
        phase_ = Phase::RetryWait;
        // Due at once: the loop reads its clock after draining the messages, so tick sends the new
        // request in the same pass.
        retry_at_ = run_.clock.now();
        return;
    }
    if (stopped_ || state() != State::Running) {
        phase_ = Phase::Finished;
        return;
    }
    if (result != CURLE_OK) {
        phase_ = Phase::Finished;
        if (head_seen) {
            on_body_failed("download interrupted: " + text);
        } else {
            fail_with("download failed: " + text);
        }
        return;
    }
    if (!head_seen) {
        phase_ = Phase::Finished;
        fail_with("download failed: the server sent no answer");
        return;
    }
    if (resume_at_ && run_.clock.now() < *resume_at_) {
        phase_ = Phase::EndWait;  // the bandwidth wait after the last piece
        return;
    }
    phase_ = Phase::Finished;
    on_body_end();
}

std::optional<Job::time_point> FetchJob::deadline() const {
    if (phase_ == Phase::RetryWait) {
        return retry_at_;
    }
    // A transfer held for the hash has an empty resume_at_ and so no deadline; tick lets it go on
    // once behind() is false.
    if ((phase_ == Phase::Streaming && held_) || phase_ == Phase::EndWait) {
        return resume_at_;
    }
    return std::nullopt;
}

// A request still waiting for its answer counts too, so a jumping clock does not skip ahead while
// the server may send. A held transfer does not count, which lets its wait be skipped.
bool FetchJob::receiving() const {
    return phase_ == Phase::Requesting || (phase_ == Phase::Streaming && !held_);
}

// Ends the transfer without recording an error or calling on_body_end; the run's outcome comes
// from whatever ended it.
void FetchJob::drop() {
    release_handle();
    phase_ = Phase::Finished;
}

}  // namespace tw
