// Device notices from the PulseAudio server, on a connection and main loop of their own.
#pragma once

#include <pulse/def.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace voxlane::audio::pulse {

// A source or sink added or removed, or a server change (a new default device). Property changes
// of a source or sink (volume, mute, suspend, a stream corked) are not device notices.
[[nodiscard]] bool is_device_notice(pa_subscription_event_type_t event);

// Asked from another thread to end the listening: wakes its waits at once. The listener's own
// notices wait under the same mutex, so that one wait covers a notice, a loss and a stop.
struct ListenerStop {
    std::mutex mutex;
    std::condition_variable cv;
    bool requested = false;  // guarded by `mutex`

    void request() {
        {
            std::lock_guard lock(mutex);
            requested = true;
        }
        cv.notify_all();
    }
    [[nodiscard]] bool is_requested() {
        std::lock_guard lock(mutex);
        return requested;
    }
    // Waits up to `span`; true when the stop was asked for.
    [[nodiscard]] bool wait_for(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, span, [&] { return requested; });
    }
};

// Connects, subscribes, then calls `callback` on the calling thread once per notice until `stop` is
// asked for; with `announce_connect` also once right after subscribing (a reconnection: the devices
// may have changed while the server was away). Returns when stopped (true) or when the connection
// cannot be made or is lost, after an error log: true when it had been subscribed.
bool run_device_notifications(const std::function<void()>& callback, ListenerStop& stop,
                              bool announce_connect = false);

}  // namespace voxlane::audio::pulse
