/*
 * Starts a program with posix_spawn and hands back an object through which its end can be awaited.
 * The spawn attributes are prepared first, then the argument and environment texts are built, then
 * the pointer arrays into them, which must stay valid until posix_spawn returns. The child object
 * keeps both pid and pidfd, and works with the pid alone if no pidfd could be opened.
 */
#include "platform/linux/posix_process_starter.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/linux/pidfd.hpp"

#include <cerrno>

#include "common/os_error.hpp"

extern char** environ;

namespace tw {
namespace {

class PidfdChild final : public ChildProcess {
  public:
    PidfdChild(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ~PidfdChild() override {
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }

    // Blocks until the child ends and reaps it, so a second call finds no child and returns an
    // empty ProcessEnd, as other failures do. An exit with code 3 gives {3, nullopt}; a death by
    // SIGKILL gives {nullopt, 9}.
    ProcessEnd wait() override {
        siginfo_t info{};
        for (;;) {
            // Without a pidfd the pid serves as well: it stays reserved until this wait reaps the
            // child.
            const int rc = pidfd_ >= 0
                               ? ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED)
                               : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
            if (rc == 0) {
                break;
            }
            if (errno != EINTR) {
                return {};
            }
        }
        if (info.si_code == CLD_EXITED) {
            return ProcessEnd{info.si_status, std::nullopt};
        }
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
            return ProcessEnd{std::nullopt, info.si_status};
        }
        return {};
    }

  private:
    pid_t pid_;
    int pidfd_;
};

// Ties both spawn objects to a scope so that every return from start() releases them. Copying is
// barred because two copies would destroy the same objects.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Returns 0 or an error number; these functions report through their result, not through errno.
int prepare(SpawnSetup& setup, const ProcessSpec& spec) {
    if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, spec.work_dir.c_str())) {
        return rc;
    }
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)) {
        return rc;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    // The signal sets above take effect only with their matching flags set here.
    return posix_spawnattr_setflags(
        &setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

// The pointers borrow from the texts: changing or destroying the vector or its strings leaves them
// dangling. The closing null marks the end of the list for exec, hence the one extra slot.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> PosixProcessStarter::start(const ProcessSpec& spec) {
    SpawnSetup setup;
    if (int rc = prepare(setup, spec)) {
        return fail(os_error_text(rc));
    }
    std::vector<std::string> argv_texts;
    // By convention argv[0] is the program itself, so the caller's arguments start at index 1.
    argv_texts.push_back(spec.program.string());
    argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
    std::vector<std::string> env_texts = merged_environment(own_environment(), spec.environment);
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    pid_t pid = 0;
    // The child changes folder before it executes the program, so a relative program path is
    // looked up from work_dir.
    if (int rc = posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attr, argv.data(),
                             envp.data())) {
        return fail(os_error_text(rc));
    }
    // The child cannot be reaped by anyone but this process, so the pid still names it here.
    const int pidfd = open_pidfd(pid);
    // A pidfd of -1 is passed on as it is, since the child is already running and must still be
    // awaited.
    return std::unique_ptr<ChildProcess>(std::make_unique<PidfdChild>(pid, pidfd));
}

}  // namespace tw
