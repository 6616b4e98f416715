// Starting and stopping the Fn-key mode with its real threads, hook state machine and worker, over a
// keyboard capture in memory (the test presses its keys) and the hotkeys' fake neighbours.
#include "hotkey/fn_key/fn_key_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/log_capture.h"
#include "hotkey/fn_key/fn_key_fixture.h"
#include "hotkey/fn_key/keyboard_hook_state.h"

namespace voxlane::hotkey::fn_key {
namespace {

using namespace std::chrono_literals;
using platform::CapturedKey;

// Hands the hook the keys the test presses; can refuse to start as a grab held elsewhere does.
class MemoryCapture final : public platform::KeyboardCapture {
  public:
    struct Shared {
        std::mutex mutex;
        KeyHandler handler;
        std::optional<std::string> refuse;
        int starts = 0;
    };
    explicit MemoryCapture(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::expected<void, std::string> start(KeyHandler handler) override {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->starts;
        if (m_shared->refuse) return std::unexpected(*m_shared->refuse);
        m_shared->handler = std::move(handler);
        return {};
    }
    void stop() override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->handler = nullptr;
    }

  private:
    std::shared_ptr<Shared> m_shared;
};

class FnKeyModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakes.services.make_capture = [shared = capture] { return std::make_unique<MemoryCapture>(shared); };
        fakes.services.parking = [this](framework::App&) {
            return TriggerParking{[this] { parking.push_back("park"); },
                                  [this] { parking.push_back("resume"); }};
        };
        services = std::make_shared<FnKeyServices>(fakes.services);
        app.states().manage(services);
        app.states().manage(wrapper);
    }
    void TearDown() override {
        (void)fn_key_stop(*wrapper);
        app.runtime().shutdown();
    }

    void key(CapturedKey k, bool down) {
        std::lock_guard lock(capture->mutex);
        ASSERT_TRUE(capture->handler) << "the hook is not capturing";
        capture->handler(k, down);
    }
    // Waits until the trace holds `line` (the worker runs on its own thread).
    bool wait_for(const std::string& line) {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline;) {
            auto trace = backend.copy();
            if (std::find(trace.begin(), trace.end(), line) != trace.end()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    test::LogCapture logs;
    test::TracingBackend backend;
    framework::App app;
    test::FnKeyFakes fakes{app, backend};
    std::size_t count(const std::string& message) const { return logs.with_message(message).size(); }

    std::shared_ptr<FnKeyServices> services;
    std::shared_ptr<MemoryCapture::Shared> capture = std::make_shared<MemoryCapture::Shared>();
    std::shared_ptr<FnKeyStateWrapper> wrapper = std::make_shared<FnKeyStateWrapper>();
    std::vector<std::string> parking;  // written on this thread only (the commands' thread)
};

TEST_F(FnKeyModeTest, StartTwiceRunsOneHookAndStopGivesTheTriggerBack) {
    EXPECT_TRUE(fn_key_stop(*wrapper));  // before any start: nothing to do
    EXPECT_TRUE(parking.empty());
    ASSERT_TRUE(fn_key_start(app, *wrapper));
    ASSERT_TRUE(fn_key_start(app, *wrapper));
    EXPECT_TRUE(fn_key_is_active(*wrapper));
    EXPECT_EQ(capture->starts, 1);
    EXPECT_EQ(count("Windows keyboard hook started (Insert key trigger)"), 1u);
    EXPECT_EQ(parking, (std::vector<std::string>{"park"}));

    ASSERT_TRUE(fn_key_set_enabled(false, *wrapper, app));
    EXPECT_FALSE(fn_key_is_active(*wrapper));
    EXPECT_EQ(count("Windows keyboard hook stopped"), 1u);
    EXPECT_EQ(count("Windows keyboard worker thread stopped"), 1u);
    EXPECT_EQ(parking, (std::vector<std::string>{"park", "resume"}));
    EXPECT_FALSE(HOOK_STATE.current());
    EXPECT_TRUE(fn_key_stop(*wrapper));
    EXPECT_EQ(count("Windows keyboard hook stopped"), 1u);
}

TEST_F(FnKeyModeTest, TriggerHeldElsewhereFailsTheStart) {
    capture->refuse = "BadAccess: another client holds the key";
    auto started = fn_key_set_enabled(true, *wrapper, app);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Failed to install keyboard hook: BadAccess: another client holds the key");
    EXPECT_FALSE(fn_key_is_active(*wrapper));
    EXPECT_EQ(parking, (std::vector<std::string>{"park", "resume"}));
    EXPECT_FALSE(HOOK_STATE.current());
    // Once the key is free, the mode starts.
    capture->refuse.reset();
    EXPECT_TRUE(fn_key_start(app, *wrapper));
    EXPECT_TRUE(fn_key_is_active(*wrapper));
}

TEST_F(FnKeyModeTest, LockedRecordingSeenByTheCommandsAndStoppedByTheOverlayButton) {
    ASSERT_TRUE(fn_key_start(app, *wrapper));
    key(CapturedKey::Trigger, true);
    key(CapturedKey::Shift, true);
    ASSERT_TRUE(wait_for("fn-key-locked false"));
    EXPECT_TRUE(fn_key_is_toggle_recording(*wrapper));
    EXPECT_TRUE(fakes.microphone_on());

    fn_key_stop_recording(app, *wrapper);
    EXPECT_FALSE(fn_key_is_toggle_recording(*wrapper));
    EXPECT_FALSE(fakes.microphone_on());
    EXPECT_EQ(backend.copy().back(), "state hidden/hold");
    EXPECT_EQ(count("Fn key recording stopped via overlay button. Discarded 1500ms of audio."), 1u);
    // The hook forgot the gesture: the key's release ends nothing, the next press starts a hold.
    key(CapturedKey::Shift, false);
    key(CapturedKey::Trigger, false);
    backend.take();
    fakes.clock->set(200'000);
    key(CapturedKey::Trigger, true);
    ASSERT_TRUE(wait_for("state recording/hold"));
    for (int i = 0; i < 2000 && !fakes.microphone_on(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(fakes.microphone_on());

    // Idle: the capture's own error is logged and the overlay is still hidden.
    fn_key_reset_toggle(*wrapper);
    ASSERT_TRUE(fn_key_stop(*wrapper));
    backend.take();
    fn_key_stop_recording(app, *wrapper);
    EXPECT_TRUE(logs.any_contains("Failed to stop Fn key recording: Not recording"));
    EXPECT_EQ(backend.take(), (std::vector<std::string>{"state hidden/hold"}));
}

TEST_F(FnKeyModeTest, StopDuringARecordingTurnsTheMicrophoneOff) {
    ASSERT_TRUE(fn_key_start(app, *wrapper));
    key(CapturedKey::Trigger, true);
    ASSERT_TRUE(wait_for("state recording/hold"));
    ASSERT_TRUE(fn_key_stop(*wrapper));
    EXPECT_FALSE(fakes.microphone_on());
    const auto trace = backend.copy();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()),
              (std::vector<std::string>{"state hidden/hold", "hotkey-up", "fn-key-cancelled"}));
    // The state outlives the mode: a new start works on the same toggle record.
    ASSERT_TRUE(fn_key_start(app, *wrapper));
    EXPECT_FALSE(fn_key_is_toggle_recording(*wrapper));
}

// A holder that failed inside the wrapper's lock poisons it: the commands that change the mode fail
// with the lock's text, the queries answer false, and the overlay button still hides the overlay.
TEST_F(FnKeyModeTest, PoisonedWrapperLock) {
    try {
        auto lock = wrapper->lock();
        ASSERT_TRUE(lock);
        throw std::runtime_error("failure inside");
    } catch (const std::runtime_error&) {
    }
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(fn_key_start(app, *wrapper).error(), poisoned);
    EXPECT_EQ(fn_key_stop(*wrapper).error(), poisoned);
    EXPECT_EQ(fn_key_set_enabled(true, *wrapper, app).error(), poisoned);
    EXPECT_EQ(fn_key_set_enabled(false, *wrapper, app).error(), poisoned);
    EXPECT_FALSE(fn_key_is_active(*wrapper));
    EXPECT_FALSE(fn_key_is_toggle_recording(*wrapper));
    fn_key_reset_toggle(*wrapper);
    fn_key_stop_recording(app, *wrapper);
    EXPECT_EQ(backend.take(), (std::vector<std::string>{"state hidden/hold"}));
    EXPECT_EQ(capture->starts, 0);
}

// The worker sits inside a slow audio start (holding the audio lock) while the commands run on this
// thread: they wait for the start to finish, never for each other.
TEST_F(FnKeyModeTest, CommandsDuringASlowStartDoNotHang) {
    struct Case {
        const char* name;
        std::chrono::milliseconds start_takes;
        bool stop_mode;  // fn_key_stop, else fn_key_stop_recording
    } cases[] = {
        {"overlay button", 300ms, false},
        {"mode stop", 300ms, true},
        {"mode stop outlasting the bound", 2500ms, true},
    };
    services->join_bound = 1000ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        std::promise<void> entered;
        auto entered_future = entered.get_future();
        fakes.hotkeys.neighbours->on_start = [&entered, takes = c.start_takes] {
            entered.set_value();
            std::this_thread::sleep_for(takes);  // the slow start itself, not a wait of the test
        };
        ASSERT_TRUE(fn_key_start(app, *wrapper));
        fakes.clock->set(fakes.clock->now_ms() + 10'000);
        key(CapturedKey::Trigger, true);
        ASSERT_EQ(entered_future.wait_for(10s), std::future_status::ready);
        auto done = std::async(std::launch::async, [&] {
            if (c.stop_mode)
                (void)fn_key_stop(*wrapper);
            else
                fn_key_stop_recording(app, *wrapper);
        });
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
        // Whoever finishes last, the microphone ends off and the overlay hidden.
        ASSERT_TRUE(wait_for(c.stop_mode ? "fn-key-cancelled" : "state hidden/hold"));
        EXPECT_FALSE(fakes.microphone_on());
        EXPECT_EQ(backend.copy().back(), c.stop_mode ? "fn-key-cancelled" : "state hidden/hold");
        if (!c.stop_mode) key(CapturedKey::Trigger, false);
        ASSERT_TRUE(fn_key_stop(*wrapper));
        for (int i = 0; i < 5000 && count("Windows keyboard hook stopped") < 1; ++i)
            std::this_thread::sleep_for(2ms);
        fakes.hotkeys.neighbours->on_start = nullptr;
        backend.take();
        if (c.start_takes > services->join_bound) {
            EXPECT_TRUE(
                logs.any_contains("Fn key manager thread did not end within 1000ms; it ends on its own"));
        }
    }
}
}  // namespace
}  // namespace voxlane::hotkey::fn_key
