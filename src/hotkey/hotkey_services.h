// What the hotkey commands and handlers look up on the application: the shortcut registry (the
// global-shortcut plug-in), the neighbours, the clocks and the numbering of recordings. The shell
// manages one HotkeyServices at set-up; tests manage fakes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/plugins/global_shortcut/global_shortcut_plugin.h"
#include "hotkey/hotkey_grammar.h"
#include "hotkey/hotkey_neighbours.h"
#include "hotkey/hotkey_state.h"

namespace voxlane::hotkey {

using ShortcutHandler = framework::plugins::ShortcutHandler;
using ShortcutState = framework::plugins::ShortcutState;

// Registering a chord with a handler called for every press and every release, and releasing it.
class ShortcutRegistry {
  public:
    virtual ~ShortcutRegistry() = default;
    [[nodiscard]] virtual std::expected<void, std::string> register_shortcut(const HotkeyShortcut& shortcut,
                                                                             ShortcutHandler handler) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> unregister_shortcut(
        const HotkeyShortcut& shortcut) = 0;
};

// The registry of the application's global-shortcut plug-in; without the plug-in every registration
// is refused with "Global shortcuts need an X11 display".
[[nodiscard]] std::shared_ptr<ShortcutRegistry> plugin_shortcut_registry(
    framework::plugins::GlobalShortcutPlugin* plugin);

// Now on the monotonic clock, the wall-clock timestamp, and a timer for the overlay repeat.
class HotkeyClock {
  public:
    virtual ~HotkeyClock() = default;
    [[nodiscard]] virtual MonotonicInstant now() { return std::chrono::steady_clock::now(); }
    // Whole milliseconds since the Unix epoch, 0 before it.
    [[nodiscard]] virtual std::uint64_t timestamp_ms();
    // Runs `task` on the application's runtime after `delay`; the task holds no lock of ours.
    virtual void after(framework::App& app, std::chrono::milliseconds delay, std::function<void()> task) {
        app.runtime().after(delay, std::move(task));
    }
};

// Numbers every recording a trigger started, so that a delayed overlay repeat can tell whether the
// recording it belongs to still runs: any stop ends the running number.
class RecordingNumbers {
  public:
    [[nodiscard]] std::uint64_t started() {
        const auto number = m_next.fetch_add(1) + 1;
        m_running.store(number);
        return number;
    }
    void stopped() { m_running.store(0); }
    [[nodiscard]] bool is_running(std::uint64_t number) const { return m_running.load() == number; }

  private:
    std::atomic<std::uint64_t> m_next{0};
    std::atomic<std::uint64_t> m_running{0};
};

struct HotkeyServices {
    std::shared_ptr<ShortcutRegistry> shortcuts;
    std::shared_ptr<HotkeyNeighbours> neighbours;
    std::shared_ptr<HotkeyClock> clock = std::make_shared<HotkeyClock>();
    std::shared_ptr<RecordingNumbers> recordings = std::make_shared<RecordingNumbers>();
};

// Manages the two hotkey states with their initial values (a second call keeps the first ones).
void manage_hotkey_states(framework::App& app);

}  // namespace voxlane::hotkey
