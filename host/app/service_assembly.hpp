#pragma once
// The services that command bodies receive, built once for the process. A module that adds a
// member to AppContext builds its service here.
#include "app/app_context.hpp"

namespace tw {

AppContext& assemble_app_context(const AppConfig& config, TaskRunner& tasks, Shell& shell, WindowSystem& windows);

}  // namespace tw
