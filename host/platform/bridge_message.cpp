/*
 * Parses the text first and checks for an object second, giving both kinds of failure the same
 * prefix so callers see one error form.
 */
#include "platform/bridge_message.hpp"

#include "common/json_repeats.hpp"

namespace tw {

Result<Json> read_bridge_message(std::string_view text) {
    auto message = parse_json_keeping_repeats(text);
    if (!message) {
        return fail("malformed bridge message: " + message.error());
    }
    if (!message->is_object()) {
        return fail(std::string("malformed bridge message: not an object"));
    }
    return message;
}

}  // namespace tw
