// Pieces for driving the Fn-key hook on the test desktop: a clock the test sets, the real keyboard
// capture with a record of what it delivered, and a worker that only collects the channel's events.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hotkey/fn_key/windows_keyboard_hook.h"

namespace voxlane::test {

class ManualClock final : public hotkey::fn_key::HookClock {
  public:
    [[nodiscard]] std::uint64_t now_ms() const override { return m_now.load(); }
    void set(std::uint64_t now) { m_now.store(now); }

  private:
    std::atomic<std::uint64_t> m_now{1000};
};

// Waits on a condition over data guarded by one mutex, with a generous bound.
class Recorded {
  public:
    template <class F>
    bool wait(F done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return done(); });
    }

  protected:
    template <class F>
    void change(F apply) {
        {
            std::lock_guard lock(m_mutex);
            apply();
        }
        m_changed.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
};

// The platform's keyboard capture, keeping every key it hands the hook ("Trigger+", "Shift-", ...).
class RecordingCapture final : public platform::KeyboardCapture, public Recorded {
  public:
    RecordingCapture() : m_inner(platform::make_keyboard_capture()) {}
    std::expected<void, std::string> start(KeyHandler handler) override {
        return m_inner->start([this, handler = std::move(handler)](platform::CapturedKey key, bool down) {
            handler(key, down);
            static constexpr const char* names[] = {"Trigger", "Shift", "Alt", "Escape"};
            change([&] { m_keys.push_back(std::string(names[static_cast<int>(key)]) + (down ? "+" : "-")); });
        });
    }
    void stop() override { m_inner->stop(); }

    [[nodiscard]] std::size_t count(const std::string& key) const {
        std::lock_guard lock(m_mutex);
        return count_locked(key);
    }
    // Waits until `key` was delivered `n` times in all.
    bool wait_count(const std::string& key, std::size_t n) {
        return wait([&] { return count_locked(key) >= n; });
    }

  private:
    [[nodiscard]] std::size_t count_locked(const std::string& key) const {
        std::size_t n = 0;
        for (auto& k : m_keys) n += k == key;
        return n;
    }
    std::unique_ptr<platform::KeyboardCapture> m_inner;
    std::vector<std::string> m_keys;
};

// The worker a test gives the hook: it keeps every event, in order, as text.
class EventConsumer : public Recorded {
  public:
    hotkey::fn_key::FnKeyWorker worker() {
        return
            [this](hotkey::fn_key::FnKeyReceiver receiver, std::shared_ptr<hotkey::fn_key::KeyboardHookState>,
                   std::shared_ptr<hotkey::fn_key::StopFlag> stop) {
                while (!stop->is_set()) {
                    auto event = receiver.receive_for(std::chrono::milliseconds(100));
                    if (event) {
                        change([&] { m_events.push_back(hotkey::fn_key::to_string(*event)); });
                    } else if (event.error() == hotkey::fn_key::ReceiveError::Closed) {
                        return;
                    }
                }
            };
    }
    bool wait_count(std::size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return wait([&] { return m_events.size() >= n; }, bound);
    }
    [[nodiscard]] std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        change([&] { m_events.clear(); });
    }

  private:
    std::vector<std::string> m_events;
};

}  // namespace voxlane::test
