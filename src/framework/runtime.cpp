/*
 * Runs tasks on three groups of threads, each driving its own io_context, and builds timers and a
 * task lock on top of them. Timers wait on the workers' context and are listed in a map; the mutex
 * over that map also orders after() and cancel() against the start of shutdown(). AsyncMutex hands
 * ownership around as a Guard: when one ends, release() either frees the lock or starts the next
 * waiter, on the worker pool or directly on the releasing thread.
 */
#include "framework/runtime.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace voxlane::framework {

namespace {
// An exception leaving a handler would come out of run() and, uncaught in the thread function, end
// the process.
Runtime::Task guarded(Runtime::Task task) {
    return [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("[Runtime] task failed: {}", e.what());
        } catch (...) {
            spdlog::error("[Runtime] task failed with an unknown exception");
        }
    };
}
}  // namespace

// Threads that run one io_context, named so they can be told apart in a debugger or `top -H`.
class NamedPool {
  public:
    // The work guard keeps run() from returning while the queue is empty.
    NamedPool(std::size_t threads, const char* name) : m_guard(boost::asio::make_work_guard(m_context)) {
        // At least one thread, since a pool with none would queue tasks and run nothing.
        for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) {
            m_threads.emplace_back([this, name] {
                pthread_setname_np(pthread_self(), name);
                m_context.run();
            });
        }
    }
    ~NamedPool() { join(); }
    boost::asio::io_context& context() { return m_context; }
    // Lets the threads finish the queued work, then waits for them.
    void join() {
        // Without the guard, run() returns once no handler or pending wait is left. Calling this
        // again is fine, as shutdown() followed by the destructor does: joined or detached threads
        // are no longer joinable.
        m_guard.reset();
        for (auto& t : m_threads) {
            if (!t.joinable()) continue;
            // A pool shut down from one of its own tasks cannot wait for itself.
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }

  private:
    // Declared first because the guard is built from it; it is also destroyed last, after the
    // guard and the thread objects.
    boost::asio::io_context m_context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_guard;
    std::vector<std::thread> m_threads;
};

struct Runtime::Impl {
    NamedPool workers;
    NamedPool blocking;
    NamedPool uploads;
    std::mutex mutex;
    std::map<TimerId, std::shared_ptr<boost::asio::steady_timer>> timers;
    // Starts at 1, which leaves 0 free for after() to return when no timer was set.
    TimerId next_id = 1;
    std::atomic<bool> stopping{false};
    // Thread names stay within the 15 characters Linux keeps.
    Impl(std::size_t w, std::size_t b)
        : workers(w, "voxlane-worker"), blocking(b, "voxlane-block"), uploads(1, "voxlane-upload") {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : m_impl(std::make_unique<Impl>(workers, blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(Task task) { boost::asio::post(m_impl->workers.context(), guarded(std::move(task))); }

void Runtime::spawn_blocking(Task task) {
    boost::asio::post(m_impl->blocking.context(), guarded(std::move(task)));
}

void Runtime::spawn_upload(Task task) { boost::asio::post(m_impl->uploads.context(), guarded(std::move(task))); }

Runtime::TimerId Runtime::after(std::chrono::milliseconds delay, Task task) {
    auto timer = std::make_shared<boost::asio::steady_timer>(m_impl->workers.context(), delay);
    TimerId id;
    {
        std::lock_guard lock(m_impl->mutex);
        // A timer set while the pools stop would hold the task pool up until it fires.
        if (m_impl->stopping) return 0;
        id = m_impl->next_id++;
        m_impl->timers.emplace(id, timer);
    }
    // A cancelled wait also calls this handler, with an error code: the entry goes but the task
    // does not run. The task runs outside the lock, so it may itself call after() or cancel().
    timer->async_wait([this, id, task = guarded(std::move(task))](const boost::system::error_code& ec) {
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->timers.erase(id);
        }
        if (!ec) task();
    });
    return id;
}

// The handler erases its entry before it runs the task, so the id of a task that has begun gives
// false, as does 0.
bool Runtime::cancel(TimerId id) {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end()) return false;
    it->second->cancel();
    m_impl->timers.erase(it);
    return true;
}

void Runtime::spawn_blocking_with_timeout(Task work, std::chrono::milliseconds limit,
                                          std::function<void(bool)> done) {
    // Shared by the timer and the work; the exchange lets just the first of them call `done`. With
    // a limit of 100 ms and work of 150 ms, the timer reports false at 100, and finish(true) at
    // 150 does nothing.
    struct Race {
        std::atomic<bool> decided{false};
        std::function<void(bool)> done;
        void finish(bool in_time) {
            if (!decided.exchange(true)) done(in_time);
        }
    };
    auto race = std::make_shared<Race>();
    race->done = std::move(done);
    TimerId timer = after(limit, [race] { race->finish(false); });
    // If `work` throws, guarded() logs it and finish(true) is skipped, which leaves the timer to
    // report false.
    spawn_blocking([this, race, timer, work = std::move(work)] {
        work();
        race->finish(true);
        (void)cancel(timer);
    });
}

boost::asio::any_io_executor Runtime::executor() { return m_impl->workers.context().get_executor(); }

bool Runtime::stopping() const { return m_impl->stopping; }

void Runtime::shutdown() {
    {
        // Taken together with the flag, the lock leaves a new timer two ways: it is already in the
        // map here, or after() refuses it.
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
        for (auto& [id, timer] : m_impl->timers) timer->cancel();
    }
    // Uploads go first: each may take up to its request time-out, and their retries need the task
    // pool's timers, which are gone. The queued ones see stopping() and end at once.
    m_impl->uploads.join();
    m_impl->workers.join();
    // Joined after the workers, because their last tasks may still queue blocking work, which then
    // gets run too.
    m_impl->blocking.join();
}

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        // A lock already held by this guard is released before the other one is taken over.
        unlock();
        m_mutex = std::exchange(other.m_mutex, nullptr);
    }
    return *this;
}

void AsyncMutex::Guard::unlock() {
    // The pointer is cleared before the release, so a second unlock() or the destructor finds
    // nothing to do.
    if (auto* mutex = std::exchange(m_mutex, nullptr)) mutex->release();
}

void AsyncMutex::lock(std::function<void(Guard)> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_locked) {
            m_waiters.push_back({std::move(task), true});
            return;
        }
        m_locked = true;
    }
    // Posted even when the lock was free, so the task does not run inside the caller's lock()
    // call.
    m_runtime.spawn([this, task = std::move(task)] { task(Guard(this)); });
}

AsyncMutex::Guard AsyncMutex::lock_blocking() {
    std::promise<Guard> handed;
    auto future = handed.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (!m_locked) {
            m_locked = true;
            return Guard(this);
        }
        // The releasing thread fulfils the promise itself, so waking this thread needs no free
        // worker. The reference to the local promise holds because this function waits for the
        // value.
        m_waiters.push_back({[&handed](Guard g) { handed.set_value(std::move(g)); }, false});
    }
    return future.get();
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
    std::lock_guard lock(m_mutex);
    if (m_locked) return std::nullopt;
    m_locked = true;
    return Guard(this);
}

void AsyncMutex::release() {
    Waiter next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        // The lock passes straight to the next waiter: nobody can slip in between.
        next = std::move(m_waiters.front());
        m_waiters.pop_front();
    }
    // m_mutex is already let go here, so the next holder can use this lock at once without a
    // deadlock. m_locked stays true throughout the handover.
    if (next.on_pool) {
        m_runtime.spawn([this, task = std::move(next.task)] { task(Guard(this)); });
    } else {
        next.task(Guard(this));
    }
}

}  // namespace voxlane::framework
