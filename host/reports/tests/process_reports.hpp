#pragma once
// The process-wide report folder for tests that go through the process's own state. The paths
// are set once per process, so every such test shares one folder and empties it first.
#include <filesystem>
#include <string>
#include <vector>

#include "reports/reports_state.hpp"
#include "testing/temp_dir.hpp"

namespace tw::reports::test {

inline const std::filesystem::path& process_data_dir() {
    static testing::TempDir* dir = [] {
        auto* made = new testing::TempDir();
        REPORTS_DIR.set(made->path() / "reports");
        REPORTS_OFF_PATH.set(made->path() / "reports-off");
        return made;
    }();
    return dir->path();
}

// An empty reports folder with reports switched on.
inline std::filesystem::path fresh_process_reports() {
    const auto root = process_data_dir();
    std::filesystem::remove_all(root / "reports");
    std::filesystem::remove(root / "reports-off");
    REPORTS_ENABLED.store(true);
    return root / "reports";
}

inline std::vector<std::filesystem::path> queue_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".json" && e.path().filename() != "caps.json")
            files.push_back(e.path());
    }
    return files;
}

// The text's lines, split at line feeds (a last line without one included).
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace tw::reports::test
