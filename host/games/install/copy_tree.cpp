/*
 * Copies a folder tree through open folder handles and measures it by the same rules. copy_tree
 * prepares the top folder and one buffer, copy_inside walks the entries and calls itself for
 * subfolders, and copy_file moves the bytes. The CopyRun passed through all of them carries the
 * pause flag and the running count. The first failure or pause ends the whole walk and leaves what
 * was written in place, so a later run can carry on from it.
 */
#include "games/install/copy_tree.hpp"

#include <fmt/format.h>

#include <vector>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/move_mark.hpp"

namespace tw {
namespace {

namespace texts = install_texts;

// The format is chosen at run time, so the compiler cannot check it: its placeholders get the path
// first, then the error text.
std::string with_path(std::string_view format, const std::filesystem::path& path,
                      const std::error_code& error) {
    return fmt::format(fmt::runtime(format), path_text(path), os_error_text(error));
}

// Goes by length, not content. A file with a second hard link is turned down, since its bytes are
// shared with another name. A failed lookup also counts as not finished, so the file is copied
// again.
bool is_finished_copy(const FolderHandle& to, const FolderEntry& source) {
    auto there = to.entry(source.name);
    auto identity = to.entry_identity(source.name);
    return there && *there && (*there)->kind == EntryKind::File && (*there)->size == source.size &&
           identity && *identity && (*identity)->links == 1;
}

Status copy_file(const FolderHandle& from, const std::filesystem::path& from_path,
                 const FolderHandle& to, const std::filesystem::path& to_path,
                 const FolderEntry& entry, CopyRun& run, std::vector<char>& buffer) {
    // A file of the source's length is one that an earlier run of this copy wrote to its end
    // before it was stopped; the verify after the copy checks every listed one.
    if (is_finished_copy(to, entry)) {
        // A kept file counts in full, or the progress would stop short of the total.
        run.copied += entry.size;
        if (run.progress) {
            run.progress(run.copied, run.total);
        }
        return {};
    }
    auto source = from.open_file(entry.name, FileOpen::Read);
    if (!source) {
        return fail(with_path(texts::kCouldNotRead, from_path, source.error()));
    }
    auto target = to.open_file(entry.name, FileOpen::CreateFresh);
    if (!target) {
        return fail(with_path(texts::kCouldNotWrite, to_path, target.error()));
    }
    // On POSIX systems permission is checked when a file is opened, so read-only bits set here do
    // not stop the writes below.
    if (auto mode = target->set_mode(entry.mode); !mode) {
        return fail(with_path(texts::kCouldNotWrite, to_path, mode.error()));
    }
    // A partial file is redone from its start, not continued: 3000 bytes of a 5000-byte source
    // fail the length test above.
    std::uint64_t at = 0;
    for (;;) {
        if (run.pause.load()) {
            return fail(std::string(texts::kPaused));
        }
        auto n = source->read(buffer);
        if (!n) {
            return fail(os_error_text(n.error()));
        }
        if (*n == 0) {
            return {};
        }
        if (auto written = target->write_all_at(at, std::span<const char>(buffer.data(), *n));
            !written) {
            return fail(with_path(texts::kCouldNotWrite, to_path, written.error()));
        }
        // Advances by what was read, not by the buffer's size, so a short read leaves no gap in
        // the target.
        at += *n;
        run.copied += *n;
        if (run.progress) {
            run.progress(run.copied, run.total);
        }
    }
}

// The handles do the work; the two paths serve the error texts. `top` is true for the outermost
// folder alone, so an entry deeper down with the mark's name is copied like the rest.
Status copy_inside(const FolderHandle& from, const std::filesystem::path& from_path,
                   const FolderHandle& to, const std::filesystem::path& to_path, CopyRun& run,
                   std::vector<char>& buffer, bool top) {
    auto entries = from.entries();
    if (!entries) {
        return fail(os_error_text(entries.error()));
    }
    for (const FolderEntry& entry : *entries) {
        if (run.pause.load()) {
            return fail(std::string(texts::kPaused));
        }
        const auto source = from_path / entry.name;
        const auto target = to_path / entry.name;
        if (top && entry.name == kMoveMarkName) {
            continue;  // the folder's own mark is the move's, never the copy's
        }
        if (entry.kind == EntryKind::File) {
            if (auto copied = copy_file(from, source, to, target, entry, run, buffer); !copied) {
                return copied;
            }
        } else if (entry.kind == EntryKind::Directory && !entry.mount_point) {
            auto child = from.child(entry.name, false);
            if (!child) {
                return fail(os_error_text(child.error()));
            }
            // The new folder gets the source's bits plus full owner access before it is filled:
            // 0555 becomes 0755, so files can still be created in it.
            auto made = to.child(entry.name, true);
            if (!made) {
                return fail(with_path(texts::kCouldNotCreate, target, made.error()));
            }
            (void)made->set_mode(entry.mode | 0700);
            if (auto copied = copy_inside(*child, source, *made, target, run, buffer, false);
                !copied) {
                return copied;
            }
        }
        // Links, mounts, pipes and devices are not the game's own files: not copied.
    }
    return {};
}

// Must skip exactly what copy_inside skips, or the copied count would not end at the total. A
// folder that cannot be opened or listed adds 0 here; the copy is what reports the failure.
std::uint64_t size_beneath(const FolderHandle& folder, bool top) {
    auto entries = folder.entries();
    if (!entries) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const FolderEntry& entry : *entries) {
        if (top && entry.name == kMoveMarkName) {
            continue;  // never copied
        }
        if (entry.kind == EntryKind::File) {
            total += entry.size;
        } else if (entry.kind == EntryKind::Directory && !entry.mount_point) {
            if (auto child = folder.child(entry.name, false)) {
                total += size_beneath(*child, false);
            }
        }
    }
    return total;
}

}  // namespace

std::uint64_t folder_size(const FolderHandle& folder) {
    return size_beneath(folder, true);
}

Status copy_tree(const FolderHandle& from, const std::filesystem::path& from_path,
                 const FolderHandle& to, const std::filesystem::path& to_path, CopyRun& run) {
    // Without a given mode the target keeps the bits it has. A failure to set them does not stop
    // the copy.
    if (run.mode) {
        (void)to.set_mode(*run.mode | 0700);
    }
    // One buffer serves the whole recursion, so deep trees do not take another block for each
    // level.
    std::vector<char> buffer(COPY_BUFFER_SIZE);
    return copy_inside(from, from_path, to, to_path, run, buffer, true);
}

}  // namespace tw
