// The event `system:wake` for the web interface, after the computer resumed from sleep.
#pragma once

#include "framework/app.h"

namespace voxlane::shell {

// Emits `system:wake` (no payload) to every window after each resume, for the rest of the run.
// Without a system bus or logind it logs one info line and emits nothing.
void start_system_wake_events(framework::App& app);

}  // namespace voxlane::shell
