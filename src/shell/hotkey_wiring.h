// The hotkeys' neighbours as they are built in this program, and the hotkey states of the set-up.
#pragma once

#include <memory>

#include "framework/app.h"
#include "hotkey/hotkey_neighbours.h"

namespace voxlane::shell {

// The audio capture (the app's managed AudioCaptureManager, when there is one), the context capture,
// the overlay placement, the focus hand-back and the token store are the real ones. The transcription
// flows are absent until that subsystem is built: no TranscriptionManager (a release leaves
// transcribing to the pages).
[[nodiscard]] std::shared_ptr<hotkey::HotkeyNeighbours> make_hotkey_neighbours(framework::App& app);

// Manages HotkeyStateWrapper and NotesHotkeyStateWrapper with their defaults, and the services the
// hotkey commands and handlers use (the global-shortcut plug-in, the neighbours above).
void manage_hotkeys(framework::App& app);

}  // namespace voxlane::shell
