#include "audio/pulse/pulse_playback.h"

#include <cstring>
#include <optional>

#include "audio/pulse/pulse_context.h"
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

    void finish() {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        delete this;
    }

    static void on_write(pa_stream* s, std::size_t requested, void* user) {
        auto* play = static_cast<Play*>(user);
        const auto* bytes = reinterpret_cast<const char*>(play->samples.data());
        while (requested > 0 && play->written < play->total()) {
            const std::size_t n = std::min(requested, play->total() - play->written);
            if (pa_stream_write(s, bytes + play->written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            play->written += n;
            requested -= n;
        }
        if (play->written >= play->total() && !play->draining) {
            play->draining = true;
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

class PulseSoundOutput final : public SoundOutput {
  public:
    PulseSoundOutput(std::shared_ptr<PulseContext> pa, std::string sink) : m_pa(std::move(pa)), m_sink(std::move(sink)) {}

    std::expected<void, std::string> play(const SoundBuffer& sound, float gain) override {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, sound.sample_rate, static_cast<std::uint8_t>(sound.channels)};
        if (!pa_sample_spec_valid(&spec)) return std::unexpected("unsupported sample format");
        auto play = std::make_unique<Play>();
        play->samples.resize(sound.samples.size());
        std::transform(sound.samples.begin(), sound.samples.end(), play->samples.begin(),
                       [gain](float s) { return s * gain; });

        auto lock = m_pa->lock();
        if (!m_pa->good()) return std::unexpected(m_pa->last_error());
        play->stream = pa_stream_new(m_pa->context(), "Voxlane feedback sound", &spec, nullptr);
        if (!play->stream) return std::unexpected(m_pa->last_error());
        pa_stream_set_state_callback(play->stream, Play::on_state, play.get());
        pa_stream_set_write_callback(play->stream, Play::on_write, play.get());
        if (pa_stream_connect_playback(play->stream, m_sink.c_str(), nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            auto error = m_pa->last_error();
            pa_stream_unref(play->stream);
            return std::unexpected(std::move(error));
        }
        play.release();  // the stream's callbacks own it now
        return {};
    }

  private:
    std::shared_ptr<PulseContext> m_pa;
    std::string m_sink;
};

}  // namespace

std::expected<std::unique_ptr<SoundOutput>, std::string> open_default_output() {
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
    if (!sink) return std::unexpected("no default output device");
    return std::make_unique<PulseSoundOutput>(std::move(*pa), std::move(*sink));
}

}  // namespace voxlane::audio::pulse
