// An unbounded channel between threads: senders never block beyond a short lock, the receiver
// blocks until a message comes or every sender is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace voxlane::audio {

template <class T>
class Channel {
  public:
    // Queues the message; false when the receiving side has closed the channel.
    bool send(T message) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
            m_queue.push_back(std::move(message));
        }
        m_ready.notify_one();
        return true;
    }

    // The next message, or none once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty()) return std::nullopt;
        T message = std::move(m_queue.front());
        m_queue.pop_front();
        return message;
    }

    // The next message, or none when `deadline` passes first (`timed_out` set) or once the channel is
    // closed and drained. `wait_until` waits on the channel's condition as `Clock::wait_until` does.
    template <class WaitUntil>
    std::optional<T> receive_until(const WaitUntil& wait_until, bool& timed_out) {
        std::unique_lock lock(m_mutex);
        timed_out = false;
        while (!m_closed && m_queue.empty()) {
            if (!wait_until(m_ready, lock)) {
                timed_out = m_queue.empty() && !m_closed;
                if (timed_out) return std::nullopt;
            }
        }
        if (m_queue.empty()) return std::nullopt;
        T message = std::move(m_queue.front());
        m_queue.pop_front();
        return message;
    }

    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_queue;
    bool m_closed = false;
};

// The text a failed send reports.
inline constexpr const char* k_channel_closed = "sending on a closed channel";

}  // namespace voxlane::audio
