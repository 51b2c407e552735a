#pragma once
#include <string_view>

#include "common/result.hpp"
#include "download/file_spot.hpp"

namespace tw {

// Renames the checked part file over the target. A part file that vanished between its check
// and the rename was most likely taken by antivirus software, and the text says so.
Status move_into_place(std::string_view listed_path, const FileSpot& spot);

}  // namespace tw
