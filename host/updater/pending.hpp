#pragma once
// What the self-update keeps between its commands: the update found and the package fetched and
// verified for it. The package belongs to the record it was verified for; a record replaced by a
// newer one takes its package with it, so the bytes installed are always the bytes checked
// against the signature of the record being installed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/self_update.hpp"

namespace tw {

struct PendingUpdate {
    UpdateRecord record;
    std::uint64_t serial = 0;  // tells records apart even where their versions read alike
};

class Pending {
  public:
    // Keeps the found record unless one of the same or a higher version is pending already, so
    // a replayed or stale offer never takes the place of a newer one. Answers the version that
    // is pending afterwards.
    std::string offer(UpdateRecord found);

    std::optional<PendingUpdate> update() const;

    // Stores the package only while its record is still the pending one; false otherwise.
    bool store_package(std::uint64_t serial, PackageBytes package);
    // The package of exactly this record; none when it has not been fetched.
    PackageBytes package_for(std::uint64_t serial) const;

  private:
    mutable std::mutex update_mutex_;
    std::optional<PendingUpdate> update_;
    std::uint64_t next_serial_ = 1;
    // The serial of the pending record, read under the package's lock so the two are never held
    // together.
    std::atomic<std::uint64_t> current_serial_{0};

    mutable std::mutex package_mutex_;
    std::uint64_t package_serial_ = 0;
    PackageBytes package_;
};

}  // namespace tw
