/*
 * Runs the Fn-key machinery from start to stop: key events reach the state machine on the
 * capture's thread, quick-tap timeouts come from a polling thread, and both send through the
 * channel to the caller's worker. The threads share one `KeyboardHookState` and one stop flag by
 * shared pointer. `start` brings the worker up before the key is grabbed; `stop` sets the flag and
 * ends the capture before it joins the other two.
 */
#include "hotkey/fn_key/windows_keyboard_hook.h"

#include <pthread.h>

#include "framework/log.h"

namespace voxlane::hotkey::fn_key {

namespace {

constexpr auto k_buffer_period = std::chrono::milliseconds(50);

auto hook_log() { return log::module("fn_key"); }

}  // namespace

// The sleep comes before the tick, so a timeout is noticed up to about 50 ms late: a quick tap
// released at 1000 is due at 1500 and reported by about 1550.
void buffer_thread(std::shared_ptr<KeyboardHookState> state, std::shared_ptr<StopFlag> stop_flag,
                   std::shared_ptr<const HookClock> clock) {
    hook_log()->info("Buffer processing thread started (double-tap timeout only)");
    while (!stop_flag->sleep_for(k_buffer_period)) (void)buffer_tick(*state, clock->now_ms());
    hook_log()->info("Buffer processing thread stopped");
}

WindowsKeyboardHook::WindowsKeyboardHook(std::unique_ptr<platform::KeyboardCapture> capture,
                                         std::shared_ptr<const HookClock> clock)
    : m_capture(capture ? std::move(capture) : platform::make_keyboard_capture()),
      m_clock(clock ? std::move(clock) : std::make_shared<SteadyHookClock>()) {}

// A `std::thread` destroyed while joinable ends the process, so both threads must be joined before
// the members go.
WindowsKeyboardHook::~WindowsKeyboardHook() { stop(); }

std::expected<void, std::string> WindowsKeyboardHook::start(FnKeyWorker worker) {
    if (m_is_running.load()) return {};
    // The flag is still set after an earlier stop; left so, the new buffer thread would end at its
    // first sleep.
    m_stop_flag->clear();
    auto [sender, receiver] = fn_key_channel(k_fn_key_channel_capacity);
    auto state = std::make_shared<KeyboardHookState>(std::move(sender));
    m_state = state;
    HOOK_STATE.publish(state);

    // `mutable` lets the body move its captures into the worker. A `std::exception` is logged here
    // because one leaving the thread would end the process.
    m_worker_thread = std::thread(
        [worker = std::move(worker), receiver = std::move(receiver), state, stop = m_stop_flag]() mutable {
            pthread_setname_np(pthread_self(), "voxlane-fn-work");
            if (!worker) return;
            try {
                worker(std::move(receiver), std::move(state), std::move(stop));
            } catch (const std::exception& e) {
                hook_log()->error("Fn key worker failed: {}", e.what());
            }
        });
    m_buffer_thread = std::thread([state, stop = m_stop_flag, clock = m_clock] {
        pthread_setname_np(pthread_self(), "voxlane-fn-buffer");
        try {
            buffer_thread(state, stop, clock);
        } catch (const std::exception& e) {
            hook_log()->error("Fn key buffer thread failed: {}", e.what());
        }
    });
    if (m_parking.park) m_parking.park();
    auto installed = m_capture->start([clock = m_clock](platform::CapturedKey key, bool down) {
        keyboard_hook_callback(key, down, *clock);
    });
    // `stop` does nothing until `m_is_running` is set, so a failed start has to undo its own
    // steps. The joins also leave both thread members free to be assigned by the next start.
    if (!installed) {
        const auto text = "Failed to install keyboard hook: " + installed.error();
        hook_log()->error("{}", text);
        m_stop_flag->set();
        join_threads();
        HOOK_STATE.clear_if(m_state);
        m_state.reset();
        if (m_parking.resume) m_parking.resume();
        return std::unexpected(text);
    }
    hook_log()->info("Low-level keyboard hook installed successfully");
    m_is_running.store(true);
    hook_log()->info("Windows keyboard hook started (Insert key trigger)");
    return {};
}

void WindowsKeyboardHook::stop() {
    if (!m_is_running.load()) return;
    m_stop_flag->set();
    // The capture's stop wakes its thread, which lets the grab go with its connection, and joins it.
    m_capture->stop();
    if (m_parking.resume) m_parking.resume();
    join_threads();
    HOOK_STATE.clear_if(m_state);
    m_state.reset();
    m_is_running.store(false);
    hook_log()->info("Windows keyboard hook stopped");
}

void WindowsKeyboardHook::join_threads() {
    if (m_worker_thread.joinable()) m_worker_thread.join();
    if (m_buffer_thread.joinable()) m_buffer_thread.join();
}

}  // namespace voxlane::hotkey::fn_key
