/*
 * Draws a badge onto a window's icon and takes it off again, with its state kept as object data on
 * the GtkWindow. The first badge saves the plain icon, and each badge is composed afresh from that
 * copy, so a new badge replaces the last instead of piling up on it.
 */
#include "platform/gtk/window_badge.hpp"

namespace tw {
namespace {

constexpr const char* kPlainIcon = "tw-plain-icon";
constexpr const char* kPlainSaved = "tw-plain-icon-saved";
constexpr int kIconSize = 64;

// The icon the window had before its first badge, remembered on the window itself.
GdkPixbuf* plain_icon(GtkWindow* window) {
    // This has to run before the first badge is set, or the badged icon would be saved as the
    // plain one. The separate flag is needed because a window without an icon stores nothing,
    // which a null kPlainIcon alone could not tell from "not saved yet".
    if (g_object_get_data(G_OBJECT(window), kPlainSaved) == nullptr) {
        GdkPixbuf* icon = gtk_window_get_icon(window);
        if (icon == nullptr) {
            GList* defaults = gtk_window_get_default_icon_list();
            icon = defaults != nullptr ? GDK_PIXBUF(defaults->data) : nullptr;
            g_list_free(defaults);
        }
        if (icon != nullptr) {
            g_object_set_data_full(G_OBJECT(window), kPlainIcon, g_object_ref(icon),
                                   g_object_unref);
        }
        g_object_set_data(G_OBJECT(window), kPlainSaved, GINT_TO_POINTER(1));
    }
    return static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(window), kPlainIcon));
}

GdkPixbuf* badge_pixbuf(const RgbaImage& badge) {
    GBytes* bytes = g_bytes_new(badge.pixels.data(), badge.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, badge.width,
                                                  badge.height, badge.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace

Status set_window_badge(GtkWindow* window, const RgbaImage* badge) {
    if (window == nullptr) {
        return fail("window not found");
    }
    if (badge == nullptr) {
        // Without the flag the window never had a badge, so its icon is left alone.
        if (g_object_get_data(G_OBJECT(window), kPlainSaved) != nullptr) {
            gtk_window_set_icon(window, plain_icon(window));
        }
        return {};
    }
    // Four bytes per pixel and no padding between rows: 16 by 16 needs exactly 1024 bytes. The
    // pixbuf is built on that layout.
    if (badge->width <= 0 || badge->height <= 0 ||
        badge->pixels.size() !=
            static_cast<std::size_t>(badge->width) * static_cast<std::size_t>(badge->height) * 4) {
        return fail("the badge image has the wrong size");
    }
    GdkPixbuf* mark = badge_pixbuf(*badge);
    GdkPixbuf* plain = plain_icon(window);
    GdkPixbuf* icon = nullptr;
    if (plain == nullptr) {
        icon = mark;
    } else {
        GdkPixbuf* scaled =
            gdk_pixbuf_scale_simple(plain, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
        icon = gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
        g_object_unref(scaled);
        // A 24 by 24 badge gives x = y = 40 and covers pixels 40 to 63. The offsets repeat x and y
        // because the badge is laid out from the icon's origin, not from the target rectangle.
        const int x = kIconSize - badge->width, y = kIconSize - badge->height;
        gdk_pixbuf_composite(mark, icon, x, y, badge->width, badge->height, x, y, 1.0, 1.0,
                             GDK_INTERP_NEAREST, 255);
        g_object_unref(mark);
    }
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    return {};
}

Status GtkWindowIcons::set_badge(const std::string& label, const RgbaImage& badge) {
    GtkWindow* window = find_(label);
    if (window == nullptr) {
        return fail("window not found: " + label);
    }
    return set_window_badge(window, &badge);
}

Status GtkWindowIcons::clear_badge(const std::string& label) {
    GtkWindow* window = find_(label);
    if (window == nullptr) {
        return fail("window not found: " + label);
    }
    return set_window_badge(window, nullptr);
}

}  // namespace tw
