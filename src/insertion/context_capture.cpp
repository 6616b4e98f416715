/*
 * A capture empties the page address and the monitor caches, reads the window in front once, and
 * from that single description checks for our own process, caches the monitor and builds the
 * context. With vibe coding on it adds the visible text and, for editors, the code context. The
 * result goes into a process-wide slot and to the caller. A later read copies that slot and, for
 * browsers, completes the copy with the page address held at that moment. Failures to read the
 * text or the monitor are logged and do not stop the capture.
 */
#include "insertion/context_capture.h"

#include <unistd.h>

#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/accessibility.h"
#include "insertion/app_lists.h"
#include "insertion/captured_monitor.h"
#include "insertion/code_context.h"
#include "insertion/context_text.h"
#include "insertion/guarded_slot.h"
#include "insertion/web_app_detection.h"

namespace voxlane::insertion {

namespace {

// CAPTURED_CONTEXT and CAPTURED_URL.
GuardedSlot<AppContext>& captured_context() {
    static GuardedSlot<AppContext> slot;
    return slot;
}

GuardedSlot<std::string>& captured_url() {
    static GuardedSlot<std::string> slot;
    return slot;
}

std::shared_ptr<spdlog::logger> capture_log() { return log::module("app_context"); }

void cache_monitor(framework::App& app, const std::optional<platform::WindowDescription>& window) {
    const framework::WindowSystem* windows = app.windows();
    std::optional<framework::Monitor> monitor;
    if (windows) {
        // The primary monitor serves when there is no window, its centre is unknown or no monitor
        // is found at that point.
        if (window && window->centre) monitor = windows->monitor_at(*window->centre);
        if (!monitor) monitor = windows->primary_monitor();
    }
    // The caches stay empty here, because capture_full_context cleared them before this call.
    if (!monitor) {
        capture_log()->warn("capture_full_context: GetMonitorInfoW failed");
        return;
    }
    const auto& bounds = monitor->bounds;
    const auto& work = monitor->work_area;
    // A scale of zero or below would spoil the division further down, so 1 takes its place.
    const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
    // Widened to 64 bits before adding, so position plus size cannot overflow. A monitor at y 0
    // with height 1080 and a work area ending at 1040 gives an inset of 40 pixels, or 32 points at
    // scale 1.25.
    const std::int64_t bottom = std::int64_t{bounds.position.y} + bounds.size.height;
    const std::int64_t work_bottom = std::int64_t{work.position.y} + work.size.height;
    const double physical_inset = static_cast<double>(bottom - work_bottom);
    const double logical_inset = physical_inset / scale;
    capture_log()->info(
        "Windows monitor: full=({},{} {}x{}), work_bottom={}, taskbar={}px ({}logical), scale={}",
        bounds.position.x, bounds.position.y, bounds.size.width, bounds.size.height, work_bottom,
        physical_inset, logical_inset, scale);
    set_captured_monitor_info(CapturedMonitorInfo{scale, bounds.position.x, bounds.position.y,
                                                  bounds.size.width, bounds.size.height});
    // With the panel at the top, both rectangles end at the same bottom edge: the inset is 0 and
    // the flag false.
    set_captured_taskbar_inset(TaskbarInset{logical_inset, physical_inset > 0});
}

}  // namespace

// Fills the context in stages: no window leaves it at its defaults, a window without a usable name
// gets its title and the style "other", and a named one gets all the application fields.
AppContext app_context_from(const std::optional<platform::WindowDescription>& window) {
    AppContext context;
    if (!window) return context;
    if (window->title) {
        std::string title = cut_to_utf16_units(*window->title, k_max_title_units);
        // An empty title is left absent, so later checks for a title need not test for emptiness
        // too.
        if (!title.empty()) context.window_title = std::move(title);
    }
    // The executable names the application as the lists know it; a process we cannot read (another
    // user's, or a client on another machine) still names its class.
    std::optional<std::string> app_id = window->executable ? window->executable : window->wm_class;
    // The class steps in only for an absent executable; one that is present but empty ends here.
    if (!app_id || app_id->empty()) {
        context.style_category = "other";
        return context;
    }
    const AppCategories categories = classify_app(*app_id);
    context.app_name = app_name_from_id(*app_id);
    // Moved only after the classification and the name lookup have read it; `app_id` must not be
    // used below this line.
    context.app_id = std::move(app_id);
    context.detected_app_name = context.app_name;
    context.is_browser = categories.is_browser;
    context.context_category = categories.context_category;
    context.style_category = categories.style_category;
    return context;
}

// Only a missing foreground-window service is an error. No window in front is a success with an
// empty description and a default context.
std::expected<ActiveWindow, AppContextError> read_active_window(framework::App& app) {
    platform::ForegroundWindow* foreground = platform::foreground_window_service(app);
    if (!foreground) return std::unexpected(AppContextError::platform_not_supported());
    ActiveWindow out;
    out.handle = foreground->current();
    if (out.handle) out.description = foreground->describe(*out.handle);
    // A window that went away between the two reads counts as none in front.
    if (!out.description) out.handle.reset();
    out.context = app_context_from(out.description);
    return out;
}

std::expected<AppContext, AppContextError> get_active_app_context(framework::App& app) {
    auto active = read_active_window(app);
    if (!active) return std::unexpected(active.error());
    return std::move(active->context);
}

std::optional<AppContext> capture_full_context(framework::App& app) {
    // Cleared before any early return, so no outcome of this capture leaves the previous page
    // address in place.
    captured_url().replace(std::nullopt);
    clear_captured_monitor();

    // One read of the window in front serves the own-window check, the monitor and the context, so
    // the three cannot describe different windows.
    auto active = read_active_window(app);
    // When the read failed this is none: the own-process check then cannot match and the monitor
    // falls back to the primary one.
    const std::optional<platform::WindowDescription> window =
        active ? active->description : std::optional<platform::WindowDescription>{};
    const auto own_pid = static_cast<std::int32_t>(::getpid());
    if (window && window->pid == own_pid) {
        capture_log()->debug("is_voxlane_currently_foreground: foreground PID {} matches our PID", own_pid);
        capture_log()->info(
            "capture_full_context: Voxlane is foreground (PID check), skipping context capture");
        // Without this, get_captured_context would go on returning the application of an earlier
        // capture.
        captured_context().replace(std::nullopt);
        return std::nullopt;
    }

    // Placed before the error check, so a monitor can be cached even when the context could not be
    // read.
    cache_monitor(app, window);

    if (!active) {
        capture_log()->warn("Failed to get app context: {}", active.error().display());
        return std::nullopt;
    }
    AppContext context = std::move(active->context);

    if (VIBE_CODING_ENABLED.load()) {
        auto text = read_visible_text();
        // A failed read costs only the text: the context is still stored, and an editor's language
        // and path can still come from its title.
        if (text) {
            context.visible_text = *text;
        } else {
            capture_log()->warn("Could not get visible text from {}: {}", debug_form(context.app_name),
                                text.error().display());
        }
        if (context.context_category == "editor" && context.window_title)
            context.code_context =
                extract_code_context(context.visible_text.value_or(""), context.window_title);
        // The slot gets a copy, since `context` is still needed for the log record and the return
        // value.
        captured_context().replace(context);
        capture_log()->info("Captured full context: app={}, category={}, url={}, has_code_context={}",
                            debug_form(context.app_name), debug_form(context.context_category),
                            debug_form(context.url), context.code_context.has_value());
    } else {
        capture_log()->info("Vibe coding disabled - skipping visible text and code context capture");
        captured_context().replace(context);
    }
    return context;
}

// Works on a copy taken from the slot, so the completion never reaches the stored context. The
// address is read now, not at capture time: one set after the capture still counts, and a context
// that is not a browser's ignores it.
std::optional<AppContext> get_captured_context() {
    auto context = captured_context().copy();
    if (!context) return std::nullopt;
    if (!context->is_browser) return context;
    return complete_web_app_context(std::move(*context), captured_url().copy());
}

void set_captured_url(std::optional<std::string> url) { captured_url().replace(std::move(url)); }

}  // namespace voxlane::insertion
