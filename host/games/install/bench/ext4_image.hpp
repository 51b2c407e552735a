#pragma once
// A file system of the benchmark's own with the machine's disk behind it: ext4 made in an image
// file and mounted through a loop device. Needs root.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace tw::bench {

// Mounts made from here on are this process's alone and go with it however it ends, killed
// included. Call before any thread starts: a thread keeps the namespace it was started in.
Status own_mount_namespace();

// Which disk stands behind `folder`, as a line for the figures; a refusal where it is a file
// system in memory, which would show nothing of a flush.
Result<std::string> disk_behind(const std::filesystem::path& folder);

// The bytes that can still be written in `folder`'s file system.
std::uint64_t free_bytes(const std::filesystem::path& folder);

// The page cache's data not yet written, over the whole machine, in bytes.
std::uint64_t dirty_bytes();

class Ext4Image {
  public:
    // An image of `mib` MiB (sparse, so it takes only what is written) in `folder`, mounted at
    // `at`. The image is unlinked at once and the loop device detaches itself once nothing holds
    // it, so nothing of it stays on the disk after the unmount, nor after a crash.
    static Result<Ext4Image> mount(const std::filesystem::path& folder,
                                   const std::filesystem::path& at, std::uint64_t mib);
    Ext4Image(Ext4Image&& other) noexcept;
    Ext4Image& operator=(Ext4Image&&) = delete;
    ~Ext4Image();

    const std::string& device() const { return device_; }
    // Whether the loop device writes to the image without the page cache in between, as a disk
    // does; without it the data is cached twice and a flush copies it once more.
    bool direct_io() const { return direct_io_; }

  private:
    Ext4Image(std::filesystem::path at, std::string device, bool direct_io)
        : at_(std::move(at)), device_(std::move(device)), direct_io_(direct_io) {}

    std::filesystem::path at_;  // empty once moved from
    std::string device_;
    bool direct_io_;
};

}  // namespace tw::bench
