/*
 * Prepares the address of an update check and reads the server's reply, without doing any network
 * work itself. prepare_update_check() validates the settings and yields a PreparedCheck;
 * read_update_reply() later needs it for the running version and the installer arguments. A reply
 * ends as an error, as nothing to install, or as an UpdateRecord.
 */
#include "platform/update_check.hpp"

#include <fmt/format.h>

#include "common/json_depth.hpp"
#include "platform/minisign.hpp"

namespace tw {
namespace {

constexpr std::string_view kNoReleaseJson = "Could not fetch a valid release JSON from the remote";

// The search resumes behind the inserted text, so a replacement that itself contains the
// placeholder cannot loop forever.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// The pointer leads into the given object, which must outlive it; null means there is no such key.
const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member and one of another type look the same to callers: a version of 4 counts as no
// version.
std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// This system's entry under "platforms" when the reply has that object, else the reply itself.
Result<const Json*> package_entry(const Json& reply) {
    const Json* platforms = member(reply, "platforms");
    if (platforms == nullptr) {
        return &reply;
    }
    if (!platforms->is_object()) {
        return fail(std::string(kNoReleaseJson));
    }
    const Json* entry = member(*platforms, UPDATE_PLATFORM_KEY);
    if (entry == nullptr || !entry->is_object()) {
        return fail(fmt::format("the update has no package for {}", UPDATE_PLATFORM_KEY));
    }
    return entry;
}

}  // namespace

bool update_address_allowed(std::string_view url, bool allow_plain_http) {
    return url.starts_with("https://") || (allow_plain_http && url.starts_with("http://"));
}

Result<PreparedCheck> prepare_update_check(const UpdateCheckSettings& settings,
                                           bool allow_plain_http) {
    // The key is only tried here and not kept, so a bad one is reported before any request is
    // made.
    if (auto key = read_minisign_key(settings.public_key); !key) {
        return fail(std::move(key.error()));
    }
    auto current = parse_semver(settings.current_version);
    if (!current) {
        return fail(fmt::format("the running version {} is not a semantic version",
                                settings.current_version));
    }
    std::string url = settings.endpoint;
    replace_all(url, "{{target}}", UPDATE_TARGET_OS);
    replace_all(url, "{{current_version}}", settings.current_version);
    // Checked after the placeholders are filled, so the test applies to the very address that will
    // be requested.
    if (!update_address_allowed(url, allow_plain_http)) {
        return fail(fmt::format("the update endpoint is not an https address: {}", url));
    }
    return PreparedCheck{std::move(url), std::move(*current), settings.timeout,
                         settings.installer_args};
}

Result<std::optional<UpdateRecord>> read_update_reply(const HttpResponse& reply,
                                                      const PreparedCheck& check) {
    if (reply.status == 204) {
        return std::nullopt;
    }
    if (reply.status < 200 || reply.status > 299) {
        return fail(std::string(kNoReleaseJson));
    }
    const auto parsed = parse_json_within_depth(reply.body);
    // Valid JSON such as [] is refused too, because the member lookups below need an object.
    if (!parsed || !parsed->is_object()) {
        return fail(std::string(kNoReleaseJson));
    }
    const auto version = text_member(*parsed, "version");
    if (!version) {
        return fail(std::string(kNoReleaseJson));
    }
    const auto offered = parse_semver(*version);
    if (!offered) {
        return fail(fmt::format("the update's version {} is not a semantic version", *version));
    }
    // Equal precedence also means nothing to do: with 0.3.27 running, 0.3.27+5 and 0.3.9 both end
    // here. This comes before the package lookup, so a reply that is not newer is no error even
    // when it lacks our platform.
    if (semver_precedence(*offered, check.current) <= 0) {
        return std::nullopt;
    }
    const auto entry = package_entry(*parsed);
    if (!entry) {
        return fail(std::move(entry.error()));
    }
    // The entry points into parsed, which stays alive until the return. Once an entry under
    // platforms is chosen, both fields must come from it.
    auto url = text_member(**entry, "url");
    if (!url) {
        return fail("the `url` field was not set on the updater response");
    }
    auto signature = text_member(**entry, "signature");
    if (!signature) {
        return fail("the `signature` field was not set on the updater response");
    }
    UpdateRecord record;
    record.version = *version;
    record.url = std::move(*url);
    record.signature = std::move(*signature);
    // These come from our own settings, never from the reply.
    record.installer_args = check.installer_args;
    return record;
}

}  // namespace tw
