#include "shell/setup.h"

#include "framework/log.h"
#include "shell/api_base_url.h"
#include "shell/warmup.h"

namespace voxlane::shell {

// Each subsystem's step sits at its place in this order, so that nothing a command can reach is
// half-built: the event loop handles nothing else while this runs.
std::expected<void, std::string> setup(framework::App& app) {
    auto log = log::root();

    // 1. The system warm-up runs alongside the rest of start-up.
    spawn_system_warmup(app);

    // 2. The database (fatal when it cannot be opened), 3. the vibe-coding setting, 4. DbState.

    // 5. The hotkey states: recording, notes, clipboard paste. 6. The clipboard paste hotkey.

    // 7. Audio capture warm-up and AudioCaptureManager. 8. The audio device listener.
    // 9. The feedback-sound player.

    // 10. The service address, kept by the transcription client for the whole run.
    const std::string api_url = api_base_url();
    log->info("Transcription API URL: {}", api_url);

    // 11. FnKeyStateWrapper. 12. AutoLearnState. 13. The upload retry queue.

    // 14. Hotkeys and the keyboard hook start once the web interface has the user's settings.
    log->info("[Init] Keyboard capture deferred until permissions are granted");

    // 15. The tray icon and its menu. 16. The main window's events.

    return {};
}

}  // namespace voxlane::shell
