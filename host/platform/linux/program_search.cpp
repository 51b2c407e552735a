/*
 * Finds a program by trying the folders of a colon-separated list from left to right.
 */
#include "platform/program_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace tw {

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows links, so a link to a program passes; folders can carry execute permission too,
    // hence the regular-file test.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    while (true) {
        const auto colon = search_path.find(':');
        const std::string_view folder = search_path.substr(0, colon);
        // Empty and relative entries are skipped, so the result never depends on the current
        // directory.
        if (!folder.empty() && folder.front() == '/') {
            auto candidate = std::filesystem::path(folder) / name;
            if (is_executable_file(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        search_path.remove_prefix(colon + 1);
    }
}

}  // namespace tw
