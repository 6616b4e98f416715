// The asynchronous runtime: a task pool, a pool for blocking work, the upload thread and timers.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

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
    // Runs the task on the upload thread: uploads go one at a time, apart from the blocking pool, so a
    // slow storage service never holds up insertion, commands or transcription.
    void spawn_upload(Task task);
    // Runs the task on the task pool after the delay; returns an id for cancel().
    TimerId after(std::chrono::milliseconds delay, Task task);
    // Cancels a timer that has not fired yet. Returns whether it was cancelled.
    bool cancel(TimerId id);
    // Runs `work` on the blocking pool and calls `done(true)` when it finished within `limit`, else
    // `done(false)` once the limit has passed (the work still runs to its end; its late finish is ignored).
    // `done` runs exactly once, on a pool thread.
    void spawn_blocking_with_timeout(Task work, std::chrono::milliseconds limit,
                                     std::function<void(bool)> done);
    // The task pool's executor, for asynchronous I/O and timers whose handlers run as tasks.
    [[nodiscard]] boost::asio::any_io_executor executor();
    // Whether shutdown() has begun: long work (an upload) asks it to end early.
    [[nodiscard]] bool stopping() const;
    // Stops the pools: timers are cancelled and later ones never fire; the upload thread's tasks are
    // to end early by asking stopping() (what they would have sent stays where the next run finds it);
    // then it waits for the upload thread and the task and blocking pools' queued work.
    void shutdown();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A lock for tasks: one holder at a time, waiters served in arrival order. An asynchronous waiter
// does not hold a pool thread while it waits: its continuation runs on the task pool once the lock
// is its own.
class AsyncMutex {
  public:
    class Guard {
      public:
        Guard() = default;
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }
        // Releases the lock early; the next waiter gets it.
        void unlock();
        [[nodiscard]] bool owns_lock() const { return m_mutex != nullptr; }

      private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        AsyncMutex* m_mutex = nullptr;
    };

    explicit AsyncMutex(Runtime& runtime) : m_runtime(runtime) {}
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Runs `task` on the task pool with the lock held; the lock is released when the task's guard goes.
    void lock(std::function<void(Guard)> task);
    // Blocks the calling thread until it holds the lock (for threads outside the task pool).
    [[nodiscard]] Guard lock_blocking();
    // The lock when it is free at once, else none.
    [[nodiscard]] std::optional<Guard> try_lock();

  private:
    struct Waiter {
        std::function<void(Guard)> task;
        bool on_pool = true;  // false: hand the guard over on the releasing thread (a blocked waiter)
    };
    void release();

    Runtime& m_runtime;
    std::mutex m_mutex;
    bool m_locked = false;
    std::deque<Waiter> m_waiters;
};

}  // namespace voxlane::framework
