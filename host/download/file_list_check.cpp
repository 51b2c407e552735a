#include "download/file_list_check.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "download/file_spot.hpp"
#include "platform/path_limits.hpp"

namespace tw {

namespace {

// The names a run writes beside a target; each belongs to that target as much as its own name.
const std::array<std::string, 3> SCRATCH_SUFFIXES = {
    std::string(PART_SUFFIX), std::string(SIDECAR_SUFFIX),
    std::string(SIDECAR_SUFFIX) + std::string(TEMP_SUFFIX)};
const std::size_t LONGEST_SUFFIX = SCRATCH_SUFFIXES.back().size();

// A path as long as a whole folder listing is no help in a message.
constexpr std::size_t SHOWN_BYTES = 120;

std::string shown(std::string_view path) {
    if (path.size() <= SHOWN_BYTES) {
        return std::string(path);
    }
    std::size_t cut = SHOWN_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return std::string(path.substr(0, cut)) + "\u2026";
}

struct Split {
    std::vector<std::string_view> parts;  // without empty and "." parts, as the writer walks them
    bool names_folder = false;            // the last part is empty or "."
};

Split split(std::string_view path) {
    Split out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (part.empty() || part == ".") {
            out.names_folder = last;
        } else {
            out.parts.push_back(part);
        }
        if (last) {
            return out;
        }
        start = slash + 1;
    }
}

Status check_size(const TargetFile& target, std::uint64_t& total) {
    const auto& file = target.file;
    if (file.size > MAX_LISTED_FILE_SIZE) {
        return fail(
            fmt::format("the file list gives {} a size of {} bytes, more than the {} bytes "
                        "any one file may have",
                        shown(file.path), file.size, MAX_LISTED_FILE_SIZE));
    }
    // Each size is at most 1 TiB and the sum stops at 16 TiB, so it cannot overflow.
    total += file.size;
    if (total > MAX_LISTED_TOTAL_SIZE) {
        return fail(
            fmt::format("the file list adds up to more than {} bytes (16 TiB), more than "
                        "one download may hold",
                        MAX_LISTED_TOTAL_SIZE));
    }
    return {};
}

Status check_form(const TargetFile& target, const Split& split) {
    const std::string& path = target.file.path;
    if (split.names_folder || split.parts.empty()) {
        return fail("the file list names a folder, not a file: " + shown(path));
    }
    bool too_long = target.target.native().size() + LONGEST_SUFFIX > MAX_PATH_BYTES;
    for (std::size_t i = 0; i < split.parts.size(); ++i) {
        const bool leaf = i + 1 == split.parts.size();
        too_long = too_long || split.parts[i].size() + (leaf ? LONGEST_SUFFIX : 0) > MAX_NAME_BYTES;
    }
    if (too_long) {
        return fail("the file list names a path too long for this system: " + shown(path));
    }
    return {};
}

// Who holds a name on disk: a listed file, one of its working files, or a folder above it.
enum class Role { Own, Scratch, Folder };

struct Holder {
    std::size_t entry;
    Role role;
};

class NameBook {
  public:
    explicit NameBook(const std::vector<TargetFile>& targets) : targets_(targets) {}

    Status add(std::size_t entry, const Split& split) {
        std::string joined;
        for (const auto& part : split.parts) {
            joined += joined.empty() ? "" : "/";
            joined += part;
        }
        const std::string key = path_key(joined);
        // A "/" is neither a letter nor ignored by case rules, so the key of a folder above is
        // the key's text before that "/": what follows cannot change how it folds.
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            if (auto taken = take(key.substr(0, slash), {entry, Role::Folder}); !taken) {
                return taken;
            }
        }
        if (auto taken = take(key, {entry, Role::Own}); !taken) {
            return taken;
        }
        // A working name is keyed whole: a suffix can change how the letters before it fold
        // (a capital sigma is a final one only at the end of a word).
        for (const auto& suffix : SCRATCH_SUFFIXES) {
            if (auto taken = take(path_key(joined + suffix), {entry, Role::Scratch}); !taken) {
                return taken;
            }
        }
        return {};
    }

  private:
    Status take(std::string name, Holder newcomer) {
        auto [it, fresh] = names_.try_emplace(std::move(name), newcomer);
        const Holder earlier = it->second;
        if (fresh || (earlier.role == Role::Folder && newcomer.role == Role::Folder)) {
            return {};
        }
        return fail(clash(earlier, newcomer));
    }

    std::string clash(Holder a, Holder b) const {
        const std::string pa = shown(targets_[a.entry].file.path);
        const std::string pb = shown(targets_[b.entry].file.path);
        if (a.role == b.role) {
            return fmt::format("the file list names one file twice: {} and {}", pa, pb);
        }
        if (a.role == Role::Scratch || b.role == Role::Scratch) {
            const bool a_scratch = a.role == Role::Scratch;
            const Holder& other = a_scratch ? b : a;
            return fmt::format(
                "the file list names {}, {}a name the download of {} needs for its working files",
                a_scratch ? pb : pa, other.role == Role::Folder ? "beneath " : "which is ",
                a_scratch ? pa : pb);
        }
        const bool a_file = a.role == Role::Own;
        return fmt::format("the file list names {} as a file and {} beneath it", a_file ? pa : pb,
                           a_file ? pb : pa);
    }

    const std::vector<TargetFile>& targets_;
    std::unordered_map<std::string, Holder> names_;
};

}  // namespace

Status check_download_list(const std::vector<TargetFile>& targets) {
    std::uint64_t total = 0;
    NameBook names(targets);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto parts = split(targets[i].file.path);
        if (auto ok = check_size(targets[i], total); !ok) {
            return ok;
        }
        if (auto ok = check_form(targets[i], parts); !ok) {
            return ok;
        }
        if (auto ok = names.add(i, parts); !ok) {
            return ok;
        }
    }
    return {};
}

}  // namespace tw
