/*
 * Cuts the incoming sample blocks into numbered PCM chunks and sends a level reading now and then,
 * both as JSON text through one emit function. The thread loop takes messages from the channel and
 * hands them to a single Chunker, so its state needs no lock. A start message resets the chunk
 * state and a stop message flushes the rest; samples outside that span are dropped.
 */
#include "audio/chunker.h"

#include <algorithm>
#include <limits>

#include "audio/audio_log.h"
#include "audio/level_meter.h"
#include "framework/app.h"

namespace voxlane::audio {

namespace {
// rate x factor in double precision, truncated and saturated into the integer type.
template <class T>
T scaled_count(std::uint32_t rate, double factor) {
    // At 48000 Hz a factor of 0.2 gives 9600 samples and a factor of 0.05 gives 2400. The range
    // check comes before the cast, because converting an out-of-range double to an integer is
    // undefined.
    const double value = static_cast<double>(rate) * factor;
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}
}  // namespace

Chunker::Chunker(EmitText emit, std::shared_ptr<Clock> clock) : m_emit(std::move(emit)), m_clock(std::move(clock)) {}

void Chunker::handle(const ChunkerMessage& message) {
    std::visit(
        [this](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ChunkerStart>) on_start(m);
            if constexpr (std::is_same_v<M, ChunkerSamples>) on_samples(m.samples);
            if constexpr (std::is_same_v<M, ChunkerStop>) on_stop();
        },
        message);
}

void Chunker::on_start(const ChunkerStart& start) {
    m_sample_rate = start.sample_rate;
    m_chunk_threshold = scaled_count<std::uint64_t>(m_sample_rate, 200.0 / 1000.0);
    // Drops samples still pending if a start arrives with no stop before it, so they can't lead
    // the new recording's first chunk.
    m_pending.clear();
    m_chunk_index = 0;
    m_press_time_ms = start.press_time_ms;
    m_first_chunk_sent = false;
    m_active = true;
    audio_log()->info("[AUDIO] chunker: Start (sample_rate={}, chunk_threshold={})", m_sample_rate,
                      m_chunk_threshold);
}

void Chunker::on_samples(const std::vector<float>& samples) {
    if (!m_active) return;
    const auto n = samples.size();
    const std::uint64_t sum = std::uint64_t{m_samples_since_level} + n;
    // The sum is formed in 64 bits and capped, so a huge block can't wrap the 32-bit counter and
    // delay the next level event.
    m_samples_since_level = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    const auto level_interval = scaled_count<std::uint32_t>(m_sample_rate, 0.05);
    if (m_samples_since_level >= level_interval) {
        // The reading covers only the block that reached the interval, not all samples counted
        // since the last event.
        m_emit("native-audio-level", level_payload_json(compute_level(samples)));
        m_samples_since_level = 0;
    }
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    // A zero threshold (a rate below 5 Hz) would never shrink pending.
    if (m_chunk_threshold == 0) return;
    // Counts the samples already sent, so that the loop leaves the vector alone and one erase at
    // the end moves the remainder. With a threshold of 3200 and 7000 pending, two chunks go out
    // and 600 samples stay.
    std::size_t taken = 0;
    while (m_pending.size() - taken >= m_chunk_threshold) {
        std::vector<std::uint8_t> bytes;
        append_pcm16(bytes, std::span<const float>(m_pending.data() + taken, m_chunk_threshold));
        taken += m_chunk_threshold;
        m_emit("native-audio-chunk", chunk_payload_json(bytes, m_chunk_index));
        if (!m_first_chunk_sent) {
            const auto now = m_clock->wall_ms();
            // The wall clock may be set back after the press; the comparison keeps the unsigned
            // difference from wrapping.
            audio_log()->info("[LATENCY] first chunk emitted at +{}ms after press",
                              now > m_press_time_ms ? now - m_press_time_ms : 0);
            m_first_chunk_sent = true;
        }
        ++m_chunk_index;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
}

void Chunker::on_stop() {
    // The tail goes out at its own length, without padding. A second stop finds the chunker
    // inactive and sends nothing.
    if (m_active && !m_pending.empty()) {
        std::vector<std::uint8_t> bytes;
        append_pcm16(bytes, m_pending);
        m_emit("native-audio-chunk", chunk_payload_json(bytes, m_chunk_index));
        ++m_chunk_index;
        m_pending.clear();
    }
    audio_log()->info("[AUDIO] chunker: Stop (emitted {} chunks total)", m_chunk_index);
    m_active = false;
}

// Messages queued before the close are still handled, since receive gives none only once the queue
// is empty. The emit function holds `app` by reference, so `app` must outlive this loop.
void chunker_thread_loop(std::shared_ptr<ChunkerChannel> channel, framework::App& app,
                         std::shared_ptr<Clock> clock) {
    audio_log()->info("[AUDIO] chunker thread starting");
    Chunker chunker([&app](std::string_view event, const std::string& json) { app.emit_json_text(event, json); },
                    std::move(clock));
    while (auto message = channel->receive()) {
        // The catch sits inside the loop so that an exception from one message is logged and the
        // next is still handled.
        try {
            chunker.handle(*message);
        } catch (const std::exception& e) {
            audio_log()->error("[AUDIO] chunker: {}", e.what());
        }
    }
    audio_log()->warn("[AUDIO] chunker thread: rx closed, exiting");
}

}  // namespace voxlane::audio
