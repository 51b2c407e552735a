#pragma once
// The runs of the end-to-end driver, each a sequence of checks through the page.
#include <filesystem>
#include <functional>
#include <string>

#include "page_driver.hpp"

namespace e2e {

// Sign-in, library, install with pause and resume (ending with the window in the tray), verify,
// update, play, a second game installed while the window is minimised, a crash and its report, a
// friend request, a chat message both ways and the uninstall.
void main_path(PageDriver& driver);

// Signs in and starts a first install at a slow pace; announces when part of it is on disk.
void first_install_until_killed(PageDriver& driver);

// After the kill: presses Install again and checks the install continued and finished whole.
void first_install_again(PageDriver& driver);

// The benchmark's runs (figures printed as "bench: ..." lines, never checked against a bound):
// a sign-in kept for the starts that follow; a start measured from the process's exec (epoch
// milliseconds) to the first paint of the signed-in window; an install of the live build beside
// curl fetching the same files, with where the install's time went between the click and the
// game shown as installed (`installs_file` is the host's record of installs), then the memory of
// the process tree with the chat window open.
void bench_sign_in(PageDriver& driver);
void bench_start(PageDriver& driver, long long exec_epoch_ms);
void bench_install(PageDriver& driver, const std::function<std::string()>& session_token,
                   const std::filesystem::path& installs_file);

}  // namespace e2e
