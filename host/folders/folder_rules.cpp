/*
 * Decides where a game may be installed and makes the folder. check_install_folder runs the text
 * and place rules of validate_install_folder first, then asks the services about the drive and
 * links and compares the folder with the recorded installs. create_install_folder expects the
 * normalised path this returns; it checks owners, makes the missing levels through open handles,
 * and checks owners again before handing back the open folder. Many rules need a folder that may
 * not exist yet, so they walk up to the nearest ancestor that does. The first rule broken ends the
 * work with its own text.
 */
#include "folders/folder_rules.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "common/path_bytes.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_texts.hpp"
#include "games/safe_paths.hpp"
#include "platform/file_system_id.hpp"

namespace tw {
namespace {

namespace texts = folder_texts;

Status refuse(std::string_view text) {
    return fail(std::string(text));
}

std::string shown(const std::filesystem::path& path) {
    return path_text(path);
}

// Matches the first name below the top of the tree exactly, so "/usr/local/games" is refused at
// any depth while "/opt/games" is not.
bool is_system_folder(const std::string& name) {
    static constexpr std::array<std::string_view, 16> kSystem = {
        "bin",        "boot", "dev", "etc",  "lib", "lib32", "lib64", "libx32",
        "lost+found", "proc", "run", "sbin", "srv", "sys",   "usr",   "var"};
    return std::ranges::find(kSystem, name) != kSystem.end();
}

bool is_profile_settings(const std::string& name) {
    return name == ".local" || name == ".config";
}

// The user folder, its .local and .config folders and one folder directly inside either, for a
// home folder with the given components.
bool is_profile_folder(const std::vector<std::string>& names,
                       const std::vector<std::string>& home) {
    // The size tests come first so that std::equal and names[home.size()] stay in range. For home
    // {home, user}, "/home/user/.config/app" has 4 names and matches, "/home/user/Games" fails on
    // its third name, and anything with 5 names is too deep to match.
    if (home.empty() || names.size() < home.size() || names.size() > home.size() + 2 ||
        !std::equal(home.begin(), home.end(), names.begin())) {
        return false;
    }
    return names.size() == home.size() || is_profile_settings(names[home.size()]);
}

// Needs at least one name, because front() is read at once; validate_install_folder refuses the
// empty case before calling.
bool is_user_folder(const std::vector<std::string>& names, const FolderRoots& roots) {
    if (names.size() <= 2 && names.front() == "home") {
        return true;  // the folder of all homes, and any one user's home
    }
    // Treats the second name as the user, so the profile folders of other accounts under "/home"
    // are refused as well, not just those of roots.home.
    if (names.size() >= 2 && names.size() <= 4 && names.front() == "home" &&
        is_profile_folder(names, {names[0], names[1]})) {
        return true;
    }
    if (is_profile_folder(names, {"root"})) {
        return true;
    }
    // A home outside "/home" is covered here. The relative form is "home/user" for "/home/user"
    // under "/"; a leading ".." means the home lies outside the tree, where no component
    // comparison would make sense.
    const auto home = std::filesystem::path(roots.home).lexically_relative(roots.root);
    if (roots.home.empty() || home.empty() || *home.begin() == "..") {
        return false;
    }
    return is_profile_folder(names, path_components(home.string()));
}

// The folder's components below the top of the tree; none when it lies elsewhere (only a
// test's tree can be left that way).
std::optional<std::vector<std::string>> below_root(const std::vector<std::string>& parts,
                                                   const FolderRoots& roots) {
    const auto top = path_components(roots.root.string());
    if (parts.size() < top.size() || !std::equal(top.begin(), top.end(), parts.begin())) {
        return std::nullopt;
    }
    // Dropping the top lets the same name rules work in any tree: with root "/tmp/t",
    // "/tmp/t/usr/x" becomes {usr, x} and counts as a system folder.
    return std::vector<std::string>(parts.begin() + static_cast<std::ptrdiff_t>(top.size()),
                                    parts.end());
}

Status has_existing_folder_on_way(const std::filesystem::path& folder, const FolderRoots& roots) {
    const auto top = path_compare_key(roots.root);
    std::filesystem::path current = folder;
    for (;;) {
        std::error_code ec;
        // status follows links, so a link to a folder passes here and is left to refuse_links. A
        // file is reported as such, since no folder could be made beneath it.
        const auto status = std::filesystem::status(current, ec);
        if (std::filesystem::exists(status)) {
            if (!std::filesystem::is_directory(status)) {
                return fail(fmt::format(fmt::runtime(texts::kIsFile), shown(current)));
            }
            return {};
        }
        // Tested after the existence check, so the top of the tree itself still counts as an
        // existing folder.
        if (path_compare_key(current) == top || !current.has_relative_path()) {
            return refuse(texts::kNoDrive);
        }
        current = current.parent_path();
    }
}

bool is_tree_top(const std::filesystem::path& path, const FolderRoots& roots) {
    return same_path(path, roots.root);
}

// The top of the chain of folders a create has to make: the last missing one walking up from the
// folder (its own entry seen, a link not followed); none when the folder exists.
std::optional<std::filesystem::path> highest_missing_folder(const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> highest;
    for (std::filesystem::path current = folder; current.has_relative_path();
         current = current.parent_path()) {
        std::error_code ec;
        // For "/a/b/c" with only "/a" present the walk passes c and b, stops at a and returns
        // "/a/b". A dangling link also stops it, because its own entry exists.
        if (std::filesystem::exists(std::filesystem::symlink_status(current, ec))) {
            break;
        }
        highest = current;
    }
    return highest;
}

// The result of make_levels. A set top implies that highest_missing was set too, which
// create_install_folder relies on when it dereferences that.
struct MadeLevels {
    FolderHandle folder;
    std::optional<FolderHandle> top;  // the highest folder made, when one was
};

// The folder opened with no link at any level, its missing levels made one beneath the other
// from the nearest existing folder, so a link swapped in above cannot take the new folders.
IoResult<MadeLevels> make_levels(const std::filesystem::path& folder,
                                 const std::optional<std::filesystem::path>& highest_missing) {
    if (!highest_missing) {
        auto opened = FolderHandle::open(folder);
        if (!opened) {
            return std::unexpected(opened.error());
        }
        return MadeLevels{std::move(*opened), std::nullopt};
    }
    auto current = FolderHandle::open(highest_missing->parent_path());
    if (!current) {
        return std::unexpected(current.error());
    }
    MadeLevels out;
    // Taken relative to the parent, so the highest missing folder is itself the first part: for
    // "/a/b/c" with "/a/b" missing, the parts are "b" and "c", made beneath the open "/a".
    const auto below = folder.lexically_relative(highest_missing->parent_path());
    for (const auto& part : below) {
        if (part.empty() || part == ".") {
            continue;
        }
        auto next = current->child(part.native(), true);
        if (!next) {
            return std::unexpected(next.error());
        }
        if (!out.top) {
            // A second handle on the same folder, since next is moved into current below and top
            // has to outlast the descent.
            out.top = next->child(".", false).value_or(FolderHandle());
        }
        current = std::move(next);
    }
    out.folder = std::move(*current);
    return out;
}

std::string create_refusal(const std::error_code& error, const std::filesystem::path& named) {
    // Opening a link while refusing to follow it reports this error on Linux, so it is worded as a
    // link problem, not as a failed creation.
    if (error == std::errc::too_many_symbolic_link_levels) {
        return std::string(texts::kLink);
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        // The texts are passed through fmt::runtime, so their placeholders are not checked when
        // compiling; one without a matching argument throws when the message is built.
        return fmt::format(fmt::runtime(texts::kNotAllowed), shown(named));
    }
    return fmt::format(fmt::runtime(texts::kCouldNotCreate), shown(named), os_error_text(error));
}

}  // namespace

Result<std::filesystem::path> validate_install_folder(const FolderRoots& roots,
                                                      std::string_view folder) {
    const std::string_view text = trim_unicode_whitespace(folder);
    if (!is_plain_local_path(text)) {
        return fail(std::string(texts::kNotLocal));
    }
    if (text.find('%') != std::string_view::npos) {
        return fail(std::string(texts::kNotFullPath));
    }
    const auto parts = path_components(text);
    if (std::ranges::find(parts, "..") != parts.end()) {
        return fail(std::string(texts::kDotDot));
    }
    const auto names = below_root(parts, roots);
    if (!names) {
        return fail(std::string(texts::kNoDrive));
    }
    // Has to come before the next two rules, which read the first name.
    if (names->empty()) {
        return fail(std::string(texts::kDriveRoot));
    }
    if (is_system_folder(names->front())) {
        return fail(std::string(texts::kSystemFolder));
    }
    if (is_user_folder(*names, roots)) {
        return fail(std::string(texts::kUserFolder));
    }
    // Rebuilt from parts, not names, so the top of the tree stays in the path. "/opt//games/./x/"
    // becomes "/opt/games/x", the form the later comparisons and walks work on.
    const auto normal = path_from_components(parts);
    if (auto own = refuse_own_data(roots, normal); !own) {
        return fail(std::move(own.error()));
    }
    if (auto existing = has_existing_folder_on_way(normal, roots); !existing) {
        return fail(std::move(existing.error()));
    }
    return normal;
}

Status refuse_own_data(const FolderRoots& roots, const std::filesystem::path& folder) {
    if (!roots.local_data) {
        return {};
    }
    // As named and as the system resolves it, so a data folder reached through a link is
    // recognised under its real path too.
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(*roots.local_data, ec);
    // nests_with takes ".." for an ordinary name, hence the normal form. When resolving fails,
    // only the path as named is compared.
    if (nests_with(folder, roots.local_data->lexically_normal()) ||
        (!ec && nests_with(folder, resolved))) {
        return refuse(texts::kOwnData);
    }
    return {};
}

Status refuse_links(const FolderServices& services, const std::filesystem::path& folder) {
    // Starts at the folder itself and stops short of the top of the tree, so a tree placed beneath
    // a link is not refused for that.
    for (std::filesystem::path current = folder;
         current.has_relative_path() && !is_tree_top(current, services.roots);
         current = current.parent_path()) {
        const auto kind = services.links.own_kind(current);
        if (kind && *kind == OwnKind::Link) {
            return refuse(texts::kLink);
        }
    }
    return {};
}

Result<std::filesystem::path> check_install_folder(const FolderServices& services,
                                                   const Installs& installs, std::string_view game,
                                                   std::string_view folder) {
    auto normal = validate_install_folder(services.roots, folder);
    if (!normal) {
        return normal;
    }
    // The folder may still have to be made, so the drive is judged by its nearest existing
    // ancestor, which is where the new folder would land.
    const auto existing = nearest_existing(*normal);
    if (!existing || services.drives.kind_of(*existing) != DriveKind::Fixed) {
        return fail(std::string(texts::kNotFixed));
    }
    for (const auto& [other, recorded] : installs) {
        // The game's own record is skipped, so it can be checked again for the folder it already
        // has. An empty game skips no record.
        if ((game.empty() || other != game) && nests_with(*normal, recorded)) {
            return fail(std::string(texts::kNesting));
        }
    }
    if (auto links = refuse_links(services, *normal); !links) {
        return fail(std::move(links.error()));
    }
    return normal;
}

Status check_folder_owner(const FolderServices& services, const std::filesystem::path& folder,
                          const std::filesystem::path& games_root) {
    // The games root itself, then every folder on the way down to the folder.
    std::vector<std::filesystem::path> way;
    bool inside = false;
    for (std::filesystem::path current = folder;; current = current.parent_path()) {
        // Collected from the folder upwards and read in reverse below, so the games root is judged
        // before what it holds and the message names the highest folder at fault.
        way.push_back(current);
        if (same_path(current, games_root)) {
            inside = true;
            break;
        }
        if (!current.has_relative_path()) {
            break;
        }
    }
    // A folder outside the games root passes without any owner being looked up.
    if (!inside) {
        return {};
    }
    const std::uint32_t me = services.owners.current_user();
    for (auto it = way.rbegin(); it != way.rend(); ++it) {
        const auto kind = services.links.own_kind(*it);
        if (!kind) {
            return fail(fmt::format(fmt::runtime(texts::kCouldNotCheck), shown(*it), kind.error()));
        }
        // A missing level has no owner yet. This lets the check run before the creation; the
        // second run in create_install_folder then sees the levels made in between.
        if (*kind == OwnKind::Missing) {
            continue;
        }
        if (*kind != OwnKind::Directory) {
            return fail(fmt::format(fmt::runtime(texts::kOwnerLink), shown(*it)));
        }
        const auto owner = services.owners.owner_of(*it);
        if (!owner) {
            return fail(fmt::format(fmt::runtime(texts::kOwnerUnknown), shown(*it)));
        }
        // User id 0 is the system account, whose folders are accepted beside the user's own.
        if (*owner != 0 && *owner != me) {
            return fail(fmt::format(fmt::runtime(texts::kOtherAccount), shown(*it)));
        }
    }
    return {};
}

Result<FolderHandle> create_install_folder(const FolderServices& services,
                                           const std::filesystem::path& folder) {
    if (has_control_byte(folder.native())) {
        return fail(std::string(texts::kNotLocal));  // the system would create a shorter path
    }
    const std::filesystem::path& games_root = services.roots.games_root;
    if (auto owners = check_folder_owner(services, folder, games_root); !owners) {
        return fail(std::move(owners.error()));
    }
    // Has to be found before make_levels runs, since afterwards nothing is missing and the top of
    // the new chain could no longer be told.
    const auto highest_missing = highest_missing_folder(folder);
    auto made = make_levels(folder, highest_missing);
    if (!made) {
        // The message names the highest missing folder, where making the chain begins, or the
        // folder itself when it already existed.
        const auto& named = highest_missing ? *highest_missing : folder;
        return fail(create_refusal(made.error(), named));
    }
    bool top_locked = false;
    // Applies only when the new chain hangs directly from the top of the tree. Creating "/games/x"
    // with "/games" missing locks "/games"; with "/games" already there, nothing is locked here.
    if (made->top && is_tree_top(highest_missing->parent_path(), services.roots)) {
        services.lockdown.lock_down(*made->top, *highest_missing);
        top_locked = true;
    }
    // Runs before the handle is given out, so a level that now belongs to another account or is no
    // plain folder stops the install even though the folder was made.
    if (auto owners = check_folder_owner(services, folder, games_root); !owners) {
        return fail(std::move(owners.error()));
    }
    // Looks for the games root among the folder and its ancestors. A folder elsewhere reaches the
    // end of its path and leaves the games root untouched.
    for (std::filesystem::path current = folder;; current = current.parent_path()) {
        if (same_path(current, games_root)) {
            // Locked again on every prepare, unless it was locked a moment ago as a new top folder.
            if (!top_locked || !same_path(*highest_missing, games_root)) {
                if (auto root = FolderHandle::open(games_root)) {
                    services.lockdown.lock_down(*root, games_root);
                }
            }
            break;
        }
        if (!current.has_relative_path()) {
            break;
        }
    }
    return std::move(made->folder);
}

// An empty result means the space is unknown and must not be read as zero bytes free.
std::optional<std::uint64_t> free_bytes_at(const FolderServices& services,
                                           const std::filesystem::path& path) {
    const auto existing = nearest_existing(path);
    if (!existing) {
        return std::nullopt;
    }
    return services.space.available_at(*existing);
}

std::optional<bool> on_one_file_system(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
    const auto from_side = nearest_existing(from);
    const auto to_side = nearest_existing(to);
    // An unreadable side stays empty and makes the whole answer empty, so callers have three cases
    // to handle: same, different and unknown.
    const auto from_id = from_side ? file_system_id(*from_side) : std::nullopt;
    const auto to_id = to_side ? file_system_id(*to_side) : std::nullopt;
    if (!from_id || !to_id) {
        return std::nullopt;
    }
    return *from_id == *to_id;
}

// Despite its name this is a folder in the user's home, as folder_roots_for sets games_root there.
std::string system_games_folder(const FolderRoots& roots) {
    return path_text(roots.games_root);
}

std::string local_games_folder(const FolderRoots& roots) {
    return path_text(roots.local_games);
}

}  // namespace tw
