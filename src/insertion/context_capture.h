// The context of the application in front: read now (`get_active_app_context`), or captured at a
// recording start (`capture_full_context`) and read back when the recording ends (`get_captured_context`).
//
// The platform services come from the application: the managed foreground-window service (created
// on first use; tests register a fake) and the window system's monitors.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "framework/app.h"
#include "insertion/app_context.h"
#include "platform/foreground_window.h"

namespace voxlane::insertion {

// The longest window title kept, in UTF-16 code units.
inline constexpr std::size_t k_max_title_units = 511;

// The context of the window in front and its handle; the handle is none when no window is in front.
struct ActiveWindow {
    AppContext context;
    std::optional<platform::ForegroundWindow::Handle> handle;
    std::optional<platform::WindowDescription> description;
};

// Reads the window in front: PlatformNotSupported ("Platform not supported") when no display can be
// reached. No window in front gives a context with every optional field absent.
[[nodiscard]] std::expected<ActiveWindow, AppContextError> read_active_window(framework::App& app);

// The context of the window in front, read now: executable (`app_id`; the WM_CLASS class when the
// process cannot be read), `app_name`, title (at most 511 UTF-16 units), the browser flag and both
// categories, `detected_app_name` a copy of `app_name`. Fails with PlatformNotSupported without a display.
[[nodiscard]] std::expected<AppContext, AppContextError> get_active_app_context(framework::App& app);

// The context for a window the desktop described (none: no window in front).
[[nodiscard]] AppContext app_context_from(const std::optional<platform::WindowDescription>& window);

// The full capture at a recording start: empties the page address and the monitor caches, gives
// nothing when our own process owns the window in front (the stored context is emptied too), caches
// the monitor under the window's centre (else the primary one), adds the code context for editors
// while vibe coding is on, stores a copy of the context for `get_captured_context` and returns it.
// Nothing as well when the context cannot be read (the stored one is then kept).
std::optional<AppContext> capture_full_context(framework::App& app);

// A copy of the context of the last capture, completed by web-application detection for browsers;
// none when nothing is captured. Reading never changes the stored context.
[[nodiscard]] std::optional<AppContext> get_captured_context();

// The browser's page address for the next read of a browser context. Nothing on this desktop yields
// one; tests supply it here. `capture_full_context` empties it.
void set_captured_url(std::optional<std::string> url);

}  // namespace voxlane::insertion
