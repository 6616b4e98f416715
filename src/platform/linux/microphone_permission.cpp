// The microphone probes on PulseAudio. They use a connection of their own, so a probe can neither
// pause nor reconfigure the recording's stream.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "framework/log.h"
#include "platform/audio_input_probe.h"

namespace voxlane::platform {

namespace {

using namespace std::chrono_literals;
// Applies to each wait separately: finding the default microphone waits up to three times
// (connection, server info, source info), so it can block for about 9 s.
constexpr auto k_bound = 3s;
constexpr auto k_open_for = 500ms;

std::shared_ptr<spdlog::logger> insertion_log() { return log::module("text_insertion"); }

// A threaded main loop and a connected context; every member call but the constructor and the
// destructor is made with the loop locked.
class PulseConnection {
  public:
    PulseConnection() {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Voxlane microphone probe");
        if (!m_context) return;
        pa_context_set_state_callback(m_context, [](pa_context*, void* l) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
        }, m_loop);
        // Without autospawn, a probe never starts a sound server that is not already running.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        if (pa_threaded_mainloop_start(m_loop) < 0) return;
        // Set only once the loop thread runs, because the destructor may stop only a started loop.
        // Any earlier return leaves m_ready false, which is how callers learn of the failure.
        m_started = true;
        lock();
        m_ready = wait([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; });
        unlock();
    }
    ~PulseConnection() {
        // Stopping joins the loop thread, so no callback can run during the teardown; it must be
        // called without the lock, or that thread could never finish. The context uses the loop's
        // API and therefore goes before the loop is freed.
        if (m_started) pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_threaded_mainloop_free(m_loop);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] pa_context* context() const { return m_context; }
    [[nodiscard]] pa_threaded_mainloop* loop() const { return m_loop; }
    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }
    [[nodiscard]] std::string error() const { return pa_strerror(pa_context_errno(m_context)); }

    // With the lock: waits for `done`, giving up when the connection fails or the bound passes.
    template <class Done>
    bool wait(Done done) {
        // The condition is tested with the lock held, and the lock is held again on every return.
        // It is released only for the 5 ms sleep, which is when the loop thread can run the
        // callbacks that change what `done` reads. Testing `done` first means an answer that has
        // already arrived counts even if the connection has since failed.
        const auto deadline = std::chrono::steady_clock::now() + k_bound;
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) return false;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Timed so that a callback lost to a dropped connection cannot hang the caller.
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(5ms);
            pa_threaded_mainloop_lock(m_loop);
        }
        return true;
    }

  private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
    bool m_ready = false;
};

const char* k_no_device = "No default audio input device found";

}  // namespace

// Asks the server for the name of its default source, then looks that source up. An unreachable
// server, a timeout, an unset default and a monitor source are all reported as NoDevice;
// ConfigUnreadable is left for a source whose sample spec is invalid.
std::expected<DefaultInput, InputProbeError> find_default_microphone() {
    const auto no_device = std::unexpected(InputProbeError{InputProbeError::Kind::NoDevice, {}});
    PulseConnection pa;
    if (!pa.ready()) return no_device;
    pa.lock();
    struct Query {
        bool server_done = false;
        bool source_done = false;
        std::optional<std::string> id;
        bool found = false;
        bool monitor = false;
        pa_sample_spec spec{};
    } q;
    if (pa_operation* op = pa_context_get_server_info(
            pa.context(),
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* q = static_cast<Query*>(user);
                // The info belongs to PulseAudio and lasts only for this callback, so the name is
                // copied.
                if (info && info->default_source_name && *info->default_source_name) q->id = info->default_source_name;
                q->server_done = true;
            },
            &q))
        pa_operation_unref(op);
    const bool answered = pa.wait([&] { return q.server_done; });
    if (!answered || !q.id) {
        pa.unlock();
        return no_device;
    }
    if (pa_operation* op = pa_context_get_source_info_by_name(
            pa.context(), q.id->c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* user) {
                auto* q = static_cast<Query*>(user);
                // A lookup calls back once with the entry and eol 0, then once more with eol above
                // 0; an error gives a negative eol. An unknown name thus ends with source_done set
                // and found still false.
                if (eol != 0 || !info) {
                    q->source_done = true;
                    return;
                }
                q->found = true;
                // A monitor source records what a sink plays, not a microphone, so it is refused
                // below.
                q->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                q->spec = info->sample_spec;
            },
            &q))
        pa_operation_unref(op);
    const bool listed = pa.wait([&] { return q.source_done; });
    const std::string error = pa.error();
    pa.unlock();
    if (!listed || !q.found || q.monitor) return no_device;
    if (!pa_sample_spec_valid(&q.spec))
        return std::unexpected(InputProbeError{InputProbeError::Kind::ConfigUnreadable, error});
    return DefaultInput{*q.id, q.spec.channels, q.spec.rate};
}

// Opens no recording stream itself: the answer rests wholly on whether the lookup yields a device.
bool check_microphone_permission(const DefaultInputLookup& lookup) {
    const auto input = lookup();
    if (input) return true;
    if (input.error().kind == InputProbeError::Kind::NoDevice)
        insertion_log()->warn(k_no_device);
    else
        insertion_log()->warn("Microphone device found but config failed: {}", input.error().detail);
    return false;
}

// Succeeds only after a recording stream on the looked-up device has become ready and been held
// open for k_open_for.
bool open_microphone_for_permission(const DefaultInputLookup& lookup) {
    auto log = insertion_log();
    log->info("Requesting microphone access by opening the default input device");
    const auto input = lookup();
    if (!input) {
        if (input.error().kind == InputProbeError::Kind::NoDevice)
            log->warn(k_no_device);
        else
            log->warn("Failed to get default input config");
        return false;
    }
    PulseConnection pa;
    if (!pa.ready()) {
        log->warn("Failed to build input stream: {}", "sound server unreachable");
        return false;
    }
    pa.lock();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, input->sample_rate, input->channels};
    pa_stream* stream = pa_stream_new(pa.context(), "Voxlane microphone check", &spec, nullptr);
    if (!stream) {
        const auto error = pa.error();
        pa.unlock();
        log->warn("Failed to build input stream: {}", error);
        return false;
    }
    // Blocks are read and dropped; nothing keeps them.
    pa_stream_set_read_callback(
        stream,
        [](pa_stream* s, std::size_t, void*) {
            // A size of 0 means the buffer is empty and must not be dropped. A hole has null data
            // but a size above 0, and is dropped like a block.
            const void* data = nullptr;
            std::size_t n = 0;
            while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 && n > 0) pa_stream_drop(s);
        },
        nullptr);
    // Zero means only that the request was queued; the stream's state tells whether the device
    // really opened.
    bool built = pa_stream_connect_record(stream, input->id.c_str(), nullptr, PA_STREAM_NOFLAGS) == 0;
    if (built)
        built = pa.wait([&] {
            const auto state = pa_stream_get_state(stream);
            // A failed stream also ends the wait, rather than using up the whole bound, so the
            // state is checked once more afterwards to tell ready from failed.
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }) && pa_stream_get_state(stream) == PA_STREAM_READY;
    if (!built) {
        // Read while still locked and before the stream is released, so that no later operation
        // can replace the error.
        const auto error = pa.error();
        pa_stream_unref(stream);
        pa.unlock();
        log->warn("Failed to build input stream: {}", error);
        return false;
    }
    // The loop thread needs the lock to handle incoming audio, so it is not held during the sleep.
    pa.unlock();
    std::this_thread::sleep_for(k_open_for);
    pa.lock();
    // With the callback removed first, no read handler runs while the stream is being closed.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pa.unlock();
    log->info("Microphone access requested: the default input device opened");
    return true;
}

}  // namespace voxlane::platform
