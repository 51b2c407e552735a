/*
 * Tests the embedded asset store, the scope pattern matcher and the application configuration
 * built from them. The store is compared with the files of the web build on disk, both in content
 * and in number, and its script hashes are computed again here with OpenSSL. Those hashes then
 * reappear in the content security policy, whose full text is checked. Window scopes, window
 * settings and the update key are read from a freshly built configuration and compared with the
 * settings constants or with fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <openssl/evp.h>

#include "platform/minisign.hpp"
#include "webui/app_config.hpp"
#include "webui/asset_store.hpp"
#include "webui/scope_pattern.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Store keys begin with "/", and joining a path with one that has a root directory would drop the
// build folder from the left side, so the slash is cut off first.
std::vector<std::uint8_t> read_dist(const std::string& key) {
    std::ifstream in(fs::path(TW_WEB_DIST) / key.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the quoted form used in a script-src directive: the SHA-256 digest in ordinary padded
// base64 between "'sha256-" and a closing quote.
std::string csp_hash(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    // 32 bytes become 44 base64 characters, and EVP_EncodeBlock adds a terminating NUL that its
    // return value does not count, so 64 bytes are enough.
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) +
           "'";
}

TEST(AssetStore, EveryBuiltFileComesBackByteForByte) {
    const AssetStore& store = AssetStore::embedded();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(TW_WEB_DIST)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // generic_string gives forward slashes on Windows too, which the keys need.
        const std::string key = "/" + fs::relative(entry.path(), TW_WEB_DIST).generic_string();
        const auto stored = store.lookup(key);
        // An assertion, not an expectation, because the next line dereferences the result.
        ASSERT_TRUE(stored) << key;
        EXPECT_EQ(*stored, read_dist(key)) << key;
    }
    // The loop shows that no built file is missing from the store; equal counts also show that the
    // store holds nothing beyond them.
    EXPECT_EQ(files, store.assets().size());
    EXPECT_TRUE(store.lookup("/index.html"));
}

TEST(AssetStore, OnlyExactKeysAreFound) {
    const AssetStore& store = AssetStore::embedded();
    // Near misses of a real key: cut short, without the leading slash, a folder, other case, or a
    // spelling that a file system would resolve to the same file. Lookup must not normalise any of
    // them.
    for (const char* key : {"/index.htm", "index.html", "/assets/", "/assets", "", "/",
                            "/INDEX.HTML", "/index.html/", "//index.html", "/./index.html"}) {
        EXPECT_FALSE(store.lookup(key)) << key;
    }
}

// The shell serves a file straight from the store: every caller, on whichever thread and whether
// or not a warm-up runs beside it, gets the one decompressed copy, and that copy is the file.
TEST(AssetStore, EachFileIsDecompressedOnceForEveryCaller) {
    const AssetStore& store = AssetStore::embedded();
    const auto assets = store.assets();
    // One list per reader thread. The outer vector keeps its size from here on, so the pointers
    // handed to the threads stay valid, and no two threads write to the same list.
    std::vector<std::vector<const std::uint8_t*>> seen(4);
    std::vector<std::thread> threads;
    // The warm-up gets its own thread so that it can overlap with the first requests for the same
    // files.
    threads.emplace_back([&] { store.warm(); });
    for (auto& mine : seen) {
        threads.emplace_back([&store, assets, out = &mine] {
            for (const auto& asset : assets)
                out->push_back(store.file(asset.key)->data());
        });
    }
    // Joining comes before the lists are read; otherwise the checks below would race with the
    // threads that fill them.
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto bytes = store.file(assets[i].key);
        // Addresses are compared, not contents: equal bytes at another address would mean a second
        // copy had been made.
        for (const auto& mine : seen)
            EXPECT_EQ(mine[i], bytes->data()) << assets[i].key;
        // The shared copy is also compared with what a direct call to decompress returns, since
        // one pointer seen by everyone could still lead to wrong bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                  *store.decompress(assets[i].key))
            << assets[i].key;
    }
    EXPECT_FALSE(store.file("/index.htm"));
}

TEST(AssetStore, ScriptHashesAreTheSortedDigestsOfTheScripts) {
    const AssetStore& store = AssetStore::embedded();
    std::vector<std::string> expected;
    for (const auto& asset : store.assets()) {
        if (asset.key.ends_with(".js"))
            expected.push_back(csp_hash(*store.lookup(asset.key)));
    }
    // The expected hashes are collected in store order, so they must be sorted before the
    // comparison, which is sensitive to order.
    std::ranges::sort(expected);
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> actual(store.script_hashes().begin(),
                                          store.script_hashes().end());
    EXPECT_EQ(actual, expected);
    for (const auto& h : actual)
        EXPECT_EQ(h.size(), 53u);
    EXPECT_TRUE(store.page_hashes("/index.html").empty());
}

TEST(ScopePattern, Matching) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    };
    // The rows cover the edges of each token: a star may match nothing and may cross "/", a slash
    // before it must still be present, and a bare "?" stands for any character while "[?]" stands
    // for itself. The row with many stars ends in a mismatch, which would take a matcher that
    // retries every star far too long.
    const Case cases[] = {
        {"https://games.example/api/*", "https://games.example/api/games", true},
        {"https://games.example/api/*", "https://games.example/api/", true},
        {"https://games.example/api/*", "https://games.example/api", false},
        {"https://games.example/api/*", "https://games.example/apiary", false},
        {"https://games.example/api/*", "https://games.example.evil/api/x", false},
        {"https://account.example/me", "https://account.example/me", true},
        {"https://account.example/me", "https://account.example/me/avatar", false},
        {"https://account.example/me/*", "https://account.example/me/avatar", true},
        {"https://account.example/*", "https://account.example/oauth/token", true},
        {"https://f.example/t?page=2", "https://f.example/tXpage=2", true},
        {"https://f.example/t[?]page=2", "https://f.example/t?page=2", true},
        {"https://f.example/t[?]page=2", "https://f.example/tXpage=2", false},
        {"https://f.example/[*]", "https://f.example/*", true},
        {"https://f.example/[*]", "https://f.example/x", false},
        {"https://*.klipy.com/*", "https://static.klipy.com/a.gif", true},
        {"*a*a*a*a*a*b",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"", "", true},
        {"*", "", true},
        {"?", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope_pattern_matches(c.pattern, c.address), c.matches)
            << c.pattern << " ~ " << c.address;
    }
    EXPECT_EQ(escape_scope_literal("https://x/t?page=2"), "https://x/t[?]page=2");
}

// Tries the patterns alone, without the screening for dot segments and white space that
// fetch_in_scope and open_in_scope do first.
bool in_scope(const std::vector<std::string>& scope, const std::string& address) {
    return std::ranges::any_of(
        scope, [&](const std::string& p) { return scope_pattern_matches(p, address); });
}

TEST(AppConfig, ScopesPerWindow) {
    const AppConfig config = build_app_context(AssetStore::embedded());
    const auto& main = config.permissions.at("main");
    const auto& chat = config.permissions.at("chat");
    const std::string games = std::string(settings::GAMES_ORIGIN);
    const std::string account = std::string(settings::ACCOUNT_BASE);
    const std::string partner = std::string(settings::PARTNER_SITE_ORIGIN);

    EXPECT_TRUE(in_scope(main.fetch_scope, games + "/api/games"));
    EXPECT_FALSE(in_scope(chat.fetch_scope, games + "/api/games"));
    EXPECT_TRUE(in_scope(main.fetch_scope, account + "/me/avatar"));
    EXPECT_TRUE(in_scope(main.fetch_scope, account + "/me"));
    EXPECT_FALSE(in_scope(main.fetch_scope, account + "/oauth/token"));
    EXPECT_TRUE(in_scope(chat.fetch_scope, std::string(settings::GIF_API_BASE) + "/v1/search"));

    EXPECT_TRUE(in_scope(main.open_scope, partner + "/news"));
    EXPECT_TRUE(in_scope(chat.open_scope, partner + "/news"));
    EXPECT_TRUE(in_scope(main.open_scope, std::string(settings::CF1_PATCH_NOTES)));
    EXPECT_FALSE(in_scope(chat.open_scope, std::string(settings::CF1_PATCH_NOTES)));
    EXPECT_TRUE(in_scope(main.open_scope, std::string(settings::CF1_BETA_PATCH_NOTES)));
    EXPECT_FALSE(in_scope(chat.open_scope, std::string(settings::CF1_BETA_PATCH_NOTES)));
    // The "?" of the outside page is literal: another character in its place does not match.
    std::string near_miss(settings::CF1_BETA_PATCH_NOTES);
    near_miss[near_miss.find('?')] = 'X';
    EXPECT_FALSE(in_scope(main.open_scope, near_miss));

    // The pop-outs must have an entry, as at() throws for a missing label, but with empty scopes,
    // so no address can match.
    for (const char* popout : {"add-friend", "friends-list", "sent-requests"}) {
        EXPECT_TRUE(config.permissions.at(popout).fetch_scope.empty());
        EXPECT_TRUE(config.permissions.at(popout).open_scope.empty());
    }
    EXPECT_FALSE(config.permissions.contains("other"));
}

TEST(AppConfig, MainWindowAndProduct) {
    const AppConfig config = build_app_context(AssetStore::embedded());
    EXPECT_EQ(config.product_name, "Tarnwick");
    EXPECT_EQ(config.version, "0.3.27");
    EXPECT_EQ(config.user_agent, "TarnwickLauncher/0.3.27");
    EXPECT_EQ(config.identifier.size(), 20u);
    EXPECT_EQ(config.semver.major, 0u);
    EXPECT_EQ(config.semver.minor, 3u);
    EXPECT_EQ(config.semver.patch, 27u);
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.address, "index.html");
    EXPECT_EQ(main.title, "Tarnwick");
    EXPECT_EQ(std::tuple(main.width, main.height, main.min_width, main.min_height),
              std::tuple(1600, 900, 1000, 640));
    EXPECT_TRUE(main.center);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.decorations);
    // The double-brace placeholders must still be in the endpoint as text; the configuration does
    // not fill them in.
    EXPECT_EQ(config.updater.endpoint, std::string(settings::GAMES_ORIGIN) +
                                           "/api/launcher/update/{{target}}/{{current_version}}");
    // The key file's comment names the key id without leading zeros, so only the key itself has a
    // fixed size: it must read as the update key.
    EXPECT_TRUE(read_minisign_key(config.updater.public_key).has_value());
    EXPECT_EQ(config.updater.install_mode, "quiet");
}

// Production keeps the key of services.json; a loopback build signs with the key made for it.
TEST(AppConfig, UpdateKeyOfTheProfile) {
    const AppConfig config = build_app_context(AssetStore::embedded());
    const std::string production =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjM0QzlBOEQ1RTJGNzEwMQpSV1FCY1M5ZWpacE"
        "1z"
        "K0ZLeUx1U3ZJNU5IWG9QT3RrR0lOS1dSQ3h0ZmRVM1NwdmhoSGwzd2w1Rwo=";
    // Only one half of this test runs in a given build: the production profile ends here, and
    // other profiles go on to compare with the key file in the build folder.
    if (settings::SERVICES_PROFILE == "production") {
        EXPECT_EQ(config.updater.public_key, production);
        return;
    }
    std::ifstream in(std::string(TW_BINARY_DIR) + "/update-key/update.pub", std::ios::binary);
    const std::string pub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(pub.starts_with("untrusted comment: minisign public key "));
    // Base64 turns each started group of 3 bytes into 4 characters: 10 bytes give 4 * (12 / 3) =
    // 16. The NUL that EVP_EncodeBlock writes after them falls on the string's own terminator.
    std::string encoded(4 * ((pub.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                    reinterpret_cast<const unsigned char*>(pub.data()),
                    static_cast<int>(pub.size()));
    EXPECT_EQ(config.updater.public_key, encoded);
    // Catches a build outside production that would still carry the production key.
    EXPECT_NE(config.updater.public_key, production);
}

TEST(AppConfig, PolicyText) {
    const AssetStore& store = AssetStore::embedded();
    const std::string policy = build_content_security_policy(store);
    std::string games(settings::GAMES_ORIGIN);
    const std::string socket =
        (games.starts_with("https://") ? "wss://" + games.substr(8) : "ws://" + games.substr(7));
    std::string expected =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src "
        "'self' data: blob: " +
        games + " " + std::string(settings::ACCOUNT_BASE) + " " +
        std::string(settings::PARTNER_ASSET_ORIGIN) + " " +
        std::string(settings::GIF_IMAGE_SOURCE) + "; connect-src 'self' " + socket +
        "; script-src 'self'";
    // The hashes follow in the store's order. The policy is compared as one string, so moving a
    // directive or a source fails the test even if the meaning is the same.
    for (auto h : store.script_hashes())
        expected += " " + std::string(h);
    EXPECT_EQ(policy, expected);
}

}  // namespace
}  // namespace tw
