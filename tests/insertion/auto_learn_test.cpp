// Edit tracking on a fake monotonic clock, and its monitor over an in-memory keyboard through the
// real command table.
#include <gtest/gtest.h>

#include <regex>

#include "command_call.h"
#include "fakes/fake_keyboard.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "insertion/auto_learn.h"

namespace voxlane::insertion {
namespace {

using namespace std::chrono_literals;
using testing::call_command;

// Checks that inserted texts are remembered, compared with what a field holds later and then
// forgotten, first by direct calls and then through the monitoring commands. One AutoLearnState is
// registered with the app, so commands and direct calls see the same entries. Its clock reads the
// member now, and a test lets time pass by adding to it. The monitor takes Enter presses from the
// fake keyboard and handles them on a worker thread, so a test holds the state's mutex to touch
// entries while it runs and waits for log messages to follow it.
class AutoLearn : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reads the member at each call, so a later change to now takes effect without setting the
        // clock again.
        state->clock = [this] { return now; };
        app.set_backend(&backend);
        app.states().manage(state);
        app.states().manage<platform::Keyboard>(keyboard);
    }
    // Runs after a failed assertion too, so a monitor that is still on is stopped before the
    // fixture's members go. The mutex is held around the call.
    void TearDown() override {
        std::lock_guard lock(state->mutex);
        stop_edit_monitoring(*state);
    }
    // Measures real time, not the fake clock, because the worker logs at its own pace. It gives up
    // after 20 seconds, so a missing message fails the test instead of hanging it.
    bool logged(const std::string& message) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (logs.with_message(message).empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
    std::shared_ptr<AutoLearnState> state = std::make_shared<AutoLearnState>();
    std::shared_ptr<test::FakeKeyboard> keyboard = std::make_shared<test::FakeKeyboard>();
};

TEST_F(AutoLearn, IdsNameTheMillisecondAndARandomGroup) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string a = track_insertion(*state, "one", "t-1", 0);
    const std::string b = track_insertion(*state, "two", std::nullopt, 0);
    const std::regex shape("ins_([0-9]+)_[0-9a-f]{8}");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a, m, shape)) << a;
    // The number in the id lies within a minute of the system clock, so it does not come from the
    // fake clock, which stands one hour past its zero point.
    EXPECT_GE(std::stoll(m[1]), before);
    EXPECT_LT(std::stoll(m[1]), before + 60000);
    ASSERT_TRUE(std::regex_match(b, shape)) << b;
    // Both ids may carry the same millisecond; the random group then tells them apart.
    EXPECT_NE(a, b);
    // The latest tracking becomes the current one, while the earlier entry stays in the map.
    EXPECT_EQ(state->current_insertion_id, b);
    EXPECT_EQ(to_json(state->tracked_insertions.at(a)).dump(),
              R"({"id":")" + a + R"(","original_text":"one","transcription_id":"t-1","app_pid":0})");
}

TEST_F(AutoLearn, EntriesOlderThanFiveMinutesGoAtTheNextTracking) {
    // Ages count in whole seconds and have to exceed 300: 300900 ms is cut to 300 and stays, 301 s
    // goes.
    struct Case {
        std::chrono::milliseconds age;
        bool stays;
    } cases[] = {{299s, true}, {300s, true}, {300900ms, true}, {301s, false}, {3600s, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age.count());
        // The entries of the case before must go, or they would age along with the new one.
        state->tracked_insertions.clear();
        logs.clear();
        const std::string old = track_insertion(*state, "old", std::nullopt, 0);
        now += c.age;
        (void)track_insertion(*state, "new", std::nullopt, 0);
        EXPECT_EQ(state->tracked_insertions.contains(old), c.stays);
        EXPECT_EQ(logs.with_message("[AutoLearn] Cleaning up stale insertion: " + old).size(), c.stays ? 0u : 1u);
    }
}

TEST_F(AutoLearn, OnlyTheCurrentInsertionIsComparedOnceAChangeIsSeen) {
    const std::string first = track_insertion(*state, "first text", std::nullopt, 0);
    const std::string id = track_insertion(*state, "hello world", std::nullopt, 0);
    // The steps share one state and add up to 0, 200, 350 and 750 ms on the clock. The last text
    // differs as well but yields nothing, because the reported edit has already ended the
    // tracking.
    struct Step {
        std::chrono::milliseconds after;  // since the step before
        std::string field;
        std::optional<InsertionEditEvent> event;
        std::string log;
    } steps[] = {
        {0ms, "hello world", std::nullopt, "[AutoLearn] No changes detected for insertion " + id},
        {200ms, "hello there", std::nullopt, "[AutoLearn] Debouncing edit event"},
        // The debounced check did not move the check time: 350 ms after the first is compared.
        {150ms, "hello, world", InsertionEditEvent{id, "hello world", "hello, world", "enter_pressed"},
         "[AutoLearn] Edit detected for " + id + ": 'hello world' -> 'hello, world' (trigger: enter_pressed)"},
        {400ms, "something else", std::nullopt, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.field);
        logs.clear();
        now += s.after;
        EXPECT_EQ(check_for_edit(*state, s.field, "enter_pressed"), s.event);
        if (!s.log.empty()) {
            EXPECT_EQ(logs.with_message(s.log).size(), 1u);
        }
    }
    // Reporting an edit removes the entry and leaves no current insertion. The older entry is
    // kept, but it does not move up to become current.
    EXPECT_FALSE(state->current_insertion_id);
    EXPECT_FALSE(state->tracked_insertions.contains(id));
    EXPECT_TRUE(state->tracked_insertions.contains(first));
    EXPECT_EQ(to_json(InsertionEditEvent{"i", "a", "b", "focus_lost"}).dump(),
              R"({"insertionId":"i","originalText":"a","finalText":"b","trigger":"focus_lost"})");
    // The limit is in bytes and must not split a character: "ü" takes bytes 3 and 4, so a limit of
    // 3 keeps just "Gr".
    EXPECT_EQ(truncate_utf8("Grüße", 3), "Gr");
}

TEST_F(AutoLearn, MonitoringThroughTheCommands) {
    EXPECT_EQ(call_command(app, "auto_learn_is_monitoring").ok, "false");
    // Stopping while nothing runs succeeds, and so does the second start below, which logs a
    // message and leaves the running monitor as it is.
    EXPECT_EQ(call_command(app, "auto_learn_stop_monitoring").ok, "null");
    EXPECT_EQ(call_command(app, "auto_learn_start_monitoring").ok, "null");
    EXPECT_EQ(call_command(app, "auto_learn_start_monitoring").ok, "null");
    EXPECT_EQ(logs.with_message("[AutoLearn] Already monitoring").size(), 1u);
    EXPECT_EQ(call_command(app, "auto_learn_is_monitoring").ok, "true");
    {
        // The worker is running by now, so the entry is added under the lock. The block releases
        // it before the key press, whose handling may need the same mutex.
        std::lock_guard lock(state->mutex);
        (void)track_insertion(*state, "dictated", "t-9", 0);
    }
    ASSERT_TRUE(keyboard->press_enter());
    EXPECT_TRUE(logged("[AutoLearn] No text in focused field. Field info: is_focused=true, is_editable=true, role=Unknown"));
    // Checked without waiting: the message waited for just above comes after this one.
    EXPECT_EQ(logs.with_message("[AutoLearn] Field read result: Ok(FocusedTextField { is_focused: true, is_editable: "
                                "true, text: None, cursor_position: None, selection: None, element_role: "
                                "Some(\"Unknown\") })").size(), 1u);
    // With no text there is nothing to compare, so no event goes out and the entry is still
    // tracked below.
    EXPECT_TRUE(backend.events.empty());
    auto tracked = call_command(app, "auto_learn_get_tracked");
    ASSERT_TRUE(tracked.ok);
    EXPECT_EQ(framework::Json::parse(*tracked.ok)[0]["transcription_id"], "t-9");

    EXPECT_EQ(call_command(app, "auto_learn_stop_monitoring").ok, "null");
    EXPECT_TRUE(logged("[AutoLearn] Worker thread stopping"));
    EXPECT_EQ(call_command(app, "auto_learn_is_monitoring").ok, "false");
    // The fake keyboard reports whether an observer took the press; after the stop there is none.
    EXPECT_FALSE(keyboard->press_enter());

    // A failed installation comes back as the command's error, and monitoring has to read as off
    // afterwards so that a new start is possible.
    keyboard->observe_error = "XInput2 is not available";
    EXPECT_EQ(call_command(app, "auto_learn_start_monitoring").err,
              "Failed to install keyboard hook: XInput2 is not available");
    EXPECT_EQ(call_command(app, "auto_learn_is_monitoring").ok, "false");
    keyboard->observe_error.reset();
    // The next start replaces the failed start's senders, and its worker ends.
    EXPECT_EQ(call_command(app, "auto_learn_start_monitoring").ok, "null");
    EXPECT_TRUE(logged("[AutoLearn] Channel closed, worker thread exiting"));
}

}  // namespace
}  // namespace voxlane::insertion
