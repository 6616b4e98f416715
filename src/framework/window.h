// Window operations the shell needs, behind an interface so that logic above it runs without a display.
// Sizes and positions are physical pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::framework {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point position;
    Size size;
    bool operator==(const Rect&) const = default;
};

struct Monitor {
    std::string name;
    Rect bounds;     // physical pixels
    Rect work_area;  // physical pixels, without panels and docks
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

// One top-level window. Every operation may be called from any thread: changes are posted to the main
// thread in order, getters read a snapshot that the main thread keeps current.
class Window {
  public:
    virtual ~Window() = default;
    [[nodiscard]] virtual std::string label() const = 0;
    [[nodiscard]] virtual Size outer_size() const = 0;
    [[nodiscard]] virtual Point outer_position() const = 0;
    [[nodiscard]] virtual double scale_factor() const = 0;
    [[nodiscard]] virtual bool is_visible() const = 0;
    [[nodiscard]] virtual bool is_focused() const = 0;
    [[nodiscard]] virtual std::uint64_t native_handle() const = 0;  // the X11 window id, 0 before mapping
    virtual void set_size(Size size) = 0;
    virtual void set_position(Point position) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void set_focus() = 0;
    virtual void set_shadow(bool enabled) = 0;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // The window with this label, or null.
    [[nodiscard]] virtual Window* find(std::string_view label) = 0;
    [[nodiscard]] virtual std::optional<Monitor> primary_monitor() const = 0;
    [[nodiscard]] virtual std::optional<Monitor> monitor_at(Point point) const = 0;
    [[nodiscard]] virtual std::vector<Monitor> monitors() const = 0;
};

}  // namespace voxlane::framework
