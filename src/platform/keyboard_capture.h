// The keyboard as the Fn-key mode sees it: the trigger key (Insert), swallowed so that no application
// receives it, and the keys it combines with (Shift, Alt, Esc), observed without taking them from anyone.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace voxlane::platform {

enum class CapturedKey : std::uint8_t {
    Trigger,  // the Insert key of the main block (keypad Insert stays keypad 0)
    Shift,    // left or right Shift
    Alt,      // left or right Alt, also the right Alt key when the layout makes it AltGr
    Escape,
};

class KeyboardCapture {
  public:
    // Called on the capture's own thread for each press and release, trigger repeats included (as
    // presses). It must return quickly: key delivery to the capture waits while it runs.
    using KeyHandler = std::function<void(CapturedKey key, bool down)>;

    virtual ~KeyboardCapture() = default;

    // Starts the capture thread and waits (about a second at most) until the trigger is grabbed and
    // the other keys are selected. The error text names what went wrong, for example
    // "BadAccess: another client holds the key"; after an error no thread runs. Starting a running
    // capture is an error ("Keyboard capture is already running").
    [[nodiscard]] virtual std::expected<void, std::string> start(KeyHandler handler) = 0;

    // Wakes the capture thread, which releases the trigger and its display connection, and waits for
    // it to end. Nothing when not running.
    virtual void stop() = 0;
};

// The implementation for this desktop session (its own display connection).
[[nodiscard]] std::unique_ptr<KeyboardCapture> make_keyboard_capture();

}  // namespace voxlane::platform
