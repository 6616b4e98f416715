// The dictation and notes hotkeys' configuration and state, each behind its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hotkey/hotkey_grammar.h"
#include "hotkey/locked_record.h"

namespace voxlane::hotkey {

// A global hotkey's settings as the pages send and receive them.
struct HotkeyConfig {
    std::string hotkey;
    bool double_tap_enabled = false;
    std::uint64_t double_tap_threshold_ms = 0;
    bool operator==(const HotkeyConfig&) const = default;
};

// Built afresh on every call: "Insert", double taps on, 300 ms.
[[nodiscard]] HotkeyConfig default_hotkey_config();
// "Alt+F", double taps off, 300 ms.
[[nodiscard]] HotkeyConfig default_notes_hotkey_config();

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct HotkeyState {
    HotkeyConfig config;                           // of the last successful registration
    std::optional<MonotonicInstant> last_press;    // notes hotkey: its last press
    std::optional<MonotonicInstant> last_release;  // dictation hotkey: its last release
    std::optional<HotkeyShortcut> registered;      // the chord this record holds with the plug-in
    bool is_toggle_recording = false;              // flipped by every double tap
};

// One HotkeyState behind a lock that a failing holder poisons.
class LockedHotkeyState : public LockedRecord<HotkeyState> {
  public:
    explicit LockedHotkeyState(HotkeyConfig config)
        : LockedRecord<HotkeyState>(HotkeyState{.config = std::move(config)}) {}
};

// The dictation hotkey's managed state, created with default_hotkey_config().
class HotkeyStateWrapper final : public LockedHotkeyState {
  public:
    HotkeyStateWrapper() : LockedHotkeyState(default_hotkey_config()) {}
};

// The notes hotkey's managed state, created with default_notes_hotkey_config().
class NotesHotkeyStateWrapper final : public LockedHotkeyState {
  public:
    NotesHotkeyStateWrapper() : LockedHotkeyState(default_notes_hotkey_config()) {}
};

}  // namespace voxlane::hotkey
