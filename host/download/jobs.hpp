#pragma once
// The three kinds of job of a run. `multi` is the transfer handle of the loop that drives the
// job.
#include <curl/curl.h>

#include <memory>

#include "download/chunked_file.hpp"
#include "download/job.hpp"
#include "download/run_state.hpp"
#include "games/safe_paths.hpp"

namespace tw {

// A file below the chunking size, as one stream, resumed from its part file and hashed as its
// bytes are written.
std::unique_ptr<Job> make_whole_file_job(RunState& run, CURLM* multi, const TargetFile& target);

// The missing tail of one chunk; the job that completes a file's last chunk verifies the file.
std::unique_ptr<Job> make_chunk_job(RunState& run, CURLM* multi, ChunkedFile& file,
                                    std::size_t chunk);

// A chunked file whose chunks were all present when planned: hash and place it.
std::unique_ptr<Job> make_verify_job(RunState& run, ChunkedFile& file);

}  // namespace tw
