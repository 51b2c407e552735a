// Opening a checked game file: a writer elsewhere refuses it, found by a read lease taken and
// given back at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/read_share.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

void make_file(const fs::path& path) {
    std::ofstream(path) << "game data";
}

TEST(ReadShare, AWriterAnywhereRefusesTheOpen) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "data.pak";
    make_file(file);
    ASSERT_TRUE(open_read_shared(file));

    const int writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto refused = open_read_shared(file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().value(), EAGAIN);
    ::close(writer);

    auto kept = open_read_shared(file);
    ASSERT_TRUE(kept);
    // The lease is given back: another program may open the file for writing at once (a kept
    // lease would hold that open back and signal this process).
    const int later = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(later, 0);
    ::close(later);
    EXPECT_EQ(::fcntl(kept->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(open_read_shared(dir.path() / "missing").error().value(), ENOENT);
}

// Leases need the file's owner (or CAP_LEASE): run the same checks as an ordinary user.
TEST(ReadShare, AsAnOrdinaryUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    testing::TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path roots_file = shared / "root-owned.pak";
    make_file(roots_file);
    fs::permissions(roots_file, fs::perms::owner_all | fs::perms::others_read);
    const int roots_writer = ::open(roots_file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(roots_writer, 0);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        int faults = 0;
        const fs::path own = shared / "own.pak";
        make_file(own);
        if (!open_read_shared(own)) {
            faults |= 1;
        }
        const int writer = ::open(own.c_str(), O_WRONLY);
        const auto refused = open_read_shared(own);
        if (refused || refused.error().value() != EAGAIN) {
            faults |= 2;
        }
        ::close(writer);
        // Another owner's file cannot be leased (EACCES): that says nothing about writers.
        if (!open_read_shared(roots_file)) {
            faults |= 4;
        }
        ::_exit(faults);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(roots_writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tw
