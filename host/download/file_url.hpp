#pragma once
// The address of one build file on the games server.
#include <string>
#include <string_view>

namespace tw {

// base (trailing "/" removed) + "/games/" + game + "/builds/" + build + "/files/" + path, every
// segment (and every "/"-separated piece of the path) encoded.
std::string file_url(std::string_view base, std::string_view game, std::string_view build,
                     std::string_view path);

// Form encoding of the segment's bytes, with the space sent as "%20" rather than "+".
std::string encode_segment(std::string_view segment);

// The base game of a known id ("cf1" for every cf1 variant); any other id unchanged.
std::string base_game_id(std::string_view id);

}  // namespace tw
