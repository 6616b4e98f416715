/*
 * Assembles the framework's start context from build-time constants. The window icon is drawn by a
 * constexpr function, so its pixels are constant data that can be handed out by reference or
 * copied into the context. The window records, asset resolver, permission checks and plug-in
 * settings are created anew for each context.
 */
#include "config/app_context.h"

#include <memory>

#include "config/asset_resolver.h"
#include "config/content_security_policy.h"
#include "config/page_events.h"
#include "config/permission_table.h"
#include "config/plugin_config.h"

namespace voxlane::config {

namespace {

// Designated initialisers have to follow the field order of WindowRecord. The overlay sets no
// minimum size and so keeps that record's defaults.
std::vector<framework::WindowRecord> window_records() {
    return {
        framework::WindowRecord{
            .label = "main",
            .url = "index.html",
            .title = std::string(k_package.product_name),
            .width = 1350,
            .height = 850,
            .min_width = 800,
            .min_height = 600,
            .center = true,
            .visible = true,
            .focus = true,
            .decorations = true,
            .transparent = false,
            .always_on_top = false,
            .skip_taskbar = false,
            .resizable = true,
            .shadow = true,
        },
        // Transparent, frameless and above everything, and it never takes the focus from the
        // application the user dictates into. Its page loads at start so it hears events while hidden.
        framework::WindowRecord{
            .label = "overlay",
            .url = "overlay.html",
            .title = "",
            .width = 400,
            .height = 300,
            .center = false,
            .visible = false,
            .focus = false,
            .decorations = false,
            .transparent = true,
            .always_on_top = true,
            .skip_taskbar = true,
            .resizable = false,
            .shadow = false,
        },
    };
}

// A filled disc in the brand colour on a transparent square, edges softened over one pixel.
constexpr auto make_window_icon() {
    std::array<std::uint8_t, k_window_icon_size * k_window_icon_size * 4> pixels{};
    // For 32 pixels the centre is 15.5, between pixels 15 and 16, which keeps the disc
    // symmetrical. The radius is 15, leaving room for the soft edge.
    constexpr double centre = (k_window_icon_size - 1) / 2.0;
    constexpr double radius = k_window_icon_size / 2.0 - 1.0;
    for (std::size_t y = 0; y < k_window_icon_size; ++y) {
        for (std::size_t x = 0; x < k_window_icon_size; ++x) {
            const double dx = static_cast<double>(x) - centre;
            const double dy = static_cast<double>(y) - centre;
            const double d2 = dx * dx + dy * dy;
            double coverage = 0.0;
            // Comparing squared distances avoids a square root. The limits are 14.5² = 210.25 and
            // 15.5² = 240.25: in row 15, pixel 0 lies at 240.5 and stays transparent, pixel 1 at
            // 210.5 gets half coverage, and pixel 2 is opaque.
            if (d2 <= (radius - 0.5) * (radius - 0.5)) {
                coverage = 1.0;
            } else if (d2 <= (radius + 0.5) * (radius + 0.5)) {
                coverage = 0.5;
            }
            const std::size_t at = (y * k_window_icon_size + x) * 4;
            // The colour is written at full strength even where alpha is 0, so it is not
            // premultiplied.
            pixels[at + 0] = 0x6D;
            pixels[at + 1] = 0x5D;
            pixels[at + 2] = 0xFC;
            // The cast truncates, so half coverage gives 127.
            pixels[at + 3] = static_cast<std::uint8_t>(coverage * 255.0);
        }
    }
    return pixels;
}

constexpr auto k_window_icon = make_window_icon();

}  // namespace

const std::array<std::uint8_t, k_window_icon_size * k_window_icon_size * 4>& window_icon_rgba() {
    return k_window_icon;
}

framework::Context build_app_context(const AssetTable& assets) {
    framework::Context context;
    context.identifier = std::string(k_package.identifier);
    context.product_name = std::string(k_package.product_name);
    context.version = std::string(k_package.version);
    context.windows = window_records();
    context.window_icon_rgba.assign(k_window_icon.begin(), k_window_icon.end());
    // The resolver keeps a reference to `assets`, so a table passed in must outlive the context
    // and every copy of it. The same base address goes to the policy here and to the plug-in
    // settings below; they have to agree on the service.
    context.assets = std::make_shared<AssetResolver>(assets, configured_policy(k_api_base_url));
    context.permission_check = make_permission_check();
    context.page_event_check = make_page_event_check();
    context.plugin_config = plugin_config(k_api_base_url);
    return context;
}

}  // namespace voxlane::config
