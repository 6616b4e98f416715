// Loggers by log target ("voxlane_desktop_lib::monitor"). A target's logger is created on first use
// from the default logger's sinks and level, so it writes wherever the process logger writes.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace voxlane::framework {

[[nodiscard]] inline std::shared_ptr<spdlog::logger> log_target(const std::string& name) {
    if (auto existing = spdlog::get(name)) return existing;
    auto base = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
    logger->set_level(base->level());
    try {
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered the same target first; use that one.
        if (auto existing = spdlog::get(name)) return existing;
    }
    return logger;
}

}  // namespace voxlane::framework
