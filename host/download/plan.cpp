/*
 * Sorts each target by size into the whole or chunked list and adds jobs that refer to it by
 * index, so the order within those lists must not change once jobs exist.
 */
#include "download/plan.hpp"

namespace tw {

Result<DownloadPlan> plan_download(const std::vector<TargetFile>& targets,
                                   const EngineSettings& settings, const FolderHandle& root,
                                   const std::filesystem::path& root_path) {
    DownloadPlan plan;
    for (const auto& target : targets) {
        if (target.file.size < settings.chunked_min_size) {
            // The size before the push is the index the target is about to get. A file of exactly
            // the minimum size is chunked.
            plan.jobs.push_back({DownloadJob::Kind::WholeFile, plan.whole.size()});
            plan.whole.push_back(target);
            continue;
        }
        auto spot = open_file_spot(root, root_path, target.target, true);
        if (!spot) {
            return fail(spot.error());
        }
        auto chunked = prepare_chunked_file(target.file, std::move(*spot), settings.chunk_size);
        if (!chunked) {
            return fail(chunked.error());
        }
        plan.present += chunked->done_total();
        const std::size_t index = plan.chunked.size();
        // With three chunks and only the middle one complete, jobs are made for 0 and 2. With none
        // incomplete, the single verify job below stands in, since otherwise nothing would hash
        // and place the file.
        bool any = false;
        for (std::size_t i = 0; i < chunked->ranges.size(); ++i) {
            if (chunk_incomplete(chunked->done, chunked->ranges, i)) {
                plan.jobs.push_back({DownloadJob::Kind::Chunk, index, i});
                any = true;
            }
        }
        if (!any) {
            plan.jobs.push_back({DownloadJob::Kind::VerifyFile, index});
        }
        // Moved only now, because the loop above still reads its ranges and progress.
        plan.chunked.push_back(std::move(*chunked));
    }
    return plan;
}

}  // namespace tw
