// The tray icon and its menu: a StatusNotifierItem of our own on the session bus (org.kde.StatusNotifierItem,
// registered with the desktop's org.kde.StatusNotifierWatcher), its menu exported over
// com.canonical.dbusmenu. A left click reaches the program as the item's Activate; the host shows the
// menu on a right click. Without a session bus or a host the program runs without an icon and says so in
// the log ("[Tray] No StatusNotifier host is running: ..."); the icon appears when a host starts.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace voxlane::framework::plugins {

struct TrayMenuItem {
    std::string id;  // reported to on_menu_item; empty for a separator
    std::string label;
    [[nodiscard]] static TrayMenuItem separator() { return {}; }
};

struct TrayOptions {
    std::string id = "voxlane";  // the item's identity on the session bus
    std::string icon_png;        // PNG bytes
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(const std::string& item_id)> on_menu_item;  // main thread
    std::function<void()> on_activate;                              // a left click; main thread
};

class Tray {
  public:
    // Builds and shows the icon. Main thread only. Errors: "The tray icon is not a readable PNG image: {}",
    // "The tray menu needs at least one item".
    [[nodiscard]] static std::expected<std::unique_ptr<Tray>, std::string> create(TrayOptions options);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Main thread only; errors as for create().
    [[nodiscard]] std::expected<void, std::string> set_icon(const std::string& png);
    [[nodiscard]] std::expected<void, std::string> set_menu(std::vector<TrayMenuItem> items);
    void set_tooltip(const std::string& tooltip);

    struct Impl;

  private:
    explicit Tray(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace voxlane::framework::plugins
