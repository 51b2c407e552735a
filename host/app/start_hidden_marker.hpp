#pragma once
// The "start-hidden" marker: whether "main" was on screen when the user let an update install.
// Content: Unix seconds, one blank, "shown" or "hidden"; no line end. The install writes it, the
// start that follows reads and deletes it.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tw {

enum class WindowMarker { None, Shown, Hidden };

inline constexpr std::uint64_t WINDOW_STATE_MAX_AGE = 600;
inline constexpr std::string_view START_HIDDEN_FILE = "start-hidden";

// The reading rules: first word an unsigned 64-bit decimal (optional "+"), at most 600 s old and
// not in the future; second word exactly "shown" or "hidden"; later words ignored.
WindowMarker evaluate_marker(std::string_view content, std::uint64_t now);

// Reads the marker in the local data folder and deletes it once read. A file that cannot be
// read as UTF-8 text counts as none and is left in place.
WindowMarker take_start_hidden_marker(const std::filesystem::path& local_data_dir,
                                      std::uint64_t now);

// Written directly, the folder made with its parents when missing. Failures are ignored: without
// a marker the start after the update keeps "main" hidden.
void write_start_hidden_marker(const std::filesystem::path& local_data_dir, std::uint64_t now,
                               WindowMarker word);
void remove_start_hidden_marker(const std::filesystem::path& local_data_dir);

}  // namespace tw
