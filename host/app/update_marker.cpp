/*
 * Stamps the install's window word with the current time for the next start; without a data folder
 * both methods do nothing.
 */
#include "app/update_marker.hpp"

#include "app/start_hidden_marker.hpp"
#include "common/clock.hpp"

namespace tw {

void StartHiddenInstallMarker::write(WindowWord word) {
    if (const auto dir = data_folder_()) {
        // Any word but Shown becomes Hidden.
        write_start_hidden_marker(
            *dir, now_unix_secs(),
            word == WindowWord::Shown ? WindowMarker::Shown : WindowMarker::Hidden);
    }
}

void StartHiddenInstallMarker::remove() {
    if (const auto dir = data_folder_()) {
        remove_start_hidden_marker(*dir);
    }
}

}  // namespace tw
