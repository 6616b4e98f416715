// The microphone watchdog on a fake clock: one toast 5 s into a recording without any block, none
// when a block came or the recording ended first.
#include <gtest/gtest.h>

#include "audio/mic_watchdog.h"
#include "fakes/fake_clock.h"
#include "fakes/log_capture.h"
#include "framework/app.h"

namespace voxlane::audio {
namespace {

// Runs the watchdog loop to its end once per case, with the test's sleep callback playing the part
// of the device and the user. As fake time passes, the callback sets the first-block flag or moves
// the recording to Stopping, and the loop has to notice either one through the shared objects.
// Toasts are collected from the app's event, then their number, time, payload and log record are
// checked.
TEST(MicWatchdog, WarnsOnceFiveSecondsIntoASilentDevice) {
    struct Case {
        std::optional<std::uint64_t> first_block_at;
        std::optional<std::uint64_t> stopped_at;
        bool toast;
    };
    // The cases lie on both sides of 5000 ms: a block at 4900 prevents the toast, one at 5100
    // comes too late, and a stop at 6000 no longer matters.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true}, {4900, std::nullopt, false}, {5100, std::nullopt, true},
        {std::nullopt, 3000, false},        {std::nullopt, 4999, false}, {std::nullopt, 6000, true},
    };
    for (const auto& c : cases) {
        test::LogCapture logs;
        framework::App app;
        std::vector<framework::Json> toasts;
        app.listen("overlay:toast", [&](const framework::Json& p) { toasts.push_back(p); });
        auto first = std::make_shared<std::atomic<bool>>(false);
        auto state = std::make_shared<Guarded<RecordingState>>();
        state->value = RecordingState::Recording;
        test::FakeClock clock;
        clock.on_sleep([&](std::uint64_t now) {
            // Using >= lets an event fall between two sleeps: a stop at 4999 takes effect even if
            // the next wake-up is at 5000.
            if (c.first_block_at && now >= *c.first_block_at) first->store(true);
            if (c.stopped_at && now >= *c.stopped_at) {
                std::lock_guard lock(state->mutex);
                state->value = RecordingState::Stopping;
            }
            // A recording of 10 s at most; the loop must have ended by then.
            ASSERT_LE(now, 10'000u);
        });
        mic_watchdog_loop(first, state, app, clock);
        const auto label = std::to_string(c.first_block_at.value_or(0)) + "/" + std::to_string(c.stopped_at.value_or(0));
        ASSERT_EQ(toasts.size(), c.toast ? 1u : 0u) << label;
        if (!c.toast) continue;
        EXPECT_EQ(clock.elapsed(), 5000u) << label;
        EXPECT_EQ(toasts[0], framework::Json::parse(R"({"descriptionKey":"toast.micAccessTimeoutDesc",)"
                                                     R"("duration":8000,"messageKey":"toast.micAccessTimeout",)"
                                                     R"("type":"warning"})"));
        EXPECT_EQ(logs.with_message("[AUDIO] mic-access watchdog: 5000 ms without first sample").size(), 1u);
    }
}

}  // namespace
}  // namespace voxlane::audio
