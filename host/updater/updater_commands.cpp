/*
 * Registers three commands that build on one another through the shared pending state: a check
 * leaves an update record there, a download adds its package, and an install hands both to the
 * platform. The serial of the pending update ties a package to the record it was fetched for, so
 * an update found during a download is not paired with the wrong bytes.
 */
#include "updater/updater_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "command/command_builder.hpp"
#include "command/command_table.hpp"

namespace tw {
namespace {

constexpr std::string_view kNoUpdateChecked = "no update checked";
constexpr std::string_view kNotDownloaded = "update not downloaded";
constexpr std::string_view kReplacedMeanwhile =
    "a newer update was found while this one downloaded";

using Services = std::shared_ptr<const UpdaterServices>;

// Keeps the wait between 1 and 60 seconds: 0 becomes 1, 30 stays 30 and 500 becomes 60. The cap
// comes before the conversion because std::chrono::seconds counts in a signed type, which a huge
// request would overflow.
std::chrono::seconds check_timeout(std::uint64_t secs) {
    return std::chrono::seconds(secs == 0 ? 1 : std::min(secs, UPDATE_CHECK_MAX_SECS));
}

std::vector<std::string> installer_args(OwnProcess& process) {
    const auto args = process.command_line();
    if (std::ranges::find(args, UPDATED_ARG) != args.end()) {
        return {};
    }
    return {std::string(UPDATED_ARG)};
}

Result<Json> update_check(const UpdaterServices& s, std::uint64_t secs) {
    UpdateCheckSettings settings{s.settings.endpoint, s.settings.public_key,
                                 s.settings.current_version, check_timeout(secs),
                                 installer_args(s.process)};
    auto prepared = s.platform.prepare_check(settings);
    if (!prepared) {
        return fail(std::move(prepared.error()));
    }
    auto found = s.platform.check(*prepared);
    if (!found) {
        s.write_line(fmt::format("update check failed: {}", found.error()));
        return fail(std::move(found.error()));
    }
    if (!*found) {
        return Json(nullptr);
    }
    UpdateRecord record = std::move(**found);
    // Set before the record moves into the pending state, because the download later works from
    // the record kept there.
    record.download_timeout = s.settings.download_timeout;
    return Json(s.pending.offer(std::move(record)));
}

Status update_download(const UpdaterServices& s) {
    const auto pending = s.pending.update();
    if (!pending) {
        return fail(std::string(kNoUpdateChecked));
    }
    if (s.pending.package_for(pending->serial)) {
        return {};
    }
    auto package = s.platform.download(pending->record, s.settings.public_key);
    // A check may replace the pending update while the download runs. The package is then refused
    // for its old serial, and turning that into an error here gives it the same log line and reply
    // as a failed download.
    if (package && !s.pending.store_package(pending->serial, *package)) {
        package = fail(std::string(kReplacedMeanwhile));
    }
    if (!package) {
        s.write_line(fmt::format("update download failed: {}", package.error()));
        return fail(std::move(package.error()));
    }
    return {};
}

// A game being played or started, or a job that moves, deletes or replaces an install folder,
// holds the install back: the new launcher would find that work cut off halfway. Downloads do
// not: they resume from their part files.
bool games_hold_install(const Games& games) {
    if (games.running_count() != 0 || games.any_starting()) {
        return true;
    }
    return std::ranges::any_of(games.jobs(), [](const RunningJob& job) {
        return job.kind == JobKind::Move || job.kind == JobKind::Uninstall ||
               job.kind == JobKind::Discard || job.kind == JobKind::Apply;
    });
}

Result<Json> update_install(const UpdaterServices& s, std::optional<bool> manual) {
    // Asked first, so a busy launcher answers false even with nothing pending; false means not
    // now, and is not an error.
    if (games_hold_install(s.games)) {
        return Json(false);
    }
    const auto pending = s.pending.update();
    if (!pending) {
        return fail(std::string(kNoUpdateChecked));
    }
    const PackageBytes package = s.pending.package_for(pending->serial);
    if (!package) {
        return fail(std::string(kNotDownloaded));
    }
    // Written before the install begins and taken back only if it reports failure, so a successful
    // install leaves the marker with the window state from just before it.
    s.marker.write(window_word_for_install(s.windows, manual.value_or(false)));
    if (auto installed = s.platform.install(pending->record, package); !installed) {
        s.marker.remove();
        s.write_line(fmt::format("update install failed: {}", installed.error()));
        return fail(std::move(installed.error()));
    }
    return Json(true);
}

}  // namespace

void register_updater_commands(CommandTable& table, UpdaterServices services) {
    if (!services.write_line) {
        services.write_line = [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }
    // The command lambdas share this one copy, which outlives the call; the objects its references
    // name must live as long as the commands can run.
    const Services s = std::make_shared<const UpdaterServices>(std::move(services));
    table.add(
        make_command<std::uint64_t>("update_check", RunsOn::Task, {"secs"},
                                    [s](std::uint64_t secs) { return update_check(*s, secs); }));
    // Up to 256 MiB over a slow line: a run of its own, never a short task's thread.
    table.add(make_async_command<>("update_download", {}, [s](Reply reply) {
        // The task gets its own copy of the reply, so this function can still answer when the task
        // cannot be started.
        auto started = s->tasks.spawn_long("update-download",
                                           [s, reply] { reply(as_answer(update_download(*s))); });
        if (!started) {
            reply(fail(std::move(started.error())));
        }
    }));
    table.add(make_command<std::optional<bool>>(
        "update_install", RunsOn::Call, {"manual"},
        [s](std::optional<bool> manual) { return update_install(*s, manual); }));
}

}  // namespace tw
