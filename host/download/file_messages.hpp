#pragma once
// "Could not <operation> <path>: <system message>", the form of every file failure of a run.
#include <filesystem>
#include <string>
#include <system_error>

namespace tw {

std::string could_not(std::string_view operation, const std::filesystem::path& path,
                      const std::error_code& error);

}  // namespace tw
