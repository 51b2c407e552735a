#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/gtk/gtk_folder_dialog.hpp"

namespace tw {
namespace {

// Asked from a worker while no loop owns the main context (as early in a start), the dialog and
// its answer still belong to the main context's thread: nothing of the toolkit may run on the
// worker. Without a display the dialog answers as cancelled, which is enough to see where.
TEST(GtkFolderDialog, AskedFromAWorkerAnswersOnTheMainContextsThread) {
    ASSERT_FALSE(g_main_context_is_owner(g_main_context_default()));
    GtkFolderDialog dialog(g_main_context_default());
    int answers = 0;
    std::optional<std::thread::id> answered_on;
    std::optional<std::filesystem::path> chosen = std::filesystem::path("/not-cancelled");

    std::thread worker([&] {
        dialog.choose_folder("Choose a folder", std::nullopt,
                             [&](std::optional<std::filesystem::path> folder) {
                                 ++answers;
                                 answered_on = std::this_thread::get_id();
                                 chosen = std::move(folder);
                             });
    });
    worker.join();

    while (answers == 0) {
        g_main_context_iteration(nullptr, TRUE);
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    EXPECT_FALSE(chosen.has_value());
}

}  // namespace
}  // namespace tw
