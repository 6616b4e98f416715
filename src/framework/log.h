// Loggers by module. Every record carries the target `voxlane_desktop_lib::<module>`; the process
// logger (installed once at start) decides where records go and which levels pass.
//
//   voxlane::log::module("db")->info("[DB] opened {}", path);
//
// Loggers may be taken before the process logger is installed (they then write through spdlog's
// default sinks) and may be kept: installing moves every existing logger to the new sinks and levels.
#pragma once

#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voxlane::log {

inline constexpr std::string_view k_crate = "voxlane_desktop_lib";

// "db" -> "voxlane_desktop_lib::db"; "" -> "voxlane_desktop_lib".
[[nodiscard]] std::string target_of(std::string_view module);

// The logger of one module (thread-safe, created on first use, the same object afterwards).
[[nodiscard]] std::shared_ptr<spdlog::logger> module(std::string_view name);

// The logger of the program's top module, target "voxlane_desktop_lib".
[[nodiscard]] std::shared_ptr<spdlog::logger> root();

// The logger for records that carry no module path (C libraries, code below the program's modules).
// It is also spdlog's default logger once the process logger is installed.
[[nodiscard]] std::shared_ptr<spdlog::logger> unattributed();

// The level threshold of one target ("" for records without a module path).
using LevelOf = std::function<spdlog::level::level_enum(std::string_view target)>;

// Installs the process logger: every logger, existing and future, writes to `sinks` with the level
// `level_of` gives its target. Called once by the program's start-up.
void install(std::vector<spdlog::sink_ptr> sinks, LevelOf level_of);

}  // namespace voxlane::log
