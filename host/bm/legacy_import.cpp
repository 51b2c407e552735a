/*
 * Turns two files the old launcher left on disk into JSON answers. The hand-off file is read,
 * renamed and then parsed strictly, and its path is checked before it is passed on; from the
 * rename on, trouble with the content becomes a warning inside a successful answer. The settings
 * file is read without being changed, and whatever is wrong with it ends in null. Both ways share
 * one file reader and the same path check.
 */
#include "bm/legacy_import.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "bm/strict_json.hpp"
#include "common/json_depth.hpp"
#include "common/os_error.hpp"
#include "common/path_bytes.hpp"
#include "common/utf8.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "Brackenmoor.exe";

enum class ReadOutcome { Read, Missing, Failed };

// The outcome starts as Failed, so an early return has to set just the error. Use the text when
// the outcome is Read; after a failure it may hold part of the file or invalid bytes.
struct TextFile {
    ReadOutcome outcome = ReadOutcome::Failed;
    std::string text;
    std::string error;
};

// unique_ptr calls this for a non-null pointer only, so fclose never gets null.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

TextFile read_utf8_file(const fs::path& path) {
    TextFile result;
    errno = 0;
    // "e": close-on-exec, so a game started meanwhile never inherits the descriptor.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        // ENOENT also covers a missing parent folder. Other reasons, such as denied access, count
        // as Failed, which import_legacy reports instead of answering null.
        result.outcome = errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
        result.error = last_os_error_text();
        return result;
    }
    char buffer[16384];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        result.text.append(buffer, got);
        // A short read means end of file or an error, told apart by ferror below. A file of
        // exactly 16384 bytes takes a second read, which returns 0.
        if (got < sizeof buffer) {
            break;
        }
    }
    // Linux lets a folder be opened for reading, so a folder at this path fails here and not at
    // fopen.
    if (std::ferror(file.get())) {
        result.error = last_os_error_text();
        return result;
    }
    if (!is_valid_utf8(result.text)) {
        result.error = "stream did not contain valid UTF-8";
        return result;
    }
    result.outcome = ReadOutcome::Read;
    return result;
}

// A path the old launcher wrote is used only when it is absolute and carries no "%": variables in
// it are never expanded, and a relative path would depend on this process's working folder. A NUL
// (JSON allows "\u0000") would make the system look at a shorter path than the one answered.
bool acceptable_install_path(const std::string& text) {
    // Any "%" is refused, so a real folder such as "/games/100%" is turned down too.
    return !text.empty() && text[0] == '/' && text.find('%') == std::string::npos &&
           !has_control_byte(text);
}

bool is_folder(const fs::path& path) {
    // The error_code overload answers false instead of throwing, for example when access to a
    // parent folder is denied. Symbolic links are followed.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

struct BmImport {
    std::string install_path;
    std::optional<std::string> version;
    std::optional<std::string> region;
};

struct ImportFile {
    std::optional<BmImport> brackenmoor;
    std::optional<bool> start_with_windows;
};

// The path must be there; version and region may be missing or null. The first field that fails
// ends the read, so one error is reported even if several fields are bad.
Result<BmImport> read_bm_import(const Json& value) {
    auto record = strict_json::Record::open(value, "struct BmImport");
    if (!record) {
        return fail(record.error());
    }
    auto path = record->required_string("installPath");
    if (!path) {
        return fail(path.error());
    }
    auto version = record->optional_string("version");
    if (!version) {
        return fail(version.error());
    }
    auto region = record->optional_string("region");
    if (!region) {
        return fail(region.error());
    }
    return BmImport{std::move(*path), std::move(*version), std::move(*region)};
}

Result<std::optional<bool>> read_settings_import(const Json& value) {
    auto record = strict_json::Record::open(value, "struct SettingsImport");
    if (!record) {
        return fail(record.error());
    }
    // Two layers: a failure means a value of the wrong type, an empty optional means missing or
    // null, so a stored false stays distinct from no setting.
    return record->optional_bool("startWithWindows");
}

// All or nothing: one bad field rejects the whole file. {"settings":{"startWithWindows":1}} fails,
// and a good game entry next to it would be dropped as well, while {} is valid and leaves both
// members empty.
Result<ImportFile> read_import_file(std::string_view text) {
    auto value = strict_json::parse(strict_json::skip_byte_order_marks(text));
    if (!value) {
        return fail(value.error());
    }
    auto record = strict_json::Record::open(*value, "struct ImportFile");
    if (!record) {
        return fail(record.error());
    }
    ImportFile file;
    if (const Json* game = record->field("brackenmoor")) {
        auto read = read_bm_import(*game);
        if (!read) {
            return fail(read.error());
        }
        file.brackenmoor = std::move(*read);
    }
    if (const Json* settings = record->field("settings")) {
        auto read = read_settings_import(*settings);
        if (!read) {
            return fail(read.error());
        }
        file.start_with_windows = *read;
    }
    return file;
}

Json legacy_import_answer(Json brackenmoor, std::optional<bool> start_with_windows, Json warning) {
    Json settings = Json::object();
    // null stands for "no setting given", so the key is present in every answer.
    settings["startWithWindows"] = start_with_windows ? Json(*start_with_windows) : Json(nullptr);
    Json answer = Json::object();
    answer["brackenmoor"] = std::move(brackenmoor);
    answer["settings"] = std::move(settings);
    answer["warning"] = std::move(warning);
    return answer;
}

// The order of these assignments shows in the dumped text, which the tests compare whole. A
// missing program does not reject the folder; it is reported as exeFound false.
Json imported_game(const BmImport& game) {
    Json answer = Json::object();
    answer["installPath"] = game.install_path;
    answer["version"] = text_or_null(game.version);
    answer["region"] = text_or_null(game.region);
    answer["exeFound"] = is_file(fs::path(game.install_path) / kProgram);
    return answer;
}

}  // namespace

Result<Json> import_legacy(const std::optional<fs::path>& local_app_data) {
    if (!local_app_data) {
        return Json(nullptr);
    }
    const fs::path folder = *local_app_data / "Tarnwick";
    const fs::path hand_off = folder / "import.json";
    TextFile file = read_utf8_file(hand_off);
    if (file.outcome == ReadOutcome::Missing) {
        return Json(nullptr);
    }
    // Returned before the rename, so an unreadable file stays and fails again on the next call.
    if (file.outcome == ReadOutcome::Failed) {
        return fail(fmt::format("could not read import.json: {}", file.error));
    }
    // Consumed before its content is looked at, so a broken hand-off is not offered again.
    std::error_code ignored;
    // A failed rename does not stop the import. A successful one replaces an import.consumed.json
    // from an earlier run.
    fs::rename(hand_off, folder / "import.consumed.json", ignored);

    auto content = read_import_file(file.text);
    if (!content) {
        return legacy_import_answer(
            Json(nullptr), std::nullopt,
            fmt::format("The hand-off file from the old launcher was unreadable ({}).",
                        content.error()));
    }
    Json brackenmoor(nullptr);
    Json warning(nullptr);
    if (const auto& game = content->brackenmoor) {
        // The text check comes first, so a relative path is not looked up against the working
        // folder. Either refusal gives the same warning, and startWithWindows is still passed on.
        if (acceptable_install_path(game->install_path) && is_folder(game->install_path)) {
            brackenmoor = imported_game(*game);
        } else {
            warning =
                fmt::format("Your old Brackenmoor folder was not found ({}).", game->install_path);
        }
    }
    return legacy_import_answer(std::move(brackenmoor), content->start_with_windows,
                                std::move(warning));
}

// A missing file, broken JSON and a version that is not text all give no version: {"version":3} is
// treated like no file at all.
std::optional<std::string> read_installed_version(const fs::path& folder) {
    TextFile file = read_utf8_file(folder / "installed_version.json");
    if (file.outcome != ReadOutcome::Read) {
        return std::nullopt;
    }
    const auto value = parse_json_within_depth(strict_json::skip_byte_order_marks(file.text));
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    auto version = value->find("version");
    if (version == value->end() || !version->is_string()) {
        return std::nullopt;
    }
    return version->get<std::string>();
}

// Unlike import_legacy this reports no reason: a missing file, broken JSON and a refused path all
// answer null.
Json find_legacy_brackenmoor(const std::optional<fs::path>& roaming_app_data) {
    if (!roaming_app_data) {
        return Json(nullptr);
    }
    TextFile file =
        read_utf8_file(*roaming_app_data / "nl.quillsbury.brackenmoor" / "launcher-settings.json");
    if (file.outcome != ReadOutcome::Read) {
        return Json(nullptr);
    }
    const auto settings = parse_json_within_depth(strict_json::skip_byte_order_marks(file.text));
    if (!settings || !settings->is_object()) {
        return Json(nullptr);
    }
    auto path = settings->find("installPath");
    // The order matters: get<std::string>() throws on a value of another type, so is_string() has
    // to come before it.
    if (path == settings->end() || !path->is_string() ||
        !acceptable_install_path(path->get<std::string>())) {
        return Json(nullptr);
    }
    const fs::path install_path(path->get<std::string>());
    // The old launcher put the game either in a "Brackenmoor" folder inside the path or right in
    // it; the inner folder is tried first.
    for (const fs::path& candidate : {install_path / "Brackenmoor", install_path}) {
        // For "/g" the first try is /g/Brackenmoor/Brackenmoor.exe, then /g/Brackenmoor.exe. The
        // version is read from the folder that matched, not from the recorded path.
        if (is_file(candidate / kProgram)) {
            Json answer = Json::object();
            answer["installPath"] = path_text(candidate);
            answer["version"] = text_or_null(read_installed_version(candidate));
            return answer;
        }
    }
    return Json(nullptr);
}

}  // namespace tw
