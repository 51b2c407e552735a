#include "reports/reports_state.hpp"

namespace tw::reports {

void SetOncePath::set(std::filesystem::path value) {
    bool expected = false;
    if (!set_.compare_exchange_strong(expected, true)) {
        return;
    }
    value_ = std::move(value);
    ready_.store(true, std::memory_order_release);
}

std::optional<std::filesystem::path> SetOncePath::get() const {
    if (!ready_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return value_;
}

}  // namespace tw::reports
