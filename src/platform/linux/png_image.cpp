/*
 * Decodes PNG bytes held in memory into tightly packed RGBA, four bytes per pixel, top row first.
 * A gdk-pixbuf loader restricted to PNG takes the whole input in one write and is then closed,
 * after which the pixels are copied out while the loader still owns them. A missing decoder and
 * bad or truncated data both come back as error text.
 */
#include "platform/png_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace voxlane::platform {

namespace {
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
}  // namespace

std::expected<RgbaImage, std::string> decode_png(std::string_view png) {
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return std::unexpected(std::string("PNG decoder unavailable"));
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                                 png.size(), &error);
    // A loader must be closed even after a failed write. In that case `error` is already set, and
    // GLib does not allow a second error to be stored over it.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    if (!written || !closed) {
        std::string text = error ? error->message : "invalid PNG data";
        if (error) g_error_free(error);
        return std::unexpected(text);
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (!pixbuf) return std::unexpected(std::string("invalid PNG data"));

    RgbaImage image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Rows may be padded: three RGB pixels fill 9 bytes, yet the stride can be 12.
        const guchar* row = pixels + std::size_t(y) * stride;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const guchar* p = row + std::size_t(x) * channels;
            // Images without an alpha channel become fully opaque.
            image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar(255)});
        }
    }
    return image;
}

}  // namespace voxlane::platform
