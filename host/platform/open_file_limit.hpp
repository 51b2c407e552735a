#pragma once
// A running game keeps every checked file open, and a game's runtime lists thousands of files:
// the soft limit on open files (1024 by default) is raised to the hard one.
namespace tw {

// Once per process; a failure leaves the limit as it was.
void raise_open_file_limit();

}  // namespace tw
