#pragma once
// The installs registry: which game id is installed in which folder, kept in installs.json in
// the launcher's local data folder and read again on every lookup.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tw {

using Installs = std::map<std::string, std::string>;  // game id -> install folder text

// Never fails: a missing, unreadable or damaged file (not one JSON object of strings, or
// anything but white space after it) reads as no game installed.
Installs read_installs(const std::filesystem::path& file);

// Writes the whole map as compact JSON to "installs.json.tmp" beside the file and renames it
// over the file. The error is the system's message without a prefix of its own.
Status save_installs(const std::filesystem::path& file, const Installs& installs);

class InstallsRegistry {
  public:
    // `file` is the path of installs.json, or the reason it cannot be named.
    explicit InstallsRegistry(Result<std::filesystem::path> file) : file_(std::move(file)) {}

    const Result<std::filesystem::path>& path() const { return file_; }

    // What the file records now; empty when it cannot be named or read.
    Installs load() const;
    std::optional<std::filesystem::path> install_dir_of(std::string_view game) const;

    // Sets the game's folder and writes the file.
    Status record(std::string_view game, const std::filesystem::path& dir);
    // Drops the game's entry and writes the file.
    Status forget(std::string_view game);

    // One read-change-write at a time, so two operations finishing together both keep their
    // record. A file that exists but cannot be read fails the change with the system's message
    // and stays as it is; a damaged one is first copied aside as
    // "installs.json.damaged-YYYYMMDD-HHMMSS" so nothing the user had is lost.
    Status change(const std::function<void(Installs&)>& edit);

  private:
    Result<std::filesystem::path> file_;
    std::mutex writers_;
};

}  // namespace tw
