/*
 * Parses JSON text into a Json tree through nlohmann's SAX interface, so that a key is seen before
 * a repeat could overwrite the earlier value. parse_strict_json feeds the events to a
 * StrictBuilder, which keeps a stack of open containers: open pushes a frame, put and open write
 * through slot into the innermost one, and close pops it. key leaves its name in pending_key_ for
 * the value that follows. A handler that returns false ends the parse, and failure then supplies
 * the error text.
 */
#include "reports/strict_json.hpp"

#include <set>

#include "common/json_depth.hpp"
#include "common/json_text.hpp"

namespace tw::reports {
namespace {

class StrictBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit StrictBuilder(const std::vector<KeyPath>& lenient) : lenient_(lenient) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Frame& top = frames_.back();
        // The key is recorded even in a lenient frame; there the repeat passes, and slot finds the
        // existing entry, which the new value replaces.
        if (!top.keys.insert(k).second && !top.lenient) {
            duplicate_ = k;
            return false;
        }
        pending_key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = json_parse_error_text(e);
        return false;
    }

    Json take() { return std::move(root_); }
    std::string failure() const {
        return duplicate_.empty() ? error_ : "duplicate field `" + duplicate_ + "`";
    }

  private:
    // A frame knows which lenient paths its own path still begins with, never the path itself:
    // copying the path at every level made deep nesting cost the square of its depth.
    struct Frame {
        // Stays valid while the frame is open: only the innermost container grows, so no push_back
        // moves a value that an outer frame points to.
        Json* value;
        std::set<std::string> keys;
        bool lenient;
        std::size_t depth;                  // elements of the key path down to this value
        std::vector<std::size_t> matching;  // indices into lenient_ that it is a prefix of
    };

    // Where the next value goes; answers the slot.
    Json* slot() {
        if (frames_.empty()) {
            return &root_;
        }
        Json& top = *frames_.back().value;
        if (top.is_array()) {
            top.push_back(nullptr);
            return &top.back();
        }
        return &top[pending_key_];
    }

    bool put(Json value) {
        *slot() = std::move(value);
        return true;
    }

    bool open(Json empty) {
        if (!depth_.enter()) {
            error_ = json_too_deep_text();
            return false;
        }
        Frame frame{nullptr, {}, false, 0, {}};
        if (frames_.empty()) {
            for (std::size_t i = 0; i < lenient_.size(); ++i) {
                frame.matching.push_back(i);
            }
        } else {
            const Frame& parent = frames_.back();
            const std::string_view element =
                parent.value->is_array() ? std::string_view("[]") : std::string_view(pending_key_);
            // Leniency is inherited, since deeper levels outgrow the path and no longer match it.
            frame.lenient = parent.lenient;
            frame.depth = parent.depth + 1;
            for (const std::size_t i : parent.matching) {
                const KeyPath& p = lenient_[i];
                // The size test comes first so that p[parent.depth] stays in range. With the path
                // {"a", "b"}, the object under a has depth 1 and still matches; the one under b
                // inside it has depth 2, which equals the path's size, and turns lenient.
                if (p.size() >= frame.depth && p[parent.depth] == element) {
                    frame.matching.push_back(i);
                }
            }
        }
        for (const std::size_t i : frame.matching) {
            frame.lenient = frame.lenient || lenient_[i].size() == frame.depth;
        }
        frame.value = slot();
        *frame.value = std::move(empty);
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        depth_.leave();
        frames_.pop_back();
        return true;
    }

    const std::vector<KeyPath>& lenient_;
    Json root_;
    std::vector<Frame> frames_;
    JsonDepth depth_;
    std::string pending_key_;
    std::string duplicate_;
    std::string error_;
};

}  // namespace

Result<Json> parse_strict_json(std::string_view text, const std::vector<KeyPath>& lenient_below) {
    // The nlohmann lexer takes a NUL byte as the end of input, so text after one would go unread.
    if (auto clean = refuse_nul_bytes(text); !clean) {
        return fail(std::move(clean.error()));
    }
    StrictBuilder builder(lenient_below);
    // The final true is the strict flag: without it, text after the first value would be ignored.
    const bool ok =
        Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
    if (!ok) {
        return fail(builder.failure());
    }
    return builder.take();
}

}  // namespace tw::reports
