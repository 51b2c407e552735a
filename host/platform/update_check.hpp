#pragma once
// The check's two ends that need no network: the address and version it starts from, and the
// reading of the games server's reply.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "platform/http_client.hpp"
#include "platform/self_update.hpp"

namespace tw {

// What the Linux build names in the endpoint and looks for under "platforms".
inline constexpr std::string_view UPDATE_TARGET_OS = "linux";
inline constexpr std::string_view UPDATE_PLATFORM_KEY = "linux-x86_64";
inline constexpr std::uint64_t UPDATE_REPLY_MAX_BYTES = 64 * 1024;
inline constexpr std::uint64_t UPDATE_PACKAGE_MAX_BYTES = 256 * 1024 * 1024;

// Fills in the endpoint and reads the running version and the key, so a check that could never
// succeed fails before anything is sent. Plain http only where `allow_plain_http`.
Result<PreparedCheck> prepare_update_check(const UpdateCheckSettings& settings,
                                           bool allow_plain_http);

// 204: no update. Another status outside 2xx, or a body that is no release object, fails. A
// version that is no semantic version fails; one not above the running version is no update.
Result<std::optional<UpdateRecord>> read_update_reply(const HttpResponse& reply,
                                                      const PreparedCheck& check);

// Whether an address may be fetched: https, or plain http where allowed.
bool update_address_allowed(std::string_view url, bool allow_plain_http);

}  // namespace tw
