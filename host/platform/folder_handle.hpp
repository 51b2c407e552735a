#pragma once
// An open folder, and the files and folders beneath it reached without ever following a symbolic
// link: a link planted inside an install folder cannot redirect a write outside it. Files are
// opened without blocking and must be plain files, so a pipe or device planted at a name can
// neither hold the caller nor take its bytes; a file opened for writing must have no other name,
// so writes never reach a hard link kept elsewhere.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.hpp"
#include "platform/io_result.hpp"

namespace tw {

enum class FileOpen {
    Read,           // an existing file, for reading
    ReadWrite,      // an existing file, for reading and writing, never created or truncated
    WriteExisting,  // an existing file, for writing, never created or truncated
    CreateKeep,     // for writing, created when missing, never truncated
    CreateFresh,    // a new empty file for reading and writing; whatever had the name is unlinked
};

// An entry of a folder as it is in itself (a link is not followed).
enum class EntryKind { Directory, File, Link, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;    // the permission bits
    bool mount_point = false;  // a folder of another mount (a bind mount or another volume)
};

class FolderHandle {
  public:
    FolderHandle() = default;
    // The folder reached from "/" with no link followed at any level of its path: a link on the
    // way, the folder itself included, is refused (ELOOP). Every later step goes through the
    // handle, so swapping a folder above it for a link afterwards changes nothing.
    static IoResult<FolderHandle> open(const std::filesystem::path& folder);

    // The same, with the missing levels of the path made on the way (each one beneath the last,
    // no link followed).
    static IoResult<FolderHandle> make(const std::filesystem::path& folder);

    bool is_open() const { return dir_.is_open(); }

    // One level down; a link in its place is refused (ELOOP), a missing one made when asked.
    IoResult<FolderHandle> child(std::string_view name, bool create) const;
    // A folder made here now and opened: one already at the name, of whatever kind, fails
    // (EEXIST), so the folder that comes back is the one this call made.
    IoResult<FolderHandle> new_child(std::string_view name) const;
    // The same on this folder's own mount: a folder mounted there is refused as well
    // (FileRefusal::MountPoint).
    IoResult<FolderHandle> child_on_mount(std::string_view name, bool create) const;
    // A file directly in this folder; a link in its place is refused (ELOOP), and so is anything
    // but a regular file (FileRefusal::NotRegular) and, for writing, a file with more than one
    // link (FileRefusal::ExtraLinks).
    IoResult<FileHandle> open_file(std::string_view name, FileOpen mode) const;
    IoResult<void> remove_file(std::string_view name) const;
    // Both names in this folder; replaces what `to` names (a link there is replaced, not followed).
    IoResult<void> rename(std::string_view from, std::string_view to) const;
    // The length of the entry itself (a link is not followed); none when it does not exist.
    IoResult<std::optional<std::uint64_t>> entry_size(std::string_view name) const;
    // What the entry itself is (a link is not followed); none when it does not exist.
    IoResult<std::optional<FileIdentity>> entry_identity(std::string_view name) const;
    // The entry itself with its kind; none when it does not exist.
    IoResult<std::optional<FolderEntry>> entry(std::string_view name) const;
    // True when the entry, a link at its name followed, is a regular file: a look only, nothing
    // is opened through the link.
    IoResult<bool> is_file_through_link(std::string_view name) const;
    // Every entry but "." and "..", in the order the system lists them.
    IoResult<std::vector<FolderEntry>> entries() const;
    // Removes an empty folder directly in this one (a link in its place is not followed).
    IoResult<void> remove_dir(std::string_view name) const;
    // Moves an entry of this folder into another open folder; replaces what `to` names there.
    IoResult<void> move_to(std::string_view from, const FolderHandle& folder,
                           std::string_view to) const;
    IoResult<void> set_mode(std::uint32_t mode) const;
    IoResult<std::uint64_t> mount_id() const;
    // The folder's own entries flushed to the disk: a rename into or out of it is stored.
    IoResult<void> sync() const;
    // Everything written to the file system this folder lies on, flushed to its disk: what a
    // copy wrote there is stored before anything relies on it.
    IoResult<void> sync_file_system() const;
    // Which folder this is: its device and inode stay with it through a rename.
    IoResult<FileIdentity> identity() const { return dir_.identity(); }

  private:
    explicit FolderHandle(FileHandle dir) : dir_(std::move(dir)) {}
    FileHandle dir_;
};

// Walks the folder names from `root` one level at a time, creating missing levels when asked.
IoResult<FolderHandle> open_folder_beneath(const FolderHandle& root,
                                           const std::vector<std::string>& names, bool create);

}  // namespace tw
