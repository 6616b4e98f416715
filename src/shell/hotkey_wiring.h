// The hotkeys' neighbours as they are built in this program, and the hotkey states of the set-up.
#pragma once

#include <memory>

#include "framework/app.h"
#include "hotkey/hotkey_neighbours.h"

namespace voxlane::shell {

// All real: the audio capture and the transcription client (the app's managed AudioCaptureManager and
// TranscriptionManager, when there are), the context capture, the overlay placement, the focus
// hand-back, the token store, and the recording-complete and voice-note flows on the registered
// FlowServices, each of their steps under the calling task's guard.
[[nodiscard]] std::shared_ptr<hotkey::HotkeyNeighbours> make_hotkey_neighbours(framework::App& app);

// Manages HotkeyStateWrapper and NotesHotkeyStateWrapper with their defaults, and the services the
// hotkey commands and handlers use (the global-shortcut plug-in, the neighbours above).
void manage_hotkeys(framework::App& app);

}  // namespace voxlane::shell
