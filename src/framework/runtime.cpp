#include "framework/runtime.h"

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <map>
#include <mutex>

namespace voxlane::framework {

namespace {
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

struct Runtime::Impl {
    boost::asio::thread_pool workers;
    boost::asio::thread_pool blocking;
    std::mutex mutex;
    std::map<TimerId, std::shared_ptr<boost::asio::steady_timer>> timers;
    TimerId next_id = 1;
    Impl(std::size_t w, std::size_t b) : workers(w), blocking(b) {}
};

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : m_impl(std::make_unique<Impl>(workers, blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(Task task) { boost::asio::post(m_impl->workers, guarded(std::move(task))); }

void Runtime::spawn_blocking(Task task) { boost::asio::post(m_impl->blocking, guarded(std::move(task))); }

Runtime::TimerId Runtime::after(std::chrono::milliseconds delay, Task task) {
    auto timer = std::make_shared<boost::asio::steady_timer>(m_impl->workers, delay);
    TimerId id;
    {
        std::lock_guard lock(m_impl->mutex);
        id = m_impl->next_id++;
        m_impl->timers.emplace(id, timer);
    }
    timer->async_wait([this, id, task = guarded(std::move(task))](const boost::system::error_code& ec) {
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->timers.erase(id);
        }
        if (!ec) task();
    });
    return id;
}

bool Runtime::cancel(TimerId id) {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end()) return false;
    it->second->cancel();
    m_impl->timers.erase(it);
    return true;
}

void Runtime::shutdown() {
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& [id, timer] : m_impl->timers) timer->cancel();
    }
    m_impl->workers.join();
    m_impl->blocking.join();
}

}  // namespace voxlane::framework
