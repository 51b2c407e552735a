#pragma once
// An open file: positional reads and writes, length, flush to disk. Closed when it goes away.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/io_result.hpp"

namespace tw {

// Which file a name or a descriptor stands for, and how many names that file has.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
    bool regular = false;

    bool same_file(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads from the current position; 0 at the end of the file.
    IoResult<std::size_t> read(std::span<char> buffer);
    // Tells the system the file is about to be read once from start to end, so it reads ahead
    // in large steps. Only advice: nothing fails when it is not taken.
    void advise_sequential() const;
    // Writes every byte at the offset, whatever the current position.
    IoResult<void> write_all_at(std::uint64_t offset, std::span<const char> bytes);
    IoResult<std::uint64_t> size() const;
    IoResult<FileIdentity> identity() const;
    // Grows with zeros or cuts.
    IoResult<void> set_size(std::uint64_t size);
    IoResult<void> sync();
    // The permission bits only.
    IoResult<void> set_mode(std::uint32_t mode);
    void close();

  private:
    int fd_ = -1;
};

// An existing file for reading, reached by its path (links followed).
IoResult<FileHandle> open_for_reading(const std::filesystem::path& path);

}  // namespace tw
