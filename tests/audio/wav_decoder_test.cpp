// The WAV decoder on small files built here, and the five sounds the executable embeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_decoder.h"
#include "config/asset_table.h"

namespace voxlane::audio {
namespace {

using Bytes = std::vector<unsigned char>;

// The value goes out low byte first, as RIFF requires on every host: 44100 is 0xAC44, so the bytes
// are 44 AC 00 00.
void put_u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}

// Leaving `declared` at UINT32_MAX writes the true body size. Any other value goes into the size
// field unchanged while the body stays as it is, which is how the truncated case claims 100 bytes
// but carries 8.
Bytes chunk(const char* tag, const Bytes& body, std::uint32_t declared = UINT32_MAX) {
    Bytes b;
    put_tag(b, tag);
    put_u32(b, declared == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : declared);
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets, so an odd body gets a zero byte that its size field does
    // not count: the 3-byte "junk" chunk declares 3 but takes 12 bytes with its header. A reader
    // that ignores the pad would look for the next tag one byte too early.
    if (body.size() % 2 == 1 && declared == UINT32_MAX) b.push_back(0);
    return b;
}

// Builds the 16-byte format body. Block size and byte rate are derived from the other fields so
// that they agree with each other: 2 channels of 16 bits give 4-byte frames, and at 48000 Hz a
// byte rate of 192000.
Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes b;
    const auto block = static_cast<std::uint16_t>(channels * bits / 8);
    put_u16(b, tag);
    put_u16(b, channels);
    put_u32(b, rate);
    put_u32(b, rate * block);
    put_u16(b, block);
    put_u16(b, bits);
    return b;
}

// The outer size counts the form tag and the chunks but not its own 8-byte header. A format chunk
// (24 bytes) plus the 8-byte sample chunk (16 with its header) gives 4 + 24 + 16 = 44, in a file
// of 52 bytes.
Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
    Bytes inner;
    put_tag(inner, form);
    for (const auto& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
    Bytes b;
    b.reserve(inner.size() + 8);
    put_tag(b, "RIFF");
    put_u32(b, static_cast<std::uint32_t>(inner.size()));
    for (auto byte : inner) b.push_back(byte);
    return b;
}

// 16-bit samples: full negative, zero, half positive, full positive.
const Bytes k_pcm16 = {0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x7F};
// 24-bit samples: full negative, -1, half positive, full positive.
const Bytes k_pcm24 = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F};

// Each case either decodes to an exact list of samples or fails with an exact message. The error
// cases leave channels, rate and samples at their defaults because those are not compared.
TEST(WavDecoder, DecodesPcmAndRefusesWhatItCannotPlay) {
    struct Case {
        const char* what;
        Bytes file;
        std::string error;  // empty: decodes
        std::uint16_t channels = 0;
        std::uint32_t rate = 0;
        std::vector<float> samples;
    };
    // FF FF FF is -1 as a signed 24-bit number, and full scale is 2^23 = 8388608. A decoder that
    // forgot to extend the sign would produce a value just below +1 here.
    const float tiny = -1.0f / 8388608.0f;
    // Expected samples are the signed integer divided by 32768 or 8388608: bytes 00 40 are 0x4000
    // = 16384, hence 0.5, and 00 80 is -32768, hence -1. Positive full scale stops one step short
    // of 1. The divisors are powers of two and 24 bits fit a float, so the values are exact and
    // can be compared without a tolerance.
    const std::vector<Case> cases = {
        {"16-bit mono", riff({chunk("fmt ", fmt_body(1, 1, 44100, 16)), chunk("data", k_pcm16)}), "", 1, 44100,
         {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        {"16-bit stereo", riff({chunk("fmt ", fmt_body(1, 2, 48000, 16)), chunk("data", k_pcm16)}), "", 2, 48000,
         {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        {"24-bit mono", riff({chunk("fmt ", fmt_body(1, 1, 48000, 24)), chunk("data", k_pcm24)}), "", 1, 48000,
         {-1.0f, tiny, 0.5f, 8388607.0f / 8388608.0f}},
        {"24-bit stereo", riff({chunk("fmt ", fmt_body(1, 2, 48000, 24)), chunk("data", Bytes(k_pcm24.begin(), k_pcm24.begin() + 6))}),
         "", 2, 48000, {-1.0f, tiny}},
        {"LIST and an odd-sized unknown chunk are skipped",
         riff({chunk("fmt ", fmt_body(1, 1, 8000, 16)), chunk("LIST", {'I', 'N', 'F', 'O'}), chunk("junk", {1, 2, 3}),
               chunk("data", k_pcm16)}),
         "", 1, 8000, {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        {"no data chunk", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16))}), "no data chunk"},
        {"no format chunk", riff({chunk("data", k_pcm16)}), "data chunk before the format chunk"},
        {"truncated data", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16)), chunk("data", k_pcm16, 100)}),
         "data chunk is truncated (8 of 100 bytes)"},
        {"a partial frame", riff({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", {0, 0, 0, 0, 0, 0})}),
         "data size 6 is not a whole number of 4-byte frames"},
        {"float samples", riff({chunk("fmt ", fmt_body(3, 1, 8000, 32)), chunk("data", {0, 0, 0, 0})}),
         "unsupported format tag 3 (only integer PCM)"},
        {"8-bit PCM", riff({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", {0, 0})}),
         "unsupported sample size of 8 bits"},
        {"not RIFF", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF/WAVE file"},
        {"RIFF but not WAVE", riff({chunk("fmt ", fmt_body(1, 1, 8000, 16))}, "AVI "), "not a RIFF/WAVE file"},
        {"empty", Bytes{}, "not a RIFF/WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = decode_wav(c.file);
        if (!c.error.empty()) {
            // A fatal check, because the next line reads the error, which exists only when
            // decoding failed. It also ends the whole test, so later cases do not run after a
            // failure here.
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), c.error);
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->channels, c.channels);
        EXPECT_EQ(decoded->sample_rate, c.rate);
        EXPECT_EQ(decoded->samples, c.samples);
    }
}

TEST(WavDecoder, TheEmbeddedSoundsDecodeWithTheirFormats) {
    struct Case {
        const char* key;
        std::size_t bytes;
        std::uint32_t rate;
        std::size_t samples;  // frames × channels
    };
    // The sizes agree with the sample counts: start.wav has 15904 samples of 2 bytes, 31808, plus
    // 44 other bytes. For error.wav, 91430 samples of 3 bytes plus 44 give 274334, so the embedded
    // set covers the 24-bit path too. Replacing a sound means updating its row.
    const Case cases[] = {
        {"/sounds/start.wav", 31852, 44100, 15904},     {"/sounds/stop.wav", 38696, 44100, 19326},
        {"/sounds/error.wav", 274334, 48000, 91430},    {"/sounds/success.wav", 284238, 48000, 142080},
        {"/sounds/notification.wav", 422478, 48000, 211200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto file = config::k_embedded_assets.get(c.key);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->size(), c.bytes);
        // Length travels with the pointer, so zero bytes inside the sound do not end it. `file`
        // stays in scope through the call and keeps the contents alive.
        const auto decoded = decode_wav({reinterpret_cast<const unsigned char*>(file->data()), file->size()});
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->channels, 2);
        EXPECT_EQ(decoded->sample_rate, c.rate);
        EXPECT_EQ(decoded->samples.size(), c.samples);
        // The peak is taken over the absolute samples of both channels together. It catches a
        // decode that yields the right number of samples but near silence; 0.1 is a tenth of full
        // scale.
        float peak = 0.0f;
        for (float s : decoded->samples) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.1f) << "a sound must be audible";
    }
}

}  // namespace
}  // namespace voxlane::audio
