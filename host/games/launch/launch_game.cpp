/*
 * Takes one launch from the page's request to a running process. launch_game first settles the
 * cheap refusals, then fetches the build's file list, checks the installed files against it and
 * keeps the verified files open. For some games it closes other programs and repeats the
 * unknown-file check. Only then does it build the command, add the launch pass's variables and
 * start the game. The session and its open files end up with the exit watch, and the caller gets
 * the names of the closed programs.
 */
#include "games/launch/launch_game.hpp"

#include <algorithm>

#include "common/ascii_case.hpp"
#include "common/clock.hpp"
#include "common/utf8.hpp"
#include "folders/folder_rules.hpp"
#include "games/game_id.hpp"
#include "games/games_state.hpp"
#include "games/launch/launch_checks.hpp"
#include "games/launch/ticket_exchange.hpp"
#include "games/launch/verify_files.hpp"
#include "games/launch_profile.hpp"
#include "games/safe_paths.hpp"
#include "platform/file_modes.hpp"
#include "platform/open_file_limit.hpp"
#include "reports/reports_state.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A game without a profile is always refused; a valid id with a variant merely gets a different
// text.
Result<GameProfile> profile_of(std::string_view game) {
    if (auto profile = game_profile(game)) {
        return std::move(*profile);
    }
    const auto id = parse_game_id(game);
    if (id && id->variant) {
        return fail(
            "This version cannot be played yet: its game server is still to come. It installs and "
            "stays up to date.");
    }
    return fail("This game cannot be started by this version of Tarnwick. Update the launcher.");
}

// The program as the profile names it; for the partner game the shipping program instead when
// it is there and the build lists it.
std::string program_of(const GameProfile& profile, std::string_view game, const fs::path& install,
                       const std::vector<ManifestFile>& files) {
    if (game != "brackenmoor") {
        return profile.program;
    }
    const auto shipping = safe_join(install, SHIPPING_PROGRAM);
    if (!shipping || !exists_as_file(*shipping)) {
        return profile.program;
    }
    // The installed file alone is not enough: an unlisted shipping program would have no entry to
    // be verified against. The comparison ignores ASCII case, so the returned spelling may differ
    // from the list's.
    const bool listed = std::ranges::any_of(files, [](const ManifestFile& f) {
        return equal_ignoring_ascii_case(f.path, SHIPPING_PROGRAM);
    });
    return listed ? std::string(SHIPPING_PROGRAM) : profile.program;
}

// The folders handed to close_greyfold_processes as the ones to keep: every recorded install, this
// install, both games folders and the launcher's own. The last is left out when the launcher's
// program path cannot be read.
std::vector<std::string> kept_folders(const LaunchServices& s, const fs::path& install) {
    std::vector<std::string> keep;
    for (const auto& [game, folder] : s.games.installs().load()) {
        keep.push_back(folder);
    }
    keep.push_back(path_text(install));
    keep.push_back(system_games_folder(s.roots));
    keep.push_back(local_games_folder(s.roots));
    auto program = s.own.program_path();
    if (auto own_folder = parent_dir(program ? std::optional<fs::path>(*program) : std::nullopt)) {
        keep.push_back(path_text(*own_folder));
    }
    return keep;
}

// Reads through the open descriptor, not the path, so the answer is about the verified file. A
// failed read or a shorter file counts as not a Windows program.
bool starts_with_mz(const FileHandle& file) {
    auto head = read_prefix(file, 2);
    return head && *head == "MZ";
}

}  // namespace

Result<std::vector<std::string>> launch_game(const LaunchServices& s, const GameLaunchArgs& args) {
    const std::string& game = args.game;
    auto profile = profile_of(game);
    if (!profile) {
        return fail(std::move(profile.error()));
    }
    // Held until this function returns, so the starting mark covers the whole launch, including
    // every early refusal.
    auto starting = s.games.begin_start(game);
    if (!starting) {
        return fail(std::move(starting.error()));
    }
    // Recorded ahead of the checks below, so an attempt they refuse counts as well.
    reports::LAST_GAME_LAUNCH.exchange(now_unix_secs());

    // The length test is needed too, because valid_ticket_chars accepts an empty text.
    if (args.ticket.size() != LAUNCH_TICKET_LEN || !valid_ticket_chars(args.ticket)) {
        return fail("The launch pass looks wrong. Press Play again.");
    }
    const auto install = s.games.installs().install_dir_of(game);
    if (!install) {
        return fail("This game is not installed on this PC yet.");
    }
    std::vector<std::string> extra;
    // Extra arguments sent for another game are ignored without an error.
    if (game == "brackenmoor" && args.extra_args) {
        auto parsed = parse_extra_args(*args.extra_args);
        if (!parsed) {
            return fail(std::move(parsed.error()));
        }
        extra = std::move(*parsed);
    }
    const auto token = s.games.token();
    if (!token) {
        return fail("Not signed in.");
    }
    auto files = fetch_build_list(s.http, s.settings.build_lookup, game, args.channel, *token);
    if (!files) {
        return fail(std::move(files.error()));
    }

    const std::string program_rel = program_of(*profile, game, *install, *files);
    // An early test of the name alone; the joined path is dropped. The path to start is built
    // after verification from the list's own entry.
    if (auto joined = safe_join(*install, program_rel); !joined) {
        return fail(std::move(joined.error()));
    }
    auto check_list = launch_check_list(*profile, program_rel, *files);
    if (!check_list) {
        return fail(std::move(check_list.error()));
    }
    const auto listed = manifest_paths(*files);
    if (auto clean = check_unknown_files(s.links, *install, profile->checked_folders, listed);
        !clean) {
        return fail(std::move(clean.error()));
    }
    // The verified files stay open, so a long check list needs many descriptors at once; the limit
    // has to be raised before verification opens them.
    raise_open_file_limit();
    auto kept = verify_check_list(s.tasks, *install, *check_list);
    if (!kept) {
        return fail(std::move(kept.error()));
    }
    // The file started is the one checked: the list's entry as listed, since a profile path
    // that differs from it in letter case names another file here.
    auto program = safe_join(*install, check_list->front().path);
    if (!program) {
        return fail(std::move(program.error()));
    }

    std::vector<std::string> closed;
    if (is_cf1_family(game)) {
        // Polls and waits of up to the closing budget, on the launch's own thread.
        auto names = close_greyfold_processes(s.processes, s.clock, kept_folders(s, *install),
                                              s.settings.close_timing);
        if (!names) {
            return fail(std::move(names.error()));
        }
        closed = std::move(*names);
        // Repeated because closing the other programs can take a while, and a file may have been
        // added to a checked folder since the first check.
        if (auto clean = check_unknown_files(s.links, *install, profile->checked_folders, listed);
            !clean) {
            return fail(std::move(clean.error()));
        }
    }

    // The program is the first entry of the check list, so its descriptor is the first one kept.
    const FileHandle& program_file = kept->front();
    const bool windows_program = starts_with_mz(program_file);
    auto command = game_command(
        CommandParts{*profile, args, *install, *program, extra, windows_program}, s.runner);
    if (!command) {
        return fail(std::move(command.error()));
    }
    if (game == "brackenmoor") {
        // Left until the checks have passed, so a launch refused earlier does not send the pass to
        // the exchange. Other games get the pass itself in a variable.
        auto vars = exchange_ticket(s.http, s.credentials, s.settings.exchange_url, args.ticket);
        if (!vars) {
            return fail(std::move(vars.error()));
        }
        command->spec.environment.insert(command->spec.environment.end(), vars->begin(),
                                         vars->end());
    } else {
        command->spec.environment.emplace_back("TARNWICK_TICKET", args.ticket);
    }
    if (!windows_program) {
        // Downloads carry no modes; the checked descriptor is the one made executable.
        (void)add_owner_execute(program_file);
    }

    // Read before the start, so that the recorded time does not fall after the game's first
    // actions.
    const std::uint64_t started = precise_filetime_now();
    const std::string label = channel_label(game, args.channel);
    auto child = s.starter.start(command->spec);
    if (!child) {
        return fail("could not start the game (" + path_text(*program) + "): " + child.error());
    }
    // Must come before the exit watch starts: for a game that ends at once, mark_exited could
    // otherwise run first and the game would then stay marked as running.
    s.games.mark_running(game);
    // Set only once the process exists, so a failed start leaves the download stages' flags as
    // they were.
    for (const PauseFlag& flag : s.games.stage_flags()) {
        flag->store(true, std::memory_order_seq_cst);
    }
    // Moves the open files to the watcher, which holds them until the game ends. From here on
    // program_file must not be used, since the watcher may close it at any moment.
    start_exit_watch(ExitWatch{std::move(*child), std::move(*kept), game, *install,
                               args.game_version, label, started, command->wine_prefix},
                     s.exits);
    return closed;
}

}  // namespace tw
