/*
 * Answers questions about the running process from /proc/self, with a mutex around the cached
 * command line so that threads can ask at once.
 */
#include "platform/linux/proc_own_process.hpp"

#include <system_error>

#include "common/os_error.hpp"
#include "platform/linux/proc_text.hpp"

namespace tw {

std::vector<std::string> LinuxOwnProcess::command_line() {
    const std::lock_guard lock(mutex_);
    if (!command_line_) {
        // A failed read is not kept: the next call tries again.
        auto text = read_proc_file("/proc/self/cmdline");
        if (!text)
            return {};
        command_line_ = nul_separated(*text);
    }
    return *command_line_;
}

Result<std::filesystem::path> LinuxOwnProcess::program_path() {
    std::error_code ec;
    // The error_code overload reports a failed read as a value, not an exception, so it can become
    // a failed Result.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    return path;
}

}  // namespace tw
