#include "download/sync_build_files.hpp"

#include <fmt/format.h>

#include <cerrno>

#include <future>
#include <memory>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "download/file_list_check.hpp"
#include "download/file_messages.hpp"
#include "download/file_spot.hpp"
#include "download/sha256.hpp"
#include "download/sha256_file.hpp"
#include "download/unexpected_failure.hpp"

namespace tw {

namespace {

// The listed file as it stands beneath the folder, opened for hashing: none when there is no
// plain file there to count (absent, a link anywhere on its way, a pipe or another special file).
// A link never counts as a listed file, whatever it points to.
Result<std::optional<FileHandle>> open_listed_file(const FolderHandle& root,
                                                   const std::filesystem::path& folder,
                                                   const TargetFile& target) {
    auto spot = open_file_spot(root, folder, target.target, false);
    if (!spot) {
        return std::optional<FileHandle>();
    }
    auto file = spot->folder->open_file(spot->name, FileOpen::Read);
    if (file) {
        return std::optional<FileHandle>(std::move(*file));
    }
    const std::error_code& error = file.error();
    const bool not_there = error.category() == file_refusal_category() || error.value() == ENOENT ||
                           error.value() == ELOOP || error.value() == ENOTDIR;
    if (not_there) {
        return std::optional<FileHandle>();
    }
    return fail(could_not("open", target.target, error));
}

// Hashes one open file on the hash pool, reporting while it runs; the digest or its error
// text.
Result<std::string> hash_with_progress(std::shared_ptr<FileHandle> file,
                                       const std::filesystem::path& shown, std::atomic<bool>& pause,
                                       TaskRunner& tasks, std::uint64_t done, std::uint64_t total,
                                       const VerifyReporter& reporter) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto future = promise->get_future();
    // The routine always waits for this work, so the flag outlives it.
    tasks.spawn_hash([promise, counter, file, &pause, shown] {
        try {
            promise->set_value(sha256_open_file(
                *file, shown, [&pause] { return pause.load(); }, counter.get()));
        } catch (const std::exception& e) {
            promise->set_value(fail(std::string("the hash task failed: ") + e.what()));
        } catch (...) {
            promise->set_value(fail(std::string("the hash task failed")));
        }
    });
    while (future.wait_for(JOB_POLL) != std::future_status::ready) {
        if (reporter) {
            reporter(done + counter->load(), total);
        }
    }
    return future.get();
}

Result<std::uint64_t> sync_files(const std::filesystem::path& root_path,
                                 const std::vector<ManifestFile>& files,
                                 const DownloadSource& source, const std::filesystem::path& folder,
                                 std::atomic<bool>& pause, const RunServices& services,
                                 const ProgressTarget& progress, std::uint64_t rate,
                                 bool verify_only, const EngineSettings& settings,
                                 const VerifyReporter& reporter) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return fail(fmt::format("could not create {}: {}", path_text(folder), os_error_text(ec)));
    }
    auto targets = resolve_targets(files, folder);
    if (!targets) {
        return fail(targets.error());
    }
    if (auto listed = check_download_list(*targets); !listed) {
        return fail(listed.error());
    }
    auto root = FolderHandle::open(root_path);
    if (!root) {
        return fail(could_not("open", root_path, root.error()));
    }
    std::uint64_t total = 0;
    for (const auto& file : files) {
        total += file.size;
    }
    std::uint64_t done = 0;
    std::vector<TargetFile> to_fetch;
    for (const auto& target : *targets) {
        auto opened = open_listed_file(*root, root_path, target);
        if (!opened) {
            return fail(opened.error());
        }
        auto length = *opened ? (*opened)->size() : IoResult<std::uint64_t>();
        if (!*opened || !length || *length != target.file.size) {
            to_fetch.push_back(target);
            continue;
        }
        auto digest =
            hash_with_progress(std::make_shared<FileHandle>(std::move(**opened)), target.target,
                               pause, services.tasks, done, total, reporter);
        if (!digest) {
            return fail(digest.error());
        }
        if (!same_digest_text(*digest, target.file.sha256)) {
            to_fetch.push_back(target);
            continue;
        }
        done += target.file.size;
        if (reporter) {
            reporter(done, total);
        }
    }
    std::uint64_t to_fetch_bytes = 0;
    for (const auto& target : to_fetch) {
        to_fetch_bytes += target.file.size;
    }
    if (to_fetch.empty() || verify_only) {
        return to_fetch.empty() ? 0 : to_fetch_bytes;
    }
    if (auto run =
            download_files(to_fetch, root_path, source, pause, services, progress, rate, settings);
        !run) {
        return fail(run.error());
    }
    return to_fetch_bytes;
}

}  // namespace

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
    return sync_build_files_beneath(folder, files, source, folder, pause, services, progress, rate,
                                    verify_only, settings, reporter);
}

Result<std::uint64_t> sync_build_files_beneath(
    const std::filesystem::path& root, const std::vector<ManifestFile>& files,
    const DownloadSource& source, const std::filesystem::path& folder, std::atomic<bool>& pause,
    const RunServices& services, const ProgressTarget& progress, std::uint64_t rate,
    bool verify_only, const EngineSettings& settings, const VerifyReporter& reporter) {
    try {
        return sync_files(root, files, source, folder, pause, services, progress, rate, verify_only,
                          settings, reporter);
    } catch (...) {
        return fail(unexpected_failure_text());
    }
}

}  // namespace tw
