#pragma once
// What an entry is in itself, without following links: the test behind every "is this a link?"
// rule of the game folders.
#include <filesystem>

#include "common/result.hpp"

namespace tw {

enum class OwnKind {
    Missing,
    Directory,
    File,
    // A symbolic link, or a folder mounted from another place of the file system (a bind mount):
    // either shows content that lives somewhere else.
    Link,
    Other,  // devices, sockets, pipes
};

class LinkTest {
  public:
    virtual ~LinkTest() = default;
    // The entry's own kind; an error other than "does not exist" is the system's message.
    virtual Result<OwnKind> own_kind(const std::filesystem::path& path) const = 0;
};

}  // namespace tw
