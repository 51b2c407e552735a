/*
 * Compares a folder with a file list and passes what differs to a download run, returning the
 * listed bytes of the files that differ. The entry points narrow step by step: one takes the
 * folder as its own root, the next opens the root by path, and the last works through an open
 * handle and turns anything thrown into an error text. The work then runs in a fixed order: make
 * the folder, check the list, find the mismatches, fetch them. An error at any step ends the call,
 * so nothing is requested for a list that was refused.
 */
#include "download/sync_build_files.hpp"

#include <fmt/format.h>

#include <numeric>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/check_listed_files.hpp"
#include "download/file_list_check.hpp"
#include "download/file_messages.hpp"
#include "download/unexpected_failure.hpp"
#include "platform/folder_tree.hpp"

namespace tw {

namespace {

// The folder's levels below the root, as names; none when the folder does not lie beneath it.
std::optional<std::vector<std::string>> levels_below(const std::filesystem::path& root,
                                                     const std::filesystem::path& folder) {
    // Compares the paths as text, without asking the file system. With root /g/app, the folder
    // /g/app/staging/x gives {"staging", "x"}, while /g/other becomes ../other and is refused at
    // its first part. The folder being the root itself gives an empty list, which is a valid
    // answer and not the same as none.
    std::vector<std::string> names;
    for (const auto& part : folder.lexically_relative(root)) {
        if (part == "..") {
            return std::nullopt;
        }
        // Equal paths compare as ".", and a trailing slash leaves an empty last part; neither is a
        // level that can be opened.
        if (!part.empty() && part != ".") {
            names.push_back(part.string());
        }
    }
    return names;
}

std::vector<std::size_t> every_index(const std::vector<TargetFile>& targets) {
    // Stands in for the result of the check when nothing is there to compare: three targets give
    // {0, 1, 2}, so all three are fetched.
    std::vector<std::size_t> indices(targets.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
}

Result<std::uint64_t> sync_files(const FolderHandle& root, const std::filesystem::path& root_path,
                                 const std::vector<ManifestFile>& files,
                                 const DownloadSource& source, const std::filesystem::path& folder,
                                 std::atomic<bool>& pause, const RunServices& services,
                                 const ProgressTarget& progress, std::uint64_t rate,
                                 bool verify_only, const EngineSettings& settings,
                                 const VerifyReporter& reporter) {
    // Runs before anything is created, so a folder outside the root leaves no trace on disk.
    const auto levels = levels_below(root_path, folder);
    if (!levels) {
        // No system call failed here; EXDEV is borrowed so that the refusal reads like other open
        // errors.
        return fail(could_not("open", folder, std::error_code(EXDEV, std::system_category())));
    }
    // Goes down from the open root by names rather than by the full path, creating the levels that
    // are missing. An empty list of levels stands for the root itself.
    auto made = open_within(root, *levels, true);
    if (!made) {
        return fail(
            fmt::format("could not create {}: {}", path_text(folder), os_error_text(made.error())));
    }
    // Targets and the list as a whole are checked before any hashing or fetching, so a bad entry
    // costs no work beyond the folder made above.
    auto targets = resolve_targets(files, folder);
    if (!targets) {
        return fail(targets.error());
    }
    if (auto listed = check_download_list(*targets); !listed) {
        return fail(listed.error());
    }
    // Counts the whole list, matching files included, because this is the total the reporter
    // measures the verify pass against.
    std::uint64_t total = 0;
    for (const auto& file : files) {
        total += file.size;
    }
    // A first install's folder is empty: with nothing there to hash, a pass that looks for each
    // listed file in turn would only hold up the first request, the longer the larger the list.
    const auto entries = made->entries();
    // The shortcut needs a listing that succeeded and is empty. If the folder could not be listed,
    // the full check runs. On the shortcut the reporter is never called, so a caller cannot count
    // on hearing from it.
    auto mismatched =
        entries && entries->empty()
            ? Result<std::vector<std::size_t>>(every_index(*targets))
            : check_listed_files(root, root_path, *targets, pause, services.tasks, total, reporter);
    if (!mismatched) {
        return fail(mismatched.error());
    }
    std::vector<TargetFile> to_fetch;
    // The check answers with positions in the resolved list, so both must refer to the same
    // unchanged vector.
    for (std::size_t index : *mismatched) {
        to_fetch.push_back((*targets)[index]);
    }
    std::uint64_t to_fetch_bytes = 0;
    for (const auto& target : to_fetch) {
        to_fetch_bytes += target.file.size;
    }
    // Asks whether the list is empty, not whether the sum is zero: a missing file of zero bytes
    // adds nothing to the sum, yet it still has to go through the run to be created.
    if (to_fetch.empty() || verify_only) {
        return to_fetch.empty() ? 0 : to_fetch_bytes;
    }
    if (auto run = download_files_in(root, to_fetch, root_path, source, pause, services, progress,
                                     rate, settings);
        !run) {
        return fail(run.error());
    }
    // The sum of the listed sizes, not of what crossed the network: a file resumed from a part
    // file counts in full.
    return to_fetch_bytes;
}

}  // namespace

// The returned function keeps a reference to the sink, which must outlive it, but owns its copy of
// the game's name.
VerifyReporter verifying_reporter(EventSink& events, std::string game) {
    return [&events, game = std::move(game)](std::uint64_t done, std::uint64_t total) {
        try {
            emit_install_progress(events, InstallProgress{game, "verifying", done, total, 0});
        } catch (...) {
            // Progress that cannot be shown does not stop the check.
        }
    };
}

Result<std::uint64_t> sync_build_files(const std::vector<ManifestFile>& files,
                                       const DownloadSource& source,
                                       const std::filesystem::path& folder,
                                       std::atomic<bool>& pause, const RunServices& services,
                                       const ProgressTarget& progress, std::uint64_t rate,
                                       bool verify_only, const EngineSettings& settings,
                                       const VerifyReporter& reporter) {
    // Root and folder are the same path here, so there are no levels between them to walk.
    return sync_build_files_beneath(folder, files, source, folder, pause, services, progress, rate,
                                    verify_only, settings, reporter);
}

Result<std::uint64_t> sync_build_files_beneath(
    const std::filesystem::path& root, const std::vector<ManifestFile>& files,
    const DownloadSource& source, const std::filesystem::path& folder, std::atomic<bool>& pause,
    const RunServices& services, const ProgressTarget& progress, std::uint64_t rate,
    bool verify_only, const EngineSettings& settings, const VerifyReporter& reporter) {
    // Made when missing, also when only verifying; made and opened with no link on the way.
    auto handle = FolderHandle::make(root);
    if (!handle) {
        return fail(
            fmt::format("could not create {}: {}", path_text(root), os_error_text(handle.error())));
    }
    // The handle stays open in this frame until the whole sync has returned; the path goes along
    // for messages and for working out the levels.
    return sync_build_files_in(*handle, root, files, source, folder, pause, services, progress,
                               rate, verify_only, settings, reporter);
}

Result<std::uint64_t> sync_build_files_in(
    const FolderHandle& root, const std::filesystem::path& root_path,
    const std::vector<ManifestFile>& files, const DownloadSource& source,
    const std::filesystem::path& folder, std::atomic<bool>& pause, const RunServices& services,
    const ProgressTarget& progress, std::uint64_t rate, bool verify_only,
    const EngineSettings& settings, const VerifyReporter& reporter) {
    // Covers the check as well as the download, so an allocation failure while hashing or building
    // the lists also comes back as a text.
    try {
        return sync_files(root, root_path, files, source, folder, pause, services, progress, rate,
                          verify_only, settings, reporter);
    } catch (...) {
        return fail(unexpected_failure_text());
    }
}

}  // namespace tw
