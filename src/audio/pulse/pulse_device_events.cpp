/*
 * Subscribes to a PulseAudio server and runs the given callback on the calling thread for each
 * relevant notice. The callbacks on the loop thread only count notices or mark the loss, under the
 * stop's mutex, and the waiting loop turns the count into calls. A slow callback thus does not
 * hold up the loop thread, and a stop request is seen once the current call has returned.
 */
#include "audio/pulse/pulse_device_events.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/pulse/pulse_context.h"
#include "framework/log.h"

namespace voxlane::audio::pulse {

namespace {
std::shared_ptr<spdlog::logger> listener_log() { return log::module("audio_device_listener::pulse"); }

// Guarded by the stop's mutex, so that one wait covers a notice, a loss and a stop.
struct Notices {
    std::mutex& mutex;
    std::condition_variable& cv;
    // Counted rather than flagged: three notices during one callback lead to three more calls.
    std::uint64_t pending = 0;
    bool lost = false;
};
}  // namespace

bool is_device_notice(pa_subscription_event_type_t event) {
    // The event packs facility and type into one value, so each is masked out first: a new source
    // passes, a changed sink volume does not.
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) return type == PA_SUBSCRIPTION_EVENT_CHANGE;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK)
        return type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE;
    return false;
}

bool run_device_notifications(const std::function<void()>& callback, ListenerStop& stop, bool announce_connect) {
    auto pa = PulseContext::connect("Voxlane device listener");
    if (!pa) {
        listener_log()->error("[AudioDeviceListener] PulseAudio: connect failed: {}", pa.error());
        return false;
    }
    Notices notices{stop.mutex, stop.cv};
    {
        auto lock = (*pa)->lock();
        pa_context_set_subscribe_callback(
            (*pa)->context(),
            [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* user) {
                if (!is_device_notice(event)) return;
                auto* n = static_cast<Notices*>(user);
                {
                    std::lock_guard guard(n->mutex);
                    ++n->pending;
                }
                n->cv.notify_one();
            },
            &notices);
        struct Done {
            PulseContext* pa;
            int success = 0;
        } done{pa->get()};
        pa_operation* op = pa_context_subscribe(
            (*pa)->context(),
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                PA_SUBSCRIPTION_MASK_SERVER),
            [](pa_context*, int success, void* user) {
                auto* d = static_cast<Done*>(user);
                d->success = success;
                d->pa->signal();
            },
            &done);
        if (!(*pa)->wait_operation(op) || !done.success) {
            listener_log()->error("[AudioDeviceListener] PulseAudio: subscribe failed: {}", (*pa)->last_error());
            pa_context_set_subscribe_callback((*pa)->context(), nullptr, nullptr);
            return false;
        }
        // Replaces the handler set by connect(), which the wait above needs in order to wake when
        // the connection fails. No operation is waited for after this point, and the lock, held
        // since that wait returned, keeps a state change from slipping in between.
        pa_context_set_state_callback(
            (*pa)->context(),
            [](pa_context* c, void* user) {
                if (PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) return;
                auto* n = static_cast<Notices*>(user);
                {
                    std::lock_guard guard(n->mutex);
                    n->lost = true;
                }
                n->cv.notify_one();
            },
            &notices);
    }
    listener_log()->info("[AudioDeviceListener] PulseAudio: device notifications registered");
    if (announce_connect && callback) callback();
    // The callback may wait for the capture manager's lock: it runs here, never on the loop thread.
    bool stopped = false;
    for (;;) {
        std::unique_lock lock(notices.mutex);
        notices.cv.wait(lock, [&] { return notices.pending > 0 || notices.lost || stop.requested; });
        // A stop wins over notices still pending, while a loss ends the loop only after the
        // pending ones have been delivered.
        if (stop.requested) {
            stopped = true;
            break;
        }
        if (notices.pending == 0) break;
        --notices.pending;
        lock.unlock();
        if (callback) callback();
    }
    // Taken only after the stop's mutex has been released: the loop thread takes that mutex while
    // holding this lock, so the opposite order could deadlock.
    auto lock = (*pa)->lock();
    if (!stopped)
        listener_log()->error("[AudioDeviceListener] PulseAudio: connection lost: {}", (*pa)->last_error());
    // `notices` is destroyed before `pa`, whose loop is still running, so both callbacks that
    // point to it must be cleared first.
    pa_context_set_subscribe_callback((*pa)->context(), nullptr, nullptr);
    pa_context_set_state_callback((*pa)->context(), nullptr, nullptr);
    return true;
}

}  // namespace voxlane::audio::pulse
