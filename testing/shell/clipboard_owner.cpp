// Another X client for the paste check: takes the clipboard with the text of its argument, says
// "ready" once the X server knows it as the owner, and serves the text until it is ended.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv) || argc != 2) {
        std::fprintf(stderr, "usage: clipboard_owner <text> (with a display)\n");
        return 2;
    }
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), argv[1], -1);
    gdk_display_sync(gdk_display_get_default());
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}
