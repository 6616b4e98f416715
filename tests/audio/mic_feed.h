// Writes audio into the test desktop's pipe-source microphone ($VOXLANE_TEST_MIC_FIFO: s16le, 48 kHz,
// mono) in real time, 10 ms per write, since the pipe source itself is not paced.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace voxlane::testing {

// Builds microphone input as 16-bit mono samples and pushes it into the FIFO named by the
// environment. The generators return plain sample vectors at k_mic_rate, so a test can join them
// with concat() and hand the result to a MicFeed. The feed holds one write descriptor for its
// whole lifetime; play() sends in real time, while write_all() waits only when the pipe is full.
// Samples go out in host byte order, which is s16le on a little-endian machine.
inline constexpr std::size_t k_mic_rate = 48000;

class MicFeed {
  public:
    MicFeed() {
        const char* path = std::getenv("VOXLANE_TEST_MIC_FIFO");
        if (!path) throw std::runtime_error("VOXLANE_TEST_MIC_FIFO is not set: run inside scripts/test-env");
        // Without O_NONBLOCK, opening a FIFO for writing waits until a reader has it open.
        // O_CLOEXEC keeps the commands run by speech() from inheriting the write end.
        m_fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) throw std::runtime_error(std::string("cannot open the microphone FIFO ") + path);
    }
    ~MicFeed() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    MicFeed(const MicFeed&) = delete;
    MicFeed& operator=(const MicFeed&) = delete;

    // Writes the samples at the microphone's rate; returns once the last block is written.
    void play(const std::vector<std::int16_t>& samples) {
        constexpr std::size_t block = k_mic_rate / 100;
        // Deadlines are added up from one start time, so the time spent in write() does not build
        // up as drift.
        auto next = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < samples.size(); i += block) {
            const std::size_t n = std::min(block, samples.size() - i);
            const auto* p = reinterpret_cast<const char*>(samples.data() + i);
            std::size_t left = n * sizeof(std::int16_t);
            while (left > 0) {
                // A pipe may take only part of a block (960 bytes when full), so the rest is sent
                // from where it stopped.
                const ssize_t w = ::write(m_fd, p, left);
                if (w <= 0) throw std::runtime_error("microphone FIFO write failed");
                p += w;
                left -= static_cast<std::size_t>(w);
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    // Writes the samples as fast as the pipe takes them.
    void write_all(const std::vector<std::int16_t>& samples) {
        const auto* p = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t w = ::write(m_fd, p, left);
            if (w <= 0) throw std::runtime_error("microphone FIFO write failed");
            p += w;
            left -= static_cast<std::size_t>(w);
        }
    }

  private:
    int m_fd = -1;
};

inline std::vector<std::int16_t> silence(double seconds) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * k_mic_rate), 0);
}

// Each call starts at phase 0. An amplitude of 0.4 peaks near 13106; above 1 the product can leave
// the int16_t range.
inline std::vector<std::int16_t> tone(double seconds, double hz = 440.0, double amplitude = 0.4) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * k_mic_rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(amplitude * 32767.0 *
                                           std::sin(2.0 * M_PI * hz * static_cast<double>(i) / k_mic_rate));
    return out;
}

// Spoken text, made with espeak-ng and converted with sox to the microphone's format.
inline std::vector<std::int16_t> speech(const std::string& text, const std::filesystem::path& dir) {
    const auto wav = dir / "speech.wav";
    const auto raw = dir / "speech.raw";
    const std::string cmd = "espeak-ng -w '" + wav.string() + "' '" + text + "' && sox '" + wav.string() +
                            "' -t raw -r 48000 -e signed -b 16 -c 1 '" + raw.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("espeak-ng or sox failed");
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Halving drops an odd trailing byte.
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Joins pieces of audio.
inline std::vector<std::int16_t> concat(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace voxlane::testing
