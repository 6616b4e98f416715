/*
 * Brings up a PulseAudio connection on its own loop thread and lets other threads block on it with
 * a time limit. A caller holds the loop lock while it starts a request and waits; the wait gives
 * up the lock, the loop thread runs the callback, and its signal() makes the waiter test its
 * condition again. The handshake in connect() uses the same wait as later operations.
 */
#include "audio/pulse/pulse_context.h"

#include <sys/time.h>

namespace voxlane::audio::pulse {

namespace {
struct Expiry {
    bool expired = false;
    PulseContext* context = nullptr;
};
}  // namespace

std::expected<std::shared_ptr<PulseContext>, std::string> PulseContext::connect(std::string_view client_name,
                                                                                 std::chrono::milliseconds bound) {
    std::shared_ptr<PulseContext> self(new PulseContext());
    self->m_loop = pa_threaded_mainloop_new();
    if (!self->m_loop) return std::unexpected(std::string("cannot create the sound server main loop"));
    const std::string name(client_name);
    self->m_context = pa_context_new(pa_threaded_mainloop_get_api(self->m_loop), name.c_str());
    if (!self->m_context) return std::unexpected(std::string("cannot create the sound server context"));
    pa_context_set_state_callback(
        self->m_context, [](pa_context*, void* user) { static_cast<PulseContext*>(user)->signal(); }, self.get());
    if (pa_context_connect(self->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(self->last_error());
    if (pa_threaded_mainloop_start(self->m_loop) < 0)
        return std::unexpected(std::string("cannot start the sound server main loop"));
    // Declared after `self`, so on a failure return the lock is released before the destructor
    // stops the loop.
    auto lock = self->lock();
    const bool ready = self->wait_until(
        [&] { return pa_context_get_state(self->m_context) == PA_CONTEXT_READY; }, bound);
    if (!ready) {
        if (!self->good()) return std::unexpected(self->last_error());
        return std::unexpected(std::string("timed out connecting to the sound server"));
    }
    return self;
}

// Stopping joins the loop thread, after which the context can be taken down without the lock. It
// must therefore run outside the loop thread and without the lock held. Members are null when
// connect() failed early.
PulseContext::~PulseContext() {
    if (m_loop) pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) pa_threaded_mainloop_free(m_loop);
}

bool PulseContext::good() const { return m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }

std::string PulseContext::last_error() const {
    // A code of 0 would read as success, so it is reported as an unknown error.
    const int err = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
    return pa_strerror(err ? err : PA_ERR_UNKNOWN);
}

bool PulseContext::wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    if (done()) return true;
    const pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    Expiry expiry{false, this};
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(bound.count()) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(
        const_cast<pa_mainloop_api*>(api), &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            auto* e = static_cast<Expiry*>(user);
            e->expired = true;
            e->context->signal();
        },
        &expiry);
    bool ok = false;
    for (;;) {
        // A signal wakes every waiter, so waking only means to look again. The condition is tested
        // before the expiry, so a result that arrives together with the time limit still counts.
        if (done()) {
            ok = true;
            break;
        }
        if (expiry.expired || !good()) break;
        pa_threaded_mainloop_wait(m_loop);
    }
    // `expiry` is on this stack frame, so the timer must be gone before returning.
    api->time_free(timer);
    return ok;
}

bool PulseContext::wait_operation(pa_operation* op, std::chrono::milliseconds bound) {
    if (!op) return false;
    const bool done = wait_until([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, bound);
    // Cancelling keeps the callback from running later on data that the caller has already given
    // up.
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

}  // namespace voxlane::audio::pulse
