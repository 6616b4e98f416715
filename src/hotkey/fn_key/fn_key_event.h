// What the keyboard hook tells the Fn-key worker. The alternatives are in the worker's tag order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace voxlane::hotkey::fn_key {

// Trigger press that starts a recording.
struct FnPressed {
    bool notes_mode = false;
    bool operator==(const FnPressed&) const = default;
};
// Release after a hold of at least 500 ms, and the release of a press that stopped a locked recording.
// `instant_ms` is the hook clock's time of the release.
struct FnReleased {
    bool notes_mode = false;
    std::uint64_t instant_ms = 0;
    bool operator==(const FnReleased&) const = default;
};
// Alt pressed while the trigger is held; `instant_ms` is the hook clock's time of the Alt press.
struct AltPressed {
    std::uint64_t instant_ms = 0;
    bool operator==(const AltPressed&) const = default;
};
// Esc during a recording.
struct EscapePressed {
    bool operator==(const EscapePressed&) const = default;
};
// Shift while holding, or a double tap.
struct LockRecording {
    bool notes_mode = false;
    bool operator==(const LockRecording&) const = default;
};
// Trigger press while locked.
struct StopLockedRecording {
    bool notes_mode = false;
    bool operator==(const StopLockedRecording&) const = default;
};
// Release after a hold under 500 ms: the audio is thrown away and a second tap is awaited.
struct QuickTapDiscard {
    bool operator==(const QuickTapDiscard&) const = default;
};
// No second tap came within 500 ms of a quick tap's release.
struct QuickTapTimeout {
    bool operator==(const QuickTapTimeout&) const = default;
};

using FnKeyEvent = std::variant<FnPressed, FnReleased, AltPressed, EscapePressed, LockRecording,
                                StopLockedRecording, QuickTapDiscard, QuickTapTimeout>;

// "FnPressed{notes_mode=false}", "FnReleased{notes_mode=true, instant_ms=500}", "QuickTapTimeout".
[[nodiscard]] std::string to_string(const FnKeyEvent& event);

}  // namespace voxlane::hotkey::fn_key
