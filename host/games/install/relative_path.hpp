#pragma once
// A file-list path as the levels it is reached through beneath a folder.
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct RelativePath {
    std::vector<std::string> folders;  // the folders on the way, outermost first
    std::string name;                  // empty for a path of no plain part
};

// The parts of a path that safe_join accepted: "/"-separated, empty and "." parts dropped.
RelativePath split_relative(std::string_view path);

}  // namespace tw
