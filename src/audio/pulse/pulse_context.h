// One connection to the PulseAudio server on its own threaded main loop, with blocking helpers for
// the threads that use it. Shared by capture, device listing and the device listener; playback
// builds its streams on the same helper.
//
//   auto pa = PulseContext::connect("Voxlane", std::chrono::seconds(3));
//   auto lock = (*pa)->lock();                       // the loop lock, as RAII
//   pa_operation* op = pa_context_get_server_info((*pa)->context(), cb, &data);  // cb calls signal()
//   (*pa)->wait_operation(op, std::chrono::seconds(2));
//
// Every call but signal() is made from outside the loop thread; callbacks run on the loop thread
// with the lock held and must not block.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace voxlane::audio::pulse {

inline constexpr auto k_server_bound = std::chrono::seconds(3);

class PulseContext {
  public:
    // Connects without autospawning a server; fails with the server's error text, or
    // "timed out connecting to the sound server" after `bound`.
    [[nodiscard]] static std::expected<std::shared_ptr<PulseContext>, std::string> connect(
        std::string_view client_name, std::chrono::milliseconds bound = k_server_bound);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    class Lock {
      public:
        explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* m_loop;
    };
    [[nodiscard]] Lock lock() { return Lock(m_loop); }

    [[nodiscard]] pa_context* context() const { return m_context; }
    [[nodiscard]] pa_threaded_mainloop* loop() const { return m_loop; }
    // With the lock held: whether the connection is still usable.
    [[nodiscard]] bool good() const;
    // The same for a caller without the lock: the context's state is written on the loop thread, so it
    // is read under the loop's lock.
    [[nodiscard]] bool good_under_lock() {
        auto held = lock();
        return good();
    }
    // The server's text for the last failure on this connection.
    [[nodiscard]] std::string last_error() const;

    // Wakes the waiters; the only call allowed from callbacks on the loop thread.
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    // With the lock held: waits until `done` holds; false when the connection fails or `bound` passes.
    [[nodiscard]] bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // With the lock held: waits for the operation to finish (its callback must call signal()) and
    // unreferences it; false for a null operation, a failed connection or after `bound`.
    [[nodiscard]] bool wait_operation(pa_operation* op, std::chrono::milliseconds bound = k_server_bound);

    // The callback pointer for C callbacks that only need to wake the waiters.
    static void signal_cb(void* self) { static_cast<PulseContext*>(self)->signal(); }

  private:
    PulseContext() = default;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

}  // namespace voxlane::audio::pulse
