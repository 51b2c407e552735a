#pragma once
// The self-test build's short runs around the launcher's start and end, one per process, chosen
// by TW_SELFTEST_MODE; run_selftest.sh strings them together across restarts.
//   store-then-exit   the page writes a local-storage key and at once calls app_exit
//   read-stored       the key is there after the restart (TW_SELFTEST_TOKEN)
//   wait-for-term     ready once set up (TW_SELFTEST_READY is created), then ends on a signal
//   first-instance    says it became the running instance once set up
//   no-home           started without any data folder: the page still runs, reports stay off
//   move-then-exit    the page moves Brackenmoor to TW_SELFTEST_MOVE_TO (a folder in the picked
//                     folder, on another file system) with the list in TW_SELFTEST_MOVE_FILES;
//                     the copy is held at its first block and the page calls app_exit
//   settled-move      waits until the start has settled every move note, then says whether the
//                     record names the game at TW_SELFTEST_MOVE_FROM
//   fault-in-host     once the page has loaded and a bridge message went through, the page asks
//                     the host for a SIGSEGV of its own: the launcher dies by that signal
//   crash-uploaded    the next start: the queue holds the crash report, which the uploader
//                     sends to a loopback report endpoint within seconds
//   late-answer       a call answered after the web view library let go of its script context
//                     (late_answer_mode.hpp)
#include <functional>
#include <optional>

#include "reports/report_uploader.hpp"

namespace tw {
class CommandTable;
class GtkShell;
struct AppContext;
}  // namespace tw

namespace selftest {

using AfterSetup = std::function<void(tw::GtkShell&, tw::AppContext&)>;

// The mode's hook, or none when TW_SELFTEST_MODE is unset (the full self-test).
std::optional<AfterSetup> lifecycle_mode();

// What the mode puts in place of the launcher's own commands; nothing for most modes.
void replace_mode_commands(tw::CommandTable& table, tw::AppContext& app);

// The mode's change to the report uploader, if it has one.
std::optional<tw::reports::UploadEnvAdjust> mode_uploader();

}  // namespace selftest
