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
    HotkeyConfig config;                     // of the last successful registration
    std::optional<MonotonicInstant> last_press;    // notes hotkey: its last press
    std::optional<MonotonicInstant> last_release;  // dictation hotkey: its last release
    std::optional<HotkeyShortcut> registered;      // the chord this record holds with the plug-in
    bool is_toggle_recording = false;               // flipped by every double tap
};

// The lock's own text once a holder failed while holding it.
inline constexpr std::string_view k_poisoned_lock_text = "poisoned lock: another task failed inside";

// One HotkeyState behind a mutex that a failing holder poisons, as the database state does: a holder
// that leaves by an exception may have left the record half-updated.
class LockedHotkeyState {
  public:
    class Lock {
      public:
        Lock(Lock&&) noexcept = default;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (m_owner && std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned = true;
        }
        HotkeyState& operator*() const { return m_owner->m_state; }
        HotkeyState* operator->() const { return &m_owner->m_state; }

      private:
        friend class LockedHotkeyState;
        Lock(LockedHotkeyState* owner, std::unique_lock<std::mutex> lock)
            : m_owner(owner), m_lock(std::move(lock)), m_exceptions(std::uncaught_exceptions()) {}
        LockedHotkeyState* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    explicit LockedHotkeyState(HotkeyConfig config) { m_state.config = std::move(config); }
    LockedHotkeyState(const LockedHotkeyState&) = delete;
    LockedHotkeyState& operator=(const LockedHotkeyState&) = delete;

    // The held lock, or k_poisoned_lock_text (the lock is then released again at once).
    [[nodiscard]] std::expected<Lock, std::string> lock() {
        std::unique_lock guard(m_mutex);
        if (m_poisoned) return std::unexpected(std::string(k_poisoned_lock_text));
        return Lock(this, std::move(guard));
    }

  private:
    std::mutex m_mutex;
    bool m_poisoned = false;
    HotkeyState m_state;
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
