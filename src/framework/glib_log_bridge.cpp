/*
 * Installs a GLib log writer that picks the domain and message out of each structured record and
 * hands them to one spdlog logger, held in a function-local static that the installer fills and
 * the writer reads.
 */
#include "framework/glib_log_bridge.h"

#include <glib.h>

#include <atomic>
#include <cstring>

namespace voxlane::framework {

namespace {
std::shared_ptr<spdlog::logger>& target() {
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

spdlog::level::level_enum level_of(GLogLevelFlags flags) {
    // The flags are a bit mask that can carry more than the level, so bits are tested, gravest
    // first.
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return spdlog::level::err;
    if (flags & G_LOG_LEVEL_WARNING) return spdlog::level::warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return spdlog::level::info;
    return spdlog::level::debug;
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < n_fields; ++i) {
        // A negative length marks a NUL-terminated value; others may lack the NUL and are skipped.
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            message = static_cast<const char*>(fields[i].value);
    }
    if ((flags & G_LOG_LEVEL_DEBUG) && g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, domain))
        return G_LOG_WRITER_HANDLED;
    try {
        auto& logger = target();
        // The message is an argument, not the format, so braces in it stay literal.
        if (logger) logger->log(level_of(flags), "{}: {}", domain ? domain : "GLib", message ? message : "");
    } catch (...) {
        // Logging must never throw into GLib.
    }
    return G_LOG_WRITER_HANDLED;
}
}  // namespace

void route_glib_messages_to(std::shared_ptr<spdlog::logger> logger) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    // Set before the writer goes in, so its first record already finds the logger.
    target() = std::move(logger);
    g_log_set_writer_func(write_record, nullptr, nullptr);
}

}  // namespace voxlane::framework
