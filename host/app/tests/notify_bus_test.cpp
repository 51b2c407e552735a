#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/deep_link.hpp"
#include "app/second_instance.hpp"
#include "platform/gtk/notifications.hpp"
#include "shell/notify.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/recording_event_sink.hpp"

namespace tw {
namespace {

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
    Child(std::vector<std::string> argv,
          std::vector<std::pair<std::string, std::string>> env = {}) {
        int fds[2];
        if (::pipe(fds) != 0)
            std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            for (auto& [k, v] : env)
                ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(71);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
    }
    ~Child() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::fclose(out);
    }
    std::string line() {
        char buf[2048];
        if (std::fgets(buf, sizeof(buf), out) == nullptr)
            return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
};

// The notification path against a notification server on a bus of the test's own.
TEST(NotifyOnASessionBus, CutEscapedAndItsClickArrivesAsADeepLink) {
    Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::string address = bus.line();
    ASSERT_NE(address.find("unix:"), std::string::npos) << address;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    Child server({std::string(TW_BINARY_DIR) + "/testing/tw_fake_notification_server"},
                 {{"FAKE_INVOKE", "1"}});
    ASSERT_EQ(server.line(), "ready");

    testing::FakeWindowSystem windows;
    windows.add("main");
    testing::RecordingEventSink events;
    // A click hands the link over exactly as a second launch with the link would.
    LibnotifyNotifier notifier("Tarnwick", [&](const std::string& link) {
        on_second_instance({"/opt/tarnwick/tarnwick-launcher", "--deep-link", link}, windows,
                           events);
    });
    std::vector<std::string> warnings;
    const std::string title = std::string(90, 'T') + " & <b>";
    const auto note = prepare_notification(title, "Tom & <i>Jerry</i>\r\nsent you a message",
                                           validate_deep_link("TARNWICK://chat/7"));
    ASSERT_TRUE(
        show_notification(notifier, note, [&](const std::string& l) { warnings.push_back(l); }));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(server.line(),
              "notify " + std::string(80, 'T') +
                  "|Tom &amp; &lt;i&gt;Jerry&lt;/i&gt; \\nsent you a message|default,Open");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (events.events.empty() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        ::usleep(5000);
    }
    EXPECT_EQ(events.events, std::vector<std::string>{"deep-link \"tarnwick://chat/7\""});
    EXPECT_TRUE(windows.windows.at("main").visible);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tw
