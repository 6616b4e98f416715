// The Fn-key hook on a real X server (run inside scripts/test-env): how long a stop takes until every
// thread is joined and the trigger's grab is gone, and how long a trigger press takes to reach the
// worker as an event.
#include <benchmark/benchmark.h>
// Xlib after Google Benchmark, as elsewhere: it defines the macro Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>

#include "hotkey/fn_key/hook_fixture.h"

using namespace voxlane::hotkey::fn_key;
using Clock = std::chrono::steady_clock;

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr open_display() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// Argument 0: no worker, so the figure is the hook's and buffer thread's own; 1: a worker that
// receives with a 100 ms time-out between looks at the stop flag, as the Fn-key worker does.
void BM_StopUntilJoined(benchmark::State& state) {
    voxlane::test::EventConsumer consumer;
    for (auto _ : state) {
        WindowsKeyboardHook hook;
        if (!hook.start(state.range(0) == 0 ? FnKeyWorker{} : consumer.worker())) {
            state.SkipWithError("the hook did not start");
            return;
        }
        const auto begin = Clock::now();
        hook.stop();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
}
BENCHMARK(BM_StopUntilJoined)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PressToEvent(benchmark::State& state) {
    auto display = open_display();
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const KeyCode insert = XKeysymToKeycode(display.get(), XK_Insert);
    auto clock = std::make_shared<voxlane::test::ManualClock>();
    voxlane::test::EventConsumer consumer;
    WindowsKeyboardHook hook(nullptr, clock);
    if (!hook.start(consumer.worker())) {
        state.SkipWithError("the hook did not start");
        return;
    }
    std::uint64_t now = 1000;
    std::size_t events = 0;
    for (auto _ : state) {
        // Each press a hold of its own: pressed at `now`, released 600 ms later on the hook's clock.
        clock->set(now);
        const auto begin = Clock::now();
        XTestFakeKeyEvent(display.get(), insert, True, CurrentTime);
        XFlush(display.get());
        if (!consumer.wait_count(++events)) {
            state.SkipWithError("no event");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        clock->set(now + 600);
        XTestFakeKeyEvent(display.get(), insert, False, CurrentTime);
        XFlush(display.get());
        if (!consumer.wait_count(++events)) {
            state.SkipWithError("no release event");
            break;
        }
        now += 10000;
    }
    hook.stop();
}
BENCHMARK(BM_PressToEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
