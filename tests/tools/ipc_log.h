// Waiting on the program's log through voxlane-ipc: the driver's stderr, read while a cheap command
// keeps its event output flowing (a recording's chunk events would otherwise fill the pipe and stall
// the thread that emits them).
#pragma once

#include <chrono>
#include <string>

#include "tools/ipc_client.h"
#include "tools/rig.h"

namespace voxlane::testing {

[[nodiscard]] inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
}

// Reads the events written so far by calling `command` (one without effects).
inline void pump(IpcClient& ipc, const char* command) { (void)ipc.call(command); }

// Waits until the driver's log holds `line` at least `n` times, pumping with `command`.
inline bool log_reaches(IpcClient& ipc, const char* command, const std::string& line, std::size_t n,
                        std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return PasteTarget::wait_until(
        [&] {
            pump(ipc, command);
            return occurrences(ipc.stderr_text(), line) >= n;
        },
        bound);
}

}  // namespace voxlane::testing
