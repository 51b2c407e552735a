#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gio_reveal.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own, with a file manager on it that records what it was asked.
class PrivateFileManager {
  public:
    // A step that fails returns early and leaves owned_ false, so the test sees running() as false
    // and can skip. The address must be in the environment before anything in this process asks
    // for the session bus.
    PrivateFileManager() {
        // With --fork the daemon goes on in the background, so the pipe ends after the two printed
        // lines: first the address, then the process id.
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (out == nullptr)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out) != nullptr)
            address_ = trimmed(line);
        if (std::fgets(line, sizeof line, out) != nullptr)
            pid_ = std::atoi(line);
        ::pclose(out);
        if (address_.empty() || pid_ <= 0)
            return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // A context of its own keeps the service's events apart from the default context of the
        // process under test.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        // The flag is tested as well as the signal, so a notification sent before the wait begins
        // is not lost.
        ready_cv_.wait(lock, [this] { return ready_; });
    }
    ~PrivateFileManager() {
        // A null loop means the constructor gave up before the thread was started, so there is
        // nothing to stop or join.
        if (loop_ != nullptr) {
            // Order matters: the thread uses the loop and the context until it ends, so both are
            // released only after the join.
            g_main_loop_quit(loop_);
            g_main_context_wakeup(context_);
            thread_.join();
            g_main_loop_unref(loop_);
            g_main_context_unref(context_);
        }
        // The daemon detached itself and was not ended by pclose, so it has to be stopped by its
        // process id.
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Read without the lock: the thread sets owned_ before it sets ready_ under the mutex, and the
    // constructor waits for ready_.
    bool running() const { return owned_; }
    // Hands out a copy made under the lock, because the service thread may add to the list at any
    // time.
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* manager = static_cast<PrivateFileManager*>(self);
        // ShowFolders gets an answer too but is not recorded, so a reveal that used it would leave
        // the list empty.
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            // The iterator is newly made and must be freed; the strings read with & still belong
            // to the parameters, so they are copied into the list.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            std::lock_guard lock(manager->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri))
                manager->shown_.emplace_back(uri);
            g_variant_iter_free(uris);
        }
        // The reply goes out after the URI is recorded, so a caller that has its answer can count
        // on finding the entry.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void serve() {
        // Must come before the object is registered: GLib delivers the calls to the context that
        // is the thread's default at that moment.
        g_main_context_push_thread_default(context_);
        static const char* kXml =
            "<node><interface name='org.freedesktop.FileManager1'>"
            "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
            "direction='in'/></method>"
            "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' "
            "direction='in'/></method>"
            "</interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus != nullptr) {
            static const GDBusInterfaceVTable kVtable = {on_call, nullptr, nullptr, {}};
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                              info->interfaces[0], &kVtable, this, nullptr,
                                              nullptr);
            // The name is requested after the object is registered, so nobody can find the service
            // by name before it can answer.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            owned_ = reply != nullptr;
            if (reply != nullptr)
                g_variant_unref(reply);
        }
        {
            // Set whether or not the bus could be reached, because the constructor waits for it
            // without a time limit.
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        ready_cv_.notify_all();
        g_main_loop_run(loop_);
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(info);
        g_main_context_pop_thread_default(context_);
    }

    std::string address_;
    int pid_ = 0;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    bool owned_ = false;
    std::vector<std::string> shown_;
};

TEST(GioReveal, AsksTheFileManagerOnTheSessionBusToShowTheFolder) {
    PrivateFileManager manager;
    if (!manager.running()) {
        GTEST_SKIP() << "no dbus-daemon to start a session bus";
    }
    testing::TempDir dir;
    fs::create_directories(dir.path() / "My Games");
    ASSERT_TRUE(GioReveal().reveal(dir.path() / "My Games"));
    const auto shown = manager.shown();
    ASSERT_EQ(shown.size(), 1u);
    // The request must carry a file URI, in which the blank of "My Games" is written as %20.
    EXPECT_EQ(shown[0], "file://" + dir.path().string() + "/My%20Games");
}

}  // namespace
}  // namespace tw
