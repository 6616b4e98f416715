// The window the user works in, and handing the foreground back to it after one of our windows
// was shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace voxlane::platform {

class ForegroundWindow {
  public:
    using Handle = std::uint64_t;  // the X11 window id on Linux

    virtual ~ForegroundWindow() = default;
    // The current foreground window, or none when no window has it.
    [[nodiscard]] virtual std::optional<Handle> current() = 0;
    // Asks for `window` to become the foreground window. False when the request could not be made;
    // true does not promise that the window manager granted it.
    virtual bool activate(Handle window) = 0;
};

// The implementation for this desktop session; null when the display cannot be reached.
[[nodiscard]] std::unique_ptr<ForegroundWindow> make_foreground_window();

}  // namespace voxlane::platform
