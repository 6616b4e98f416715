// The database's logger, target "voxlane_desktop_lib::db".
#pragma once

#include <memory>

#include "framework/log.h"

namespace voxlane::db {

[[nodiscard]] inline std::shared_ptr<spdlog::logger> db_log() { return log::module("db"); }

}  // namespace voxlane::db
