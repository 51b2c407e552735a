/*
 * Checks whether a folder holds a game's program and how its contents differ from a build's file
 * list. Both validity checks try the same relative program paths and stop at the first one found
 * as a file. List lookups and the unknown-file scan compare paths through path_key on both sides,
 * so they agree on what counts as the same path. The scan first looks for a link on each folder's
 * way, then walks the folder with an explicit stack, collecting into one vector that is sorted at
 * the end.
 */
#include "games/install_scans.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "games/game_id.hpp"
#include "games/safe_paths.hpp"

namespace tw {

std::vector<std::string> identifying_programs(std::string_view game) {
    const auto id = parse_game_id(game);
    if (!id) {
        return {};
    }
    std::vector<std::string> programs = id->programs;
    if (game == "cf1") {
        programs.emplace_back("tarnwick/CF1 Launcher.exe");
    }
    return programs;
}

bool install_looks_valid(std::string_view game, const std::filesystem::path& folder) {
    for (const std::string& program : identifying_programs(game)) {
        // A program path that safe_join refuses is skipped and the next is tried. The error_code
        // overload keeps an unreadable path from throwing; it counts as not found.
        const auto path = safe_join(folder, program);
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec)) {
            return true;
        }
    }
    return false;
}

bool install_looks_valid(std::string_view game, const FolderHandle& folder) {
    for (const std::string& program : identifying_programs(game)) {
        // Only the verdict of this join is used: the path is walked part by part below, so its
        // text has to be vetted first.
        if (!safe_join("/", program)) {
            continue;
        }
        std::vector<std::string> way;
        // "tarnwick/CF1 Launcher.exe" splits into "tarnwick" and "CF1 Launcher.exe"; the last part
        // becomes the name to test and the rest the folders to open.
        for (const auto& part : std::filesystem::path(program)) {
            if (!part.empty() && part != ".") {
                way.push_back(part.string());
            }
        }
        if (way.empty()) {
            continue;
        }
        const std::string name = way.back();
        way.pop_back();
        auto holder = open_folder_beneath(folder, way, false);
        if (holder) {
            // The outer test says the question could be answered, the inner one is the answer;
            // failing either moves on to the next program.
            if (auto file = holder->is_file_through_link(name); file && *file) {
                return true;
            }
        }
    }
    return false;
}

std::optional<ManifestFile> find_manifest_entry(const std::vector<ManifestFile>& files,
                                                std::string_view path) {
    const std::string key = path_key(path);
    for (const ManifestFile& file : files) {
        if (path_key(file.path) == key) {
            return file;
        }
    }
    return std::nullopt;
}

// The list is held by reference and must outlive this object. The added slash ends the match at a
// whole path part: key "app" gives "app/", which "apple/x" does not start with.
ManifestEntriesUnder::ManifestEntriesUnder(const std::vector<ManifestFile>& files,
                                           std::string_view folder)
    : files_(files), prefix_(path_key(folder) + "/") {}

std::optional<ManifestFile> ManifestEntriesUnder::next() {
    while (index_ < files_.size()) {
        // The index moves on before the test, so the next call resumes after the entry returned,
        // and calls after the end keep giving none.
        const ManifestFile& file = files_[index_++];
        if (path_key(file.path).starts_with(prefix_)) {
            return file;
        }
    }
    return std::nullopt;
}

ManifestEntriesUnder find_manifest_entry_under(const std::vector<ManifestFile>& files,
                                               std::string_view folder) {
    return ManifestEntriesUnder(files, folder);
}

Result<std::optional<std::string>> find_link_in_path(const LinkTest& links,
                                                     const std::filesystem::path& root,
                                                     std::string_view folder) {
    // The joined path is dropped; this only refuses an unacceptable folder before its parts are
    // examined.
    if (auto joined = safe_join(root, folder); !joined) {
        return fail(std::move(joined.error()));
    }
    std::filesystem::path path = root;
    std::string prefix;
    std::size_t start = 0;
    // For "a/b", start goes 0, 2, 4 and the loop ends past size 3. A trailing slash gives one last
    // empty part, which is skipped, as are doubled slashes.
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string_view part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        path /= std::string(part);
        prefix += (prefix.empty() ? "" : "/") + std::string(part);
        const auto kind = links.own_kind(path);
        // Nothing below a missing part can be a link, so the search ends here without an error.
        if (!kind || *kind == OwnKind::Missing) {
            return std::optional<std::string>();
        }
        if (*kind == OwnKind::Link) {
            return std::optional<std::string>(prefix);
        }
    }
    return std::optional<std::string>();
}

namespace {

// Walks one checked folder depth first, adding what the list does not name.
Status collect_unknown(const LinkTest& links, const std::filesystem::path& start,
                       const std::string& start_text, const std::set<std::string>& known,
                       std::vector<std::string>& found) {
    // Each entry pairs the real path, used for reading, with the relative text used for reporting
    // and comparing.
    std::vector<std::pair<std::filesystem::path, std::string>> stack = {{start, start_text}};
    while (!stack.empty()) {
        auto [folder, relative] = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, ec);
        if (ec) {
            // A folder that does not exist holds nothing unknown; any other failure ends the whole
            // scan, since a partial answer would look complete.
            if (ec == std::errc::no_such_file_or_directory) {
                continue;
            }
            return fail(fmt::format("could not read {}: {}", relative, os_error_text(ec)));
        }
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) {
                return fail(os_error_text(ec));
            }
            const std::filesystem::path entry = it->path();
            const std::string text = relative + "/" + path_text(entry.filename());
            const auto kind = links.own_kind(entry);
            if (!kind) {
                return fail(kind.error());
            }
            // Links are reported without consulting the known paths, so a listed path shows up too
            // when a link stands in its place.
            if (*kind == OwnKind::Link) {
                found.push_back(text);
            } else if (*kind == OwnKind::Directory) {
                // Folders are only queued, so an empty unknown folder leaves no trace in the
                // result.
                stack.emplace_back(entry, text);
            } else if (*kind != OwnKind::Missing && !known.contains(path_key(text))) {
                found.push_back(text);
            }
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops as if the
        // folder were finished; only ec tells the two apart.
        if (ec) {
            return fail(os_error_text(ec));
        }
    }
    return {};
}

}  // namespace

Result<std::vector<std::string>> find_unknown_files(const LinkTest& links,
                                                    const std::filesystem::path& root,
                                                    const std::vector<std::string>& folders,
                                                    const std::vector<std::string>& listed) {
    std::set<std::string> known;
    for (const std::string& path : listed) {
        known.insert(path_key(path));
    }
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        // This must come before the walk, because opening a directory iterator on a linked folder
        // would list the link's target.
        auto link = find_link_in_path(links, root, folder);
        if (!link) {
            return fail(std::move(link.error()));
        }
        if (*link) {
            found.push_back(**link);
            continue;
        }
        auto joined = safe_join(root, folder);
        if (!joined) {
            return fail(std::move(joined.error()));
        }
        if (auto walked = collect_unknown(links, *joined, folder, known, found); !walked) {
            return fail(std::move(walked.error()));
        }
    }
    // Sorting removes no duplicates: two folders behind the same link each add its prefix.
    std::ranges::sort(found);
    return found;
}

}  // namespace tw
