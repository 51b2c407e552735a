#pragma once
// One gzip member (deflate at level 6) with a fixed header: no name, no time, operating system
// "unknown", so the same text always gives the same bytes whatever machine built the program.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw::reports {

Result<std::string> gzip_member(std::string_view data);

}  // namespace tw::reports
