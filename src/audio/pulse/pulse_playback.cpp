/*
 * Plays sounds without waiting for them to end. play() scales the samples into a heap object,
 * starts a stream for it and returns; from then on the loop thread feeds the stream, drains it and
 * frees the object. The connection and the name of its default output are kept between plays and
 * looked up again only when the connection has gone bad. A failure up to the connect request is
 * returned to the caller; a later failure of the stream is only logged.
 */
#include "audio/pulse/pulse_playback.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "audio/pulse/pulse_context.h"
#include "audio/reconnect_backoff.h"
#include "framework/log.h"

namespace voxlane::audio::pulse {

namespace {

// One play: owns the scaled copy of the samples and frees itself, and its stream, once the stream
// has drained or failed. Every callback runs on the loop thread with the lock held.
struct Play {
    pa_stream* stream = nullptr;
    std::vector<float> samples;
    std::size_t written = 0;  // bytes
    bool draining = false;

    [[nodiscard]] std::size_t total() const { return samples.size() * sizeof(float); }

    // Deletes this object, so the caller must not touch it afterwards. Clearing the callbacks
    // first keeps the disconnect from calling back into it.
    void finish() {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        delete this;
    }

    // The server asks for a number of bytes, possibly many times. With 6000 samples (24000 bytes)
    // and requests of 16384, the first call writes 16384 and the second writes the remaining 7616
    // and starts the drain. An empty sound goes straight to the drain.
    static void on_write(pa_stream* s, std::size_t requested, void* user) {
        auto* play = static_cast<Play*>(user);
        const auto* bytes = reinterpret_cast<const char*>(play->samples.data());
        while (requested > 0 && play->written < play->total()) {
            const std::size_t n = std::min(requested, play->total() - play->written);
            if (pa_stream_write(s, bytes + play->written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            play->written += n;
            requested -= n;
        }
        // `draining` keeps a further request from starting a second drain, which would lead to a
        // second finish().
        if (play->written >= play->total() && !play->draining) {
            play->draining = true;
            // Only the reference to the operation is given up here; the drain itself goes on. A
            // null operation means that on_drained will not come, so the object is freed at once.
            if (pa_operation* op = pa_stream_drain(s, on_drained, play))
                pa_operation_unref(op);
            else
                play->finish();
        }
    }

    static void on_drained(pa_stream*, int, void* user) { static_cast<Play*>(user)->finish(); }

    static void on_state(pa_stream* s, void* user) {
        if (pa_stream_get_state(s) != PA_STREAM_FAILED) return;
        log::module("audio_playback")
            ->error("[AudioPlayback] Failed to create sink: {}", pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        static_cast<Play*>(user)->finish();
    }
};

// The connection and default output of one look at the server.
struct Output {
    std::shared_ptr<PulseContext> pa;
    std::string sink;
};

std::expected<Output, std::string> connect_output() {
    auto pa = PulseContext::connect("Voxlane feedback");
    if (!pa) return std::unexpected(pa.error());
    std::optional<std::string> sink;
    {
        auto lock = (*pa)->lock();
        struct Query {
            PulseContext* pa;
            std::optional<std::string>* sink;
        } query{pa->get(), &sink};
        pa_operation* op = pa_context_get_server_info(
            (*pa)->context(),
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* q = static_cast<Query*>(user);
                if (info && info->default_sink_name && *info->default_sink_name) *q->sink = info->default_sink_name;
                q->pa->signal();
            },
            &query);
        if (!(*pa)->wait_operation(op)) return std::unexpected((*pa)->last_error());
    }
    // The query can succeed without naming a sink, which counts as an error here.
    if (!sink) return std::unexpected("no default output device");
    return Output{std::move(*pa), std::move(*sink)};
}

class PulseSoundOutput final : public SoundOutput {
  public:
    explicit PulseSoundOutput(Output output) : m_output(std::move(output)) {}

    std::expected<void, std::string> play(const SoundBuffer& sound, float gain) override {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, sound.sample_rate, static_cast<std::uint8_t>(sound.channels)};
        if (!pa_sample_spec_valid(&spec)) return std::unexpected("unsupported sample format");
        auto output = current();
        if (!output) return std::unexpected(output.error());
        // The scaled copy is made before the lock is taken, so the loop thread is not held up
        // meanwhile, and the caller's buffer is no longer needed once play() returns.
        auto play = std::make_unique<Play>();
        play->samples.resize(sound.samples.size());
        std::transform(sound.samples.begin(), sound.samples.end(), play->samples.begin(),
                       [gain](float s) { return s * gain; });

        auto& pa = output->pa;
        auto lock = pa->lock();
        // The connection can fail between the check in current() and this lock.
        if (!pa->good()) return std::unexpected(pa->last_error());
        play->stream = pa_stream_new(pa->context(), "Voxlane feedback sound", &spec, nullptr);
        if (!play->stream) return std::unexpected(pa->last_error());
        pa_stream_set_state_callback(play->stream, Play::on_state, play.get());
        pa_stream_set_write_callback(play->stream, Play::on_write, play.get());
        if (pa_stream_connect_playback(play->stream, output->sink.c_str(), nullptr, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) < 0) {
            auto error = pa->last_error();
            pa_stream_unref(play->stream);
            return std::unexpected(std::move(error));
        }
        // The lock is still held, so no callback from the loop thread can free the object before
        // this hand-over. Up to here, an early return leaves the freeing to the unique_ptr.
        play.release();  // the stream's callbacks own it now
        return {};
    }

  private:
    // The live connection; after the server went away a new one, tried no more often than the
    // back-off allows so that sounds played while it stays away cost nothing.
    std::expected<Output, std::string> current() {
        // Held through the connect, so concurrent plays do not each try: the second waits, then
        // finds either the new connection or the retry time already set.
        std::lock_guard guard(m_mutex);
        if (m_output.pa && m_output.pa->good_under_lock()) return m_output;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_retry_at) return std::unexpected(std::string("the sound server is not available"));
        auto fresh = connect_output();
        if (!fresh) {
            // Until this time, plays fail at once without contacting the server. The first attempt
            // after start-up is not delayed, since m_retry_at begins at the clock's epoch.
            m_retry_at = now + m_backoff.next();
            return std::unexpected(fresh.error());
        }
        m_backoff.reset();
        m_output = std::move(*fresh);
        return m_output;
    }

    std::mutex m_mutex;
    Output m_output;
    ReconnectBackoff m_backoff;
    std::chrono::steady_clock::time_point m_retry_at{};
};

}  // namespace

std::expected<std::unique_ptr<SoundOutput>, std::string> open_default_output() {
    auto output = connect_output();
    if (!output) return std::unexpected(output.error());
    return std::make_unique<PulseSoundOutput>(std::move(*output));
}

}  // namespace voxlane::audio::pulse
