// The chunker: turns the mono blocks of a recording into `native-audio-level` events (about every
// 50 ms of audio) and `native-audio-chunk` events (200 ms of 16-bit PCM at the device rate).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio/channel.h"
#include "audio/clock.h"

namespace voxlane::framework {
class App;
}

namespace voxlane::audio {

struct ChunkerStart {
    std::uint32_t sample_rate = 16000;
    std::uint64_t press_time_ms = 0;
};
struct ChunkerSamples {
    std::vector<float> samples;
};
struct ChunkerStop {};
using ChunkerMessage = std::variant<ChunkerStart, ChunkerSamples, ChunkerStop>;
using ChunkerChannel = Channel<ChunkerMessage>;

// Sends one event with its JSON payload text.
using EmitText = std::function<void(std::string_view event, const std::string& payload_json)>;

// The chunker thread's state; handle() is called for each message in arrival order.
class Chunker {
  public:
    Chunker(EmitText emit, std::shared_ptr<Clock> clock);
    void handle(const ChunkerMessage& message);

  private:
    void on_start(const ChunkerStart& start);
    void on_samples(const std::vector<float>& samples);
    void on_stop();

    EmitText m_emit;
    std::shared_ptr<Clock> m_clock;
    bool m_active = false;
    std::uint32_t m_sample_rate = 16000;
    std::uint64_t m_chunk_threshold = 3200;
    std::vector<float> m_pending;
    std::uint32_t m_chunk_index = 0;
    std::uint32_t m_samples_since_level = 0;
    std::uint64_t m_press_time_ms = 0;
    bool m_first_chunk_sent = false;
};

// The body of "voxlane-audio-chunker": runs until the channel closes.
void chunker_thread_loop(std::shared_ptr<ChunkerChannel> channel, framework::App& app,
                         std::shared_ptr<Clock> clock);

}  // namespace voxlane::audio
