// The database's log target. The shell installs the program's logger; until a logger of this target is
// registered, records go to spdlog's default logger.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace voxlane::db {

inline constexpr const char* k_log_target = "voxlane_desktop_lib::db";

[[nodiscard]] inline std::shared_ptr<spdlog::logger> db_log() {
    if (auto logger = spdlog::get(k_log_target)) return logger;
    return spdlog::default_logger();
}

}  // namespace voxlane::db
