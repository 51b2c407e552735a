#pragma once
// The two system steps of installing a new launcher: its file put in place of the program, whole
// or not at all, and the new program started.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tw {

// Writes `bytes` to a new file beside `program` (created exclusively, never through a link),
// flushes it, gives it the program's mode and renames it over the program. A process still
// running the old file goes on with it. Refused when the program path is not a regular file
// itself (a link, a folder), and when the new file's name no longer stands for the file written
// just before the rename; `before_rename` runs at that moment, for tests. On failure the program
// is as it was and the new file is gone (unless its name was taken by another file).
Status replace_program_file(const std::filesystem::path& program, std::string_view bytes,
                            const std::function<void()>& before_rename = {});

// Starts `program` with these arguments after its path, in this process's environment, without
// waiting for it.
Status start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace tw
