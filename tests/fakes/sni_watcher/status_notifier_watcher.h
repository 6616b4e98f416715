// Stand-in for the desktop's tray host: owns org.kde.StatusNotifierWatcher on the session bus, records
// the items that register, and reads and clicks their menus over com.canonical.dbusmenu like a panel.
// Runs on its own thread and bus connection, so the program under test (even in the same process) is
// served by its own main loop meanwhile.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace voxlane::test {

struct TrayItemAddress {
    std::string bus_name;     // the unique name of the registering connection
    std::string object_path;  // where its org.kde.StatusNotifierItem lives
};

struct TrayMenuEntry {
    int id = 0;
    std::string label;  // empty for separators
    std::string type;   // "standard" or "separator"
    bool visible = true;
    bool enabled = true;
};

class StatusNotifierWatcher {
  public:
    StatusNotifierWatcher();
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    // Owns the watcher name; error text when the bus or the name is not available.
    [[nodiscard]] std::expected<void, std::string> start();

    [[nodiscard]] std::vector<TrayItemAddress> items() const;

    // These block the calling thread on the bus: call them from a thread other than the one serving
    // the item (std::async in a test whose main thread runs the item's main loop).
    [[nodiscard]] std::expected<std::string, std::string> item_property(const TrayItemAddress& item,
                                                                        const std::string& name) const;
    [[nodiscard]] std::expected<std::vector<TrayMenuEntry>, std::string> read_menu(
        const TrayItemAddress& item) const;
    // Sends the menu's "clicked" event for the entry, as a panel does when the user chooses it.
    [[nodiscard]] std::expected<void, std::string> click(const TrayItemAddress& item, int id) const;
    // Calls the item's Activate (a left click on the icon) or SecondaryActivate (a middle click).
    [[nodiscard]] std::expected<void, std::string> activate(const TrayItemAddress& item,
                                                            bool secondary = false) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace voxlane::test
