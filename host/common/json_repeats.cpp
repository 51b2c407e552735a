/*
 * Builds a JSON tree from the streaming parser's events without merging members that share a name.
 * Each value is attached to the innermost open container, and a container is then pushed on a
 * stack of addresses until its end event. When an object closes, its first member of each repeated
 * name is given the last value, so lookups by name and a count of the repeats both work on the
 * result. The depth limit and the NUL check are the same as in the other JSON readers.
 */
#include "common/json_repeats.hpp"

#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/json_text.hpp"

namespace tw {
namespace {

// Receives the parser's events; any handler that returns false ends the parse. The stack holds
// addresses inside root_, so the tree may be taken only after parsing is over.
class KeepingBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit KeepingBuilder(std::size_t limit) : depth_(limit) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
    bool string(string_t& v) { return add(Json(std::move(v))); }
    bool binary(binary_t&) { return false; }  // JSON text has none
    // The name waits here for its value. If that value is a container, add uses the name up when
    // the container opens, so the keys inside it cannot overwrite a name still in use.
    bool key(string_t& name) {
        pending_key_ = std::move(name);
        return true;
    }
    // The limit is checked before the value is placed, so a refused container is neither added nor
    // left on the stack.
    bool start_object(std::size_t) { return enter() && add(Json::object()); }
    bool start_array(std::size_t) { return enter() && add(Json::array()); }
    bool end_object() {
        // Must run before leave, which pops the address of this object. Inner objects close first,
        // so the values copied here are already settled.
        last_value_first(open_.back()->get_ref<Json::object_t&>());
        return leave();
    }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = json_parse_error_text(e);
        return false;
    }

    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

  private:
    bool enter() {
        if (!depth_.enter()) {
            error_ = json_too_deep_text(depth_.limit());
            return false;
        }
        return true;
    }
    bool leave() {
        depth_.leave();
        open_.pop_back();
        return true;
    }

    // Open containers are kept by address: their parent gets no new member while they are open,
    // so the addresses stay valid.
    bool add(Json value) {
        // Asked before the value is moved from, as its type can't be relied on afterwards.
        const bool container = value.is_object() || value.is_array();
        Json* placed = &root_;
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            placed = &open_.back()->back();
        } else {
            // The object is a list of members: appending keeps a repeated name as one more.
            auto& members = open_.back()->get_ref<Json::object_t&>();
            // emplace_back comes from the underlying vector and does no search by name, unlike the
            // object's own emplace, which would drop the repeat.
            members.emplace_back(std::move(pending_key_), std::move(value));
            placed = &members.back().second;
        }
        if (container) {
            open_.push_back(placed);
        }
        return true;
    }

    // A finished object's first member of each repeated name takes the name's last value.
    static void last_value_first(Json::object_t& object) {
        Json::object_t::Container& members = object;  // by position, not by name
        if (members.size() < 2) {
            return;
        }
        // A bridge message and most records have a handful of members: comparing each name
        // with those before it costs less than a table of them.
        constexpr std::size_t kFewMembers = 16;
        if (members.size() <= kFewMembers) {
            // For a:1, b:2, a:3 the third member matches the first, giving a:3, b:2, a:3. With
            // further repeats the first member is overwritten each time, so the last one wins; the
            // break keeps the later ones as they were sent.
            for (std::size_t i = 1; i < members.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (members[j].first == members[i].first) {
                        members[j].second = members[i].second;
                        break;
                    }
                }
            }
            return;
        }
        // The keys are views of the members' own names. They stay valid because the loop assigns
        // values only and never adds, removes or moves a member.
        std::unordered_map<std::string_view, std::size_t> first;
        for (std::size_t i = 0; i < members.size(); ++i) {
            // try_emplace leaves an existing entry alone, so the map keeps the position of the
            // first member with the name.
            auto [at, fresh] = first.try_emplace(members[i].first, i);
            if (!fresh) {
                members[at->second].second = members[i].second;
            }
        }
    }

    Json root_;
    JsonDepth depth_;
    std::vector<Json*> open_;
    std::string pending_key_;
    std::string error_;
};

}  // namespace

Result<Json> parse_json_keeping_repeats(std::string_view text, std::size_t limit) {
    if (auto clean = refuse_nul_bytes(text); !clean) {
        return fail(std::move(clean.error()));
    }
    KeepingBuilder builder(limit);
    // A failed parse can leave a partly built tree in the builder; it is dropped with the builder,
    // and only the error text leaves.
    if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true)) {
        return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
    return builder.take();
}

std::size_t members_named(const Json& object, std::string_view name) {
    if (!object.is_object()) {
        return 0;
    }
    std::size_t count = 0;
    // Walks the whole list, because a lookup by name would stop at the first match.
    for (const auto& member : object.get_ref<const Json::object_t&>()) {
        count += member.first == name ? 1 : 0;
    }
    return count;
}

std::string duplicate_field_text(std::string_view name) {
    return fmt::format("duplicate field `{}`", name);
}

}  // namespace tw
