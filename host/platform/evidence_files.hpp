#pragma once
// Read-only access to the files a game leaves behind. Every path is a trusted root folder and a
// relative path below it; the relative part is walked one name at a time and never through a
// symbolic link, so a link planted in a game's folders cannot bring outside files into a report.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct EvidenceEntry {
    enum class Kind { File, Folder, Other };
    std::string name;                       // the entry's own name, as stored
    Kind kind = Kind::Other;                // a link is Other, whatever it points to
    std::optional<std::uint64_t> modified;  // 100 ns ticks since 1601-01-01 UTC
    std::optional<std::uint64_t> size;
};

class EvidenceFiles {
  public:
    virtual ~EvidenceFiles() = default;
    // The folder's entries in the order the system lists them; empty when it cannot be listed.
    virtual std::vector<EvidenceEntry> list(const std::filesystem::path& root,
                                            const std::filesystem::path& rel) = 0;
    virtual std::optional<EvidenceEntry> details(const std::filesystem::path& root,
                                                 const std::filesystem::path& rel) = 0;
    // At most n bytes from the start, or the last at most n bytes, of a regular file.
    virtual std::optional<std::string> read_head(const std::filesystem::path& root,
                                                 const std::filesystem::path& rel,
                                                 std::size_t n) = 0;
    virtual std::optional<std::string> read_tail(const std::filesystem::path& root,
                                                 const std::filesystem::path& rel,
                                                 std::size_t n) = 0;
};

std::shared_ptr<EvidenceFiles> make_evidence_files();

}  // namespace tw
