#pragma once
// The text of an exception caught where the engine meets its callers or a C library's callback:
// whatever goes wrong inside a run (memory running out among it) ends the run with a text and
// never the process.
#include <string>

namespace tw {

// Only inside a catch block: the text of the exception being handled.
std::string unexpected_failure_text();

}  // namespace tw
