// The Fn-key worker and its recording handlers, driven by scripted hook events at exact hook-clock
// instants, over fake neighbours: what the pages and the overlay receive, which sounds play, in order,
// and whether the microphone is off once the key is up.
#include "hotkey/fn_key/fn_key_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/log_capture.h"
#include "hotkey/fn_key/fn_key_fixture.h"

namespace voxlane::hotkey::fn_key {
namespace {

using Trace = std::vector<std::string>;

struct Step {
    std::uint64_t at;  // hook-clock time of the event (and its instant)
    FnKeyEvent event;
};

// Shorthands: the release carries its own instant.
Step press(std::uint64_t at, bool notes = false) { return {at, FnPressed{notes}}; }
Step release(std::uint64_t at, bool notes = false) { return {at, FnReleased{notes, at}}; }

const std::string k_down = "hotkey-down";
const std::string k_up = "hotkey-up";
const std::string k_notes_down = "notes-hotkey-down";
const std::string k_complete = "native-recording-complete";
const std::string k_recording = "state recording/hold";
const std::string k_hidden = "state hidden/hold";
const std::string k_processing = "state processing/hold";
const std::string k_start = "sound Start";
const std::string k_stop = "sound Stop";
const std::string k_no_audio = "toast No audio detected 8000";

class FnKeyWorkerTest : public ::testing::Test {
  protected:
    void TearDown() override { app.runtime().shutdown(); }

    // Runs the steps, then checks what every script must leave behind: the microphone off, the overlay
    // not left in "recording", and each down event closed by its up event.
    // Each script starts from a fresh FnKeyState, as after the start of the process.
    Trace run(const std::vector<Step>& steps) {
        state = make_fn_key_state();
        handler = std::make_unique<FnKeyEventHandler>(app, fakes.services, state, hook);
        for (const auto& step : steps) {
            fakes.clock->set(step.at);
            handler->handle(step.event);
        }
        auto trace = backend.take();
        expect_closed(trace);
        EXPECT_FALSE(fakes.microphone_on());
        return trace;
    }

    static void expect_closed(const Trace& trace) {
        int dictation = 0, notes = 0;
        std::string overlay;
        for (const auto& line : trace) {
            if (line == k_down) ++dictation;
            if (line == k_up) dictation = std::max(0, dictation - 1);
            if (line == k_notes_down) ++notes;
            if (line.starts_with("notes-hotkey-up")) notes = std::max(0, notes - 1);
            if (line.starts_with("state ")) overlay = line;
        }
        EXPECT_EQ(dictation, 0) << "a hotkey-down was never closed";
        EXPECT_EQ(notes, 0) << "a notes-hotkey-down was never closed";
        EXPECT_FALSE(overlay.starts_with("state recording")) << "the overlay stays up";
    }

    // The flows the transcription tasks ran, once the runtime has run them.
    std::vector<std::string> flows() {
        std::vector<std::string> out;
        app.runtime().shutdown();
        for (auto& call : fakes.hotkeys.neighbours->calls_copy())
            if (call.starts_with("recording complete") || call.starts_with("notes ")) out.push_back(call);
        return out;
    }

    test::LogCapture logs;
    test::TracingBackend backend;
    framework::App app;
    test::FnKeyFakes fakes{app, backend};
    SharedFnKeyState state = make_fn_key_state();
    std::shared_ptr<KeyboardHookState> hook = std::make_shared<KeyboardHookState>(fn_key_channel().first);
    std::unique_ptr<FnKeyEventHandler> handler;
};

TEST_F(FnKeyWorkerTest, HoldWithSpeechGoesToTranscription) {
    fakes.hotkeys.neighbours->result.had_speech = true;
    const auto trace = run({press(1000), release(2500)});
    EXPECT_EQ(trace, (Trace{k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing}));
    EXPECT_EQ(flows(),
              (std::vector<std::string>{"recording complete 3200 bytes hold 1500ms context none manager"}));
    EXPECT_EQ(fakes.overlay->calls, (std::vector<std::string>{"set_position", "show"}));
}

TEST_F(FnKeyWorkerTest, SilentHoldsOnEachSideOfTheThresholds) {
    struct Case {
        std::uint64_t hold;
        Trace after_release;
    } cases[] = {
        {2000, {k_stop, k_up, k_hidden}},
        {2001, {k_stop, k_up, k_no_audio, k_hidden}},
        {4999, {k_stop, k_up, k_no_audio, k_hidden}},
        {5000, {k_stop, k_up, k_complete, k_processing}},
    };
    fakes.hotkeys.neighbours->result.had_speech = false;
    std::uint64_t t = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        // Far apart, so that no press is a double tap of the release before it.
        t += 10'000;
        auto trace = run({press(t), release(t + c.hold)});
        ASSERT_GE(trace.size(), 3u);
        EXPECT_EQ(Trace(trace.begin() + 3, trace.end()), c.after_release);
    }
}

TEST_F(FnKeyWorkerTest, NotesWithAltAtThePressAndAltDuringAHold) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool native;
        Trace trace;
    } cases[] = {
        {"Alt at the press, 299 ms",
         {press(1000, true), release(1299, true)},
         true,
         {k_start, k_notes_down, k_recording, k_stop, "notes-hotkey-up 299 toggle", k_processing}},
        {"Alt at the press, 300 ms, native off",
         {press(1000, true), release(1300, true)},
         false,
         {k_start, k_notes_down, k_recording, k_stop, "notes-hotkey-up 300", k_complete, k_processing}},
        {"Alt during a hold",
         {press(1000), {1200, AltPressed{1200}}, release(1500, true)},
         true,
         {k_start, k_down, k_recording, k_up, k_start, k_notes_down, k_recording, k_stop,
          "notes-hotkey-up 300", k_processing}},
        // The hook marks the release a note's all the same; the worker stops what it started.
        {"Alt that waited 1001 ms is ignored",
         {press(1000), {2201, AltPressed{1200}}, release(2700, true)},
         true,
         {k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing}},
        {"Alt that waited 1000 ms switches",
         {press(1000), {2200, AltPressed{1200}}, release(2700, true)},
         true,
         {k_start, k_down, k_recording, k_up, k_start, k_notes_down, k_recording, k_stop,
          "notes-hotkey-up 500", k_processing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.hotkeys.neighbours->native_enabled = c.native;
        EXPECT_EQ(run(c.steps), c.trace);
    }
}

TEST_F(FnKeyWorkerTest, DoubleTapOnEachSideOf300AndItsToggleStop) {
    // A hold, then a press 300 ms after its release: the toggle runs through its own release and
    // stops at the next press; that press's release is handled already.
    auto trace = run({press(1000), release(2000), press(2300), release(3000), press(6000), release(6700)});
    EXPECT_EQ(trace, (Trace{k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing,
                            "hotkey-double-tap", k_start, k_down, "state recording/toggle", k_up, k_stop,
                            k_complete, k_processing}));
    EXPECT_FALSE(is_toggle_mode(*state));

    // 301 ms is a new hold.
    trace = run({press(11'000), release(12'000), press(12'301), release(13'000)});
    EXPECT_EQ(trace, (Trace{k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing, k_start,
                            k_down, k_recording, k_stop, k_up, k_complete, k_processing}));
}

TEST_F(FnKeyWorkerTest, ReleasesOfPressesThatStoppedARecording) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Trace tail;  // after the stop
    } cases[] = {
        // A lock, a short stop tap (its release arrives either way), then a hold whose release stops.
        {"lock, short stop tap released normally, hold",
         {press(1000),
          {1600, LockRecording{false}},
          {3000, StopLockedRecording{false}},
          release(3100),
          press(4000),
          release(5000)},
         {k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing}},
        {"lock, short stop tap seen as a quick tap, hold",
         {press(1000),
          {1600, LockRecording{false}},
          {3000, StopLockedRecording{false}},
          {3100, QuickTapDiscard{}},
          press(4000),
          release(5000)},
         {k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing}},
        // The press that stops a toggle is short: no too-short toast, and the hook waits for no tap.
        {"toggle stopped by a quick tap",
         {press(1000), release(2000), press(2100), release(3000), press(4000), {4100, QuickTapDiscard{}}},
         {}},
    };
    fakes.hotkeys.neighbours->result.had_speech = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hook->awaiting_double_tap.store(true);
        auto trace = run(c.steps);
        EXPECT_FALSE(hook->awaiting_double_tap.load() && std::string(c.name).starts_with("toggle"));
        // The recording before the stop went to transcription once.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), k_complete), 2);
        ASSERT_GE(trace.size(), c.tail.size());
        EXPECT_EQ(Trace(trace.end() - static_cast<long>(c.tail.size()), trace.end()), c.tail);
        if (c.tail.empty()) {
            EXPECT_EQ(trace.back(), k_processing);
        }
    }
}

TEST_F(FnKeyWorkerTest, RecordingsEndedUntranscribedCloseTheirDownEvents) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Trace trace;
    } cases[] = {
        {"quick tap, no second tap",
         {press(1000), {1200, QuickTapDiscard{}}, {1800, QuickTapTimeout{}}},
         {k_start, k_down, k_recording, k_hidden, k_up, "toast toast.recordingTooShort 3000"}},
        {"quick tap of a note",
         {press(1000, true), {1100, QuickTapDiscard{}}},
         {k_start, k_notes_down, k_recording, k_hidden, "notes-hotkey-up 100 toggle"}},
        {"Esc during a hold",
         {press(1000), {1700, EscapePressed{}}},
         {k_start, k_down, k_recording, k_hidden, k_up, "fn-key-cancelled"}},
        {"Esc during a locked note",
         {press(1000, true), {1600, LockRecording{true}}, {4000, EscapePressed{}}},
         {k_start, k_notes_down, k_recording, "fn-key-locked true", k_hidden, "notes-hotkey-up 3000",
          "fn-key-cancelled"}},
        {"Esc during a toggle after its release",
         {press(1000), release(2000), press(2200), release(3000), {3500, EscapePressed{}}},
         {k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing, "hotkey-double-tap", k_start,
          k_down, "state recording/toggle", k_up, k_hidden, "fn-key-cancelled"}},
        {"quick tap of the press that started a toggle",
         {press(1000), release(2000), press(2200), {2400, QuickTapDiscard{}}},
         {k_start, k_down, k_recording, k_stop, k_up, k_complete, k_processing, "hotkey-double-tap", k_start,
          k_down, "state recording/toggle", k_hidden, k_up}},
    };
    fakes.hotkeys.neighbours->result.had_speech = true;
    std::uint64_t offset = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offset += 100'000;
        auto steps = c.steps;
        for (auto& s : steps) {
            s.at += offset;
            if (auto* r = std::get_if<FnReleased>(&s.event)) r->instant_ms += offset;
        }
        EXPECT_EQ(run(steps), c.trace);
        EXPECT_FALSE(is_toggle_mode(*state));
    }
    // Esc also let the hook forget the recording, so a later Esc sends nothing.
    EXPECT_FALSE(hook->recording.load());
    // The payloads as the pages get them, members in their records' order.
    const std::pair<const char*, const char*> texts[] = {
        {"hotkey-down", R"({"eventType":"hotkey-down","timestamp":1700000000000,"hotkey":"Fn"})"},
        {"hotkey-up", R"({"eventType":"hotkey-up","timestamp":1700000000000,"hotkey":"Fn"})"},
        {"hotkey-double-tap", R"({"eventType":"double-tap","timestamp":1700000000000,"hotkey":"Fn"})"},
        {"notes-hotkey-down", R"({"eventType":"hotkey-down","timestamp":1700000000000,"hotkey":"Fn+Option"})"},
        {"notes-hotkey-up",
         R"({"eventType":"hotkey-up","timestamp":1700000000000,"hotkey":"Fn+Option","holdDurationMs":3000,"isToggle":false})"},
        {"overlay:recording-state", R"({"state":"hidden","mode":"hold"})"},
        {"overlay:toast",
         R"({"type":"info","messageKey":"toast.recordingTooShort","descriptionKey":"toast.holdOrDoubleTap","duration":3000,"sound":"error"})"},
    };
    for (const auto& [event, text] : texts) EXPECT_EQ(backend.last_text(event), text) << event;
}

TEST_F(FnKeyWorkerTest, FailedStartLeavesNothingOpen) {
    fakes.hotkeys.neighbours->start_error = "Audio thread not warmed up";
    EXPECT_EQ(run({press(1000), release(2000)}), (Trace{k_start, k_down, k_hidden, k_up}));
    EXPECT_EQ(run({press(5000, true), release(6000, true)}),
              (Trace{k_start, k_notes_down, k_hidden, "notes-hotkey-up 0 toggle"}));
    EXPECT_TRUE(logs.any_contains("Failed to start native audio recording: Audio thread not warmed up"));
    fakes.hotkeys.neighbours->start_error.reset();
    fakes.hotkeys.neighbours->audio_managed = false;
    EXPECT_EQ(run({press(9000), {9100, QuickTapDiscard{}}}),
              (Trace{k_start, k_down, k_hidden, k_up, k_hidden}));
}

TEST_F(FnKeyWorkerTest, ModeStopDuringARecordingEndsItAsEscDoes) {
    handler = std::make_unique<FnKeyEventHandler>(app, fakes.services, state, hook);
    handler->handle(FnPressed{false});
    handler->handle(LockRecording{false});
    EXPECT_TRUE(is_toggle_mode(*state));
    handler->finish();
    auto trace = backend.take();
    EXPECT_EQ(trace, (Trace{k_start, k_down, k_recording, "fn-key-locked false", k_hidden, k_up,
                            "fn-key-cancelled"}));
    EXPECT_FALSE(fakes.microphone_on());
    EXPECT_FALSE(is_toggle_mode(*state));
    // With nothing running, the stop sends nothing.
    handler->finish();
    EXPECT_TRUE(backend.take().empty());
}

}  // namespace
}  // namespace voxlane::hotkey::fn_key
