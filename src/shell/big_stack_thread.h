#pragma once

#include <cstddef>
#include <functional>

namespace voxlane::shell {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it. Returns false when the
// thread cannot be created (nothing ran).
[[nodiscard]] bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace voxlane::shell
