/*
 * Sends one notification through LibnotifyNotifier to a test server on a private session bus, and
 * follows its click back to a deep-link event. The bus address has to be in the environment before
 * the server and the notifier start, because that is where they look for the bus. The click is
 * delivered through the GLib main context, which the test turns by hand.
 */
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
#include "testing/child_process.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/recording_event_sink.hpp"

namespace tw {
namespace {

using Child = testing::ChildProcess;

// The notification path against a notification server on a bus of the test's own.
TEST(NotifyOnASessionBus, CutEscapedAndItsClickArrivesAsADeepLink) {
    Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::string address = bus.line();
    ASSERT_NE(address.find("unix:"), std::string::npos) << address;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    Child server({std::string(TW_BINARY_DIR) + "/testing/tw_fake_notification_server"},
                 {{"FAKE_INVOKE", "1"}});
    // Waits until the server reports itself up, so the notification is not sent before anyone can
    // take it.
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
    // 96 characters long; the cut to 80 leaves only T's, so the markup at the end is gone.
    const std::string title = std::string(90, 'T') + " & <b>";
    const auto note = prepare_notification(title, "Tom & <i>Jerry</i>\r\nsent you a message",
                                           validate_deep_link("TARNWICK://chat/7"));
    ASSERT_TRUE(
        show_notification(notifier, note, [&](const std::string& l) { warnings.push_back(l); }));
    EXPECT_TRUE(warnings.empty());
    // The body is escaped and its carriage return becomes a space. The server prints the newline
    // as a backslash and n, which keeps its report on one line.
    EXPECT_EQ(server.line(),
              "notify " + std::string(80, 'T') +
                  "|Tom &amp; &lt;i&gt;Jerry&lt;/i&gt; \\nsent you a message|default,Open");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (events.events.empty() && std::chrono::steady_clock::now() < deadline) {
        // FALSE makes this return when nothing is pending, so the deadline is still checked if no
        // click comes.
        g_main_context_iteration(nullptr, FALSE);
        ::usleep(5000);
    }
    EXPECT_EQ(events.events, std::vector<std::string>{"deep-link \"tarnwick://chat/7\""});
    EXPECT_TRUE(windows.windows.at("main").visible);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tw
