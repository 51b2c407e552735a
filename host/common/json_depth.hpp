#pragma once
// How deep JSON from outside may nest. Every reader of text this launcher did not write (the
// page's bridge messages, files a game or an old launcher left, the servers' replies) stops at
// this depth with a clear error: no real record comes close, and a deeper value would cost stack
// in every recursive copy, comparison and dump after it.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json.hpp"
#include "common/result.hpp"

namespace tw {

inline constexpr std::size_t kMaxJsonDepth = 128;

// "JSON nested deeper than 128 levels"
std::string json_too_deep_text(std::size_t limit = kMaxJsonDepth);

// The open arrays and objects of a streaming reader, refused past the limit.
class JsonDepth {
  public:
    explicit JsonDepth(std::size_t limit = kMaxJsonDepth) : limit_(limit) {}

    // False when one more container would pass the limit; the reader then stops.
    bool enter() {
        if (open_ >= limit_) {
            return false;
        }
        ++open_;
        return true;
    }
    void leave() { --open_; }
    std::size_t limit() const { return limit_; }

  private:
    std::size_t limit_;
    std::size_t open_ = 0;
};

// The parser's message without its exception id and without the bytes it stopped in (they may
// be part of a secret).
std::string json_parse_error_text(const nlohmann::detail::exception& failure);

// Exactly one JSON value (white space may follow), nested at most `limit` deep; otherwise the
// parser's message, the too-deep text or the NUL byte's.
Result<Json> parse_json_within_depth(std::string_view text, std::size_t limit = kMaxJsonDepth);
Result<nlohmann::json> parse_plain_json_within_depth(std::string_view text,
                                                     std::size_t limit = kMaxJsonDepth);

}  // namespace tw
