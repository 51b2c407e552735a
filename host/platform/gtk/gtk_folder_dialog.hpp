#pragma once
#include <functional>

#include "platform/folder_dialog.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GtkWindow GtkWindow;

namespace tw {

// GtkFileChooserNative (the desktop portal's chooser where there is one), opened on the GTK main
// context; its answer comes from the main loop, so no thread waits while it is open.
class GtkFolderDialog final : public FolderDialog {
  public:
    // `parent`, asked on the main thread, gives the window the dialog belongs to (or nullptr).
    explicit GtkFolderDialog(GMainContext* main_context, std::function<GtkWindow*()> parent = {})
        : context_(main_context), parent_(std::move(parent)) {}

    void choose_folder(const std::string& title, const std::optional<std::filesystem::path>& start,
                       Chosen chosen) override;

  private:
    GMainContext* context_;
    std::function<GtkWindow*()> parent_;
};

}  // namespace tw
