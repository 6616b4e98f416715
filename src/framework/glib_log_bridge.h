// Sends the messages of GLib, GTK and WebKit through the program's logger, so that standard error and
// the log file keep one layout.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace voxlane::framework {

// Installs the process's GLib log writer (once per process; later calls do nothing). Debug messages
// pass only where GLib's own G_MESSAGES_DEBUG lets them.
void route_glib_messages_to(std::shared_ptr<spdlog::logger> logger);

}  // namespace voxlane::framework
