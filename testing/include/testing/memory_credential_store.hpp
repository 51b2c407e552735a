/*
 * Secrets sit in one map keyed by service and user, and every public call holds the same mutex, so
 * a test may flip a switch or inspect entries while other threads use the store. The switches gate
 * only the three overridden calls, writes and removals sharing one; the inspection calls ignore
 * both.
 */
#pragma once
// A credential store in memory, with switches that make it fail like an unreachable store.
#include <map>
#include <mutex>
#include <utility>

#include "platform/credential_store.hpp"

namespace tw::testing {

class MemoryCredentialStore final : public CredentialStore {
  public:
    Status set(std::string_view service, std::string_view user, std::string_view secret) override {
        std::lock_guard lock(mutex_);
        // A refused write returns before the map is touched, so an earlier secret survives it.
        if (fail_writes_) {
            return fail("the store is locked");
        }
        entries_[key(service, user)] = std::string(secret);
        return {};
    }
    Result<std::optional<std::string>> get(std::string_view service,
                                           std::string_view user) override {
        std::lock_guard lock(mutex_);
        if (fail_reads_) {
            return fail("the store is locked");
        }
        auto found = entries_.find(key(service, user));
        if (found == entries_.end()) {
            // A missing entry is a success holding an empty optional, distinct from the failure
            // above.
            return std::optional<std::string>();
        }
        return std::optional<std::string>(found->second);
    }
    Status remove(std::string_view service, std::string_view user) override {
        std::lock_guard lock(mutex_);
        if (fail_writes_) {
            return fail("the store is locked");
        }
        // Erasing an absent key changes nothing and still succeeds.
        entries_.erase(key(service, user));
        return {};
    }

    std::optional<std::string> peek(std::string_view service, std::string_view user) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(key(service, user));
        if (found == entries_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    void fail_reads(bool on) {
        std::lock_guard lock(mutex_);
        fail_reads_ = on;
    }
    void fail_writes(bool on) {
        std::lock_guard lock(mutex_);
        fail_writes_ = on;
    }

  private:
    using Key = std::pair<std::string, std::string>;
    // A pair keeps the parts apart: ("a", "bc") and ("ab", "c") stay different keys, which joined
    // text would merge.
    static Key key(std::string_view service, std::string_view user) {
        return {std::string(service), std::string(user)};
    }
    mutable std::mutex mutex_;
    std::map<Key, std::string> entries_;
    bool fail_reads_ = false;
    bool fail_writes_ = false;
};

}  // namespace tw::testing
