/*
 * Words the error for a bad command argument, naming argument, command and cause.
 */
#include "app/arg_codec.hpp"

namespace tw {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view cause) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

}  // namespace tw
