// The dictation hotkey on a real X server (run inside scripts/test-env): from an XTest press of the
// registered default to the start of the capture, and to the overlay's "recording" state, which is
// sent once the overlay steps are done. The capture is the fake neighbours' (no PulseAudio behind it).
#include <benchmark/benchmark.h>
// Xlib after Google Benchmark, as elsewhere: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "fakes/fake_hotkey_services.h"
#include "framework/log.h"
#include "hotkey/hotkey_registration.h"
#include "plugins/support/glib_backend.h"

namespace voxlane::hotkey {
namespace {

using Clock = std::chrono::steady_clock;


void BM_PressToCaptureAndOverlay(benchmark::State& state) {
    log::install({}, [](std::string_view) { return spdlog::level::off; });
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    test::GlibBackend backend;
    framework::App app;
    app.set_backend(&backend);
    framework::plugins::GlobalShortcutPlugin plugin;
    plugin.initialize(app);
    test::FakeHotkeyServices fakes{app};
    fakes.services->shortcuts = plugin_shortcut_registry(&plugin);
    // No repeat timers piling up between iterations.
    fakes.services->clock = std::make_shared<test::FakeHotkeyClock>();
    fakes.neighbours->native_enabled = false;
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
        fakes.neighbours->calls.clear();
        const auto begin = Clock::now();
        XTestFakeKeyEvent(xtest.get(), insert, True, CurrentTime);
        XFlush(xtest.get());
        std::optional<Clock::time_point> captured, shown;
        test::pump_until([&] {
            if (!captured && !fakes.neighbours->calls_copy().empty()) captured = Clock::now();
            if (!shown && !backend.events("overlay:recording-state").empty()) shown = Clock::now();
            return captured && shown;
        });
        if (!captured || !shown) {
            state.SkipWithError("the press did not arrive");
            break;
        }
        const double total = std::chrono::duration<double>(*shown - begin).count();
        capture_ms += std::chrono::duration<double, std::milli>(*captured - begin).count();
        overlay_ms += std::chrono::duration<double, std::milli>(*shown - begin).count();
        state.SetIterationTime(total);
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
BENCHMARK(BM_PressToCaptureAndOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace voxlane::hotkey
