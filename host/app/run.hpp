#pragma once

namespace tw {

// The process's start: assembles the application and hands the main thread to the event loop.
int run(int argc, char** argv);

}  // namespace tw
