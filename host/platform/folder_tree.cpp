/*
 * Deletes folder trees and opens nested folders through open handles, one name at a time.
 * remove_tree looks at the entry and passes a folder to remove_contents, which splits the paths in
 * `last` into names, has remove_inside clear everything else, then calls remove_tree on each of
 * those paths and sweeps up what is left. An entry that vanishes meanwhile counts as removed,
 * while a removal that fails otherwise ends the work, with earlier deletions already done.
 */
#include "platform/folder_tree.hpp"

#include <cerrno>

namespace tw {
namespace {

using Way = std::vector<std::string>;

// Empty parts are dropped: "/a//b/" gives {"a", "b"}, and "" or "/" gives no names at all.
Way split_path(std::string_view path) {
    Way parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// The category is compared as well, since the same number in another category is a different
// error.
bool gone(const std::error_code& error) {
    return error.category() == std::system_category() && error.value() == ENOENT;
}

IoResult<void> remove_entry(const FolderHandle& folder, const std::string& name) {
    if (auto removed = folder.remove_file(name); !removed && !gone(removed.error())) {
        return removed;
    }
    return {};
}

// Everything inside the folder but the entries that `keep` names and the folders on their way.
IoResult<void> remove_inside(const FolderHandle& folder, const std::vector<Way>& keep) {
    // The listing is complete before the first removal, so deleting in the loop does not disturb
    // it.
    auto entries = folder.entries();
    if (!entries) {
        return std::unexpected(entries.error());
    }
    for (const FolderEntry& entry : *entries) {
        std::vector<Way> below;
        bool kept = false;
        for (const Way& way : keep) {
            // No way here is empty: remove_contents drops those, and only ways longer than one
            // name are shortened. For "a/b", entry "a" passes {"b"} down.
            if (way.front() == entry.name) {
                // A way that ends here keeps the whole entry, even if another way leads deeper
                // into it.
                kept = kept || way.size() == 1;
                if (way.size() > 1) {
                    below.emplace_back(way.begin() + 1, way.end());
                }
            }
        }
        if (kept) {
            continue;
        }
        if (entry.kind != EntryKind::Directory) {
            if (auto removed = remove_entry(folder, entry.name); !removed) {
                return removed;
            }
            continue;
        }
        if (entry.mount_point) {
            return io_refuse(FileRefusal::MountPoint);
        }
        auto child = folder.child(entry.name, false);
        if (!child) {
            if (gone(child.error())) {
                continue;
            }
            return std::unexpected(child.error());
        }
        if (auto inner = remove_inside(*child, below); !inner) {
            return inner;
        }
        // A folder on the way to a kept entry stays; the last pass of remove_contents takes it.
        if (below.empty()) {
            if (auto removed = folder.remove_dir(entry.name); !removed && !gone(removed.error())) {
                return removed;
            }
        }
    }
    return {};
}

}  // namespace

IoResult<FolderHandle> open_within(const FolderHandle& root, const std::vector<std::string>& names,
                                   bool create) {
    // A second handle on the root itself, which the loop can replace level by level; with no names
    // it is the result.
    auto at = root.child(".", false);
    if (!at) {
        return at;
    }
    FolderHandle current = std::move(*at);
    for (const auto& name : names) {
        // One call per level that checks and opens at once, so nothing can be swapped in between.
        auto next = current.child_on_mount(name, create);
        if (!next) {
            return next;
        }
        current = std::move(*next);
    }
    return current;
}

IoResult<void> remove_contents(const FolderHandle& folder, const std::vector<std::string>& last) {
    std::vector<Way> keep;
    for (const auto& path : last) {
        if (auto way = split_path(path); !way.empty()) {
            keep.push_back(std::move(way));
        }
    }
    // With nothing to hold back, this first pass has already removed everything.
    if (auto first = remove_inside(folder, keep); !first || keep.empty()) {
        return first;
    }
    // In the caller's order, so a failure leaves the later ones in place. For "a/b" the holder is
    // "a" and "b" is removed in it.
    for (const Way& way : keep) {
        auto holder = open_folder_beneath(folder, Way(way.begin(), way.end() - 1), false);
        if (!holder) {
            continue;  // a link or nothing on the way: the pass below removes what is there
        }
        if (auto removed = remove_tree(*holder, way.back()); !removed) {
            return removed;
        }
    }
    // Takes the folders that stayed only because they led to a kept entry.
    return remove_inside(folder, {});
}

IoResult<void> remove_tree(const FolderHandle& parent, std::string_view name,
                           const std::vector<std::string>& last) {
    const std::string leaf(name);
    auto entry = parent.entry(leaf);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return {};
    }
    if ((*entry)->kind != EntryKind::Directory) {
        return remove_entry(parent, leaf);
    }
    if ((*entry)->mount_point) {
        return io_refuse(FileRefusal::MountPoint);
    }
    auto folder = parent.child(leaf, false);
    if (!folder) {
        // Vanished between the look and the opening, which is success too.
        return gone(folder.error()) ? IoResult<void>() : std::unexpected(folder.error());
    }
    if (auto inside = remove_contents(*folder, last); !inside) {
        return inside;
    }
    if (auto removed = parent.remove_dir(leaf); !removed && !gone(removed.error())) {
        return removed;
    }
    return {};
}

}  // namespace tw
