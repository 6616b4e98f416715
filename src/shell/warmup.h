// The start-up warm-up: touches the clipboard and the audio-device list once, off the main thread,
// before the first dictation needs them. Every message comes from module `warmup`.
#pragma once

#include "framework/app.h"

namespace voxlane::shell {

// Starts the system warm-up thread (one clipboard read, then WARMUP_COMPLETE) and lets it go.
// A thread that cannot be started ends the process ("failed to spawn thread").
void spawn_system_warmup(framework::App& app);

// The `warmup_trigger` command: skips when the warm-up has completed, else starts it again.
void trigger_warmup(framework::App& app);

// The `warmup_after_permissions` command: starts the permission-dependent warm-up thread.
void spawn_permission_warmup();

}  // namespace voxlane::shell
