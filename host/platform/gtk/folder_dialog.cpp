#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "platform/gtk/gtk_folder_dialog.hpp"

namespace tw {
namespace {

// One opening. Whatever way it ends (an answer, a dialog that could not be made, a request the
// main loop dropped), the caller hears exactly once: a request freed unanswered answers none.
struct Request {
    std::string title;
    std::optional<std::filesystem::path> start;
    std::function<GtkWindow*()> parent;
    FolderDialog::Chosen chosen;

    void answer(std::optional<std::filesystem::path> folder) {
        if (auto once = std::exchange(chosen, nullptr)) {
            once(std::move(folder));
        }
    }
    ~Request() { answer(std::nullopt); }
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
    request->answer(std::move(chosen));
    g_object_unref(dialog);
}

gboolean open_dialog(gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    // Without a display there is nothing to show: the request ends as cancelled.
    if (gdk_display_get_default() == nullptr) {
        return G_SOURCE_REMOVE;
    }
    GtkWindow* parent = request->parent ? request->parent() : nullptr;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request->title.c_str(), parent,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    if (dialog == nullptr) {
        return G_SOURCE_REMOVE;
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    if (request->start) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request->start->c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkFolderDialog::choose_folder(const std::string& title,
                                    const std::optional<std::filesystem::path>& start,
                                    Chosen chosen) {
    auto* request = new Request{title, start, parent_, std::move(chosen)};
    // At once on the thread that runs the main context's loop, else queued for it. Never
    // g_main_context_invoke: while no loop owns the context (early in a start) it would open the
    // dialog, and answer, right here on the calling thread.
    if (g_main_context_is_owner(context_)) {
        open_dialog(request);
        return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, open_dialog, request, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
}

}  // namespace tw
