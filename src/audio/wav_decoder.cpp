/*
 * Decodes a WAVE file held in memory in two passes. The first walks the chunks, checking each size
 * against the bytes left, until it has a format and the first data chunk. The format is then
 * validated as a whole, and only after that are the samples scaled to floats. Later steps rely on
 * the earlier checks, for instance for divisors that are not zero.
 */
#include "audio/wav_decoder.h"

#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <string_view>

namespace voxlane::audio {

namespace {

// Builds the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The casts come before the shifts because a top byte shifted as a signed int could reach
// the sign bit. The caller guarantees four readable bytes.
std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Compares exactly four bytes, so a tag needs its padding, as in "fmt " with the trailing space.
bool tag_is(const unsigned char* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

constexpr std::uint16_t k_format_pcm = 1;
constexpr std::uint16_t k_format_extensible = 0xFFFE;

}  // namespace

std::expected<DecodedWav, std::string> decode_wav(std::span<const unsigned char> bytes) {
    if (bytes.size() < 12 || !tag_is(bytes.data(), "RIFF") || !tag_is(bytes.data() + 8, "WAVE"))
        return std::unexpected("not a RIFF/WAVE file");

    std::optional<Format> format;
    std::span<const unsigned char> data;
    bool have_data = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size() && !have_data) {
        const unsigned char* head = bytes.data() + pos;
        const std::size_t size = read_u32(head + 4);
        const std::size_t body = pos + 8;
        // Cannot wrap below zero, because the loop condition has ensured that the eight header
        // bytes are there.
        const std::size_t available = bytes.size() - body;
        if (tag_is(head, "fmt ")) {
            // Sixteen bytes cover every fixed field read below; the sub-format has its own size
            // check.
            if (size < 16 || size > available) return std::unexpected("format chunk is too short");
            const unsigned char* f = bytes.data() + body;
            format = Format{read_u16(f), read_u16(f + 2), read_u32(f + 4), read_u16(f + 12), read_u16(f + 14)};
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID's first two bytes.
            if (format->tag == k_format_extensible && size >= 40) format->tag = read_u16(f + 24);
        } else if (tag_is(head, "data")) {
            if (!format) return std::unexpected("data chunk before the format chunk");
            if (size > available) return std::unexpected(fmt::format("data chunk is truncated ({} of {} bytes)", available, size));
            data = bytes.subspan(body, size);
            have_data = true;
        } else if (size > available) {
            return std::unexpected(fmt::format("chunk '{}' is truncated", std::string_view(
                                                                                 reinterpret_cast<const char*>(head), 4)));
        }
        // Chunks start on even offsets: a 5-byte chunk with its body at 20 puts the next header at
        // 26. The size was checked in each branch, so `pos` ends at most one past the input, which
        // stops the loop.
        pos = body + size + (size & 1);
    }
    if (!format) return std::unexpected("no format chunk");
    if (!have_data) return std::unexpected("no data chunk");
    if (format->tag != k_format_pcm)
        return std::unexpected(fmt::format("unsupported format tag {} (only integer PCM)", format->tag));
    if (format->bits != 16 && format->bits != 24)
        return std::unexpected(fmt::format("unsupported sample size of {} bits", format->bits));
    if (format->channels == 0) return std::unexpected("no channels");
    if (format->rate == 0) return std::unexpected("sample rate of 0");
    const std::size_t width = format->bits / 8;
    const std::size_t frame = width * format->channels;
    // A 24-bit stereo frame is 3 * 2 = 6 bytes. Whole frames also make the sample count below
    // exact, so the loops consume precisely the data chunk.
    if (data.size() % frame != 0)
        return std::unexpected(fmt::format("data size {} is not a whole number of {}-byte frames", data.size(), frame));

    DecodedWav out;
    out.channels = format->channels;
    out.sample_rate = format->rate;
    out.samples.resize(data.size() / width);
    const unsigned char* p = data.data();
    if (width == 2) {
        for (float& s : out.samples) {
            // The signed cast comes before the scaling: 0x8000 becomes -32768 and then -1.0, while
            // 0x7FFF stays just below 1.0.
            s = static_cast<float>(static_cast<std::int16_t>(read_u16(p))) / 32768.0f;
            p += 2;
        }
    } else {
        for (float& s : out.samples) {
            // Sign-extend the 24-bit value through the top of a 32-bit word.
            const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                                     static_cast<std::uint32_t>(p[2]) << 24) >> 8;
            // The bytes 00 00 80 were shifted to 0x80000000 and back to -8388608, which gives -1.0
            // here.
            s = static_cast<float>(v) / 8388608.0f;
            p += 3;
        }
    }
    return out;
}

}  // namespace voxlane::audio
