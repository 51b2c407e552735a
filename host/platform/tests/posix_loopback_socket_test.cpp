/*
 * Checks the loopback listener over real kernel sockets: which address it answers on, whether its
 * descriptors are close-on-exec, how writing to a closed peer ends, and how long accept and
 * read_some wait. Each test listens on a network of its own, asks the listener for its port, and
 * connects a plain client through connect_to before it accepts. The results have two layers: the
 * outer one tells success from error, and an accept that ran out of time is a success holding an
 * empty connection.
 */
#include "platform/linux/posix_loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace tw {
namespace {

using std::chrono::milliseconds;

// The descriptors of this process that are sockets, each with its close-on-exec flag.
std::set<std::pair<int, bool>> open_sockets() {
    std::set<std::pair<int, bool>> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        // The links of sockets in /proc/self/fd read as "socket:" and an inode number. An entry
        // that can't be read sets ec and is passed over instead of throwing.
        if (!ec && target.string().starts_with("socket:")) {
            const int fd = std::stoi(entry.path().filename().string());
            const int flags = ::fcntl(fd, F_GETFD);
            // A failed fcntl returns -1, which has every bit set, so without the sign test it
            // would count as close-on-exec.
            sockets.emplace(fd, flags >= 0 && (flags & FD_CLOEXEC) != 0);
        }
    }
    return sockets;
}

// A client socket connected to the address and port; -1 when the connection is refused.
int connect_to(const char* address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(PosixLoopback, ListensOnlyOn127001AndNothingIsInheritedByAStartedProgram) {
    PosixLoopbackNetwork network;
    // Taken before listen, so sockets the process already had are not blamed on the listener.
    const auto before = open_sockets();
    auto listener = network.listen();
    ASSERT_TRUE(listener) << listener.error();
    auto port = (*listener)->port();
    ASSERT_TRUE(port) << port.error();
    ASSERT_NE(*port, 0);

    // Every 127.x.y.z address reaches the loopback device; a listener on any address would take
    // this connection too.
    const int other = connect_to("127.0.0.2", *port);
    EXPECT_LT(other, 0) << "the listener answers on more than 127.0.0.1";
    if (other >= 0) {
        ::close(other);
    }

    const int client = connect_to("127.0.0.1", *port);
    ASSERT_GE(client, 0);
    auto accepted = (*listener)->accept(milliseconds(2'000));
    ASSERT_TRUE(accepted) << accepted.error();
    ASSERT_TRUE(*accepted);

    for (const auto& [fd, cloexec] : open_sockets()) {
        // The listener and the accepted connection are both still open here, so both are checked.
        // The client is the test's own socket and is left out.
        if (!before.contains({fd, cloexec}) && fd != client) {
            EXPECT_TRUE(cloexec) << "socket descriptor " << fd << " would survive an exec";
        }
    }
    ::close(client);
}

TEST(PosixLoopback, WritingToAClosedPeerIsAnErrorNotASignal) {
    PosixLoopbackNetwork network;
    auto listener = network.listen();
    ASSERT_TRUE(listener) << listener.error();
    const int client = connect_to("127.0.0.1", *(*listener)->port());
    ASSERT_GE(client, 0);
    auto accepted = (*listener)->accept(milliseconds(2'000));
    ASSERT_TRUE(accepted && *accepted);
    ::close(client);

    // The first send after the peer closed draws a reset; the ones after it would raise SIGPIPE,
    // whose default action ends this test program.
    const std::string chunk(64 * 1024, 'x');
    bool failed = false;
    // The pause lets the reset arrive before the next write, and the loop stops at the first
    // error; 50 rounds bound it if no write fails.
    for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
        failed = !(*accepted)->write_all(chunk, milliseconds(500));
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(failed) << "writes to a closed peer kept succeeding";
}

TEST(PosixLoopback, AcceptAndReadWaitNoLongerThanAsked) {
    PosixLoopbackNetwork network;
    auto listener = network.listen();
    ASSERT_TRUE(listener) << listener.error();
    // A wait of zero only looks at the queue.
    auto none = (*listener)->accept(milliseconds(0));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none) << "no connection is waiting";

    const int client = connect_to("127.0.0.1", *(*listener)->port());
    ASSERT_GE(client, 0);
    auto accepted = (*listener)->accept(milliseconds(2'000));
    ASSERT_TRUE(accepted && *accepted);
    char buffer[16];
    auto silent = (*accepted)->read_some(buffer, milliseconds(50));
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_EQ(*silent, 0u) << "a silent peer reads as nothing";
    ASSERT_EQ(::send(client, "GET", 3, MSG_NOSIGNAL), 3);
    // Three bytes are enough to end the wait: the read does not hold out for all 16 the buffer
    // could take.
    auto got = (*accepted)->read_some(buffer, milliseconds(2'000));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(std::string(buffer, *got), "GET");
    ::close(client);
}

}  // namespace
}  // namespace tw
