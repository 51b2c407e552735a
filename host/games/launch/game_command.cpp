/*
 * Builds the process description for one game from its profile, the page's arguments and the
 * launcher's environment. The native form is filled in first: folder, program, arguments,
 * variables. For a Windows program that form is then rewritten so that the runner becomes the
 * program and the game its first argument. Nothing is started here; the only change on disk is the
 * folder that holds the prefixes.
 */
#include "games/launch/game_command.hpp"

#include <system_error>

#include "common/utf8.hpp"
#include "games/language_args.hpp"
#include "games/safe_paths.hpp"
#include "platform/program_search.hpp"

namespace tw {

std::optional<std::filesystem::path> find_runner(const EnvLookup& env) {
    const std::string search_path = env("PATH").value_or("");
    const auto named = env("TW_WINE");
    if (named && !named->empty()) {
        // A value without a slash is a name for the PATH search; with one it is used as a path.
        // When TW_WINE is set but leads nowhere, the result is none, with no fall back to "wine".
        if (named->find('/') == std::string::npos) {
            return find_program(*named, search_path);
        }
        if (is_executable_file(*named)) {
            return std::filesystem::path(*named);
        }
        return std::nullopt;
    }
    return find_program("wine", search_path);
}

Result<GameCommand> game_command(const CommandParts& parts, const RunnerSettings& runner) {
    const GameProfile& profile = parts.profile;
    const GameLaunchArgs& args = parts.args;
    GameCommand command;
    ProcessSpec& spec = command.spec;
    spec.work_dir = parts.install;
    if (!profile.work_dir.empty()) {
        auto work = safe_join(parts.install, profile.work_dir);
        if (!work) {
            return fail(std::move(work.error()));
        }
        spec.work_dir = std::move(*work);
    }
    spec.program = parts.program;
    spec.args = profile.args;
    const bool speech = args.game == "cf1" && launcher_supports_speech(spec.work_dir);
    for (std::string& arg : language_args(args.game, args.text_lang, args.voice_lang, speech)) {
        spec.args.push_back(std::move(arg));
    }
    // The user's arguments come last, after the profile's and the language ones.
    spec.args.insert(spec.args.end(), parts.extra.begin(), parts.extra.end());
    spec.environment.emplace_back("TARNWICK_GAME", args.game);
    if (profile.launcher_script) {
        auto script = safe_join(parts.install, *profile.launcher_script);
        if (!script) {
            return fail(std::move(script.error()));
        }
        spec.environment.emplace_back("CF1_LAUNCHER_EXE", path_text(*script));
    }
    if (!parts.windows_program) {
        return command;
    }
    auto wine = find_runner(runner.env);
    if (!wine) {
        return fail(std::string(kNoRunner));
    }
    // The game's path has to be copied into the arguments before the next line overwrites it:
    // program "/g/a.exe" with "-x" becomes the runner with "/g/a.exe" and "-x".
    spec.args.insert(spec.args.begin(), spec.program.string());
    spec.program = std::move(*wine);
    if (auto set = runner.env("WINEPREFIX"); set && !set->empty()) {
        command.wine_prefix = std::filesystem::path(*set);
    } else if (runner.local_data) {
        // Without this branch or the one above, wine_prefix stays empty and the exit watch looks
        // in the user's own folders instead.
        command.wine_prefix = *runner.local_data / "wine" / args.game;
        std::error_code ec;
        // Makes the "wine" folder but not the game's prefix inside it. An error is dropped here
        // and does not stop the launch.
        std::filesystem::create_directories(command.wine_prefix->parent_path(), ec);
        spec.environment.emplace_back("WINEPREFIX", command.wine_prefix->string());
    }
    return command;
}

}  // namespace tw
