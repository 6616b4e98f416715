// The dictation hotkey on a real X server (run inside scripts/test-env): from an XTest press of the
// registered default to the start of the capture, and to the overlay's "recording" state, which is
// sent once the overlay steps are done. BM_PressToCaptureAndOverlay runs on the fake neighbours (no
// PulseAudio behind the capture); BM_PressToPulseCaptureAndOverlay on the program's own neighbours,
// where the capture is running once PulseAudio has uncorked the microphone stream.
#include <benchmark/benchmark.h>
// Xlib after Google Benchmark, as elsewhere: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/sinks/base_sink.h>

#include "audio/audio_capture.h"
#include "audio/clock.h"
#include "audio/pulse/pulse_capture.h"
#include "fakes/fake_hotkey_services.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "hotkey/hotkey_registration.h"
#include "plugins/support/glib_backend.h"
#include "shell/hotkey_wiring.h"

namespace voxlane::hotkey {
namespace {

using Clock = std::chrono::steady_clock;

// Notes when the audio thread last logged a line that begins with `prefix`.
class LineClock final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit LineClock(std::string prefix) : m_prefix(std::move(prefix)) {}
    std::atomic<Clock::rep> last{0};

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (std::string_view(msg.payload.data(), msg.payload.size()).starts_with(m_prefix))
            last.store(Clock::now().time_since_epoch().count());
    }
    void flush_() override {}

  private:
    std::string m_prefix;
};

// The application on a GLib main loop with the real global-shortcut plug-in.
struct ShortcutDesk {
    test::GlibBackend backend;
    framework::App app;
    framework::plugins::GlobalShortcutPlugin plugin;
    ShortcutDesk() {
        app.set_backend(&backend);
        plugin.initialize(app);
    }
};

// Registers the default hotkey without the double tap, presses it through XTest once per iteration and
// releases it outside the timing. `captured` tells when the capture of the current press was running
// (none while it is not); the iteration lasts until both that and the overlay's "recording" state
// happened.
void time_presses(benchmark::State& state, ShortcutDesk& desk, const std::function<void()>& before_press,
                  const std::function<std::optional<Clock::time_point>()>& captured) {
    auto& app = desk.app;
    auto& backend = desk.backend;
    HotkeyConfig config = default_hotkey_config();
    config.double_tap_enabled = false;
    if (!hotkey_register(app, config)) {
        state.SkipWithError("Insert could not be registered");
        return;
    }
    std::unique_ptr<Display, int (*)(Display*)> xtest(XOpenDisplay(nullptr), XCloseDisplay);
    const KeyCode insert = XKeysymToKeycode(xtest.get(), XK_Insert);
    double capture_ms = 0;
    double overlay_ms = 0;
    for (auto _ : state) {
        backend.clear();
        before_press();
        const auto begin = Clock::now();
        XTestFakeKeyEvent(xtest.get(), insert, True, CurrentTime);
        XFlush(xtest.get());
        std::optional<Clock::time_point> at_capture, shown;
        test::pump_until([&] {
            if (!at_capture) at_capture = captured();
            if (!shown && !backend.events("overlay:recording-state").empty()) shown = Clock::now();
            return at_capture && shown;
        });
        if (!at_capture || !shown) {
            state.SkipWithError("the press did not start the capture");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::max(*at_capture, *shown) - begin).count());
        capture_ms += std::chrono::duration<double, std::milli>(*at_capture - begin).count();
        overlay_ms += std::chrono::duration<double, std::milli>(*shown - begin).count();
        state.PauseTiming();
        XTestFakeKeyEvent(xtest.get(), insert, False, CurrentTime);
        XFlush(xtest.get());
        test::pump_until([&] { return !backend.events("hotkey-up").empty(); });
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["to_capture_ms"] = n > 0 ? capture_ms / n : 0;
    state.counters["to_overlay_ms"] = n > 0 ? overlay_ms / n : 0;
    (void)hotkey_unregister(app);
    app.runtime().shutdown();
}

void BM_PressToCaptureAndOverlay(benchmark::State& state) {
    log::install({}, [](std::string_view) { return spdlog::level::off; });
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    ShortcutDesk desk;
    auto& app = desk.app;
    test::FakeHotkeyServices fakes{app};
    fakes.services->shortcuts = plugin_shortcut_registry(&desk.plugin);
    // No repeat timers piling up between iterations.
    fakes.services->clock = std::make_shared<test::FakeHotkeyClock>();
    fakes.neighbours->native_enabled = false;
    time_presses(
        state, desk, [&] { fakes.neighbours->calls.clear(); },
        [&]() -> std::optional<Clock::time_point> {
            if (fakes.neighbours->calls_copy().empty()) return std::nullopt;
            return Clock::now();
        });
}
BENCHMARK(BM_PressToCaptureAndOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PressToPulseCaptureAndOverlay(benchmark::State& state) {
    auto played = std::make_shared<LineClock>("[LATENCY] stream.play() took");
    auto warmed = std::make_shared<LineClock>("[AUDIO] Warmup: stream built and paused");
    // Only the audio module's records reach the sinks: the hotkey's own lines cost nothing here.
    log::install({played, warmed}, [](std::string_view target) {
        return target == log::target_of("audio") ? spdlog::level::info : spdlog::level::off;
    });
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    ShortcutDesk desk;
    auto& app = desk.app;
    auto capture = std::make_shared<audio::AudioCaptureManager>(audio::pulse::make_capture_backend(),
                                                                 audio::system_clock());
    {
        std::lock_guard lock(capture->mutex());
        if (!capture->warmup(app)) {
            state.SkipWithError("no audio thread");
            return;
        }
    }
    app.states().manage(capture);
    manage_hotkey_states(app);
    auto services = std::make_shared<HotkeyServices>();
    services->shortcuts = plugin_shortcut_registry(&desk.plugin);
    services->neighbours = shell::make_hotkey_neighbours(app);
    // No repeat timers piling up between iterations, and each release leaves the recording to the pages.
    services->clock = std::make_shared<test::FakeHotkeyClock>();
    app.states().manage(services);
    NATIVE_TRANSCRIPTION_ENABLED.store(false);
    test::pump_until([&] { return warmed->last.load() != 0; });
    if (warmed->last.load() == 0) {
        state.SkipWithError("the microphone stream was not built");
        return;
    }
    Clock::rep before = 0;
    time_presses(
        state, desk, [&] { before = played->last.load(); },
        [&]() -> std::optional<Clock::time_point> {
            const auto at = played->last.load();
            if (at == before) return std::nullopt;
            return Clock::time_point(Clock::duration(at));
        });
}
BENCHMARK(BM_PressToPulseCaptureAndOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace voxlane::hotkey
