/*
 * Downloads the files of a build that the caller does not already hold into a version folder
 * inside the game's install folder. The game, the folder, the version name and the file list are
 * each checked before the job is begun, and the staging folders are made only once the job is
 * held. The handle opened on the install folder then carries the download. The first step that
 * fails ends the run with its own text.
 */
#include "games/install/stage_game.hpp"

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/sync_build_files.hpp"
#include "folders/folder_rules.hpp"
#include "folders/folder_texts.hpp"
#include "games/game_guard.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/staging_rules.hpp"
#include "platform/folder_tree.hpp"

namespace tw {
namespace {

// ".tarnwick-pre" and the version folder, made and entered beneath the install folder without
// following a link; the install folder itself is never made here. The install folder's handle is
// the one the download goes through.
Result<FolderHandle> make_staging_levels(const std::filesystem::path& folder,
                                         const std::string& version,
                                         const std::filesystem::path& staging) {
    // A link and a mount point on the way give the same link text. Any other error names the whole
    // staging path, whichever level failed, with the system's reason.
    const auto refused = [&](const std::error_code& error) -> Result<FolderHandle> {
        if (error == std::error_code(ELOOP, std::system_category()) ||
            error == std::error_code(static_cast<int>(FileRefusal::MountPoint),
                                     file_refusal_category())) {
            return fail(std::string(folder_texts::kLink));
        }
        return fail(fmt::format(fmt::runtime(install_texts::kCouldNotCreate), path_text(staging),
                                os_error_text(error)));
    };
    auto root = FolderHandle::open(folder);
    if (!root) {
        return refused(root.error());
    }
    // The handle to the version folder is dropped here. Only the folders made matter, as the
    // caller goes on with the install folder's handle.
    if (auto levels = open_within(*root, {std::string(STAGING_DIR), version}, true); !levels) {
        return refused(levels.error());
    }
    return std::move(*root);
}

}  // namespace

Result<std::uint64_t> stage_game(const InstallServices& s, const StageRequest& r) {
    if (auto guard = check_game(s.games, r.game, GameAction::Install, r.dir); !guard) {
        return fail(std::move(guard.error()));
    }
    auto folder = check_install_folder(s.folders, s.games.folders_in_use(), r.game, r.dir);
    if (!folder) {
        return fail(std::move(folder.error()));
    }
    auto staging = staging_folder(*folder, r.version);
    if (!staging) {
        return fail(std::move(staging.error()));
    }
    // Checks the full list, not the shortened one: an entry inside the staging folder is refused
    // even if `known` would have dropped it.
    if (auto listed = refuse_staging_entries(r.files); !listed) {
        return fail(std::move(listed.error()));
    }
    const auto fetch = skip_known_files(r.files, r.known);
    // `pass` must outlive the download, which works with the flag of the job it holds.
    auto pass = s.games.begin_job(r.game, GameAction::Install, r.dir, stage_job_key(r.game),
                                  JobKind::Stage);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    auto root = make_staging_levels(*folder, r.version, *staging);
    if (!root) {
        return fail(std::move(root.error()));
    }
    const RunServices run = run_services(s);
    const ProgressTarget progress{s.events, r.game, r.version};
    // The limit becomes bytes per second: 100 gives 102,400, and none or 0 gives 0.
    return sync_build_files_in(
        *root, *folder, fetch, DownloadSource{s.games_api_base, r.game, r.version}, *staging,
        *pass->job.flag(), run, progress, rate_of(r.limit_kbps), false, EngineSettings{}, nullptr);
}

}  // namespace tw
