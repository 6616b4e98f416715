// The handlers the plug-in calls for every press and every release of the dictation hotkey and of the
// notes hotkey. They run on the main thread; every failure inside is logged and absorbed.
#pragma once

#include <cstdint>
#include <string>

#include "framework/app.h"
#include "framework/plugins/global_shortcut/shortcut.h"

namespace voxlane::hotkey {

// What a handler carries from its registration: later configuration changes need a new registration.
struct HotkeyBinding {
    std::string hotkey;  // the accelerator text, for the event payloads
    std::uint64_t double_tap_threshold_ms = 0;
    bool double_tap_enabled = false;  // dictation hotkey only
};

// Press: a double tap flips the toggle flag; otherwise starts the native recording and shows the
// overlay (under the hotkey state's lock, then the audio capture lock), then `hotkey-down`.
// Release: stops the recording, announces it and starts the transcription task (or leaves it to the
// pages), then `hotkey-up`.
void handle_hotkey_event(framework::App& app, const HotkeyBinding& binding,
                         framework::plugins::ShortcutState state);

// `notes-hotkey-down` on press; `notes-hotkey-up` with the hold duration and whether it was shorter
// than the threshold on release.
void handle_notes_hotkey_event(framework::App& app, const HotkeyBinding& binding,
                               framework::plugins::ShortcutState state);

}  // namespace voxlane::hotkey
