// The hotkeys' neighbours as they are built in this program, and the hotkey states of the set-up.
#pragma once

#include <memory>

#include "framework/app.h"
#include "hotkey/hotkey_neighbours.h"

namespace voxlane::shell {

// The context capture, the overlay placement, the focus hand-back and the token store are the real
// ones. Audio capture and the transcription flows are absent until those subsystems are built: no
// capture manager (a press records nothing), no TranscriptionManager (a release leaves transcribing
// to the pages).
[[nodiscard]] std::shared_ptr<hotkey::HotkeyNeighbours> make_hotkey_neighbours();

// Manages HotkeyStateWrapper and NotesHotkeyStateWrapper with their defaults, and the services the
// hotkey commands and handlers use (the global-shortcut plug-in, the neighbours above).
void manage_hotkeys(framework::App& app);

}  // namespace voxlane::shell
