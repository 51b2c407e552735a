/*
 * Assembles the launcher's start-up configuration from build settings and the embedded page: one
 * window, the content security policy, the update endpoint and the permissions by window label.
 * build_app_context drives the other functions, and the policy takes its script hashes from the
 * asset store it is given, so it fits that store's scripts. A malformed version panics early,
 * before any window is described.
 */
#include "webui/app_config.hpp"

#include <charconv>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

// Swaps https for wss and any other scheme for ws, keeping everything after the "://", which the
// setting must contain.
std::string socket_origin() {
    std::string_view origin = settings::GAMES_ORIGIN;
    if (origin.starts_with("https://")) {
        return "wss://" + std::string(origin.substr(8));
    }
    return "ws://" + std::string(origin.substr(origin.find("://") + 3));
}

template <std::size_t N>
std::vector<std::string> to_vector(const std::array<std::string_view, N>& list) {
    return {list.begin(), list.end()};
}

}  // namespace

std::string build_content_security_policy(const AssetStore& assets) {
    std::string policy = fmt::format(
        "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
        "img-src 'self' data: blob: {} {} {} {}; connect-src 'self' {}",
        settings::GAMES_ORIGIN, settings::ACCOUNT_BASE, settings::PARTNER_ASSET_ORIGIN,
        settings::GIF_IMAGE_SOURCE, socket_origin());
    policy += "; script-src 'self'";
    // Each hash already carries its own quotes, so a space is all that joins them; without hashes
    // the directive stays at 'self'.
    for (std::string_view hash : assets.script_hashes()) {
        policy += ' ';
        policy += hash;
    }
    return policy;
}

// Reads one number per pass and demands a dot after the first two: "1.4.2" gives 1, 4 and 2, while
// "1.4" fails at the missing second dot and "1.4.2-rc" at the leftover text. Signs, spaces and
// numbers too large for unsigned panic as well.
SemVer parse_version_or_panic(std::string_view text) {
    SemVer v;
    unsigned* parts[] = {&v.major, &v.minor, &v.patch};
    std::string_view rest = text;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), *parts[i]);
        if (ec != std::errc{} || ptr == rest.data()) {
            panic(fmt::format("invalid application version: {}", text));
        }
        rest.remove_prefix(static_cast<std::size_t>(ptr - rest.data()));
        if (i < 2) {
            if (rest.empty() || rest.front() != '.')
                panic(fmt::format("invalid application version: {}", text));
            rest.remove_prefix(1);
        }
    }
    if (!rest.empty()) {
        panic(fmt::format("invalid application version: {}", text));
    }
    return v;
}

const std::vector<std::string>& window_labels() {
    static const std::vector<std::string> labels = {"main", "chat", "add-friend", "friends-list",
                                                    "sent-requests"};
    return labels;
}

AppConfig build_app_context(const AssetStore& assets) {
    AppConfig config;
    config.product_name = std::string(settings::PRODUCT_NAME);
    config.version = std::string(settings::VERSION);
    config.semver = parse_version_or_panic(config.version);
    config.identifier = std::string(settings::APP_IDENTIFIER);
    config.package_name = std::string(settings::PACKAGE_NAME);
    config.user_agent = "TarnwickLauncher/" + config.version;

    WindowConfig main;
    main.label = "main";
    main.address = "index.html";
    main.title = config.product_name;
    main.width = 1600;
    main.height = 900;
    main.min_width = 1000;
    main.min_height = 640;
    main.center = true;
    main.visible = false;
    main.decorations = false;
    config.windows.push_back(main);

    config.content_security_policy = build_content_security_policy(assets);

    // Joined as plain strings, not through fmt::format, which would turn the doubled braces into
    // single ones and break the placeholders.
    config.updater.endpoint =
        std::string(settings::GAMES_ORIGIN) + "/api/launcher/update/{{target}}/{{current_version}}";
    config.updater.public_key = std::string(settings::UPDATE_PUBLIC_KEY);

    // Every label starts with the Core group; those not extended below keep empty fetch and open
    // scopes.
    for (const std::string& label : window_labels()) {
        config.permissions[label].shell_groups.push_back(ShellGroup::Core);
    }
    auto& main_perms = config.permissions["main"];
    main_perms.shell_groups.push_back(ShellGroup::Network);
    main_perms.shell_groups.push_back(ShellGroup::MainOnly);
    main_perms.fetch_scope = to_vector(settings::MAIN_FETCH_SCOPE);
    main_perms.open_scope = to_vector(settings::MAIN_OPEN_SCOPE);
    auto& chat_perms = config.permissions["chat"];
    chat_perms.shell_groups.push_back(ShellGroup::Network);
    chat_perms.fetch_scope = to_vector(settings::CHAT_FETCH_SCOPE);
    chat_perms.open_scope = to_vector(settings::CHAT_OPEN_SCOPE);
    return config;
}

}  // namespace tw
