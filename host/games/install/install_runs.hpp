#pragma once
// How the install commands run: each long operation on a thread of its own, waits for another
// job written as timers, hashing on the hash threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "command/reply.hpp"
#include "common/result.hpp"
#include "games/games_state.hpp"
#include "games/install/install_services.hpp"
#include "platform/file_handle.hpp"

namespace tw {

inline constexpr std::uint64_t MAX_LIMIT_KBPS = 10'000'000;

// Bytes per second for a limit in KiB per second; none or 0 is no limit (0).
std::uint64_t rate_of(std::optional<std::uint64_t> limit_kbps);

// Runs the work on a thread of its own and answers with what it returns; an exception out of it
// is the call's error answer.
void answer_from_long_run(TaskRunner& tasks, std::string name, Reply reply,
                          std::function<Answer()> work);

// Sets the pause flag of the job under `key`, if one runs, and calls `then(true)` once it has
// gone, or `then(false)` when it is still there after `tries` looks `poll` apart (and one more
// wait). The first look is at once; the waits hold no thread.
void pause_and_wait(const InstallServices& services, std::string key, int tries,
                    std::chrono::milliseconds poll, std::function<void(bool)> then);

// The lower-case digest of an open file, hashed on the hash threads while the caller waits:
// "paused" once the flag is set, the read failure's text otherwise.
Result<std::string> hash_open_file_waiting(TaskRunner& tasks, FileHandle file,
                                           const std::filesystem::path& shown, PauseFlag pause);

}  // namespace tw
