#include "updater/pending.hpp"

#include "common/semver.hpp"

namespace tw {
namespace {

// Whether `found` may take the place of `held`: only a higher version does. A version that does
// not read never wins; one that does wins over one that does not.
bool replaces(const std::string& found, const std::string& held) {
    const auto a = parse_semver(found);
    const auto b = parse_semver(held);
    if (!a) {
        return false;
    }
    return !b || semver_precedence(*a, *b) > 0;
}

}  // namespace

std::string Pending::offer(UpdateRecord found) {
    std::string pending_version;
    {
        std::lock_guard lock(update_mutex_);
        if (update_ && !replaces(found.version, update_->record.version)) {
            return update_->record.version;
        }
        pending_version = found.version;
        update_ = PendingUpdate{std::move(found), next_serial_++};
        current_serial_.store(update_->serial);
    }
    std::lock_guard lock(package_mutex_);
    if (package_serial_ != current_serial_.load()) {
        package_.reset();
        package_serial_ = 0;
    }
    return pending_version;
}

std::optional<PendingUpdate> Pending::update() const {
    std::lock_guard lock(update_mutex_);
    return update_;
}

bool Pending::store_package(std::uint64_t serial, PackageBytes package) {
    std::lock_guard lock(package_mutex_);
    if (serial != current_serial_.load()) {
        return false;
    }
    package_serial_ = serial;
    package_ = std::move(package);
    return true;
}

PackageBytes Pending::package_for(std::uint64_t serial) const {
    std::lock_guard lock(package_mutex_);
    return package_serial_ == serial ? package_ : nullptr;
}

}  // namespace tw
