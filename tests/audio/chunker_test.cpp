// The chunker: 200 ms chunks at the device rate with contiguous indices, a short last chunk at the
// stop, a level event per 50 ms of audio, and the level counter carried across recordings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio/chunker.h"
#include "fakes/fake_clock.h"
#include "fakes/log_capture.h"

namespace voxlane::audio {
namespace {

// Each test sends Start, Samples and Stop messages into one Chunker and reads what it emitted from
// a recorded list. The emit callback parses each JSON payload into that list before the message
// call returns, so results can be checked at once, without threads or waits. Chunk and level
// events share the list in emission order, and the helpers pick out one kind.
struct Emitted {
    std::string event;
    nlohmann::json payload;
};

class ChunkerFixture : public ::testing::Test {
  protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::vector<Emitted> events;
    // Declared after the clock and the list because members are built in this order and the clock
    // is passed in here. Malformed JSON makes the parse throw, which fails the test.
    Chunker chunker{[this](std::string_view e, const std::string& json) {
                        events.push_back({std::string(e), nlohmann::json::parse(json)});
                    },
                    clock};

    void feed(std::size_t total, std::size_t block, float value = 0.1f) {
        // The last block is cut to what is left: 17650 samples in blocks of 441 give 40 full
        // blocks and one of 10. A block of 0 would loop forever.
        for (std::size_t sent = 0; sent < total; sent += block)
            chunker.handle(ChunkerSamples{std::vector<float>(std::min(block, total - sent), value)});
    }
    std::vector<std::size_t> chunk_sizes() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].event == "native-audio-chunk") {
                // Indices restart at 0 with each Start, so a list holding two recordings' chunks
                // would fail here; clear it between them.
                EXPECT_EQ(events[i].payload["chunkIndex"], out.size());
                out.push_back(events[i].payload["audioData"].size() / 2);
            }
        return out;
    }
    std::size_t levels() const {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Emitted& e) {
            return e.event == "native-audio-level";
        }));
    }
};

TEST_F(ChunkerFixture, CutsChunksAtTheDeviceRateAndFlushesTheRestAtStop) {
    struct Case {
        std::uint32_t rate;
        std::size_t samples;
        std::size_t block;
        std::vector<std::size_t> chunks;
        std::size_t levels;
    };
    const std::vector<Case> cases = {
        // 1.1 s at 48 kHz in 10 ms blocks: five whole chunks and a half one; a level every 5 blocks.
        {48000, 52800, 480, {9600, 9600, 9600, 9600, 9600, 4800}, 22},
        {44100, 8820 * 2 + 10, 441, {8820, 8820, 10}, 8},
        // One large block: one chunk now, the rest at the stop; its level comes at once.
        {48000, 15000, 15000, {9600, 5400}, 1},
        {16000, 3200, 160, {3200}, 4},
    };
    // The same chunker runs all rows, so their order matters: the second row leaves 10 samples in
    // the level counter, too few to alter the third row's single level.
    for (const auto& c : cases) {
        events.clear();
        chunker.handle(ChunkerStart{c.rate, test::FakeClock::k_wall_base});
        feed(c.samples, c.block);
        chunker.handle(ChunkerStop{});
        EXPECT_EQ(chunk_sizes(), c.chunks) << c.rate << "/" << c.samples;
        EXPECT_EQ(levels(), c.levels) << c.rate << "/" << c.samples;
    }
}

TEST_F(ChunkerFixture, ChunkBytesArePcmOfTheSamplesInOrder) {
    chunker.handle(ChunkerStart{16000, 0});
    std::vector<float> block(3200);
    // Scaled by 32767 and truncated, 0.5 becomes 16383 (0x3fff) and -1.0 becomes -32767 (0x8001),
    // stored low byte first.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 2 ? -1.0f : 0.5f);
    chunker.handle(ChunkerSamples{block});
    ASSERT_EQ(chunk_sizes().size(), 1u);
    // The block also triggers a level event; the last event is the chunk only because the chunk is
    // emitted after it.
    const auto& data = events.back().payload["audioData"];
    EXPECT_EQ(data[0], 0xff);
    EXPECT_EQ(data[1], 0x3f);
    EXPECT_EQ(data[2], 0x01);
    EXPECT_EQ(data[3], 0x80);
}

TEST_F(ChunkerFixture, SamplesOutsideARecordingAreIgnored) {
    test::LogCapture logs;
    feed(9600, 4800);
    chunker.handle(ChunkerStop{});
    EXPECT_TRUE(events.empty());
    chunker.handle(ChunkerStart{48000, test::FakeClock::k_wall_base});
    // The Start carries the press time, so the latency line must show exactly these 230 ms.
    clock->advance(std::chrono::milliseconds(230));
    feed(9600, 4800);
    chunker.handle(ChunkerStop{});
    feed(9600, 4800);
    EXPECT_EQ(chunk_sizes(), std::vector<std::size_t>{9600});
    EXPECT_EQ(logs.with_message("[LATENCY] first chunk emitted at +230ms after press").size(), 1u);
    EXPECT_EQ(logs.with_message("[AUDIO] chunker: Start (sample_rate=48000, chunk_threshold=9600)").size(), 1u);
    EXPECT_EQ(logs.with_message("[AUDIO] chunker: Stop (emitted 1 chunks total)").size(), 1u);
}

TEST_F(ChunkerFixture, LevelCounterCarriesOverToTheNextRecording) {
    chunker.handle(ChunkerStart{48000, 0});
    feed(1000, 1000);
    chunker.handle(ChunkerStop{});
    EXPECT_EQ(levels(), 0u);
    chunker.handle(ChunkerStart{48000, 0});
    // 1000 carried samples plus 1400 reach 2400, 50 ms at 48 kHz. Without a Stop, no flushed chunk
    // follows the level event.
    feed(1400, 1400, 0.5f);
    ASSERT_EQ(levels(), 1u);
    EXPECT_EQ(events.back().payload, nlohmann::json::parse(R"({"level":1.0,"peak":1.0,"isSpeech":true})"));
}

}  // namespace
}  // namespace voxlane::audio
