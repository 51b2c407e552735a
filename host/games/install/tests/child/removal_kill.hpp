#pragma once
// Ends the child with SIGKILL just before its n-th removal of a file or folder (0: never), so a
// test puts a kill amid a delete where it chooses, not where a timer happened to land.

namespace tw::testing {

void kill_before_removal(long n);

}  // namespace tw::testing
