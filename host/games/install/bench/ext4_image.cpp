/*
 * Sets up a throwaway ext4 file system on real storage and reads from the kernel what helps judge
 * timings made on it. An image file is bound to a loop device, formatted and mounted. Each stage
 * keeps the one before it alive: the loop device holds the nameless image, and the mount holds the
 * loop device once the descriptors close. The finished object owns the mount and undoes it when
 * destroyed.
 */
#include "ext4_image.hpp"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/os_error.hpp"
#include "platform/linux/unique_fd.hpp"

namespace tw::bench {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::string& what) {
    return what + ": " + last_os_error_text();
}

// Empty when the file cannot be opened; disk_behind takes that as the sign to look elsewhere.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A free loop device bound to `image`. Another program may take the free device first, and a
// loop device refuses direct I/O where the image's file system cannot do it.
Result<std::pair<UniqueFd, std::string>> attach(int image, bool& direct_io) {
    UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) {
        return fail(error_text("/dev/loop-control"));
    }
    // The kernel names a free number without reserving it, so a lost race shows up as EBUSY below
    // and the next round asks again.
    for (int tries = 0; tries < 20; ++tries) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            return fail(error_text("no free loop device"));
        }
        std::string device = "/dev/loop" + std::to_string(number);
        UniqueFd loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
        if (!loop) {
            return fail(error_text(device));
        }
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(image);
        // With autoclear the device unbinds at its last close, so the returned descriptor must
        // stay open until the mount holds the device.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (direct_io ? LO_FLAGS_DIRECT_IO : 0);
        if (::ioctl(loop.get(), LOOP_CONFIGURE, &config) == 0) {
            return std::pair<UniqueFd, std::string>(std::move(loop), std::move(device));
        }
        // Clearing the caller's flag makes the next round ask for buffered I/O; a second EINVAL
        // then ends in the error below.
        if (errno == EINVAL && direct_io) {
            direct_io = false;
        } else if (errno != EBUSY) {
            return fail(error_text("binding " + device));
        }
    }
    return fail(std::string("every free loop device was taken first"));
}

}  // namespace

Status own_mount_namespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        return fail(error_text("a mount namespace of its own (needs root)"));
    }
    // The new namespace starts with copies of the old mounts, and shared ones would still pass new
    // mounts back. Making the whole tree private stops that.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return fail(error_text("making its mounts private"));
    }
    return {};
}

Result<std::string> disk_behind(const fs::path& folder) {
    struct statfs kind {};
    struct stat where {};
    if (::statfs(folder.c_str(), &kind) != 0 || ::stat(folder.c_str(), &where) != 0) {
        return fail(error_text(folder.string()));
    }
    if (kind.f_type == TMPFS_MAGIC || kind.f_type == RAMFS_MAGIC) {
        return fail(folder.string() + " is a file system in memory: name a folder on a disk");
    }
    // Device 8:1 gives /sys/dev/block/8:1, a link. Resolving it leads to the device's real
    // directory, where a partition sits inside its disk's.
    const fs::path sys = "/sys/dev/block/" + std::to_string(major(where.st_dev)) + ":" +
                         std::to_string(minor(where.st_dev));
    std::error_code ec;
    const fs::path device = fs::canonical(sys, ec);
    if (ec) {
        return "no block device of its own (a file system over others)";
    }
    // A partition's queue is its disk's.
    std::string rotational = first_line(device / "queue/rotational");
    if (rotational.empty()) {
        rotational = first_line(device.parent_path() / "queue/rotational");
    }
    return "block device " + device.filename().string() + ", rotational " +
           (rotational.empty() ? std::string("unknown") : rotational);
}

std::uint64_t free_bytes(const fs::path& folder) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) {
        // Zero on failure, so a caller checking for enough room refuses.
        return 0;
    }
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

std::uint64_t dirty_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.starts_with("Dirty:")) {
            // The text after the six characters of "Dirty:" is a number in kB: 1234 there returns
            // 1263616.
            std::istringstream fields(line.substr(6));
            std::uint64_t kib = 0;
            fields >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

Result<Ext4Image> Ext4Image::mount(const fs::path& folder, const fs::path& at, std::uint64_t mib) {
    std::string name = (folder / "tw-bench-XXXXXX.img").string();
    // The 4 is the length of ".img", which mkstemps must leave alone; it writes the chosen name
    // back into the string.
    UniqueFd image(::mkstemps(name.data(), 4));
    if (!image) {
        return fail(error_text("an image file in " + folder.string()));
    }
    ::unlink(name.c_str());
    // The name is already gone, so this descriptor alone keeps the image until the loop device is
    // bound to it.
    if (::ftruncate(image.get(), static_cast<off_t>(mib * 1024 * 1024)) != 0) {
        return fail(error_text("sizing " + name));
    }
    bool direct_io = true;
    auto loop = attach(image.get(), direct_io);
    if (!loop) {
        return fail(std::move(loop.error()));
    }
    const std::string& device = loop->second;
    // Inode tables and journal written now, not by a kernel thread in the middle of the timing.
    const std::string mkfs =
        "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0,nodiscard " + device +
        " >/dev/null";
    // Formatting goes through the device while its descriptor in `loop` is still open; closing
    // that first would unbind it.
    if (std::system(mkfs.c_str()) != 0) {
        return fail("failed: " + mkfs);
    }
    if (::mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) != 0) {
        return fail(error_text("mounting " + device + " at " + at.string()));
    }
    // What the device does, whatever was asked of it.
    direct_io =
        first_line("/sys/block/" + fs::path(device).filename().string() + "/loop/dio") == "1";
    // Both descriptors close on this return, leaving the mount as what holds the device and,
    // through it, the image.
    return Ext4Image(at, device, direct_io);
}

// A moved path may keep its text, so it is emptied explicitly; otherwise both objects would
// unmount the same place.
Ext4Image::Ext4Image(Ext4Image&& other) noexcept
    : at_(std::exchange(other.at_, {})),
      device_(std::move(other.device_)),
      direct_io_(other.direct_io_) {}

Ext4Image::~Ext4Image() {
    // A plain unmount fails while something still uses the file system. The lazy one then takes it
    // out of the tree at once and finishes when the last user is gone.
    if (!at_.empty() && ::umount2(at_.c_str(), 0) != 0) {
        ::umount2(at_.c_str(), MNT_DETACH);
    }
}

}  // namespace tw::bench
