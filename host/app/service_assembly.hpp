#pragma once
// The services that command bodies receive, built once for the process. A module that adds a
// member to AppContext builds its service here.
#include "app/app_context.hpp"

namespace tw {

class GtkShell;

// The shell is the window system, the event sink and the owner of the GTK windows.
AppContext& assemble_app_context(const AppConfig& config, TaskRunner& tasks, Shell& shell,
                                 GtkShell& gtk);

}  // namespace tw
