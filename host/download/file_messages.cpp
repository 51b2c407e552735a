/*
 * Joins a failed operation, its path and the system's error into one line of text, both converted
 * to printable form first.
 */
#include "download/file_messages.hpp"

#include <fmt/format.h>

#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace tw {

std::string could_not(std::string_view operation, const std::filesystem::path& path,
                      const std::error_code& error) {
    return fmt::format("Could not {} {}: {}", operation, path_text(path), os_error_text(error));
}

}  // namespace tw
