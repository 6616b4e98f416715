// The window the user works in: which one is in front, what it shows and which program owns it, and
// handing the foreground back to it after one of our windows was shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/window.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::platform {

// What the desktop tells about one top-level window.
struct WindowDescription {
    std::optional<std::string> title;        // UTF-8 (_NET_WM_NAME, else WM_NAME); none when unset
    std::optional<std::int32_t> pid;         // the owning process, only for a client on this machine
    std::optional<std::string> executable;   // the file name of that process's executable, when readable
    std::optional<std::string> wm_class;     // the class half of WM_CLASS ("Firefox-esr")
    std::optional<framework::Point> centre;  // the window's centre in root-window coordinates
    bool operator==(const WindowDescription&) const = default;
};

class ForegroundWindow {
  public:
    using Handle = std::uint64_t;  // the X11 window id on Linux

    virtual ~ForegroundWindow() = default;
    // The current foreground window, or none when no window has it.
    [[nodiscard]] virtual std::optional<Handle> current() = 0;
    // Asks for `window` to become the foreground window. False when the request could not be made
    // (an X error: for example the window is gone); true does not promise that the window manager
    // granted it.
    virtual bool activate(Handle window) = 0;
    // What the desktop knows of `window`; none when the window does not exist (any more).
    [[nodiscard]] virtual std::optional<WindowDescription> describe(Handle window) = 0;
};

// The implementation for this desktop session; null when the display cannot be reached.
[[nodiscard]] std::unique_ptr<ForegroundWindow> make_foreground_window();

// The managed foreground-window service of `app`, created and registered on first use; null when the
// display cannot be reached. Tests register their own before the first use.
[[nodiscard]] ForegroundWindow* foreground_window_service(framework::App& app);

// The file name of the executable that process `pid` runs (the last component of its image path);
// none when the process cannot be queried.
[[nodiscard]] std::optional<std::string> process_executable_name(std::int32_t pid);

}  // namespace voxlane::platform
