/*
 * Runs the predicate from make_page_event_check over a table of window label, event name and
 * expected answer.
 */
#include "config/page_events.h"

#include <gtest/gtest.h>

#include <string>

namespace voxlane::config {
namespace {

// The table pairs permitted events with near misses. Names are compared exactly, so
// "overlay:Toast" and "overlay:toast " with a trailing space are refused although "overlay:toast"
// is allowed from the main window. An unknown or empty window label gets nothing, even for an
// event another window may send. An event added to either window's share needs a row here, and a
// refused row for the other window keeps the two apart.
TEST(PageEvents, EachWindowSendsOnlyItsOwnShareOfTheContract) {
    const auto allows = make_page_event_check();
    struct Case {
        std::string window;
        std::string event;
        bool allowed;
    } cases[] = {
        {"main", "overlay:recording-state", true},
        {"main", "overlay:audio-level", true},
        {"main", "overlay:toast", true},
        {"main", "overlay:auth-status", true},
        {"main", "overlay:mic-notification", true},
        {"main", "overlay:auto-learn-notification", true},
        {"main", "theme-changed", true},
        {"main", "transcriptions:updated", true},
        {"main", "notes-updated", true},
        {"main", "dictionary:word-learned", true},
        {"overlay", "overlay:ready", true},
        {"overlay", "overlay:stop-recording", true},
        {"overlay", "open-troubleshoot-article", true},
        {"overlay", "dismiss-toast", true},
        // Each window's events are its own: the overlay does not drive itself, the main page does
        // not press the overlay's buttons.
        {"overlay", "overlay:toast", false},
        {"overlay", "theme-changed", false},
        {"main", "overlay:stop-recording", false},
        {"main", "overlay:ready", false},
        // Native events are never a page's to send.
        {"main", "hotkey-down", false},
        {"main", "native-audio-level", false},
        {"main", "native-recording-complete", false},
        {"overlay", "hotkey-up", false},
        {"main", "overlay:Toast", false},
        {"main", "overlay:toast ", false},
        {"settings", "overlay:toast", false},
        {"", "overlay:ready", false},
    };
    // The message names the pair, since the failing line is the same for each row.
    for (const auto& c : cases) EXPECT_EQ(allows(c.window, c.event), c.allowed) << c.window << " " << c.event;
}

}  // namespace
}  // namespace voxlane::config
