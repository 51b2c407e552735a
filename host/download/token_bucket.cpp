/*
 * Limits bandwidth by letting the balance go negative and turning the debt into a waiting time,
 * which the caller must wait itself.
 */
#include "download/token_bucket.hpp"

#include <algorithm>

namespace tw {

TokenBucket::TokenBucket(double rate, time_point start)
    : rate_(rate),
      capacity_(std::max(BUCKET_SECONDS * rate, BUCKET_MIN_CAPACITY)),
      tokens_(capacity_),
      last_(start) {}

std::chrono::nanoseconds TokenBucket::take_tokens(std::uint64_t n, time_point now) {
    if (rate_ <= 0) {
        return std::chrono::nanoseconds(0);
    }
    std::lock_guard lock(mutex_);
    double elapsed = now > last_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
    last_ = now;
    // With rate 1000 the capacity is 65536; taking 66536 from a full bucket leaves -1000, a wait
    // of one second.
    tokens_ = std::min(tokens_ + elapsed * rate_, capacity_) - static_cast<double>(n);
    if (tokens_ >= 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(-tokens_ / rate_ * 1e9));
}

std::uint64_t rate_from_limit_kbps(std::uint64_t limit_kbps) {
    return std::min(limit_kbps, MAX_LIMIT_KBPS) * 1024;
}

}  // namespace tw
