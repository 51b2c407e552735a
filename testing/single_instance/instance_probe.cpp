// A launcher stand-in for the single-instance tests: it claims the instance in the folder named by
// TW_INSTANCE_DIR and, as the running instance, prints what each later launch did to "main" and
// which events it sent. With TW_PROBE_RAW set it skips every check of its own and just sends its
// arguments to the socket, as a hostile local process would.
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/second_instance.hpp"
#include "platform/single_instance.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/recording_event_sink.hpp"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int raw_send(const std::string& folder, const std::vector<std::string>& args) {
    const std::string path = folder + "/socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        say("no connection");
        return 2;
    }
    std::string message = "TWSI";
    const auto put = [&](std::uint32_t v) { message.append(reinterpret_cast<const char*>(&v), 4); };
    put(static_cast<std::uint32_t>(args.size()));
    for (const auto& a : args) {
        put(static_cast<std::uint32_t>(a.size()));
        message += a;
    }
    [[maybe_unused]] const auto sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    char ack = 0;
    say(::recv(fd, &ack, 1, 0) == 1 && ack == 'A' ? "ack" : "refused");
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = std::getenv("TW_INSTANCE_DIR");
    if (folder == nullptr) {
        return 64;
    }
    std::vector<std::string> args(argv, argv + argc);
    if (std::getenv("TW_PROBE_RAW") != nullptr) {
        return raw_send(folder, args);
    }
    tw::testing::FakeWindowSystem windows;
    windows.add("main");
    tw::testing::RecordingEventSink events;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto claim = tw::claim_single_instance(folder, args, [&](std::vector<std::string> later) {
        on_second_instance(later, windows, events);
        say(std::string("launch main ") +
            (windows.windows.at("main").visible ? "shown" : "unchanged"));
        for (const auto& e : events.events)
            say("event " + e);
        events.events.clear();
        windows.windows.at("main").visible = false;
        if (tw::has_switch(later, "--probe-quit")) {
            g_main_loop_quit(loop);
        }
    });
    if (!claim) {
        say("error: " + claim.error());
        return 3;
    }
    if (claim->handed_over()) {
        say("handed-over");
        return 0;
    }
    say("primary");
    g_timeout_add_seconds(
        30,
        [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    claim->guard.reset();
    g_main_loop_unref(loop);
    return 0;
}
