/*
 * Turns the path texts of a file list into paths under a chosen folder and refuses those that
 * could lead out of it. safe_join is the gate, and resolve_targets passes each entry through it.
 * path_key only normalizes text for comparing and refuses nothing, so its result is no substitute
 * for a joined path. All tests here work on the text alone, without looking at the disk.
 */
#include "games/safe_paths.hpp"

#include "common/path_bytes.hpp"
#include "games/text_case.hpp"

namespace tw {
namespace {

std::string unsafe(std::string_view relative) {
    return "unsafe path in manifest: " + std::string(relative);
}

// The parts as a path library splits them: empty parts vanish, and so does a "." that is not the
// first part. A first "." and any ".." stay and refuse the path.
bool parts_are_plain_names(std::string_view relative) {
    bool first = true;
    std::size_t start = 0;
    // The bound includes size() so the text after the last "/" is seen too. For "a/b" the parts
    // are [0,1) and [2,3), then start becomes 4 and the loop ends; for "a/" the last part is empty
    // and skipped.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        if (part == ".." || (part == "." && first)) {
            return false;
        }
        first = false;
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> safe_join(const std::filesystem::path& root,
                                        std::string_view relative) {
    // Emptiness is tested first because front() needs a character. A leading "/" must not reach
    // the join below, where an absolute right side would replace the root.
    if (relative.empty() || relative.front() == '/' || has_control_byte(relative)) {
        return fail(unsafe(relative));
    }
    if (!parts_are_plain_names(relative)) {
        return fail(unsafe(relative));
    }
    // The split above cuts at "/" only, so "a\..\b" passes it as a single part; where "\"
    // separates folders or ":" marks a drive, such a text would name another place.
    if (relative.find_first_of(":\\") != std::string_view::npos) {
        return fail(unsafe(relative));
    }
    return root / std::filesystem::path(std::string(relative));
}

Result<std::vector<TargetFile>> resolve_targets(const std::vector<ManifestFile>& files,
                                                const std::filesystem::path& folder) {
    std::vector<TargetFile> targets;
    targets.reserve(files.size());
    for (const ManifestFile& file : files) {
        auto target = safe_join(folder, file.path);
        if (!target) {
            // No partial list is returned: one refused entry discards the targets already joined.
            return fail(std::move(target.error()));
        }
        targets.push_back(TargetFile{file, std::move(*target)});
    }
    return targets;
}

// For example "\Data\A.PAK/" becomes "/Data/A.PAK/", is trimmed to "Data/A.PAK" and ends as
// "data/a.pak".
std::string path_key(std::string_view path) {
    std::string slashed(path);
    for (char& c : slashed) {
        if (c == '\\')
            c = '/';
    }
    const std::size_t first = slashed.find_first_not_of('/');
    // Text that is empty or all slashes has the empty key. Past this point a non-slash character
    // exists, so the search from the end cannot fail.
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = slashed.find_last_not_of('/');
    return unicode_lower(std::string_view(slashed).substr(first, last - first + 1));
}

// The size test comes before text[1] is read, so a lone "/" is accepted.
bool is_plain_local_path(std::string_view text) {
    return !text.empty() && text[0] == '/' && !(text.size() > 1 && text[1] == '/') &&
           !has_control_byte(text);
}

}  // namespace tw
