/*
 * Turns reports, queue records and rate-cap state into compact JSON texts and back. Writing builds
 * an ordered tree, so the order of the assignments is the order of the keys in the text. Reading
 * parses strictly and then passes each member through a small typed reader; the first failure
 * found is handed up and no partly filled record is returned. The last session has no fixed
 * fields, so convert_json carries it whole between the sorted kind held in Report and the ordered
 * kind used here.
 */
#include "reports/report_json.hpp"

#include <limits>

#include "reports/strict_json.hpp"

namespace tw::reports {
namespace {

// With the library's default handler, dump throws on invalid UTF-8; this one writes the
// replacement character instead.
constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// Converts between the sorted and the ordered value kinds, keeping every member.
template <class To, class From>
To convert_json(const From& from) {
    if (from.is_object()) {
        To out = To::object();
        for (auto it = from.begin(); it != from.end(); ++it) {
            // The target kind decides the order: {"b":1,"a":2} becomes a, b in the sorted kind,
            // and the ordered kind keeps the order of the source.
            out[it.key()] = convert_json<To>(it.value());
        }
        return out;
    }
    if (from.is_array()) {
        To out = To::array();
        for (const auto& item : from) {
            out.push_back(convert_json<To>(item));
        }
        return out;
    }
    if (from.is_string())
        return To(from.template get<std::string>());
    if (from.is_boolean())
        return To(from.template get<bool>());
    // Must come before the signed test, which is also true for unsigned numbers:
    // 18446744073709551615 read as a signed value would turn into -1.
    if (from.is_number_unsigned())
        return To(from.template get<std::uint64_t>());
    if (from.is_number_integer())
        return To(from.template get<std::int64_t>());
    if (from.is_number_float())
        return To(from.template get<double>());
    return To(nullptr);
}

// An absent value still yields a null, so its key is written either way.
Json optional_text(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A required member of an object; a missing one is a read failure.
Result<const Json*> member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return fail(std::string("missing field `") + key + "`");
    }
    // A member that is present but null counts as found, and the typed reader then refuses it. The
    // pointer leads into the object and is valid only as long as that is alive and unchanged.
    return &*it;
}

// Treats a missing member and a null one alike, which matches how the writer stores absent fields.
const Json* optional_member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Result<std::string> text_of(const Json& value, const char* key) {
    if (!value.is_string()) {
        return fail(std::string("invalid type for `") + key + "`, expected a string");
    }
    return value.get<std::string>();
}

Result<std::uint64_t> unsigned_of(const Json& value, const char* key, std::uint64_t max) {
    // Negative numbers and floats fail the type test. With kU32 as max, 4294967295 passes and
    // 4294967296 fails, which is what makes the later casts to 32 bits exact.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        return fail(std::string("invalid value for `") + key + "`, expected an unsigned integer");
    }
    return value.get<std::uint64_t>();
}

Result<std::int32_t> i32_of(const Json& value, const char* key) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // Unsigned values are compared as unsigned first, so that a huge one cannot wrap into the
    // range: 2147483648 is refused here, while -1 goes through the signed branch below.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
            return fail(std::string("invalid value for `") + key + "`, expected i32");
        }
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < lo || v > hi) {
            return fail(std::string("invalid value for `") + key + "`, expected i32");
        }
        return static_cast<std::int32_t>(v);
    }
    return fail(std::string("invalid type for `") + key + "`, expected i32");
}

// Has three outcomes: an empty optional for a missing or null member, the text, or a failure for
// another type. A channel of 5 is therefore an error, not an absent channel.
Result<std::optional<std::string>> optional_text_of(const Json& object, const char* key) {
    const Json* v = optional_member(object, key);
    if (v == nullptr) {
        return std::optional<std::string>();
    }
    auto text = text_of(*v, key);
    if (!text)
        return fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

Result<std::string> required_text(const Json& object, const char* key) {
    auto v = member(object, key);
    if (!v)
        return fail(v.error());
    // The first star opens the result and the second follows the pointer that member returned.
    return text_of(**v, key);
}

Result<std::uint64_t> unsigned_or_zero(const Json& object, const char* key, std::uint64_t max) {
    // Looks the key up directly instead of through optional_member, so only a missing key counts
    // as 0; an explicit null fails as a wrong type.
    const auto it = object.find(key);
    if (it == object.end()) {
        return 0;
    }
    return unsigned_of(*it, key, max);
}

constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
// No value exceeds this bound, so with it unsigned_of tests the type alone.
constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, kReplace);
}
std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, kReplace);
}

Json report_to_json(const Report& r) {
    Json attachments = Json::array();
    for (const auto& a : r.attachments) {
        Json item = Json::object();
        item["name"] = a.name;
        item["text"] = a.text;
        attachments.push_back(std::move(item));
    }
    // These names are the ones report_from_json looks up, so a key renamed on one side only makes
    // stored reports unreadable.
    Json out = Json::object();
    out["crashId"] = r.crash_id;
    out["source"] = r.source;
    out["kind"] = r.kind;
    out["appVersion"] = r.app_version;
    out["gameVersion"] = optional_text(r.game_version);
    out["channel"] = optional_text(r.channel);
    // Tests presence, not the value, so an exit code of 0 is written as 0 and only an absent one
    // as null.
    out["exitCode"] = r.exit_code ? Json(*r.exit_code) : Json(nullptr);
    out["os"] = r.os;
    out["summary"] = r.summary;
    out["log"] = r.log;
    out["attachments"] = std::move(attachments);
    out["lastSession"] = r.last_session ? convert_json<Json>(*r.last_session) : Json(nullptr);
    out["occurredAt"] = r.occurred_at;
    out["playerTag"] = optional_text(r.player_tag);
    return out;
}

std::string write_report_json(const Report& report) {
    return compact_json(report_to_json(report));
}

std::string write_queued_json(const Queued& q) {
    Json out = Json::object();
    out["queuedAt"] = q.queued_at;
    out["tries"] = q.tries;
    out["nextTry"] = q.next_try;
    // The report is nested as an object, not as a text within the text, so read_queued can hand it
    // straight to report_from_json.
    out["body"] = report_to_json(q.body);
    return compact_json(out);
}

std::string write_caps_json(const Caps& caps) {
    Json seen = Json::object();
    // The map iterates in key order, so equal states give equal texts.
    for (const auto& [signature, at] : caps.seen) {
        seen[signature] = at;
    }
    Json out = Json::object();
    out["day"] = caps.day;
    out["errors"] = caps.errors;
    out["crashes"] = caps.crashes;
    out["seen"] = std::move(seen);
    return compact_json(out);
}

Result<std::vector<Attachment>> read_attachments(const Json& value) {
    if (!value.is_array()) {
        return fail("invalid type for `attachments`, expected a sequence");
    }
    std::vector<Attachment> out;
    // An empty array is valid and gives an empty list, but one bad item fails the whole list.
    // Members other than name and text are ignored.
    for (const auto& item : value) {
        if (!item.is_object()) {
            return fail("invalid type for an attachment, expected a map");
        }
        auto name = required_text(item, "name");
        if (!name)
            return fail(name.error());
        auto text = required_text(item, "text");
        if (!text)
            return fail(text.error());
        out.push_back(Attachment{std::move(*name), std::move(*text)});
    }
    return out;
}

Result<Report> report_from_json(const Json& v) {
    if (!v.is_object()) {
        return fail("invalid type for a report, expected a map");
    }
    Report r;
    auto crash_id = required_text(v, "crashId");
    auto source = required_text(v, "source");
    auto kind = required_text(v, "kind");
    auto app_version = required_text(v, "appVersion");
    auto game_version = optional_text_of(v, "gameVersion");
    auto channel = optional_text_of(v, "channel");
    auto os = required_text(v, "os");
    auto summary = required_text(v, "summary");
    auto log = required_text(v, "log");
    auto occurred_at = required_text(v, "occurredAt");
    auto player_tag = optional_text_of(v, "playerTag");
    // All the texts are read before any is checked; if several are bad, the first in this list is
    // the one reported. The optional texts have a different result type and so need a loop of
    // their own.
    for (const auto* res :
         {&crash_id, &source, &kind, &app_version, &os, &summary, &log, &occurred_at}) {
        if (!*res)
            return fail(res->error());
    }
    for (const auto* res : {&game_version, &channel, &player_tag}) {
        if (!*res)
            return fail(res->error());
    }
    auto attachments_value = member(v, "attachments");
    if (!attachments_value)
        return fail(attachments_value.error());
    auto attachments = read_attachments(**attachments_value);
    if (!attachments)
        return fail(attachments.error());
    // A missing or null code skips the block and leaves the field empty.
    if (const Json* code = optional_member(v, "exitCode")) {
        auto exit_code = i32_of(*code, "exitCode");
        if (!exit_code)
            return fail(exit_code.error());
        r.exit_code = *exit_code;
    }
    if (const Json* last = optional_member(v, "lastSession")) {
        r.last_session = convert_json<nlohmann::json>(*last);
    }
    // Values are moved out only here, after every check has passed, since opening a failed result
    // would not be valid.
    r.crash_id = std::move(*crash_id);
    r.source = std::move(*source);
    r.kind = std::move(*kind);
    r.app_version = std::move(*app_version);
    r.game_version = std::move(*game_version);
    r.channel = std::move(*channel);
    r.os = std::move(*os);
    r.summary = std::move(*summary);
    r.log = std::move(*log);
    r.attachments = std::move(*attachments);
    r.occurred_at = std::move(*occurred_at);
    r.player_tag = std::move(*player_tag);
    return r;
}

Result<Report> read_report(std::string_view text) {
    // The path to lastSession counts from the root of the text: one step here, but "body" and then
    // "lastSession" in read_queued.
    auto value = parse_strict_json(text, {{"lastSession"}});
    if (!value)
        return fail(value.error());
    return report_from_json(*value);
}

Result<Queued> read_queued(std::string_view text) {
    auto value = parse_strict_json(text, {{"body", "lastSession"}});
    if (!value)
        return fail(value.error());
    if (!value->is_object())
        return fail("invalid type for a queue file, expected a map");
    auto queued_at_value = member(*value, "queuedAt");
    if (!queued_at_value)
        return fail(queued_at_value.error());
    auto queued_at = unsigned_of(**queued_at_value, "queuedAt", kU64);
    // Only queuedAt and body are required. A record without tries and nextTry reads as 0 for both,
    // the defaults of Queued.
    auto tries = unsigned_or_zero(*value, "tries", kU32);
    auto next_try = unsigned_or_zero(*value, "nextTry", kU64);
    for (const auto* res : {&queued_at, &tries, &next_try}) {
        if (!*res)
            return fail(res->error());
    }
    auto body_value = member(*value, "body");
    if (!body_value)
        return fail(body_value.error());
    auto body = report_from_json(**body_value);
    if (!body)
        return fail(body.error());
    // The cast loses nothing, because tries was read with kU32 as its limit.
    return Queued{*queued_at, static_cast<std::uint32_t>(*tries), *next_try, std::move(*body)};
}

Result<Caps> read_caps(std::string_view text) {
    auto value = parse_strict_json(text);
    if (!value)
        return fail(value.error());
    if (!value->is_object())
        return fail("invalid type for caps, expected a map");
    Caps caps;
    auto day_value = member(*value, "day");
    auto errors_value = member(*value, "errors");
    auto crashes_value = member(*value, "crashes");
    auto seen_value = member(*value, "seen");
    // Presence is settled for all four keys before any pointer is followed. Unlike the counters of
    // a queue record, none of them has a default, so even an empty seen must be written as {}.
    for (const auto* res : {&day_value, &errors_value, &crashes_value, &seen_value}) {
        if (!*res)
            return fail(res->error());
    }
    auto day = unsigned_of(**day_value, "day", kU64);
    auto errors = unsigned_of(**errors_value, "errors", kU32);
    auto crashes = unsigned_of(**crashes_value, "crashes", kU32);
    for (const auto* res : {&day, &errors, &crashes}) {
        if (!*res)
            return fail(res->error());
    }
    if (!(*seen_value)->is_object())
        return fail("invalid type for `seen`, expected a map");
    for (auto it = (*seen_value)->begin(); it != (*seen_value)->end(); ++it) {
        // One bad time rejects the whole state, and the message names seen, not the signature
        // concerned.
        auto at = unsigned_of(it.value(), "seen", kU64);
        if (!at)
            return fail(at.error());
        caps.seen[it.key()] = *at;
    }
    caps.day = *day;
    caps.errors = static_cast<std::uint32_t>(*errors);
    caps.crashes = static_cast<std::uint32_t>(*crashes);
    return caps;
}

}  // namespace tw::reports
