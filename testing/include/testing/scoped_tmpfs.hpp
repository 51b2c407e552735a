#pragma once
// A tmpfs mounted on a folder for one test and unmounted with it: another file system of a size
// the test picks, which a move has to copy onto. Mounting needs root; where it is refused,
// `refusal()` says why, for the test's skip.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tw::testing {

class ScopedTmpfs {
  public:
    // `size` as mount(8) reads it, such as "4m". The folder is made first.
    ScopedTmpfs(const std::filesystem::path& at, const std::string& size) : at_(at) {
        std::error_code ec;
        std::filesystem::create_directories(at_, ec);
        if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
            mounted_ = true;
            return;
        }
        const int error = errno;
        refusal_ = ::geteuid() != 0
                       ? std::string("mounting a tmpfs needs root")
                       : std::string("mounting a tmpfs was refused: ") + std::strerror(error);
    }
    ~ScopedTmpfs() {
        if (mounted_) {
            // Detached, so a descriptor a failed test left open cannot keep it mounted.
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    const std::filesystem::path& path() const { return at_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string refusal_;
};

}  // namespace tw::testing
