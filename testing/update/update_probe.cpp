// The program an update test installs in place of a copy of itself, a test build only. Started
// by the installer, it writes its arguments (one a line) and whether the single-instance lock is
// free to $TW_PROBE_OUT. With --probe-wait <file> it plays the old program still running: it
// waits for <file> and then writes "went on" to <file>.done.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--probe-wait") == 0) {
        const std::filesystem::path go = argv[2];
        for (int i = 0; i < 3000 && !std::filesystem::exists(go); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ofstream(go.string() + ".done") << "went on";
        return 0;
    }
    const char* out = std::getenv("TW_PROBE_OUT");
    const char* instance = std::getenv("TW_PROBE_INSTANCE");
    if (out == nullptr || instance == nullptr) {
        return 2;
    }
    std::string text;
    for (int i = 1; i < argc; ++i) {
        text += std::string(argv[i]) + "\n";
    }
    const std::string lock = std::string(instance) + "/lock";
    // The instance that let go removes the file; a free place may have none.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    text += free ? "instance free\n" : "instance held\n";
    // Written whole under another name first, so the test never reads half of it.
    const std::string partial = std::string(out) + ".partial";
    std::ofstream(partial) << text;
    std::filesystem::rename(partial, out);
    return 0;
}
