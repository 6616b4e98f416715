// The asynchronous runtime: a task pool, a pool for blocking work and timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace voxlane::framework {

class Runtime {
  public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    Runtime(std::size_t workers, std::size_t blocking_threads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs the task on the task pool. Exceptions thrown by a task are caught and logged.
    void spawn(Task task);
    // Runs the task on the pool for blocking work (insertion, focus restore, file and network I/O).
    void spawn_blocking(Task task);
    // Runs the task on the task pool after the delay; returns an id for cancel().
    TimerId after(std::chrono::milliseconds delay, Task task);
    // Cancels a timer that has not fired yet. Returns whether it was cancelled.
    bool cancel(TimerId id);
    // Waits for queued work to finish and stops the pools.
    void shutdown();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace voxlane::framework
