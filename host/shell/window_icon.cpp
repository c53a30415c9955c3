#include "shell/window_icon.h"

#include <cstdint>
#include <span>
#include <string>

#include "app/app_config.h"

namespace quorvane::shell {
namespace {

// Drawn at the sizes docks and title bars ask for. Not larger: given a 256-pixel image,
// the window's icon property (_NET_WM_ICON) read back empty under Xvfb.
constexpr int kEmbeddedIconSizes[] = {32, 64, 128};

// Null when the image cannot be decoded (no SVG loader for GdkPixbuf on this system).
GdkPixbuf* decodeIcon(std::span<const std::uint8_t> bytes, int pixels) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_set_size(loader, pixels, pixels);
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    // Closed in every case, so the loader never complains of an unfinished image.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (icon) g_object_ref(icon);
    g_object_unref(loader);
    return icon;
}

}  // namespace

void setWindowIcon(GtkWindow* window, const app::EmbeddedFiles& files) {
    const std::string id(app::kApplicationId);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), id.c_str())) {
        gtk_window_set_icon_name(window, id.c_str());
        return;
    }
    const app::EmbeddedFile* file = files.find(app::kIconPath);
    if (!file) return;
    GList* icons = nullptr;
    for (const int pixels : kEmbeddedIconSizes) {
        if (GdkPixbuf* icon = decodeIcon(file->bytes, pixels)) icons = g_list_append(icons, icon);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace quorvane::shell
