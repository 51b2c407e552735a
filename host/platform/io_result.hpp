#pragma once
// The outcome of a file-system call: a value, or the operating system's error code, which the
// callers turn into their own "Could not ..." texts.
#include <expected>
#include <system_error>

namespace tw {

template <class T>
using IoResult = std::expected<T, std::error_code>;

inline std::unexpected<std::error_code> io_fail(int code) {
    return std::unexpected<std::error_code>(std::error_code(code, std::system_category()));
}

// Files refused for what they are rather than for a failed call; their codes read as short
// texts of their own.
enum class FileRefusal {
    NotRegular = 1,  // a folder, pipe, socket or device where a plain file was expected
    ExtraLinks,      // a file that also has another name, so writes through it reach that one too
    MountPoint,      // a folder mounted from another place, which a delete or copy never enters
};

const std::error_category& file_refusal_category();

inline std::unexpected<std::error_code> io_refuse(FileRefusal why) {
    return std::unexpected<std::error_code>(
        std::error_code(static_cast<int>(why), file_refusal_category()));
}

}  // namespace tw
