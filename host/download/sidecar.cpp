/*
 * Writes the resume record as JSON and reads it back, refusing anything doubtful by returning no
 * value. Parsing goes from raw text to a JSON value, settles on the object or the array form, and
 * sends the same four values through one type check. The numbers are not compared with each other,
 * so a caller must itself check that done fits size and chunk.
 */
#include "download/sidecar.hpp"

#include <set>

#include "common/json.hpp"
#include "common/json_text.hpp"

namespace tw {

namespace {

// The parser stores a plain non-negative integer as unsigned. Negative numbers, fractions such as
// 5.0 and integers beyond 64 bits arrive as other kinds and give no value.
std::optional<std::uint64_t> read_u64(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // "-0" reads as a signed zero; it names the number 0.
    if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
        return 0;
    }
    return std::nullopt;
}

std::optional<Sidecar> from_values(const Json& sha256, const Json& size, const Json& chunk,
                                   const Json& done) {
    if (!sha256.is_string() || !done.is_array()) {
        return std::nullopt;
    }
    Sidecar out;
    out.sha256 = sha256.get<std::string>();
    auto s = read_u64(size);
    auto c = read_u64(chunk);
    if (!s || !c) {
        return std::nullopt;
    }
    out.size = *s;
    out.chunk = *c;
    // One bad entry refuses the whole record, so the indexes in done keep matching the chunks.
    for (const auto& entry : done) {
        auto d = read_u64(entry);
        if (!d) {
            return std::nullopt;
        }
        out.done.push_back(*d);
    }
    return out;
}

}  // namespace

std::string serialise_sidecar(const Sidecar& sidecar) {
    Json out = Json::object();
    out["sha256"] = sidecar.sha256;
    out["size"] = sidecar.size;
    out["chunk"] = sidecar.chunk;
    out["done"] = sidecar.done;
    // Bytes in sha256 that are not valid UTF-8 are replaced; the default handler would throw
    // instead.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Sidecar> parse_sidecar(std::string_view text) {
    if (!refuse_nul_bytes(text)) {
        return std::nullopt;
    }
    bool repeated = false;
    std::set<std::string> keys;
    // The top level's keys are watched as they are read: the parsed object keeps only one of two
    // equal keys, so a repeat would otherwise go unseen.
    Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 is a key of the outermost object. A repeat deeper down, inside an extra key's
        // value, is let through, but a repeated extra key at the top refuses the text.
        if (depth == 1 && event == Json::parse_event_t::key && parsed.is_string() &&
            !keys.insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        return true;
    };
    // Without exceptions a syntax error, trailing text included, comes back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated) {
        return std::nullopt;
    }
    if (value.is_array()) {
        if (value.size() != 4) {
            return std::nullopt;
        }
        return from_values(value[0], value[1], value[2], value[3]);
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    // Checked first because operator[] on a missing key would insert a null.
    for (const char* key : {"sha256", "size", "chunk", "done"}) {
        if (!value.contains(key)) {
            return std::nullopt;
        }
    }
    return from_values(value["sha256"], value["size"], value["chunk"], value["done"]);
}

}  // namespace tw
