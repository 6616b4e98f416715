// A bounded channel of Fn-key events from the hook's threads to the worker. Sending never blocks: a
// full channel or a gone receiver drops the event, so the keyboard path never waits for the worker.
// The channel closes once every sender is gone and the queued events are taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "hotkey/fn_key/fn_key_event.h"

namespace voxlane::hotkey::fn_key {

inline constexpr std::size_t k_fn_key_channel_capacity = 16;

enum class ReceiveError { Timeout, Closed };

namespace detail {

struct ChannelCore {
    explicit ChannelCore(std::size_t capacity) : capacity(capacity) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FnKeyEvent> queue;
    const std::size_t capacity;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

class FnKeySender;
class FnKeyReceiver;

// A new channel holding at most `capacity` unreceived events.
[[nodiscard]] inline std::pair<FnKeySender, FnKeyReceiver> fn_key_channel(
    std::size_t capacity = k_fn_key_channel_capacity);

class FnKeySender {
  public:
    FnKeySender(const FnKeySender& other) : m_core(other.m_core) { add_sender(); }
    FnKeySender& operator=(const FnKeySender& other) {
        if (this != &other) {
            release();
            m_core = other.m_core;
            add_sender();
        }
        return *this;
    }
    FnKeySender(FnKeySender&& other) noexcept : m_core(std::move(other.m_core)) {}
    FnKeySender& operator=(FnKeySender&& other) noexcept {
        if (this != &other) {
            release();
            m_core = std::move(other.m_core);
        }
        return *this;
    }
    ~FnKeySender() { release(); }

    // False when the event was dropped: the channel is full or its receiver is gone.
    bool try_send(FnKeyEvent event) {
        if (!m_core) return false;
        {
            std::lock_guard lock(m_core->mutex);
            if (!m_core->receiver_alive || m_core->queue.size() >= m_core->capacity) return false;
            m_core->queue.push_back(std::move(event));
        }
        m_core->changed.notify_one();
        return true;
    }

  private:
    friend std::pair<FnKeySender, FnKeyReceiver> fn_key_channel(std::size_t capacity);
    explicit FnKeySender(std::shared_ptr<detail::ChannelCore> core) : m_core(std::move(core)) {
        add_sender();
    }
    void add_sender() {
        if (!m_core) return;
        std::lock_guard lock(m_core->mutex);
        ++m_core->senders;
    }
    void release() {
        if (!m_core) return;
        {
            std::lock_guard lock(m_core->mutex);
            --m_core->senders;
        }
        m_core->changed.notify_all();
        m_core.reset();
    }
    std::shared_ptr<detail::ChannelCore> m_core;
};

class FnKeyReceiver {
  public:
    FnKeyReceiver(FnKeyReceiver&&) noexcept = default;
    FnKeyReceiver& operator=(FnKeyReceiver&&) noexcept = default;
    FnKeyReceiver(const FnKeyReceiver&) = delete;
    FnKeyReceiver& operator=(const FnKeyReceiver&) = delete;
    ~FnKeyReceiver() {
        if (!m_core) return;
        std::lock_guard lock(m_core->mutex);
        m_core->receiver_alive = false;
        m_core->queue.clear();
    }

    // The next event; Timeout when none came within `timeout`, Closed when none is queued and no
    // sender is left.
    [[nodiscard]] std::expected<FnKeyEvent, ReceiveError> receive_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_core->mutex);
        m_core->changed.wait_for(lock, timeout,
                                 [&] { return !m_core->queue.empty() || m_core->senders == 0; });
        if (!m_core->queue.empty()) {
            auto event = std::move(m_core->queue.front());
            m_core->queue.pop_front();
            return event;
        }
        return std::unexpected(m_core->senders == 0 ? ReceiveError::Closed : ReceiveError::Timeout);
    }

  private:
    friend std::pair<FnKeySender, FnKeyReceiver> fn_key_channel(std::size_t capacity);
    explicit FnKeyReceiver(std::shared_ptr<detail::ChannelCore> core) : m_core(std::move(core)) {}
    std::shared_ptr<detail::ChannelCore> m_core;
};

inline std::pair<FnKeySender, FnKeyReceiver> fn_key_channel(std::size_t capacity) {
    auto core = std::make_shared<detail::ChannelCore>(capacity);
    return {FnKeySender(core), FnKeyReceiver(core)};
}

}  // namespace voxlane::hotkey::fn_key
