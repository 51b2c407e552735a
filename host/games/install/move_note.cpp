#include "games/install/move_note.hpp"

#include <algorithm>
#include <system_error>

#include "common/json.hpp"
#include "common/os_error.hpp"
#include "common/path_bytes.hpp"
#include "common/utf8.hpp"
#include "games/game_id.hpp"
#include "platform/whole_file.hpp"

namespace tw {
namespace {

constexpr std::string_view kPrefix = "move-note-";
constexpr std::string_view kSuffix = ".json";

Json identity_json(const FileIdentity& identity) {
    return Json{{"device", identity.device}, {"inode", identity.inode}};
}

std::optional<FileIdentity> identity_of(const Json& value) {
    if (!value.is_object() || !value.contains("device") || !value.contains("inode") ||
        !value["device"].is_number_unsigned() || !value["inode"].is_number_unsigned()) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = value["device"].get<std::uint64_t>();
    identity.inode = value["inode"].get<std::uint64_t>();
    return identity;
}

std::optional<std::filesystem::path> folder_of(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto text = value.get<std::string>();
    if (text.empty() || has_control_byte(text)) {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

}  // namespace

std::filesystem::path move_note_file(const std::filesystem::path& installs_file,
                                     std::string_view game) {
    return installs_file.parent_path() /
           (std::string(kPrefix) + std::string(game) + std::string(kSuffix));
}

std::optional<MoveNote> read_move_note(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes || !bytes->has_value()) {
        return std::nullopt;
    }
    const Json value = Json::parse(**bytes, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object() || !value.contains("game") || !value["game"].is_string() ||
        !value.contains("old") || !value.contains("target") || !value.contains("copy")) {
        return std::nullopt;
    }
    const Json& old = value["old"];
    auto old_folder =
        old.is_object() && old.contains("folder") ? folder_of(old["folder"]) : std::nullopt;
    auto old_identity = identity_of(old);
    auto target = folder_of(value["target"]);
    auto copy = identity_of(value["copy"]);
    if (!old_folder || !old_identity || !target || (!value["copy"].is_null() && !copy)) {
        return std::nullopt;
    }
    return MoveNote{value["game"].get<std::string>(), std::move(*old_folder), *old_identity,
                    std::move(*target), copy};
}

Status write_move_note(const std::filesystem::path& file, const MoveNote& note) {
    Json old = Json{{"folder", path_text(note.old_folder)}};
    old.update(identity_json(note.old_identity));
    const Json value{{"game", note.game},
                     {"old", std::move(old)},
                     {"target", path_text(note.target)},
                     {"copy", note.copy ? identity_json(*note.copy) : Json(nullptr)}};
    return write_whole_file_atomic(file, value.dump());
}

Status remove_move_note(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    return {};
}

std::vector<std::string> noted_games(const std::filesystem::path& installs_file) {
    std::vector<std::string> games;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(installs_file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) ||
            name.size() <= kPrefix.size() + kSuffix.size()) {
            continue;
        }
        std::string game =
            name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        if (parse_game_id(game)) {
            games.push_back(std::move(game));
        }
    }
    std::ranges::sort(games);
    return games;
}

}  // namespace tw
