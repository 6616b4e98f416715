#include "config/page_events.h"

#include <algorithm>
#include <array>

namespace voxlane::config {

namespace {

// The main window drives the overlay and tells the other window what changed in the data.
constexpr std::array<std::string_view, 10> k_main_events{
    "overlay:recording-state", "overlay:audio-level",      "overlay:toast",
    "overlay:auth-status",     "overlay:mic-notification", "overlay:auto-learn-notification",
    "theme-changed",           "transcriptions:updated",   "notes-updated",
    "dictionary:word-learned",
};

// The overlay asks for its theme and sign-in state, stops a recording and sends its toast buttons.
constexpr std::array<std::string_view, 4> k_overlay_events{
    "overlay:ready",
    "overlay:stop-recording",
    "open-troubleshoot-article",
    "dismiss-toast",
};

}  // namespace

std::span<const std::string_view> page_events(std::string_view window) {
    if (window == "main") return k_main_events;
    if (window == "overlay") return k_overlay_events;
    return {};
}

framework::PageEventCheck make_page_event_check() {
    return [](std::string_view window, std::string_view event) {
        auto events = page_events(window);
        return std::find(events.begin(), events.end(), event) != events.end();
    };
}

}  // namespace voxlane::config
