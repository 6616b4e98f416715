// Proves the headless desktop: the X server's input extensions and the pipe-source microphone.
#include <gtest/gtest.h>
// Xlib after GoogleTest: it defines the macro Bool.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

TEST(DesktopSmoke, DisplayHasInputExtensions) {
    std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(dpy) << "no X display";
    for (const char* ext : {"RECORD", "XInputExtension", "XTEST"}) {
        int op, ev, er;
        EXPECT_TRUE(XQueryExtension(dpy.get(), ext, &op, &ev, &er)) << ext;
    }
}

TEST(DesktopSmoke, PipeSourceDeliversWhatIsWrittenToTheFifo) {
    const char* fifo = std::getenv("VOXLANE_TEST_MIC_FIFO");
    ASSERT_NE(fifo, nullptr) << "run inside scripts/test-env";

    pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = 960;  // 10 ms
    int error = 0;
    std::unique_ptr<pa_simple, void (*)(pa_simple*)> rec(
        pa_simple_new(nullptr, "voxlane-smoke", PA_STREAM_RECORD, nullptr, "smoke", &spec, nullptr, &attr, &error),
        pa_simple_free);
    ASSERT_TRUE(rec) << pa_strerror(error);

    // One second of a 440 Hz tone, framed by silence so the stream is running before it starts.
    std::vector<int16_t> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 48000.0) + (i % 7));
    std::vector<int16_t> silence(4800, 0);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        int fd = open(fifo, O_WRONLY);
        ASSERT_GE(fd, 0);
        auto write_all = [fd](const std::vector<int16_t>& v) {
            const char* p = reinterpret_cast<const char*>(v.data());
            size_t left = v.size() * 2;
            while (left > 0) {
                ssize_t n = write(fd, p, left);
                if (n <= 0) return;
                p += n;
                left -= size_t(n);
            }
        };
        for (int i = 0; i < 5; ++i) write_all(silence);
        // Paced in 100 ms pieces so the source does not drop data it cannot hand out yet.
        for (size_t off = 0; off < tone.size(); off += 4800) {
            write_all(std::vector<int16_t>(tone.begin() + off, tone.begin() + off + 4800));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Keep the source fed until the reader has its three seconds.
        while (!done.load()) {
            write_all(silence);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close(fd);
    });

    std::vector<int16_t> got(48000 * 3);
    int read_rc = pa_simple_read(rec.get(), got.data(), got.size() * 2, &error);
    done = true;
    writer.join();
    ASSERT_EQ(read_rc, 0) << pa_strerror(error);

    // Find the exact start of the tone (its first samples are distinctive because of the added ramp).
    size_t start = 0;
    bool found = false;
    for (size_t s = 0; s + tone.size() <= got.size(); ++s) {
        if (got[s] == tone[0] && got[s + 1] == tone[1] && got[s + 2] == tone[2] && got[s + 3] == tone[3]) {
            start = s;
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "tone not found in the recording";
    size_t mismatches = 0;
    for (size_t i = 0; i < tone.size(); ++i) mismatches += got[start + i] != tone[i];
    EXPECT_EQ(mismatches, 0u);
}
