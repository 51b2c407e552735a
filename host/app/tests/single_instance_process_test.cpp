#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.hpp"

namespace tw {
namespace {

const std::string kProbe = std::string(TW_BINARY_DIR) + "/testing/tw_instance_probe";
constexpr uid_t kNobody = 65534;

// Whether `uid` may run `program`: a build in a private folder (a checkout made with mktemp -d)
// is out of another user's reach, whatever the instance code does.
bool user_can_run(const std::string& program, uid_t uid) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool can =
            ::setgid(uid) == 0 && ::setuid(uid) == 0 && ::access(program.c_str(), X_OK) == 0;
        ::_exit(can ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// One probe process with its standard output on a pipe, read line by line.
class Probe {
  public:
    Probe(const std::string& folder, std::vector<std::string> args, bool raw = false,
          uid_t as = 0) {
        int out[2];
        if (::pipe(out) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("TW_INSTANCE_DIR", folder.c_str(), 1);
            if (raw)
                ::setenv("TW_PROBE_RAW", "1", 1);
            if (as != 0 && (::setgid(as) != 0 || ::setuid(as) != 0))
                ::_exit(70);
            std::vector<char*> argv{const_cast<char*>(kProbe.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(kProbe.c_str(), argv.data());
            ::_exit(71);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
        if (out_ != nullptr)
            std::fclose(out_);
    }
    std::string line() {
        char buf[1024];
        if (std::fgets(buf, sizeof(buf), out_) == nullptr)
            return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

std::string run_to_end(const std::string& folder, std::vector<std::string> args, bool raw = false,
                       uid_t as = 0) {
    Probe p(folder, std::move(args), raw, as);
    const std::string first = p.line();
    p.wait();
    return first;
}

TEST(SingleInstanceProcesses, SecondLaunchHandsItsArgumentsToTheFirst) {
    testing::TempDir temp;
    const std::string folder =
        (temp.path() /
         "a-long-folder-name-to-pass-the-socket-path-limit-of-one-hundred-and-eight-bytes" /
         "instance")
            .string();
    Probe first(folder, {});
    ASSERT_EQ(first.line(), "primary");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(run_to_end(folder, {"--deep-link", "tarnwick://friends/42"}), "handed-over");
    EXPECT_EQ(first.line(), "launch main shown");
    EXPECT_EQ(first.line(), "event deep-link \"tarnwick://friends/42\"");

    EXPECT_EQ(run_to_end(folder, {"--autostart"}), "handed-over");
    EXPECT_EQ(first.line(), "launch main unchanged");

    // Arguments travel whole: blanks, quotes and an empty one survive.
    EXPECT_EQ(run_to_end(folder, {"", "--play", "cf1"}), "handed-over");
    EXPECT_EQ(first.line(), "launch main shown");
    EXPECT_EQ(first.line(), "event play-request \"cf1\"");

    EXPECT_EQ(run_to_end(folder, {"--minimized", "--probe-quit"}), "handed-over");
    EXPECT_EQ(first.line(), "launch main unchanged");
    EXPECT_EQ(first.wait(), 0);
    // An instance that ends in order takes its socket and lock with it.
    EXPECT_FALSE(std::filesystem::exists(folder + "/socket"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/lock"));

    // The next one starts afresh, and so does one after an instance that was killed and left its
    // files behind.
    {
        Probe next(folder, {});
        EXPECT_EQ(next.line(), "primary");
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/socket"));
    Probe after_kill(folder, {});
    EXPECT_EQ(after_kill.line(), "primary");
}

TEST(SingleInstanceProcesses, RacingFirstLaunchesEndWithOneInstance) {
    testing::TempDir temp;
    const std::string folder = (temp.path() / "instance").string();
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 4; ++i)
            probes.push_back(std::make_unique<Probe>(folder, std::vector<std::string>{}));
        int primaries = 0, handed = 0;
        std::string said;
        for (auto& p : probes) {
            const std::string first = p->line();
            primaries += first == "primary";
            handed += first == "handed-over";
            said += first + "; ";
        }
        EXPECT_EQ(primaries, 1) << "round " << round << ": " << said;
        EXPECT_EQ(handed, 3) << "round " << round << ": " << said;
        probes.clear();  // ends the running one; the next round starts afresh
    }
}

TEST(SingleInstanceProcesses, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the instance as another user";
    }
    if (!user_can_run(kProbe, kNobody)) {
        GTEST_SKIP() << "the probe program lies in a folder another user cannot enter";
    }
    testing::TempDir temp;
    const auto runtime = temp.path() / "runtime";
    std::filesystem::create_directories(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), kNobody, kNobody), 0);
    ::chmod(temp.path().c_str(), 0755);
    const std::string folder = (runtime / "uk.tarnwick.launcher").string();

    Probe first(folder, {}, false, kNobody);
    ASSERT_EQ(first.line(), "primary");
    // Root may enter the folder, but the instance hears the peer is not its user and answers
    // nothing.
    EXPECT_EQ(run_to_end(folder, {"--deep-link", "tarnwick://open"}, true), "refused");
    // A launch of the same user still gets through, and it is the only one that did.
    EXPECT_EQ(run_to_end(folder, {"--deep-link", "tarnwick://open"}, false, kNobody),
              "handed-over");
    EXPECT_EQ(first.line(), "launch main shown");
    EXPECT_EQ(first.line(), "event deep-link \"tarnwick://open\"");
    // And the ordinary client of another user refuses to hand over to it.
    EXPECT_EQ(run_to_end(folder, {"x"}).rfind("error: ", 0), 0u);
}

}  // namespace
}  // namespace tw
