// A desktop without a display: windows that record what was asked of them, events and exit codes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.h"

namespace voxlane::test {

// Setters store into public fields and getters return them, so a test can arrange a state or
// inspect it directly. Only show, hide and set_focus are logged in calls; size, position and
// shadow keep just their last value.
class FakeWindow : public framework::Window {
  public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
    std::string label() const override { return m_label; }
    framework::Size outer_size() const override { return size; }
    framework::Point outer_position() const override { return position; }
    double scale_factor() const override { return scale; }
    bool is_visible() const override { return visible; }
    bool is_focused() const override { return focused; }
    std::uint64_t native_handle() const override { return 0; }
    void set_size(framework::Size s) override { size = s; }
    void set_position(framework::Point p) override { position = p; }
    void show() override {
        visible = true;
        calls.push_back("show");
    }
    // Hiding also drops focus, and a later show doesn't bring it back.
    void hide() override {
        visible = false;
        focused = false;
        calls.push_back("hide");
    }
    // Doesn't make the window visible, so a hidden window can end up focused.
    void set_focus() override {
        focused = true;
        calls.push_back("focus");
    }
    void set_shadow(bool enabled) override { shadow = enabled; }

    framework::Size size;
    framework::Point position;
    double scale = 1.0;
    bool visible = true;
    bool focused = false;
    bool shadow = true;
    std::vector<std::string> calls;  // "show", "focus", "hide" in call order

  private:
    std::string m_label;
};

// Plays both the backend and its window system, so one object holds the windows, events and exit
// code a test looks at.
class FakeDesktop : public framework::Backend, public framework::WindowSystem {
  public:
    // A label already in use returns the existing window with its state and log intact. Windows
    // are held by pointer and never removed, so the reference lasts as long as the desktop.
    FakeWindow& add_window(const std::string& label) {
        return *m_windows.emplace(label, std::make_unique<FakeWindow>(label)).first->second;
    }

    // Runs the task on the calling thread before returning, so its effects can be checked at once.
    // A caller must not hold a non-recursive lock that the task takes.
    void post(std::function<void()> task) override { task(); }
    void deliver_event(const std::string* label, std::string_view event,
                       const std::string& payload) override {
        // Copies label and name, since the pointer and the view may not outlive the call. A null
        // label is kept as nullopt.
        events.push_back({label ? std::optional(*label) : std::nullopt, std::string(event), payload});
    }
    framework::WindowSystem& windows() override { return *this; }
    // Only records the code, and the test carries on; a later call overwrites it.
    void exit(int code) override { exit_code = code; }

    framework::Window* find(std::string_view label) override {
        auto it = m_windows.find(std::string(label));
        return it == m_windows.end() ? nullptr : it->second.get();
    }
    // With no monitors at all, callers take their path for an unknown screen.
    std::optional<framework::Monitor> primary_monitor() const override { return std::nullopt; }
    std::optional<framework::Monitor> monitor_at(framework::Point) const override { return std::nullopt; }
    std::vector<framework::Monitor> monitors() const override { return {}; }

    struct Event {
        std::optional<std::string> label;  // none: every window
        std::string name;
        std::string payload;
    };
    std::vector<Event> events;
    std::optional<int> exit_code;

  private:
    std::map<std::string, std::unique_ptr<FakeWindow>> m_windows;
};

}  // namespace voxlane::test
