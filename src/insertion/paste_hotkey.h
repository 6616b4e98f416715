// The clipboard paste hotkey: a global chord (Ctrl+Alt+V unless the user chose another) that pastes
// the current entry into the application in front. Log target: the module "clipboard".
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/plugins/global_shortcut/shortcut.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::insertion {

using framework::plugins::Shortcut;
using framework::plugins::ShortcutState;

struct ClipboardConfig {
    bool enabled = true;
    std::optional<std::string> custom_hotkey;  // "customHotkey"; none: Ctrl+Alt+V
    bool operator==(const ClipboardConfig&) const = default;
};

struct ClipboardHotkeyState {
    ClipboardConfig config;
    std::optional<std::string> current_text;
    std::optional<std::string> current_entry_id;
    std::optional<Shortcut> registered;  // the chord this program holds now
};

// The managed state. `mutex` guards `state` for short copies only; registration has a lock of its
// own, because the global-shortcut plug-in waits for the main thread, where the handler runs and
// takes `mutex`.
class ClipboardHotkeyStateWrapper {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    std::mutex mutex;
    ClipboardHotkeyState state;

    std::mutex registration;
    // The debounce's clock (monotonic, so a clock set back stops nothing); tests set their own.
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    // The last press that passed the debounce; read and written on the main thread only.
    std::optional<std::chrono::steady_clock::time_point> last_paste;
};

inline constexpr std::chrono::milliseconds k_paste_debounce{500};
inline constexpr std::chrono::milliseconds k_paste_hotkey_delay{150};
inline const Shortcut k_default_paste_hotkey{framework::plugins::k_modifier_control | framework::plugins::k_modifier_alt,
                                             "KeyV"};

// "ctrl + ALT + v" -> Control+Alt+KeyV. Errors: "Unknown key in paste hotkey: {}" (the part in lower
// case), "Paste hotkey must include a non-modifier key".
[[nodiscard]] std::expected<Shortcut, std::string> parse_paste_hotkey(std::string_view text);
// How the chord is shown to the user: "Ctrl+Alt+V" (Ctrl, Alt, Shift, Super, then the key).
[[nodiscard]] std::string chord_display_text(const Shortcut& shortcut);
// The chord this program holds now, as shown to the user; none when nothing is registered (the hotkey
// is disabled, its chord did not parse or another client holds it), since naming it would point the
// user at a chord that does nothing.
[[nodiscard]] std::optional<std::string> registered_paste_hotkey_text(framework::App& app);

// Errors: the parse errors, "Failed to register paste hotkey: {}" with the plug-in's text.
[[nodiscard]] std::expected<void, std::string> register_paste_hotkey(framework::App& app);
// Error: "Failed to unregister paste hotkey: {}".
[[nodiscard]] std::expected<void, std::string> unregister_paste_hotkey(framework::App& app);
// The chord's handler, on the main thread.
void handle_paste_hotkey(framework::App& app, ShortcutState state);
// Pastes `text` plus a space on the blocking pool and tells the pages; returns at once.
void paste_current_text(framework::App& app, std::string text);
// Makes `text` the entry the hotkey pastes.
void set_current_entry(framework::App& app, std::string text, std::optional<std::string> entry_id);

[[nodiscard]] nlohmann::ordered_json to_json(const ClipboardConfig& config);

}  // namespace voxlane::insertion
