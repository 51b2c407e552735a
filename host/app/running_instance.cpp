/*
 * Claims, drops and retakes the single-instance guard; the mutex covers only the moves of the
 * guard pointer, so the platform calls that obtain a guard run without it.
 */
#include "app/running_instance.hpp"

namespace tw {

namespace {

constexpr std::string_view kNoFolder = "no folder for the instance lock";

}  // namespace

Result<bool> RunningInstance::claim(const LaunchArgs& args) {
    if (!folder_) {
        return fail(std::string(kNoFolder));
    }
    auto claimed = claim_single_instance(*folder_, args, on_second_launch_);
    if (!claimed) {
        return fail(std::move(claimed.error()));
    }
    if (claimed->handed_over()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    guard_ = std::move(claimed->guard);
    return true;
}

void RunningInstance::release() {
    // Declared before the lock and so destroyed after it: the old guard is destroyed once the
    // mutex is free again.
    std::unique_ptr<InstanceGuard> gone;
    std::lock_guard lock(mutex_);
    gone = std::move(guard_);
}

Status RunningInstance::take_back() {
    if (!folder_) {
        return fail(std::string(kNoFolder));
    }
    auto guard = retake_single_instance(*folder_, on_second_launch_);
    if (!guard) {
        return fail(std::move(guard.error()));
    }
    std::lock_guard lock(mutex_);
    guard_ = std::move(*guard);
    return {};
}

}  // namespace tw
