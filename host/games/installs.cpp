#include "games/installs.hpp"

#include <ctime>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/json_text.hpp"
#include "common/path_bytes.hpp"
#include "common/utf8.hpp"
#include "platform/whole_file.hpp"

namespace tw {
namespace {

// The map when the text is exactly one JSON object whose members are all strings; none
// otherwise. A name given twice keeps its later value.
std::optional<Installs> parse_installs(const std::string& text) {
    if (!refuse_nul_bytes(text)) {
        return std::nullopt;
    }
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        return std::nullopt;  // also the parser's "discarded" value for text that is not JSON
    }
    Installs installs;
    for (const auto& [game, dir] : value.items()) {
        if (!dir.is_string()) {
            return std::nullopt;
        }
        installs[game] = dir.get<std::string>();
    }
    return installs;
}

std::string dated_copy_name(const std::filesystem::path& file, int attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = fmt::format("{}.damaged-{}", file.filename().string(), stamp);
    if (attempt > 0) {
        name += fmt::format("-{}", attempt);
    }
    return name;
}

Status keep_damaged_copy(const std::filesystem::path& file, const std::string& bytes) {
    for (int attempt = 0;; ++attempt) {
        const auto copy = file.parent_path() / dated_copy_name(file, attempt);
        auto created = create_new_file_synced(copy, bytes);
        if (created || attempt >= 100) {
            return created;
        }
        std::error_code ec;
        if (!std::filesystem::exists(copy, ec)) {
            return created;  // a real failure, not a name already taken
        }
    }
}

// What a writer starts from: the recorded map, empty for a missing file, or the read error.
Result<Installs> installs_for_change(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes) {
        return fail(std::move(bytes.error()));
    }
    if (!bytes->has_value()) {
        return Installs{};
    }
    if (auto installs = parse_installs(**bytes)) {
        return std::move(*installs);
    }
    if (auto kept = keep_damaged_copy(file, **bytes); !kept) {
        return fail(std::move(kept.error()));
    }
    return Installs{};
}

}  // namespace

Installs read_installs(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes || !bytes->has_value()) {
        return {};
    }
    return parse_installs(**bytes).value_or(Installs{});
}

Status save_installs(const std::filesystem::path& file, const Installs& installs) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [game, dir] : installs) {
        object[to_valid_utf8(game)] = to_valid_utf8(dir);
    }
    return write_whole_file_atomic(file, object.dump());
}

Installs InstallsRegistry::load() const {
    if (!file_) {
        return {};
    }
    return read_installs(*file_);
}

std::optional<std::filesystem::path> InstallsRegistry::install_dir_of(std::string_view game) const {
    const Installs installs = load();
    const auto it = installs.find(std::string(game));
    // A recorded text with a control byte names no folder this launcher made; the system would
    // read it as a shorter path, so it counts as no record.
    if (it == installs.end() || has_control_byte(it->second)) {
        return std::nullopt;
    }
    return std::filesystem::path(it->second);
}

Status InstallsRegistry::record(std::string_view game, const std::filesystem::path& dir) {
    const std::string text = path_text(dir);
    return change([&](Installs& installs) { installs[std::string(game)] = text; });
}

Status InstallsRegistry::forget(std::string_view game) {
    return change([&](Installs& installs) { installs.erase(std::string(game)); });
}

Status InstallsRegistry::change(const std::function<void(Installs&)>& edit) {
    if (!file_) {
        return fail(file_.error());
    }
    std::lock_guard lock(writers_);
    auto installs = installs_for_change(*file_);
    if (!installs) {
        return fail(std::move(installs.error()));
    }
    edit(*installs);
    return save_installs(*file_, *installs);
}

}  // namespace tw
