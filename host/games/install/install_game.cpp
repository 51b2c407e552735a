#include "games/install/install_game.hpp"

#include "download/file_url.hpp"
#include "download/sync_build_files.hpp"
#include "folders/folder_rules.hpp"
#include "games/game_guard.hpp"
#include "games/install/install_runs.hpp"
#include "games/install/install_texts.hpp"
#include "games/install/staging_rules.hpp"
#include "games/install/stray_files.hpp"

namespace tw {

Result<std::uint64_t> install_game(const InstallServices& s, const InstallRequest& r) {
    if (auto guard = check_game(s.games, r.game, GameAction::Install, r.dir); !guard) {
        return fail(std::move(guard.error()));
    }
    auto folder = check_install_folder(s.folders, s.games.folders_in_use(), r.game, r.dir);
    if (!folder) {
        return fail(std::move(folder.error()));
    }
    if (auto listed = refuse_staging_entries(r.files); !listed) {
        return fail(std::move(listed.error()));
    }
    // Recording an empty build would leave a folder that holds no game and, through the clean-up,
    // remove every file of its checked folders.
    if (!r.verify_only && r.files.empty()) {
        return fail(std::string(install_texts::kEmptyList));
    }
    auto created = create_install_folder(s.folders, *folder);
    if (!created) {
        return fail(std::move(created.error()));
    }
    auto pass = s.games.begin_job(r.game, GameAction::Install, r.dir, r.game, JobKind::Install);
    if (!pass) {
        return fail(std::move(pass.error()));
    }
    const auto listed = manifest_paths(r.files);
    if (!pass->install_dir && !r.verify_only) {
        s.games.set_pending(r.game, PendingInstall{*folder, listed});
    }
    const RunServices run = run_services(s);
    const ProgressTarget progress{s.events, r.game, std::nullopt};
    auto synced = sync_build_files_in(
        *created, *folder, r.files, DownloadSource{r.base_url, base_game_id(r.game), r.version},
        *folder, *pass->job.flag(), run, progress, rate_of(r.limit_kbps), r.verify_only,
        EngineSettings{}, verifying_reporter(s.events, r.game));
    if (!synced || r.verify_only) {
        return synced;
    }
    // The job is held through the recording and the clean-up, so nothing else (a discard above
    // all) can act on the folder between the last file and the record.
    if (auto recorded = s.games.installs().record(r.game, *folder); !recorded) {
        return fail(std::move(recorded.error()));
    }
    clean_install_folder(s.folders, r.game, *created, *folder, listed);
    s.games.remove_pending(r.game);
    return synced;
}

}  // namespace tw
