#include "app/service_assembly.hpp"

#include <cstdlib>

#include "auth/accounts.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/gio_browser.hpp"
#include "platform/linux/posix_loopback_socket.hpp"
#include "platform/linux/secret_credential_store.hpp"
#include "webui/settings.hpp"

namespace tw {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

Accounts& accounts_service(const AppConfig& config, TaskRunner& tasks) {
    static CurlHttpClient http;
    static SecretCredentialStore credentials;
    static GioBrowser browser;
    static PosixLoopbackNetwork network;
    TokenEndpoint endpoint;
    endpoint.account_base = std::string(settings::ACCOUNT_BASE);
    endpoint.user_agent = config.user_agent;
    AccountsConfig accounts_config{endpoint, LoopbackTiming{}, legacy_folders_from(environment)};
    static Accounts accounts(std::move(accounts_config), AccountsServices{http, credentials, browser, network, tasks});
    return accounts;
}

}  // namespace

AppContext& assemble_app_context(const AppConfig& config, TaskRunner& tasks, Shell& shell, WindowSystem& windows) {
    static AppContext app{config, tasks, shell, windows, accounts_service(config, tasks)};
    return app;
}

}  // namespace tw
