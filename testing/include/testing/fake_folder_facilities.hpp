#pragma once
// The file-system facts of the folder rules for tests: each answers from the real tree unless
// the test says otherwise for a path, so a fixture can show a network drive, a bind mount or a
// folder of another account without the machine having one.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/drive_type.hpp"
#include "platform/file_owner.hpp"
#include "platform/folder_lockdown.hpp"
#include "platform/free_space.hpp"
#include "platform/link_test.hpp"

namespace tw::testing {

inline bool path_within(const std::filesystem::path& path, const std::filesystem::path& top) {
    const auto relative = path.lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
}

// Drives by folder: the kind of the deepest listed folder that holds the path, else Fixed.
class FakeDriveTypes final : public DriveTypes {
  public:
    void set(const std::filesystem::path& top, DriveKind kind) { kinds_[top] = kind; }
    DriveKind kind_of(const std::filesystem::path& existing) const override {
        std::size_t best = 0;
        DriveKind kind = DriveKind::Fixed;
        for (const auto& [top, k] : kinds_) {
            if (path_within(existing, top) && top.string().size() >= best) {
                best = top.string().size();
                kind = k;
            }
        }
        return kind;
    }

  private:
    std::map<std::filesystem::path, DriveKind> kinds_;
};

// lstat through std::filesystem, plus paths the test declares to be links (a bind mount) or
// unreadable.
class FakeLinkTest final : public LinkTest {
  public:
    void mark_link(const std::filesystem::path& path) { links_.insert(path); }
    void mark_unreadable(const std::filesystem::path& path) { unreadable_.insert(path); }
    Result<OwnKind> own_kind(const std::filesystem::path& path) const override {
        if (unreadable_.contains(path)) {
            return fail("Permission denied (os error 13)");
        }
        if (links_.contains(path)) {
            return OwnKind::Link;
        }
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::exists(status)) {
            return OwnKind::Missing;
        }
        if (std::filesystem::is_symlink(status))
            return OwnKind::Link;
        if (std::filesystem::is_directory(status))
            return OwnKind::Directory;
        if (std::filesystem::is_regular_file(status))
            return OwnKind::File;
        return OwnKind::Other;
    }

  private:
    std::set<std::filesystem::path> links_;
    std::set<std::filesystem::path> unreadable_;
};

// Owners declared per path; other paths belong to the current user.
class FakeFileOwners final : public FileOwners {
  public:
    explicit FakeFileOwners(std::uint32_t me = 1000) : me_(me) {}
    void set_owner(const std::filesystem::path& path, std::uint32_t uid) { owners_[path] = uid; }
    void fail_for(const std::filesystem::path& path) { failing_.insert(path); }
    Result<std::uint32_t> owner_of(const std::filesystem::path& path) const override {
        if (failing_.contains(path)) {
            return fail("Input/output error (os error 5)");
        }
        const auto it = owners_.find(path);
        return it == owners_.end() ? me_ : it->second;
    }
    std::uint32_t current_user() const override { return me_; }

  private:
    std::uint32_t me_;
    std::map<std::filesystem::path, std::uint32_t> owners_;
    std::set<std::filesystem::path> failing_;
};

// The same free space everywhere, or, once `measure_with` is called, what the real file system
// says (a tmpfs of a size the test picks, say).
class FakeFreeSpace final : public FreeSpace {
  public:
    explicit FakeFreeSpace(std::optional<std::uint64_t> bytes) : bytes_(bytes) {}
    void set(std::optional<std::uint64_t> bytes) {
        std::lock_guard lock(mutex_);
        bytes_ = bytes;
        real_ = nullptr;
    }
    void measure_with(const FreeSpace& real) {
        std::lock_guard lock(mutex_);
        real_ = &real;
    }
    std::optional<std::uint64_t> available_at(
        const std::filesystem::path& existing) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(existing);
        return real_ ? real_->available_at(existing) : bytes_;
    }
    std::vector<std::filesystem::path> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    std::optional<std::uint64_t> bytes_;
    const FreeSpace* real_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::vector<std::filesystem::path> asked_;
};

// Records which folders were locked down, in order.
class RecordingLockdown final : public FolderLockdown {
  public:
    void lock_down(const FolderHandle&, const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        locked_.push_back(folder);
    }
    std::vector<std::filesystem::path> locked() const {
        std::lock_guard lock(mutex_);
        return locked_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> locked_;
};

}  // namespace tw::testing
