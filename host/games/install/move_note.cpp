/*
 * Keeps the notes of moves as small JSON files in the folder of installs.json. The naming
 * functions build a file's path from a game or a token, the writer replaces the whole file, and
 * the reader gives a note back only when its fields, their types and the file's own name agree.
 * Listing looks at names alone, so a listed file may still read as no note.
 */
#include "games/install/move_note.hpp"

#include <algorithm>
#include <system_error>

#include "common/json.hpp"
#include "common/os_error.hpp"
#include "common/path_bytes.hpp"
#include "common/utf8.hpp"
#include "games/game_id.hpp"
#include "games/install/move_mark.hpp"
#include "platform/whole_file.hpp"

namespace tw {
namespace {

constexpr std::string_view kPrefix = "move-note-";
constexpr std::string_view kLeftover = "left-";
constexpr std::string_view kSuffix = ".json";

std::optional<std::filesystem::path> folder_of(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto text = value.get<std::string>();
    // A relative path would depend on the working directory, so a folder counts only when its text
    // starts at the root.
    if (text.empty() || text.front() != '/' || has_control_byte(text)) {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

bool is_token(const Json& value) {
    return value.is_string() && is_move_token(value.get<std::string>());
}

bool is_flag(const Json& value, const char* key) {
    return value.contains(key) && value[key].is_boolean();
}

// The note's own name: the game's, or the leftover's of its token.
bool named_for(const std::filesystem::path& file, const MoveNote& note) {
    const std::string name = file.filename().string();
    const std::string own = std::string(kPrefix) + note.game + std::string(kSuffix);
    const std::string left =
        std::string(kPrefix) + std::string(kLeftover) + note.token + std::string(kSuffix);
    return name == own || name == left;
}

}  // namespace

std::filesystem::path move_note_file(const std::filesystem::path& installs_file,
                                     std::string_view game) {
    return installs_file.parent_path() /
           (std::string(kPrefix) + std::string(game) + std::string(kSuffix));
}

std::filesystem::path leftover_note_file(const std::filesystem::path& installs_file,
                                         std::string_view token) {
    return installs_file.parent_path() / (std::string(kPrefix) + std::string(kLeftover) +
                                          std::string(token) + std::string(kSuffix));
}

std::optional<MoveNote> read_move_note(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file, LinkAtName::Refused);
    if (!bytes || !bytes->has_value()) {
        return std::nullopt;
    }
    // With exceptions off, broken JSON gives a discarded value, which is no object, so the check
    // below answers it too.
    const Json value = Json::parse(**bytes, nullptr, /*allow_exceptions=*/false);
    // Each key is looked for before it is used, because operator[] on a const Json must not be
    // given a key that is absent.
    if (!value.is_object() || !value.contains("game") || !value["game"].is_string() ||
        !value.contains("token") || !is_token(value["token"]) || !value.contains("old") ||
        !value.contains("target") || !is_flag(value, "copy") || !is_flag(value, "recorded") ||
        !is_flag(value, "told")) {
        return std::nullopt;
    }
    auto old_folder = folder_of(value["old"]);
    auto target = folder_of(value["target"]);
    const auto game = value["game"].get<std::string>();
    if (!old_folder || !target || !parse_game_id(game)) {
        return std::nullopt;
    }
    // Filled by position, so the order must stay that of MoveNote's fields; the three flags at the
    // end are all bool, and a swap of two would still compile.
    MoveNote note{game,
                  value["token"].get<std::string>(),
                  std::move(*old_folder),
                  std::move(*target),
                  value["copy"].get<bool>(),
                  value["recorded"].get<bool>(),
                  value["told"].get<bool>()};
    if (!named_for(file, note)) {
        return std::nullopt;
    }
    return note;
}

Status write_move_note(const std::filesystem::path& file, const MoveNote& note) {
    const Json value{{"game", note.game},
                     {"token", note.token},
                     {"old", path_text(note.old_folder)},
                     {"target", path_text(note.target)},
                     {"copy", note.copy},
                     {"recorded", note.recorded},
                     {"told", note.told}};
    return write_whole_file_atomic(file, value.dump());
}

Status remove_move_note(const std::filesystem::path& file) {
    std::error_code ec;
    // For a file that is not there, remove answers false and sets no error, so ec tells of a real
    // failure.
    std::filesystem::remove(file, ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    return {};
}

std::vector<std::filesystem::path> move_note_files(const std::filesystem::path& installs_file) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // increment(ec) in place of ++ keeps a failing read of the folder from throwing: the loop ends
    // and the files found so far are returned.
    for (std::filesystem::directory_iterator it(installs_file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test refuses a name with nothing in the middle: "move-note-.json" has 15
        // characters, just the 10 of the prefix and the 5 of the suffix.
        if (name.starts_with(kPrefix) && name.ends_with(kSuffix) &&
            name.size() > kPrefix.size() + kSuffix.size()) {
            files.push_back(it->path());
        }
    }
    std::ranges::sort(files);
    return files;
}

}  // namespace tw
