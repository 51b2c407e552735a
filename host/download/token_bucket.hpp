#pragma once
// The bandwidth limit of a run: every job takes the bytes it wrote and waits off any debt, so
// the limit holds for the run as a whole.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace tw {

inline constexpr double BUCKET_SECONDS = 0.25;
inline constexpr double BUCKET_MIN_CAPACITY = 65536.0;
inline constexpr std::uint64_t MAX_LIMIT_KBPS = 10'000'000;

class TokenBucket {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    // Starts full. A rate of 0 (bytes per second) means no limit.
    TokenBucket(double rate, time_point start);

    double capacity() const { return capacity_; }
    double rate() const { return rate_; }
    // How long to wait after taking n bytes at `now`; zero for none. A debt is carried over.
    std::chrono::nanoseconds take_tokens(std::uint64_t n, time_point now);

  private:
    std::mutex mutex_;
    double rate_;
    double capacity_;
    double tokens_;
    time_point last_;
};

// The rate the install commands pass: the page's limit in KiB/s, capped, 0 for none.
std::uint64_t rate_from_limit_kbps(std::uint64_t limit_kbps);

}  // namespace tw
