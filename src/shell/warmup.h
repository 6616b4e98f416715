// The start-up warm-up: touches the clipboard and the audio-device list once, off the main thread,
// before the first dictation needs them. Every message comes from module `warmup`.
#pragma once

#include <functional>

namespace voxlane::shell {

// Reads the clipboard's text once and returns when the read is over; text and errors are discarded.
using ClipboardProbe = std::function<void()>;

// Starts the system warm-up thread (clipboard, then WARMUP_COMPLETE) and lets it go.
// A thread that cannot be started ends the process ("failed to spawn thread").
void spawn_system_warmup(ClipboardProbe read_clipboard);

// The `warmup_trigger` command: skips when the warm-up has completed, else starts it again.
void trigger_warmup(ClipboardProbe read_clipboard);

// The `warmup_after_permissions` command: starts the permission-dependent warm-up thread.
void spawn_permission_warmup();

}  // namespace voxlane::shell
