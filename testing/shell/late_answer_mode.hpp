#pragma once
// The self-test mode "late-answer": a bridge call answered only after the web view library has
// let go of the script context that the call's message came in, then the library's end of the
// next context it makes. Both must leave the launcher running and the page answered.
namespace tw {
class CommandTable;
class GtkShell;
struct AppContext;
}  // namespace tw

namespace selftest {

// The call whose answer the mode holds back.
void add_late_answer_command(tw::CommandTable& table);

void late_answer(tw::GtkShell& shell, tw::AppContext& app);

}  // namespace selftest
