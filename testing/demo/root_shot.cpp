// Saves what the X server shows (the root window) as a PNG: the screenshots of the demo scripts.
//   tw_root_shot <file.png>
#include <gdk/gdk.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_root_shot <file.png>\n");
        return 2;
    }
    if (!gdk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "tw_root_shot: cannot open the display\n");
        return 1;
    }
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    GError* error = nullptr;
    if (pixels == nullptr || !gdk_pixbuf_save(pixels, argv[1], "png", &error, nullptr)) {
        std::fprintf(stderr, "tw_root_shot: %s\n",
                     error != nullptr ? error->message : "no picture");
        return 1;
    }
    g_object_unref(pixels);
    return 0;
}
