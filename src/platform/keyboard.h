// The keyboard as other programs see it: simulated key events, the Caps Lock state and an observer
// of Enter presses, each on its own X connection so that the toolkit's connection never waits for them.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace voxlane::framework {
class App;
}

namespace voxlane::platform {

enum class InjectedKey { Control, V };

// One simulated keyboard. Destroying it releases every key it still holds down, whatever happened.
class KeyInjector {
  public:
    virtual ~KeyInjector() = default;
    // Errors: the text of the refused event.
    [[nodiscard]] virtual std::expected<void, std::string> key_down(InjectedKey key) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> key_up(InjectedKey key) = 0;
    // Waits, at most `bound`, until no modifier key (Lock aside) is held down on the keyboard; false
    // when one still is.
    virtual bool wait_modifiers_released(std::chrono::milliseconds bound) = 0;
};

// Watches Enter presses; stops when destroyed.
class KeyObserver {
  public:
    virtual ~KeyObserver() = default;
};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // A new simulated keyboard. Errors: "Cannot open display", "XTEST extension is not available".
    [[nodiscard]] virtual std::expected<std::unique_ptr<KeyInjector>, std::string> make_injector() = 0;
    // Whether Caps Lock is toggled on; false when the state cannot be read.
    [[nodiscard]] virtual bool caps_lock_on() = 0;
    // Calls `on_enter` (on the observer's own thread) for every press of Return or keypad Enter made
    // while no Alt key is held. The key still reaches the application in front.
    // Errors: "Cannot open display", "XInput2 is not available".
    [[nodiscard]] virtual std::expected<std::unique_ptr<KeyObserver>, std::string> observe_enter(
        std::function<void()> on_enter) = 0;
};

// The X11 keyboard.
[[nodiscard]] std::shared_ptr<Keyboard> make_x11_keyboard();

// The keyboard service of `app`, created and registered on first use; tests register their own.
[[nodiscard]] std::shared_ptr<Keyboard> keyboard_service(framework::App& app);

}  // namespace voxlane::platform
