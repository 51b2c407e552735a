#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/gtk/gtk_folder_dialog.hpp"

namespace tw {
namespace {

struct Request {
    std::string title;
    std::optional<std::filesystem::path> start;
    std::function<GtkWindow*()> parent;
    std::promise<std::optional<std::filesystem::path>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (name != nullptr) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    request->answer.set_value(std::move(chosen));
    g_object_unref(dialog);
}

gboolean open_dialog(gpointer data) {
    auto* request = static_cast<Request*>(data);
    GtkWindow* parent = request->parent ? request->parent() : nullptr;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request->title.c_str(), parent,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    if (request->start) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request->start->c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::optional<std::filesystem::path>> GtkFolderDialog::choose_folder(
    const std::string& title, const std::optional<std::filesystem::path>& start) {
    if (g_main_context_is_owner(context_)) {
        // The wait below would stop the very loop that runs the dialog.
        return fail("the folder dialog cannot wait on the main thread");
    }
    auto request = std::make_unique<Request>(Request{title, start, parent_, {}});
    auto answer = request->answer.get_future();
    g_main_context_invoke(context_, open_dialog, request.release());
    return answer.get();
}

}  // namespace tw
