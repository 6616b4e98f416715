#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace voxlane::test {

// Polls `condition` every `poll` until it holds or `bound` has passed; true when it held. Tests wait
// on conditions with generous bounds instead of fixed sleeps.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(20),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace voxlane::test
