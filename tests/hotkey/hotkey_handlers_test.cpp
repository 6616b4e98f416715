// The dictation and notes hotkey handlers with fake neighbours and a clock the test moves.
#include "hotkey/hotkey_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_hotkey_services.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;
using std::chrono::milliseconds;

// Runs the handlers directly, without a plug-in or a main loop: press(), release() and notes()
// call them on the test's thread with a fixed binding. Effects are read back from three places,
// the backend's events, the neighbours' calls and the log. The take functions empty their list, so
// each check sees what happened since the last one.
class HotkeyHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        app.set_backend(&backend);
        // The fake window system owns the window; the fixture borrows it to set its size and read
        // its calls.
        overlay = &backend.window_system.add(std::make_unique<test::FakeWindow>("overlay"));
    }
    void TearDown() override { app.runtime().shutdown(); }

    void press() { handle_hotkey_event(app, binding, ShortcutState::Pressed); }
    void release() { handle_hotkey_event(app, binding, ShortcutState::Released); }
    void notes(ShortcutState state) { handle_notes_hotkey_event(app, notes_binding, state); }

    // "event payload" per delivered event, the payload as the pages get it, then forgets them.
    std::vector<std::string> take_events() {
        std::vector<std::string> out;
        for (auto& e : backend.events) out.push_back(e.event + " " + e.payload_json);
        backend.events.clear();
        return out;
    }
    std::vector<std::string> take_calls() { return fakes.neighbours->take_calls(); }

    // The text is compared as a whole, so the order of the JSON fields counts too. Name and type
    // are separate because they differ for a double tap: the event is "hotkey-double-tap", its
    // type "double-tap".
    static std::string hotkey_event(const char* name, const char* type) {
        return std::string(name) + R"( {"eventType":")" + type +
               R"(","timestamp":1700000000000,"hotkey":"Insert"})";
    }
    static std::string state(const char* s) {
        return std::string(R"(overlay:recording-state {"state":")") + s + R"(","mode":"hold"})";
    }

    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    test::FakeHotkeyServices fakes{app};
    test::FakeWindow* overlay = nullptr;
    // The 300 is the threshold in milliseconds: for dictation the longest gap that still makes a
    // double tap, for notes the shortest press that counts as a hold.
    HotkeyBinding binding{"Insert", 300, true};
    HotkeyBinding notes_binding{"Alt+F", 300, false};
    const std::string k_auth = R"(overlay:auth-status {"isAuthenticated":true})";
    const std::string k_complete =
        R"(native-recording-complete {"audioData":[0,0,0],"durationMs":1500,"sampleRate":16000,"channels":1,"hadSpeech":true})";
};

TEST_F(HotkeyHandlers, PressAndReleaseWithEachTranscriptionPath) {
    fakes.neighbours->result.audio_data = {0, 0, 0};
    fakes.neighbours->context = insertion::AppContext{};
    fakes.neighbours->context->is_browser = true;
    fakes.neighbours->context->app_id = "firefox";
    // The handle is given in hexadecimal but logged in decimal: 0x2a00007 is the 44040199 in the
    // "activate" call below.
    fakes.neighbours->saved_window = std::optional<platform::ForegroundWindow::Handle>(0x2a00007);
    struct Case {
        const char* name;
        bool native;
        bool manager;
        std::vector<std::string> release_events;
        const char* flow_call;  // what the flow was given, or nullptr
    } cases[] = {
        {"native",
         true,
         true,
         {k_complete, hotkey_event("hotkey-up", "hotkey-up")},
         "recording complete 3 bytes hold 1500ms context /cache/favicon.png manager"},
        {"pages transcribe",
         false,
         true,
         {k_complete, state("processing"), hotkey_event("hotkey-up", "hotkey-up")},
         nullptr},
        {"no manager",
         true,
         false,
         {k_complete, state("processing"), hotkey_event("hotkey-up", "hotkey-up")},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.neighbours->native_enabled = c.native;
        fakes.neighbours->manager_managed = c.manager;
        logs.clear();
        overlay->calls.clear();
        // Puts the press well past the 300 ms after the previous case's release; otherwise it
        // would count as a double tap and start no recording.
        fakes.clock->advance(milliseconds(1000));
        press();
        EXPECT_EQ(take_events(), (std::vector<std::string>{state("recording"), k_auth,
                                                           hotkey_event("hotkey-down", "hotkey-down")}));
        // The order matters: the frontmost application and its context are captured, and the
        // overlay's position is worked out, before the saved window is activated again.
        EXPECT_EQ(take_calls(),
                  (std::vector<std::string>{"audio start", "save_frontmost_app", "capture_full_context",
                                            "browser app thread firefox", "position for 400x300",
                                            "activate 44040199"}));
        EXPECT_EQ(overlay->calls, (std::vector<std::string>{"set_position", "show", "shadow_off"}));
        EXPECT_EQ(overlay->position, (framework::Point{760, 990}));
        // The clock moves 400 ms, yet the events and the flow report 1500 ms: the duration is the
        // one in the capture's result, not the time between press and release.
        fakes.clock->advance(milliseconds(400));
        release();
        EXPECT_EQ(take_events(), c.release_events);
        if (c.flow_call) {
            auto got_flow = [&] {
                for (auto& call : fakes.neighbours->calls_copy())
                    if (call == "flow done") return true;
                return false;
            };
            // The flow runs on another thread, which the fake clock does not drive, so this waits
            // in real time, for 10000 rounds of at least 1 ms. If it runs out, the comparison
            // below fails rather than the test hanging.
            for (int i = 0; i < 10000 && !got_flow(); ++i) std::this_thread::sleep_for(milliseconds(1));
            auto calls = take_calls();
            EXPECT_EQ(calls, (std::vector<std::string>{"audio stop", c.flow_call, "flow done"}));
            EXPECT_EQ(logs.with_message("Spawning native transcription task: 3 bytes, 1500ms").size(), 1u);
            EXPECT_EQ(logs.with_message("Native transcription task spawned successfully").size(), 1u);
        } else {
            EXPECT_EQ(take_calls(), std::vector<std::string>{"audio stop"});
        }
        // Both fallbacks send the same events and differ in the log alone: "pages transcribe" logs
        // the first message, "no manager" the second, and "native" neither.
        EXPECT_EQ(logs.with_message("Using React transcription path (native disabled)").size(),
                  c.native ? 0u : 1u);
        EXPECT_EQ(logs.with_message("TranscriptionManager not available, using React path").size(),
                  c.native && !c.manager ? 1u : 0u);
        for (const char* line :
             {"Native audio recording started", "Found overlay window, positioning and showing...",
              "Overlay window shown", "Restored focus to user's app after overlay show",
              "Emitting overlay:recording-state with state=recording",
              "Emitting overlay:auth-status with isAuthenticated=true", "Hotkey pressed",
              "Native audio recording stopped. Duration: 1500ms", "Hotkey released"})
            EXPECT_EQ(logs.with_message(line).size(), 1u) << line;
    }
}

TEST_F(HotkeyHandlers, DoubleTapBoundaries) {
    struct Case {
        const char* name;
        bool enabled;
        int gap_ms;  // from the release to the second press
        bool double_tap;
    } cases[] = {{"at the threshold", true, 300, true},
                 {"one past", true, 301, false},
                 {"at once", true, 0, true},
                 {"disabled", false, 0, false}};
    // A release hands its recording to a task on another thread: each step waits for the flows spawned so
    // far, so that none reports its calls into a later step.
    std::size_t spawned_earlier = 0;  // by earlier cases, whose log lines are cleared
    auto settle = [&] {
        // The log gives the number of flows started in this case, while flows_done counts over the
        // whole test. Adding the earlier cases' total makes the two comparable after the log has
        // been cleared.
        const auto spawned =
            spawned_earlier + logs.with_message("Native transcription task spawned successfully").size();
        for (int i = 0; i < 10000 && fakes.neighbours->flows_done.load() < spawned; ++i)
            std::this_thread::sleep_for(milliseconds(1));
        EXPECT_EQ(fakes.neighbours->flows_done.load(), spawned);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        binding.double_tap_enabled = c.enabled;
        // Ten seconds separate the cases, so the first press here cannot pair with the last
        // release of the case before.
        fakes.clock->advance(milliseconds(10'000));
        press();
        release();
        settle();
        take_events();
        take_calls();
        // The gap runs from the release to the next press. The threshold itself is included: 300
        // ms still makes a double tap, 301 ms does not.
        fakes.clock->advance(milliseconds(c.gap_ms));
        // Copied out as a bool in one statement, so the temporaries of the lock are gone before
        // press() runs.
        const bool before = app.states().get<HotkeyStateWrapper>()->lock().value()->is_toggle_recording;
        press();
        const bool after = app.states().get<HotkeyStateWrapper>()->lock().value()->is_toggle_recording;
        if (c.double_tap) {
            EXPECT_EQ(take_events(),
                      std::vector<std::string>{hotkey_event("hotkey-double-tap", "double-tap")});
            // A double tap only flips the flag; an empty call list shows that it starts no audio
            // and touches no window.
            EXPECT_EQ(take_calls(), std::vector<std::string>{});
            EXPECT_NE(before, after);
            EXPECT_EQ(logs.with_message(std::string("Double-tap detected, toggle recording: ") +
                                        (after ? "true" : "false"))
                          .size(),
                      1u);
            // Nothing records: the release's stop fails and the overlay is hidden twice.
            release();
            EXPECT_EQ(take_events(), (std::vector<std::string>{state("hidden"), state("hidden"),
                                                               hotkey_event("hotkey-up", "hotkey-up")}));
            EXPECT_EQ(logs.with_message("Failed to stop native audio recording: Not recording").size(), 1u);
            // The release after a double tap arms the next one: a third quick press flips the flag back.
            press();
            // The clock has not moved since the release, so the gap is 0 and the flag returns to
            // its value from before the case.
            EXPECT_EQ(app.states().get<HotkeyStateWrapper>()->lock().value()->is_toggle_recording, before);
            release();
        } else {
            EXPECT_EQ(take_events().back(), hotkey_event("hotkey-down", "hotkey-down"));
            EXPECT_EQ(before, after);
            release();
        }
        settle();
        // Added before logs.clear() below, which removes the lines being counted; the other order
        // would make the next settle() expect too few flows.
        spawned_earlier += logs.with_message("Native transcription task spawned successfully").size();
        take_events();
        take_calls();
        logs.clear();
        // The fake's flag outlives a case, and a recording left running would make the next press
        // fail with "Already recording".
        fakes.neighbours->recording = false;
    }
}

TEST_F(HotkeyHandlers, OverlayRepeatOnlyWhileItsRecordingRuns) {
    press();
    // One press arms one timer. Nothing is sent until fire_timers(), so the events of the press
    // and those of the repeat can be checked apart.
    ASSERT_EQ(fakes.clock->timers.size(), 1u);
    EXPECT_EQ(fakes.clock->timers[0].delay, milliseconds(300));
    take_events();
    fakes.clock->fire_timers();
    EXPECT_EQ(take_events(), (std::vector<std::string>{state("recording"), k_auth}));
    EXPECT_EQ(logs.with_message("Re-emitted overlay events after 300ms delay").size(), 1u);

    // Released before the repeat is due: the repeat sends nothing over the release's events.
    release();
    fakes.clock->advance(milliseconds(1000));
    press();
    release();
    take_events();
    fakes.clock->fire_timers();
    EXPECT_TRUE(take_events().empty());

    // A repeat of an earlier press that a later recording outlived sends nothing either.
    fakes.clock->advance(milliseconds(1000));
    press();
    release();
    fakes.clock->advance(milliseconds(1000));
    press();
    take_events();
    // Both presses left a timer, but one pair of events is expected. The first timer belongs to a
    // recording that has ended, so it must stay silent although another recording runs now; asking
    // merely whether anything records would give two pairs.
    ASSERT_EQ(fakes.clock->timers.size(), 2u);
    fakes.clock->fire_timers();
    EXPECT_EQ(take_events(), (std::vector<std::string>{state("recording"), k_auth}));
}

TEST_F(HotkeyHandlers, NeighbourFailures) {
    const auto down = hotkey_event("hotkey-down", "hotkey-down");
    const auto up = hotkey_event("hotkey-up", "hotkey-up");

    // Another trigger's recording runs: the press's start fails, the release stops it as its own.
    fakes.neighbours->recording = true;
    // A failed start costs the overlay and its repeat, not the press itself: "hotkey-down" is
    // still sent, without a recording state, and no timer is armed.
    press();
    EXPECT_EQ(take_events(), std::vector<std::string>{down});
    EXPECT_EQ(logs.with_message("Failed to start native audio recording: Already recording").size(), 1u);
    EXPECT_TRUE(fakes.clock->timers.empty());
    fakes.neighbours->native_enabled = false;
    fakes.clock->advance(milliseconds(1000));
    release();
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // payload open.
    EXPECT_EQ(take_events().front().rfind("native-recording-complete", 0), 0u);

    // No capture manager: no recording, no overlay; the release hides it.
    fakes.neighbours->audio_managed = false;
    fakes.clock->advance(milliseconds(1000));
    take_calls();
    press();
    EXPECT_EQ(take_events(), std::vector<std::string>{down});
    release();
    // Without a capture manager the overlay is hidden once; a release whose stop fails with "Not
    // recording" hides it twice, as DoubleTapBoundaries expects.
    EXPECT_EQ(take_events(), (std::vector<std::string>{state("hidden"), up}));
    EXPECT_TRUE(take_calls().empty());

    // Saving the frontmost app fails, the overlay window is missing: the press goes on, events are sent.
    fakes.neighbours->audio_managed = true;
    fakes.neighbours->save_error = "Failed to get active application: no window";
    backend.window_system.remove("overlay");
    fakes.clock->advance(milliseconds(1000));
    press();
    // Neither failure stops the press. The recording state and sign-in events still go out, as the
    // pages receive them through the backend and not through the missing window object.
    EXPECT_EQ(take_events(), (std::vector<std::string>{state("recording"), k_auth, down}));
    EXPECT_EQ(
        logs.with_message("Failed to save frontmost app: Failed to get active application: no window").size(),
        1u);
    EXPECT_EQ(logs.with_message("Overlay window NOT FOUND!").size(), 1u);
    release();
}

// The size is divided by the overlay's own scale and multiplied by the captured monitor's. For
// 800x600 at scale 2 on a 1.5 monitor that is 800 / 2 * 1.5 = 600 and 600 / 2 * 1.5 = 450. A size
// of 0x0 is replaced by 400x300, which gives 800x600 on a monitor of scale 2.
TEST_F(HotkeyHandlers, OverlaySizeInTheCapturedMonitorsPixels) {
    struct Case {
        const char* name;
        framework::Size size;
        double overlay_scale;
        std::optional<double> monitor_scale;
        std::optional<framework::Point> position;
        const char* asked;
        bool moved;
    } cases[] = {
        {"same scale", {400, 300}, 1.0, std::nullopt, framework::Point{1, 2}, "position for 400x300", true},
        {"scaled overlay on a 1.5 monitor",
         {800, 600},
         2.0,
         1.5,
         framework::Point{3, 4},
         "position for 600x450",
         true},
        {"size not known yet", {0, 0}, 1.0, 2.0, framework::Point{5, 6}, "position for 800x600", true},
        {"no monitor", {400, 300}, 1.0, std::nullopt, std::nullopt, "position for 400x300", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->size = c.size;
        overlay->scale = c.overlay_scale;
        overlay->calls.clear();
        fakes.neighbours->monitor_scale = c.monitor_scale;
        fakes.neighbours->position = c.position;
        fakes.clock->advance(milliseconds(1000));
        press();
        auto calls = take_calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.asked), calls.end());
        // With no position the overlay is shown where it is, so the first call is "show" instead
        // of "set_position".
        EXPECT_EQ(overlay->calls.front(), c.moved ? "set_position" : "show");
        if (c.position) {
            EXPECT_EQ(overlay->position, *c.position);
        }
        // Ends this case's recording, so that the next press can start one and reach the overlay
        // again.
        release();
    }
}

// A release counts as a toggle when the hold is strictly shorter than the threshold: 299 < 300 is
// true, 300 < 300 is not. A release without a press has a hold of 0, so it is a toggle at
// threshold 300 but not at threshold 0, because 0 < 0 is false.
TEST_F(HotkeyHandlers, NotesHoldBoundaries) {
    struct Case {
        const char* name;
        bool pressed;
        int hold_ms;
        std::uint64_t threshold;
        std::uint64_t expect_hold;
        bool toggle;
    } cases[] = {{"299 of 300", true, 299, 300, 299, true},
                 {"exactly 300", true, 300, 300, 300, false},
                 {"long hold", true, 5000, 300, 5000, false},
                 {"no press yet", false, 0, 300, 0, true},
                 {"no press yet, threshold 0", false, 0, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state: "no press yet" must not see an earlier case's press.
        framework::App fresh;
        fresh.set_backend(&backend);
        // The fresh app gets services and a clock of its own, so the time must be moved on
        // own.clock; the fixture's clock has no effect on these cases. The events still go to the
        // shared backend, which is cleared first.
        test::FakeHotkeyServices own{fresh};
        HotkeyBinding b{"Alt+F", c.threshold, true};
        backend.events.clear();
        if (c.pressed) handle_notes_hotkey_event(fresh, b, ShortcutState::Pressed);
        own.clock->advance(milliseconds(c.hold_ms));
        handle_notes_hotkey_event(fresh, b, ShortcutState::Released);
        auto events = take_events();
        // Without a press there is just the release's event, which is why the check below looks at
        // back() and not at a fixed index.
        ASSERT_EQ(events.size(), c.pressed ? 2u : 1u);
        if (c.pressed) {
            EXPECT_EQ(
                events[0],
                R"(notes-hotkey-down {"eventType":"hotkey-down","timestamp":1700000000000,"hotkey":"Alt+F"})");
        }
        EXPECT_EQ(
            events.back(),
            R"(notes-hotkey-up {"eventType":"hotkey-up","timestamp":1700000000000,"hotkey":"Alt+F","holdDurationMs":)" +
                std::to_string(c.expect_hold) + R"(,"isToggle":)" + (c.toggle ? "true" : "false") + "}");
        EXPECT_EQ(logs.with_message("Notes hotkey released (hold: " + std::to_string(c.expect_hold) +
                                    "ms, toggle: " + (c.toggle ? "true" : "false") + ")")
                      .size(),
                  1u);
        logs.clear();
    }
    // Two releases measure from the same press; the notes hotkey records nothing.
    notes(ShortcutState::Pressed);
    fakes.clock->advance(milliseconds(100));
    notes(ShortcutState::Released);
    fakes.clock->advance(milliseconds(100));
    notes(ShortcutState::Released);
    auto events = take_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[1].find(R"("holdDurationMs":100)"), std::string::npos);
    // A release does not clear the time of the press, so the second one reports 100 + 100 = 200
    // ms, not the 100 ms since the first release.
    EXPECT_NE(events[2].find(R"("holdDurationMs":200)"), std::string::npos);
    EXPECT_TRUE(take_calls().empty());
}

}  // namespace
}  // namespace voxlane::hotkey
