#pragma once
#include <string_view>

#include "common/result.hpp"
#include "download/file_spot.hpp"
#include "platform/file_handle.hpp"

namespace tw {

// Puts a checked part file in place, but only while the part file's name still stands for the
// file that was hashed (`checked`, still open) and that file has no other name: a file swapped
// in or linked from elsewhere after the check never becomes the installed file. Nothing is read
// again.
Status place_checked_file(std::string_view listed_path, const FileSpot& spot,
                          const FileHandle& checked);

}  // namespace tw
