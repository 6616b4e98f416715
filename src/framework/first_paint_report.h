// For the start-up benchmark (bench/startup/measure.mjs): one line on standard output once a view's
// page has loaded and its first frame after the load has been drawn,
//     painted <ms since the epoch> loaded <load event end, ms since the epoch>
// The program prints it for its main window when started with --report-first-paint; the bare
// reference window prints it with the same probe, so both sides are measured the same way.
#pragma once

#include <webkit2/webkit2.h>

namespace voxlane::framework {

inline constexpr const char* k_report_first_paint_flag = "--report-first-paint";

// Call when `view` reports WEBKIT_LOAD_FINISHED. Prints at most once per call; a failed probe is
// reported on standard error.
void report_first_paint(WebKitWebView* view);

}  // namespace voxlane::framework
