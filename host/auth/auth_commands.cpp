#include "auth/auth_commands.hpp"

#include "auth/accounts.hpp"
#include "bm/legacy_import.hpp"
#include "command/command_builder.hpp"

namespace tw {
namespace {

Result<Json> grant_answer(Result<AccessGrant> grant) {
    if (!grant) {
        return fail(std::move(grant.error()));
    }
    return access_grant_json(*grant);
}

}  // namespace

void register_auth_commands(CommandTable& table, Accounts& accounts) {
    // Async: the wait for the browser's redirect may last minutes and holds no thread.
    table.add(make_async_command<>("auth_sign_in", {}, [&accounts](Reply reply) {
        accounts.sign_in([reply](Result<AccessGrant> grant) {
            reply.guard([&] { reply(grant_answer(std::move(grant))); });
        });
    }));
    table.add(make_command<>("auth_refresh", RunsOn::Task, {},
                             [&accounts] { return grant_answer(accounts.refresh()); }));
    table.add(make_command<>("auth_sign_out", RunsOn::Task, {}, [&accounts]() -> Status {
        accounts.sign_out();
        return {};
    }));
    // On the task threads: the keyring's lookup waits for another process, and the page asks it
    // during the start, while the main thread serves its files and draws the first screen.
    table.add(make_command<>("auth_has_session", RunsOn::Task, {},
                             [&accounts]() -> Result<bool> { return accounts.has_session(); }));
    table.add(make_command<>("import_legacy", RunsOn::Call, {}, [&accounts] {
        return import_legacy(accounts.legacy_folders().local_app_data);
    }));
    table.add(
        make_command<>("find_legacy_brackenmoor", RunsOn::Call, {}, [&accounts]() -> Result<Json> {
            return find_legacy_brackenmoor(accounts.legacy_folders().roaming_app_data);
        }));
}

}  // namespace tw
