/*
 * Raises the quitting flag in the shared Shell before calling windows.exit.
 */
#include "shell/quit.hpp"

namespace tw {

void quit_launcher(Shell& shell, WindowSystem& windows) {
    shell.quitting.exchange(true);
    windows.exit(0);
}

}  // namespace tw
