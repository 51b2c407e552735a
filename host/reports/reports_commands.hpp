#pragma once
// The bridge commands of the crash reports: reports_configure and report_error.
#include "command/command_table.hpp"

namespace tw {

void register_reports_commands(CommandTable& table);

}  // namespace tw
