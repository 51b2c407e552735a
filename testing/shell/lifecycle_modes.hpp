#pragma once
// The self-test build's short runs around the launcher's start and end, one per process, chosen
// by TW_SELFTEST_MODE; run_selftest.sh strings them together across restarts.
//   store-then-exit   the page writes a local-storage key and at once calls app_exit
//   read-stored       the key is there after the restart (TW_SELFTEST_TOKEN)
//   wait-for-term     ready once set up (TW_SELFTEST_READY is created), then ends on a signal
//   first-instance    says it became the running instance once set up
//   no-home           started without any data folder: the page still runs, reports stay off
#include <functional>
#include <optional>

namespace tw {
class GtkShell;
struct AppContext;
}  // namespace tw

namespace selftest {

using AfterSetup = std::function<void(tw::GtkShell&, tw::AppContext&)>;

// The mode's hook, or none when TW_SELFTEST_MODE is unset (the full self-test).
std::optional<AfterSetup> lifecycle_mode();

}  // namespace selftest
