/*
 * Moves the finished files of a staged version into the game's install folder and answers how many
 * bytes were moved. After the guard and folder checks, apply_staged registers a job and runs three
 * passes: find_staged selects the complete files, verify_staged hashes them and notes each file's
 * identity, and move_staged moves only files that still have that identity. No file moves until
 * every selected one has passed its hash. The passes reach files through open folder handles and
 * short names, not through full paths. When no staging folder exists the answer is 0, not an
 * error.
 */
#include "games/install/apply_staged.hpp"

#include <fmt/format.h>

#include <array>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/sha256.hpp"
#include "folders/folder_paths.hpp"
#include "folders/folder_rules.hpp"
#include "folders/folder_texts.hpp"
#include "games/game_guard.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/relative_path.hpp"
#include "games/install/staging_rules.hpp"
#include "games/safe_paths.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
namespace {

namespace texts = install_texts;

// ELOOP is how the system reports a symbolic link where none may be followed, and a mount point
// has a code in a category of its own. The callers give both the same text.
bool is_link_refusal(const std::error_code& error) {
    return error == std::error_code(ELOOP, std::system_category()) ||
           error ==
               std::error_code(static_cast<int>(FileRefusal::MountPoint), file_refusal_category());
}

bool is_missing(const std::error_code& error) {
    return error == std::error_code(ENOENT, std::system_category());
}

// A staged file that carries its final name and the listed size.
struct Staged {
    // Points into the caller's file list, which must stay alive and unchanged through all three
    // passes.
    const ManifestFile* file = nullptr;
    // The same folders and name are used below the version's staging folder and below the install
    // folder, since staging mirrors the install's layout.
    RelativePath way;
    std::filesystem::path staged;
    std::filesystem::path target;
    FileIdentity hashed;  // the file whose bytes were checked: only it may move
};

// A second name of the file elsewhere is not the staging run's own file: moving it would make
// the install share a file with a folder outside it.
bool is_own_file(const FileIdentity& file) {
    return file.regular && file.links == 1;
}

// A listed path that cannot be joined safely fails the whole call, while a file that is absent,
// unfinished or not a plain single-name file is just left out. The result can therefore be shorter
// than the list: with three files listed and one half downloaded, two come back.
Result<std::vector<Staged>> find_staged(const std::vector<ManifestFile>& files,
                                        const FolderHandle& version_dir,
                                        const std::filesystem::path& staging,
                                        const std::filesystem::path& folder) {
    std::vector<Staged> out;
    for (const ManifestFile& file : files) {
        auto staged = safe_join(staging, file.path);
        if (!staged) {
            return fail(std::move(staged.error()));
        }
        auto target = safe_join(folder, file.path);
        if (!target) {
            return fail(std::move(target.error()));
        }
        // The identity stays blank here and is filled in by verify_staged, so move_staged must not
        // run on entries that skipped that pass.
        Staged one{&file, split_relative(file.path), *staged, *target, FileIdentity{}};
        auto holder = open_within(version_dir, one.way.folders, false);
        if (!holder) {
            continue;
        }
        auto entry = holder->entry(one.way.name);
        // The size is a cheap first test: 600 bytes on disk of 1,000 listed are passed over
        // without hashing. A matching size proves nothing about the content; that is left to the
        // hash.
        if (!entry || !*entry || (*entry)->kind != EntryKind::File || (*entry)->size != file.size) {
            continue;  // not staged, or not finished: the next staging fetches it
        }
        auto identity = holder->entry_identity(one.way.name);
        if (!identity || !*identity || !is_own_file(**identity)) {
            continue;
        }
        out.push_back(std::move(one));
    }
    return out;
}

// Every staged file against the list; a file that differs is deleted so the next staging
// fetches it again, and nothing moves.
Status verify_staged(const InstallServices& s, std::vector<Staged>& staged,
                     const FolderHandle& version_dir, const PauseFlag& pause) {
    // The loop goes on after a bad file so that one run deletes all of them, though only the first
    // is named in the error. A file that cannot be opened or hashed ends the pass at once.
    std::optional<std::string> first_bad;
    for (Staged& one : staged) {
        auto holder = open_within(version_dir, one.way.folders, false);
        if (!holder) {
            return fail(fmt::format("Could not open {}: {}", path_text(one.staged),
                                    os_error_text(holder.error())));
        }
        auto file = holder->open_file(one.way.name, FileOpen::Read);
        if (!file) {
            return fail(fmt::format("Could not open {}: {}", path_text(one.staged),
                                    os_error_text(file.error())));
        }
        // Taken from the open file, not by name, and before the handle is given to the hash, so it
        // describes exactly the bytes being read even if the name is switched meanwhile.
        auto identity = file->identity();
        if (!identity) {
            return fail(fmt::format("Could not open {}: {}", path_text(one.staged),
                                    os_error_text(identity.error())));
        }
        one.hashed = *identity;
        auto digest = hash_open_file_waiting(s.tasks, std::move(*file), one.staged, pause);
        if (!digest) {
            return fail(std::move(digest.error()));
        }
        // The link count is tested again because a second name may have appeared since find_staged
        // looked. A failed delete is ignored, as the call fails with the integrity text either
        // way.
        if (!is_own_file(one.hashed) || !same_digest_text(*digest, one.file->sha256)) {
            (void)holder->remove_file(one.way.name);
            if (!first_bad) {
                first_bad = one.file->path;
            }
        }
    }
    if (first_bad) {
        return fail(fmt::format(fmt::runtime(texts::kIntegrity), *first_bad));
    }
    return {};
}

// The staged file's bytes into a fresh file at the target's name, with its permission bits.
IoResult<void> copy_file_over(const FolderHandle& from, const std::string& from_name,
                              const FolderHandle& to, const std::string& to_name) {
    auto source = from.open_file(from_name, FileOpen::Read);
    if (!source) {
        return std::unexpected(source.error());
    }
    auto target = to.open_file(to_name, FileOpen::CreateFresh);
    if (!target) {
        return std::unexpected(target.error());
    }
    std::vector<char> buffer(1024 * 1024);
    std::uint64_t at = 0;
    for (;;) {
        // A read may return less than the 1 MiB buffer holds, so the offset grows by what was
        // actually read. With full reads, a 2.5 MiB file is written at 0, 1,048,576 and 2,097,152,
        // and the next read of 0 bytes ends the loop.
        auto n = source->read(buffer);
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            break;
        }
        if (auto written = target->write_all_at(at, std::span<const char>(buffer.data(), *n));
            !written) {
            return written;
        }
        at += *n;
    }
    // The caller deletes the staged original right after a successful copy, so the new bytes have
    // to be on disk first; otherwise a power cut could lose both.
    return target->sync();
}

// Stops at the first failure and does not undo earlier moves. Files already moved are gone from
// staging, so a later run's find_staged passes over them and carries on with the rest.
Result<std::uint64_t> move_staged(const std::vector<Staged>& staged,
                                  const FolderHandle& version_dir, const FolderHandle& root) {
    std::uint64_t total = 0;
    for (const Staged& one : staged) {
        auto holder = open_within(version_dir, one.way.folders, false);
        if (!holder) {
            return fail(fmt::format(fmt::runtime(texts::kCouldNotMove), path_text(one.staged),
                                    path_text(one.target), os_error_text(holder.error())));
        }
        auto still = holder->entry_identity(one.way.name);
        if (still && !*still) {
            continue;  // the list named it twice and it has moved already
        }
        // A name swapped since the hash would move bytes nobody checked.
        if (!still || !(*still)->same_file(one.hashed) || !is_own_file(**still)) {
            return fail(fmt::format(fmt::runtime(texts::kIntegrity), one.file->path));
        }
        // Folders missing in the install are created on the way, whereas the staging side is only
        // ever opened.
        auto target_dir = open_within(root, one.way.folders, true);
        if (!target_dir) {
            return fail(fmt::format(fmt::runtime(texts::kCouldNotCreate),
                                    path_text(one.target.parent_path()),
                                    os_error_text(target_dir.error())));
        }
        // A rename cannot cross file systems, so any failed move falls back to copy and delete. If
        // the copy fails too, its error is the one reported, not that of the move.
        if (!holder->move_to(one.way.name, *target_dir, one.way.name)) {
            auto copied = copy_file_over(*holder, one.way.name, *target_dir, one.way.name);
            if (!copied) {
                return fail(fmt::format(fmt::runtime(texts::kCouldNotMove), path_text(one.staged),
                                        path_text(one.target), os_error_text(copied.error())));
            }
            (void)holder->remove_file(one.way.name);
        }
        // A file listed twice is counted once, since its second entry leaves the loop before this
        // line.
        total += one.file->size;
    }
    return total;
}

}  // namespace

Result<std::uint64_t> apply_staged(const InstallServices& s, const ApplyRequest& r) {
    // Early refusal before any folder is looked at. begin_job asks the guard again further down,
    // and that later answer is the one tied to registering the job.
    auto guard = check_game(s.games, r.game, GameAction::Install, r.dir);
    if (!guard) {
        return fail(std::move(guard.error()));
    }
    auto folder = check_install_folder(s.folders, s.games.folders_in_use(), r.game, r.dir);
    if (!folder) {
        return fail(std::move(folder.error()));
    }
    // An installed game may only be applied to its recorded folder. Without a record, any folder
    // that passed the rules is accepted.
    if (*guard && !same_path(**guard, *folder)) {
        return fail(std::string(texts::kNotThisFolder));
    }
    auto staging = staging_folder(*folder, r.version);
    if (!staging) {
        return fail(std::move(staging.error()));
    }
    if (auto listed = refuse_staging_entries(r.files); !listed) {
        return fail(std::move(listed.error()));
    }
    // The lease in pass lives until the function returns, so each exit below ends the job. The
    // Apply kind makes begin_job refuse while the game's pre-release download is still running.
    auto pass = s.games.begin_job(r.game, GameAction::Install, r.dir, r.game, JobKind::Apply);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    auto root = FolderHandle::open(*folder);
    if (!root) {
        // Only a link or mount point is an error at this step; any other failure to open the
        // install folder answers 0 bytes.
        if (is_link_refusal(root.error())) {
            return fail(std::string(folder_texts::kLink));
        }
        return std::uint64_t{0};
    }
    auto version_dir = open_within(*root, {std::string(STAGING_DIR), r.version}, false);
    if (!version_dir) {
        if (is_link_refusal(version_dir.error())) {
            return fail(std::string(folder_texts::kLink));
        }
        if (is_missing(version_dir.error()) ||
            version_dir.error() == std::error_code(ENOTDIR, std::system_category())) {
            return std::uint64_t{0};
        }
        return fail(fmt::format("Could not open {}: {}", path_text(*staging),
                                os_error_text(version_dir.error())));
    }
    auto staged = find_staged(r.files, *version_dir, *staging, *folder);
    if (!staged) {
        return fail(std::move(staged.error()));
    }
    // The pause flag goes to the hashing pass only, so a pause request cannot stop the moves
    // halfway through.
    if (auto verified = verify_staged(s, *staged, *version_dir, pass->job.flag()); !verified) {
        return fail(std::move(verified.error()));
    }
    auto moved = move_staged(*staged, *version_dir, *root);
    // Returning before the cleanup keeps the staging folder, so files not yet moved are still
    // there for another try.
    if (!moved) {
        return moved;
    }
    // Reached only when every verified file is in place. Unfinished files that find_staged left
    // out are removed along with the version's folder. Cleanup results are ignored because the
    // install no longer depends on them.
    if (auto pre = open_within(*root, {std::string(STAGING_DIR)}, false)) {
        (void)remove_tree(*pre, r.version);
        // Another version still staged keeps it.
        (void)root->remove_dir(STAGING_DIR);
    }
    return moved;
}

}  // namespace tw
