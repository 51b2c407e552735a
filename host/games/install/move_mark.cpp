/*
 * Ties a folder to a move through one line of text in a small file: a role word, a space and the
 * token. A token is made once, written into the folder, and later compared with what a strict read
 * finds there. Reading treats a missing, unreadable or misshapen file alike, as no mark, so a
 * folder counts as the move's only on a full match of role and token. The file is reached through
 * the open folder handle; the path handed to the writer serves its error text.
 */
#include "games/install/move_mark.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "games/install/install_texts.hpp"

namespace tw {
namespace {

constexpr std::size_t kTokenBytes = 16;
// "copy " and 32 digits and a line end; anything longer is not a mark.
constexpr std::size_t kMarkMax = 64;

std::string_view role_word(MarkRole role) {
    return role == MarkRole::Old ? "old" : "copy";
}

}  // namespace

bool is_move_token(std::string_view text) {
    return text.size() == 2 * kTokenBytes &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

Result<std::string> new_move_token() {
    std::array<unsigned char, kTokenBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return fail("random: no entropy");
    }
    std::string out;
    for (unsigned char byte : bytes) {
        // Two digits for each byte, with a zero in front where needed: 0x0a gives "0a". Without
        // the padding the length would vary and is_move_token would refuse the result.
        out += fmt::format("{:02x}", byte);
    }
    return out;
}

Status write_move_mark(const FolderHandle& folder, const std::filesystem::path& folder_path,
                       MarkRole role, std::string_view token) {
    const auto could_not = [&](const std::error_code& error) {
        return fail(fmt::format(fmt::runtime(install_texts::kCouldNotWrite),
                                path_text(folder_path / kMoveMarkName), os_error_text(error)));
    };
    auto file = folder.open_file(kMoveMarkName, FileOpen::CreateFresh);
    if (!file) {
        return could_not(file.error());
    }
    const std::string text = fmt::format("{} {}\n", role_word(role), token);
    if (auto written = file->write_all_at(0, text); !written) {
        return could_not(written.error());
    }
    if (auto synced = file->sync(); !synced) {
        return could_not(synced.error());
    }
    return {};
}

std::optional<MoveMark> read_move_mark(const FolderHandle& folder) {
    auto file = folder.open_file(kMoveMarkName, FileOpen::Read);
    if (!file) {
        return std::nullopt;
    }
    // One byte over the limit, so a file longer than 64 bytes shows itself by filling the buffer
    // at 65 and need not be read to its end.
    std::array<char, kMarkMax + 1> buffer{};
    std::size_t length = 0;
    while (length < buffer.size()) {
        auto n = file->read(std::span<char>(buffer.data() + length, buffer.size() - length));
        if (!n) {
            return std::nullopt;
        }
        if (*n == 0) {
            break;
        }
        length += *n;
    }
    std::string_view text(buffer.data(), length);
    // The line end is the last byte of a mark, so a mark cut short lacks it and does not count.
    if (length > kMarkMax || !text.ends_with('\n')) {
        return std::nullopt;
    }
    text.remove_suffix(1);
    for (MarkRole role : {MarkRole::Old, MarkRole::Copy}) {
        const std::string prefix = std::string(role_word(role)) + " ";
        if (text.starts_with(prefix) && is_move_token(text.substr(prefix.size()))) {
            return MoveMark{role, std::string(text.substr(prefix.size()))};
        }
    }
    return std::nullopt;
}

bool holds_mark(const FolderHandle& folder, std::string_view token, MarkRole role) {
    const auto mark = read_move_mark(folder);
    return mark && mark->role == role && mark->token == token;
}

IoResult<void> remove_move_mark(const FolderHandle& folder) {
    if (auto removed = folder.remove_file(kMoveMarkName);
        !removed && removed.error() != std::error_code(ENOENT, std::system_category())) {
        return removed;
    }
    return {};
}

}  // namespace tw
