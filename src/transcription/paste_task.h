// Handing the keyboard focus back to the application that was in front when the recording started,
// and pasting the dictated text there. Runs on the blocking pool: it waits up to 800 ms by itself and
// the paste waits for the main thread, which serves the clipboard.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "audio/clock.h"
#include "framework/app.h"
#include "insertion/keyboard.h"
#include "platform/foreground_window.h"

namespace voxlane::transcription {

// What result handling moves into the paste task.
struct PasteRequest {
    std::string text;  // the transcription followed by one space
    std::optional<std::string> app_id;
    bool is_browser = false;
    bool is_electron = false;
    bool is_native_doc = false;
};

// The road without a target: no window to hand the focus back to and the recording was not started in
// our own window. Nothing was typed; the text reaches the user through the clipboard fallback.
struct NothingPasted {
    bool operator==(const NothingPasted&) const = default;
};

struct PasteOutcome {
    // True only when `restore_focus` handed the foreground back.
    bool focus_restored = false;
    std::variant<insertion::KeyboardResult, insertion::KeyboardError, NothingPasted> typing;
};

using InsertFunction = std::function<std::expected<insertion::KeyboardResult, insertion::KeyboardError>(
    framework::App& app, const std::string& text, const insertion::InsertOptions& options,
    const std::optional<std::string>& app_id)>;

// The clock of the task's fixed waits and focus verification, the read of the saved window and the
// insertion it ends with.
struct PasteServices {
    std::shared_ptr<audio::Clock> clock;
    // None when no window is saved or it cannot be read: the restore then goes without confirmation.
    std::function<std::optional<platform::ForegroundWindow::Handle>()> saved_window;
    InsertFunction insert;
};

// The system clock, `insertion::get_saved_hwnd` and `insertion::insert_text_for_app`.
[[nodiscard]] PasteServices system_paste_services();

// Restores the saved window and pastes into it (after confirming it is in front: up to 500 ms, then
// 50 ms more, or 300 ms more when it never showed; 100 ms without a saved window handle), or pastes
// into our own window after 100 ms when the recording started there, or pastes nothing. Browsers,
// Electron and native-document applications are pasted into without the focused-field probe.
// Never fails by itself; the insertion's error travels in `typing`.
[[nodiscard]] PasteOutcome restore_focus_and_paste(framework::App& app, PasteRequest request,
                                                   const PasteServices& services);

}  // namespace voxlane::transcription
