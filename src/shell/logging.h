// The process logger: the log file under the local application-data folder and the filter and style
// from the environment.
#pragma once

#include <cstdint>
#include <filesystem>

namespace voxlane::shell {

// A log file larger than this is emptied at start; one of exactly this size is kept.
inline constexpr std::uintmax_t k_log_size_limit = 5ull * 1024 * 1024;

// $XDG_DATA_HOME/Voxlane/logs/voxlane.log ("./Voxlane/logs/voxlane.log" when the folder is unknown).
[[nodiscard]] std::filesystem::path log_file_path();

// Where the records go besides the log file.
enum class TerminalLog {
    // Standard error gets every record too (the tools beside the program).
    every_record,
    // The program's own start: with the log file open and VOXLANE_LOG unset, the terminal gets only
    // error records, and whatever else is written to standard error (GLib, WebKit's helper processes,
    // libraries) goes to the log file. Setting VOXLANE_LOG (VOXLANE_LOG=debug) shows every record.
    when_asked,
};

// Prepares the log folders (Voxlane/ and Voxlane/logs/, private to the user: the log names the
// applications and window titles dictated into) and the file, and installs the process logger
// (filter from VOXLANE_LOG, default "info"; colour style of the stderr-only layout from
// VOXLANE_LOG_STYLE). Nothing here is fatal: when the file cannot be opened the records go to
// standard error only. Call once, first thing.
void start_logging(TerminalLog terminal = TerminalLog::every_record);

// The terminal's standard error: where a quiet start moved it, else 2. For the lines a person is
// meant to read (the local service's).
[[nodiscard]] int terminal_fd();

// Points standard error back at the terminal when a quiet start moved it to the log file, so that a
// process started from here next (a restart) finds the terminal there, as this one did.
void restore_terminal_stderr();

}  // namespace voxlane::shell
