#include "platform/linux/proc_own_process.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/os_error.hpp"

namespace tw {

std::vector<std::string> LinuxOwnProcess::command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        args.push_back(raw.substr(start, stop - start));
        start = stop + 1;
    }
    return args;
}

Result<std::filesystem::path> LinuxOwnProcess::program_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fail(os_error_text(ec));
    }
    return path;
}

}  // namespace tw
