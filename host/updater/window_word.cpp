/*
 * Reduces the state of the main window to one word, which the install command stores in its marker
 * before installing.
 */
#include "updater/window_word.hpp"

#include <string>

namespace tw {

WindowWord window_word_for_install(const WindowSystem& windows, bool manual) {
    const std::string main = "main";
    if (!windows.exists(main)) {
        return WindowWord::Hidden;
    }
    const auto yes = [](const Result<bool>& answer) { return answer.value_or(false); };
    const bool visible = yes(windows.is_visible(main));
    const bool minimized = yes(windows.is_minimized(main));
    const bool focused = yes(windows.is_focused(main));
    // Visible but unfocused gives Shown for a manual install and Hidden otherwise.
    const bool hidden = minimized || !(visible && (manual || focused));
    return hidden ? WindowWord::Hidden : WindowWord::Shown;
}

}  // namespace tw
