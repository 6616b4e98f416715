// What the application configuration hands to the framework: identity, window records, assets,
// the permission checks for plug-in calls and page events, and the plug-ins' settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voxlane::framework {

struct WindowRecord {
    std::string label;
    std::string url;  // page path on the app origin, e.g. "index.html"
    std::string title;
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::optional<std::uint32_t> min_width;
    std::optional<std::uint32_t> min_height;
    bool center = false;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool shadow = true;
};

// One response of the app:// scheme.
struct Asset {
    std::string mime_type;
    std::string body;                                          // decompressed bytes
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. Content-Security-Policy
};

class AssetProvider {
  public:
    virtual ~AssetProvider() = default;
    // The response for a request path ("/", "/index.html?x=1", "/assets/a.js"), or none for 404.
    [[nodiscard]] virtual std::optional<Asset> get(std::string_view request_path) const = 0;
};

// Whether a window may call a plug-in command. `origin` is the calling page's origin
// ("app://localhost"), `plugin` and `command` the two halves of "plugin:<plugin>|<command>".
using PermissionCheck = std::function<bool(std::string_view window, std::string_view origin,
                                           std::string_view plugin, std::string_view command)>;

// Whether the page of `window` may send the event `event` with the bridge's emit or emit_to. Events the
// native side sends never pass through it.
using PageEventCheck = std::function<bool(std::string_view window, std::string_view event)>;

struct Context {
    std::string identifier;    // "com.voxlane.desktop"
    std::string product_name;  // "Voxlane"
    std::string version;
    std::vector<WindowRecord> windows;
    std::shared_ptr<const AssetProvider> assets;
    PermissionCheck permission_check;
    PageEventCheck page_event_check;  // unset: pages may send no event at all
    std::string tray_icon_png;        // PNG bytes
    std::string window_icon_rgba;     // 32 x 32 RGBA, rows top to bottom; put on every window when set
    nlohmann::json plugin_config;     // per plug-in name
    // The one folder whose PNG files the pages may load on asset://localhost/; empty: none.
    std::filesystem::path local_asset_folder;
};

}  // namespace voxlane::framework
