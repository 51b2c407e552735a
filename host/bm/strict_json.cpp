/*
 * Parses JSON into a tree under stricter rules than the library's own parser, then offers typed
 * reads of one object's fields. The parser drives StrictBuilder through callbacks; a callback that
 * returns false ends the parse, with the reason left in error_. Record works on the finished tree
 * and holds a pointer into it, so the tree must outlive the record.
 */
#include "bm/strict_json.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "common/json_depth.hpp"
#include "common/json_read.hpp"
#include "common/json_text.hpp"

namespace tw::strict_json {
namespace {

// Builds the value like the library's own parser, but stops at the first key that an object
// already has: the library would silently keep the last one.
class StrictBuilder final : public nlohmann::json_sax<Json> {
  public:
    explicit StrictBuilder(json_read::Texts texts) : texts_(texts) {}

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool v) override { return add(Json(v)); }
    bool number_integer(number_integer_t v) override { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
    bool string(string_t& v) override { return add(Json(v)); }
    bool binary(binary_t& v) override { return add(Json::binary(v)); }

    bool start_object(std::size_t) override {
        // The depth is checked before the container is placed. add() then puts it on open_, and
        // the key set below keeps keys_ at the same height.
        if (!enter() || !add(Json::object())) {
            return false;
        }
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        // {"a":1,"a":2} stops at the second key, before its value is read. The set belongs to the
        // innermost object, so {"a":{"a":1}} passes.
        if (!keys_.back().insert(name).second) {
            error_ = texts_ == json_read::Texts::Hidden ? std::string("duplicate field")
                                                        : fmt::format("duplicate field `{}`", name);
            return false;
        }
        pending_key_ = name;
        return true;
    }
    bool end_object() override {
        depth_.leave();
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (!enter() || !add(Json::array())) {
            return false;
        }
        // Arrays have no keys, but push a set too so that end_array can pop both stacks like
        // end_object.
        keys_.emplace_back();
        return true;
    }
    bool end_array() override {
        depth_.leave();
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
    // A callback that returned false does not lead here, so the reason it stored is not
    // overwritten.
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& failure) override {
        // A lexer error quotes the bytes it stopped in, which may be part of a token; the
        // description must never carry a secret into an error text.
        error_ = json_parse_error_text(failure);
        return false;
    }

    // Moves the tree out, so call it once, after a parse that succeeded.
    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

  private:
    bool enter() {
        if (!depth_.enter()) {
            error_ = json_too_deep_text();
            return false;
        }
        return true;
    }

    // Containers stay open on the stack by address: their parent gets no new member while they
    // are open, so the addresses stay valid.
    bool add(Json value) {
        // Asked before the moves below, which leave value as null.
        const bool container = value.is_object() || value.is_array();
        Json* placed = nullptr;
        if (open_.empty()) {
            root_ = std::move(value);
            placed = &root_;
        } else if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            placed = &open_.back()->back();
        } else {
            // The assignment yields the stored member, whose address is what goes on the stack. In
            // {"a":[1]} the array is stored under "a" and pushed, so the 1 is then appended to it.
            placed = &((*open_.back())[pending_key_] = std::move(value));
        }
        if (container) {
            open_.push_back(placed);
        }
        return true;
    }

    Json root_;
    JsonDepth depth_;
    // Innermost container last; empty before the root value and after the root closes.
    std::vector<Json*> open_;
    std::vector<std::set<std::string>> keys_;
    // Set by key() and used by the next add(). Keys of a nested object may overwrite it, since the
    // parent has used it by then.
    std::string pending_key_;
    std::string error_;
    json_read::Texts texts_;
};

}  // namespace

Result<Json> parse(std::string_view text, json_read::Texts texts) {
    if (auto clean = refuse_nul_bytes(text); !clean) {
        return fail(std::move(clean.error()));
    }
    StrictBuilder builder(texts);
    // The final true makes the parser check for the end of input, so {} {} fails.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        return fail(builder.error().empty() ? "invalid JSON" : builder.error());
    }
    return builder.take();
}

std::string_view skip_byte_order_marks(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Loops because a text may start with several marks; each is three bytes long.
    while (text.starts_with(kMark)) {
        text.remove_prefix(kMark.size());
    }
    return text;
}

Result<Record> Record::open(const Json& value, std::string_view record_name,
                            json_read::Texts texts) {
    if (!value.is_object()) {
        return fail(json_read::invalid_type(value, record_name, texts));
    }
    return Record(value, texts);
}

const Json* Record::field(std::string_view key) const {
    auto found = object_->find(std::string(key));
    if (found == object_->end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// Looks the key up itself instead of through field(), which would make a null look missing; here a
// null is handed to the string reader.
Result<std::string> Record::required_string(std::string_view key) const {
    auto found = object_->find(std::string(key));
    if (found == object_->end()) {
        return fail(fmt::format("missing field `{}`", key));
    }
    return json_read::string(*found);
}

Result<std::uint64_t> Record::required_u64(std::string_view key) const {
    auto found = object_->find(std::string(key));
    if (found == object_->end()) {
        return fail(fmt::format("missing field `{}`", key));
    }
    return json_read::u64(*found, texts_);
}

Result<std::optional<std::string>> Record::optional_string(std::string_view key) const {
    const Json* value = field(key);
    if (value == nullptr) {
        return std::optional<std::string>();
    }
    auto text = json_read::string(*value);
    if (!text) {
        return fail(text.error());
    }
    return std::optional<std::string>(std::move(*text));
}

// A present false gives a filled optional holding false, so test the optional before its value.
Result<std::optional<bool>> Record::optional_bool(std::string_view key) const {
    const Json* value = field(key);
    if (value == nullptr) {
        return std::optional<bool>();
    }
    auto flag = json_read::boolean(*value, texts_);
    if (!flag) {
        return fail(flag.error());
    }
    return std::optional<bool>(*flag);
}

}  // namespace tw::strict_json
