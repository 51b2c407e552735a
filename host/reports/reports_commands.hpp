#pragma once
// The bridge commands of the crash reports: reports_configure and report_error.
#include "app/app_context.hpp"
#include "app/dispatcher.hpp"

namespace tw {

void register_reports_commands(CommandTable& table, AppContext& app);

}  // namespace tw
