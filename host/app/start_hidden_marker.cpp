/*
 * Carries one word of window state through a file from an install to the start that follows.
 * Writing stamps the word with the time; taking deletes the file before its content is judged, so
 * a readable marker is normally used up even when it is stale or malformed. evaluate_marker
 * touches no file and gets the time as an argument.
 */
#include "app/start_hidden_marker.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/unicode_space.hpp"
#include "common/utf8.hpp"
#include "platform/whole_file.hpp"

namespace tw {
namespace {

// One leading "+" is dropped: "+600" gives 600, while "+" alone and "++5" give nullopt.
std::optional<std::uint64_t> parse_marker_seconds(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the sum can't wrap. The maximum is 18446744073709551615:
        // after 1844674407370955161 a digit 5 still fits, a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

WindowMarker evaluate_marker(std::string_view content, std::uint64_t now) {
    const std::vector<std::string_view> words = split_unicode_whitespace(content);
    if (words.size() < 2) {
        return WindowMarker::None;
    }
    const auto written = parse_marker_seconds(words[0]);
    // The future test comes first, which keeps the unsigned subtraction from wrapping. With now =
    // 1000, a marker of 400 still counts; 399 and 1001 don't.
    if (!written || *written > now || now - *written > WINDOW_STATE_MAX_AGE) {
        return WindowMarker::None;
    }
    if (words[1] == "shown") {
        return WindowMarker::Shown;
    }
    if (words[1] == "hidden") {
        return WindowMarker::Hidden;
    }
    return WindowMarker::None;
}

WindowMarker take_start_hidden_marker(const std::filesystem::path& local_data_dir,
                                      std::uint64_t now) {
    const std::filesystem::path file = local_data_dir / START_HIDDEN_FILE;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return WindowMarker::None;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !is_valid_utf8(content)) {
        return WindowMarker::None;
    }
    in.close();
    std::error_code ignored;
    // If the removal fails, the content is still judged, and a later start can read it again until
    // it is too old.
    std::filesystem::remove(file, ignored);
    return evaluate_marker(content, now);
}

void write_start_hidden_marker(const std::filesystem::path& local_data_dir, std::uint64_t now,
                               WindowMarker word) {
    // None has no word in the file; without this return it would be written as "hidden".
    if (word == WindowMarker::None) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(local_data_dir, ignored);
    const std::string content =
        std::to_string(now) + (word == WindowMarker::Shown ? " shown" : " hidden");
    (void)write_whole_file_synced(local_data_dir / START_HIDDEN_FILE, content);
}

void remove_start_hidden_marker(const std::filesystem::path& local_data_dir) {
    std::error_code ignored;
    std::filesystem::remove(local_data_dir / START_HIDDEN_FILE, ignored);
}

}  // namespace tw
