/*
 * Turns the kernel's mountinfo text into Mount entries and answers questions about them. The table
 * keeps the kernel's order, and the lookups depend on it: where several mounts share one mount
 * point, the last entry is taken as the visible one. Paths are compared as normalized text without
 * touching the disk.
 */
#include "platform/linux/mount_table.hpp"

#include <fstream>
#include <sstream>

namespace tw::linux_mounts {
namespace {

// mountinfo writes a blank, tab, line break and backslash in a field as "\040" and so on.
std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash. "\040" is octal 40, or 32, a
        // blank; a backslash without three octal digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// True when `outer` is `inner` or one of its ancestors, comparing whole components.
bool holds(const std::string& outer, const std::string& inner) {
    // The root needs its own case, since the test below expects a slash right after outer, and
    // "/home" has an "h" there.
    if (outer == "/" || outer == inner) {
        return true;
    }
    // The slash test keeps "/mnt/a" from holding "/mnt/ab".
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

}  // namespace

std::vector<Mount> parse_mountinfo(const std::string& text) {
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mount_point, field;
        if (!(fields >> id >> parent >> device >> root >> mount_point)) {
            continue;
        }
        // Optional fields end with a lone "-"; the file-system type follows it.
        bool separator = false;
        while (fields >> field) {
            if (field == "-") {
                separator = true;
                break;
            }
        }
        std::string fs_type;
        if (!separator || !(fields >> fs_type)) {
            continue;
        }
        // Fields are decoded only after the split, because a decoded blank would cut a path in
        // two. "36 35 98:0 /sub /mnt/x rw shared:1 - ext4" gives device 98:0, root /sub, point
        // /mnt/x and type ext4.
        mounts.push_back(Mount{device, unescape(root), unescape(mount_point), fs_type});
    }
    return mounts;
}

std::vector<Mount> read_mountinfo() {
    // If the file cannot be opened, the text stays empty and so does the table.
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return parse_mountinfo(text.str());
}

const Mount* mount_holding(const std::vector<Mount>& mounts, const std::filesystem::path& path) {
    const Mount* best = nullptr;
    const std::string text = path.lexically_normal().string();
    for (const Mount& mount : mounts) {
        const std::string point = mount.mount_point.string();
        if (holds(point, text) &&
            (best == nullptr || point.size() >= best->mount_point.string().size())) {
            best = &mount;  // a later entry at the same point covers the earlier one
        }
    }
    return best;
}

bool is_mounted_from_elsewhere(const std::vector<Mount>& mounts,
                               const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    // Normalizing keeps a trailing slash, so "/mnt/x/" must lose it to match the mount point
    // "/mnt/x"; a lone "/" is kept.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const Mount* here = nullptr;
    for (const Mount& mount : mounts) {
        if (mount.mount_point.string() == text) {
            here = &mount;
        }
    }
    if (here == nullptr || text == "/") {
        return false;
    }
    for (const Mount& other : mounts) {
        // With a device's "/" at /data and its "/sub" at /mnt/x, /mnt/x answers true, as "/" holds
        // "/sub", while /data answers false. Entries stacked on the same mount point do not count
        // as elsewhere.
        if (&other != here && other.device == here->device &&
            other.mount_point != here->mount_point && holds(other.root, here->root)) {
            return true;
        }
    }
    return false;
}

}  // namespace tw::linux_mounts
