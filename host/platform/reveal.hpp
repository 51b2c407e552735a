#pragma once
#include <filesystem>

#include "common/result.hpp"

namespace tw {

// Shows a folder to the user in the desktop's file manager, selected in its parent folder.
class Reveal {
  public:
    virtual ~Reveal() = default;
    virtual Status reveal(const std::filesystem::path& folder) = 0;
};

}  // namespace tw
