// Windows and monitors in memory, for logic above the window interfaces. Every change is recorded in
// order, so tests can tell a move before a show from one after it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/window.h"

namespace voxlane::test {

// Models windows as plain public fields that tests read and set directly, with a window system
// that owns them by label and a backend that ties both to the framework's interfaces. Each setter
// changes the state first and then appends its name to the window's call list; writing a field
// directly leaves no entry there. Nothing here locks, so use it from one thread at a time.
class FakeWindow : public framework::Window {
  public:
    explicit FakeWindow(std::string label, framework::Size size = {400, 300}, double scale = 1.0)
        : size(size), scale(scale), m_label(std::move(label)) {}

    std::string label() const override { return m_label; }
    framework::Size outer_size() const override { return size; }
    framework::Point outer_position() const override { return position; }
    double scale_factor() const override { return scale; }
    bool is_visible() const override { return visible; }
    bool is_focused() const override { return focused; }
    std::uint64_t native_handle() const override { return handle; }
    void set_size(framework::Size s) override {
        size = s;
        calls.push_back("set_size");
    }
    void set_position(framework::Point p) override {
        position = p;
        calls.push_back("set_position");
    }
    void show() override {
        visible = true;
        calls.push_back("show");
    }
    void hide() override {
        visible = false;
        calls.push_back("hide");
    }
    void set_focus() override {
        // Focus is kept per window: focusing one does not clear the flag of another, and hide()
        // leaves it set.
        focused = true;
        calls.push_back("set_focus");
    }
    void set_shadow(bool enabled) override {
        shadow = enabled;
        calls.push_back(enabled ? "shadow_on" : "shadow_off");
    }

    framework::Size size;
    double scale;
    framework::Point position;
    bool visible = false;
    bool focused = false;
    bool shadow = true;
    std::uint64_t handle = 0;
    std::vector<std::string> calls;

  private:
    // Has no setter, so the key a window is stored under keeps matching its label.
    std::string m_label;
};

class FakeWindowSystem : public framework::WindowSystem {
  public:
    // Takes ownership. The returned reference stays valid until the label is removed or another
    // window is added under it, which destroys the first.
    FakeWindow& add(std::unique_ptr<FakeWindow> window) {
        auto& ref = *window;
        // std::move is only a cast here; the pointer is emptied inside the assignment, after
        // label() has been read through it.
        m_windows[window->label()] = std::move(window);
        return ref;
    }
    void remove(const std::string& label) { m_windows.erase(label); }

    framework::Window* find(std::string_view label) override {
        auto it = m_windows.find(std::string(label));
        return it == m_windows.end() ? nullptr : it->second.get();
    }
    std::optional<framework::Monitor> primary_monitor() const override { return primary; }
    // The monitor of `others` that holds the point, else the primary one.
    std::optional<framework::Monitor> monitor_at(framework::Point p) const override {
        // Left and top edges belong to a monitor, right and bottom ones do not: at x 1920 with
        // width 1920 it holds 1920 to 3839, and 3840 is outside. The first match wins. Widening
        // the size to a signed type keeps the comparison signed for points left of or above the
        // monitor.
        for (const auto& m : others) {
            const auto& b = m.bounds;
            if (p.x >= b.position.x && p.y >= b.position.y &&
                p.x - b.position.x < std::int64_t{b.size.width} &&
                p.y - b.position.y < std::int64_t{b.size.height})
                return m;
        }
        // The primary's own bounds are not tested, so a point outside every monitor still gets it,
        // or nullopt when none is set.
        return primary;
    }
    std::vector<framework::Monitor> monitors() const override {
        auto all = primary ? std::vector<framework::Monitor>{*primary} : std::vector<framework::Monitor>{};
        all.insert(all.end(), others.begin(), others.end());
        return all;
    }

    std::optional<framework::Monitor> primary;
    std::vector<framework::Monitor> others;

  private:
    std::map<std::string, std::unique_ptr<FakeWindow>> m_windows;
};

// A backend that runs posted tasks at once and records the events it is asked to deliver.
class FakeBackend : public framework::Backend {
  public:
    // An empty label means the event was sent without naming a window.
    struct Delivered {
        std::optional<std::string> label;
        std::string event;
        std::string payload_json;
    };

    void post(std::function<void()> task) override {
        // Logged before the task runs, so a task that posts another gets the earlier entry. The
        // nested task finishes before the outer post returns.
        posted.push_back("task");
        task();
    }
    void deliver_event(const std::string* label, std::string_view event,
                       const std::string& payload) override {
        events.push_back(
            {label ? std::optional<std::string>(*label) : std::nullopt, std::string(event), payload});
    }
    framework::WindowSystem& windows() override { return window_system; }
    void exit(int) override {}

    FakeWindowSystem window_system;
    std::vector<Delivered> events;
    std::vector<std::string> posted;
};

}  // namespace voxlane::test
