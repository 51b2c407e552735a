/*
 * Parses JSON text into a tree while counting open containers, for both the ordered and the plain
 * JSON type. The text is first checked for NUL bytes, then the library's streaming parser sends
 * its events to a builder that counts depth and passes them on to the library's tree builder. A
 * refusal leaves its text in the builder, and the parse function returns that text as the error.
 */
#include "common/json_depth.hpp"

#include <fmt/format.h>

#include "common/json_text.hpp"

namespace tw {
namespace {

// The library's own tree builder with a depth count in front of it.
template <class J>
class BoundedBuilder {
  public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    // The tree builder writes into root by reference, so root must outlive this object; false
    // tells it not to throw on parse errors.
    BoundedBuilder(J& root, std::size_t limit) : tree_(root, false), depth_(limit) {}

    bool null() { return tree_.null(); }
    bool boolean(bool v) { return tree_.boolean(v); }
    bool number_integer(number_integer_t v) { return tree_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return tree_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return tree_.number_float(v, s); }
    bool string(string_t& v) { return tree_.string(v); }
    bool binary(binary_t& v) { return tree_.binary(v); }
    bool key(string_t& k) { return tree_.key(k); }
    // The depth check comes first, so a container past the limit never reaches the tree. Returning
    // false makes the parser stop at once, before it reads any deeper.
    bool start_object(std::size_t n) { return enter() && tree_.start_object(n); }
    bool start_array(std::size_t n) { return enter() && tree_.start_array(n); }
    bool end_object() {
        // Pairs with the enter of the matching start event, so siblings do not add up: with a
        // limit of 1, "[]" passes and "[[]]" fails.
        depth_.leave();
        return tree_.end_object();
    }
    bool end_array() {
        depth_.leave();
        return tree_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = json_parse_error_text(e);
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    bool enter() {
        if (!depth_.enter()) {
            error_ = json_too_deep_text(depth_.limit());
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<J> tree_;
    JsonDepth depth_;
    std::string error_;
};

template <class J>
Result<J> parse_within(std::string_view text, std::size_t limit) {
    if (auto clean = refuse_nul_bytes(text); !clean) {
        return fail(std::move(clean.error()));
    }
    J root;
    BoundedBuilder<J> builder(root, limit);
    // The final true is the strict mode: anything but white space after the value is an error.
    if (!J::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                      true)) {
        return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
    return root;
}

}  // namespace

std::string json_too_deep_text(std::size_t limit) {
    return fmt::format("JSON nested deeper than {} levels", limit);
}

std::string json_parse_error_text(const nlohmann::detail::exception& failure) {
    std::string text = failure.what();
    // Cuts through the first "] ", so "[json.exception.parse_error.101] parse error at ..." starts
    // at "parse error".
    if (auto end = text.find("] ");
        text.starts_with("[json.exception.") && end != std::string::npos) {
        text.erase(0, end + 2);
    }
    // Everything from this marker to the end goes, including whatever the library adds after the
    // quoted bytes.
    if (auto quoted = text.find("; last read:"); quoted != std::string::npos) {
        text.erase(quoted);
    }
    return text;
}

Result<Json> parse_json_within_depth(std::string_view text, std::size_t limit) {
    return parse_within<Json>(text, limit);
}

Result<nlohmann::json> parse_plain_json_within_depth(std::string_view text, std::size_t limit) {
    return parse_within<nlohmann::json>(text, limit);
}

}  // namespace tw
