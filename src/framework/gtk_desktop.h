// The running desktop on GTK 3 and WebKitGTK: the windows of the context's records, one webview each,
// the app:// scheme, the page bridge and the main-thread queue.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace voxlane::framework {

class GtkDesktop final : public Backend, public WindowSystem {
  public:
    struct Options {
        CommandHandler handler;
        bool automation = false;          // lets WebKitWebDriver drive the webviews
        bool report_first_paint = false;  // prints the first window's first frame (start-up benchmark)
    };

    // Needs gtk_init() first. Creates the web context and its data manager.
    GtkDesktop(App& app, Options options);
    ~GtkDesktop() override;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    // Creates the windows of the context's records in order and starts loading their pages.
    [[nodiscard]] std::expected<void, std::string> create_windows();
    // Runs the main loop until exit(); returns the exit code. Afterwards posts and events are dropped.
    int run();

    // The folder that keeps the webviews' storage: <user data dir>/<identifier>/webview.
    [[nodiscard]] static std::string webview_data_dir(std::string_view identifier);

    void post(std::function<void()> task) override;
    void deliver_event(const std::string* label, std::string_view event,
                       const std::string& payload_json) override;
    void deliver_event_owned(const std::string* label, std::string_view event, std::string payload_json) override;
    WindowSystem& windows() override { return *this; }
    void exit(int code) override;

    [[nodiscard]] Window* find(std::string_view label) override;
    [[nodiscard]] std::optional<Monitor> primary_monitor() const override;
    [[nodiscard]] std::optional<Monitor> monitor_at(Point point) const override;
    [[nodiscard]] std::vector<Monitor> monitors() const override;

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace voxlane::framework
