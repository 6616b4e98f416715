// The Fn-key state machine, key by key at exact hook times: each gesture as the worker sees it on a real
// channel, and which keys an application would receive.
#include "hotkey/fn_key/keyboard_hook_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace voxlane::hotkey::fn_key;
using voxlane::platform::CapturedKey;

namespace {

// Down and Up go through the key state machine and yield a letter for the expected keys. Tick only
// advances the quick-tap buffer, Reset clears the state, and WorkerRecording sets a flag that the
// worker would otherwise set.
enum class Op { Down, Up, Tick, Reset, WorkerRecording };

// One scripted call. Reset and WorkerRecording read neither `key` nor `at`, and Tick reads only
// `at`, so the defaults merely fill the gaps.
struct HookStep {
    Op op;
    CapturedKey key = CapturedKey::Trigger;
    // Milliseconds handed to the state machine as the time of the step. No real time passes, so
    // the edges at 499, 500 and 501 ms are hit exactly.
    std::uint64_t at = 0;
};

HookStep down(CapturedKey key, std::uint64_t at) { return {Op::Down, key, at}; }
HookStep up(CapturedKey key, std::uint64_t at) { return {Op::Up, key, at}; }
HookStep tick(std::uint64_t at) { return {Op::Tick, CapturedKey::Trigger, at}; }
HookStep reset() { return {Op::Reset}; }
// The worker keeps `recording` set while a toggle recording of its own runs.
HookStep worker_recording() { return {Op::WorkerRecording}; }

// Short names that keep a gesture on one line. The S in an expected `keys` string means swallowed
// and has nothing to do with this Shift.
constexpr auto T = CapturedKey::Trigger, S = CapturedKey::Shift, A = CapturedKey::Alt,
               E = CapturedKey::Escape;

// One gesture with its full outcome. Events are compared as a whole list, so an extra or misplaced
// event fails just as a missing one does.
struct Case {
    const char* name;
    std::vector<HookStep> steps;
    std::vector<std::string> events;
    // Ticks, resets and the worker's flag add no letter: the time-out case has five steps, three
    // of them ticks, and expects only "SS".
    std::string keys;  // per key step: S swallowed, P passed on
};

}  // namespace

TEST(KeyboardHookState, GesturesGiveTheirEventsAndKeepTheTriggerFromApplications) {
    // Two limits are probed from both sides. A hold from 1000 to 1499 is a tap, while one to 1500
    // is a normal release. The double-tap gap runs from the tap's release to the next press: 1100
    // to 1600 is 500 ms and locks, 1601 does not. The buffer follows the same edge, silent at 1600
    // and timing out at 1601.
    const Case cases[] = {
        {"hold of 500 ms is a normal release",
         {down(T, 1000), up(T, 1500)},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=1500}"},
         "SS"},
        {"hold of 499 ms is a quick tap",
         {down(T, 1000), up(T, 1499)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard"},
         "SS"},
        {"repeats of the held trigger change nothing",
         {down(T, 1000), down(T, 1400), down(T, 1440), up(T, 2000)},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=2000}"},
         "SSSS"},
        {"second press 500 ms after a quick tap locks",
         {down(T, 1000), up(T, 1100), down(T, 1600)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}",
          "LockRecording{notes_mode=false}"},
         "SSS"},
        {"second press 501 ms after a quick tap starts an ordinary recording",
         {down(T, 1000), up(T, 1100), down(T, 1601)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}"},
         "SSS"},
        {"buffer times out once, 501 ms after the quick tap's release",
         {down(T, 1000), up(T, 1100), tick(1600), tick(1601), tick(1700)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "QuickTapTimeout"},
         "SS"},
        {"no buffer time-out once the second press came",
         {down(T, 1000), up(T, 1100), down(T, 1700), tick(1800), tick(5000)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}"},
         "SSS"},
        {"Shift during a hold locks once; the release ends nothing; the next press stops the lock",
         {down(T, 1000), down(S, 1100), down(S, 1150), up(S, 1200), up(T, 3000), down(T, 5000), up(T, 5100),
          tick(9000)},
         {"FnPressed{notes_mode=false}", "LockRecording{notes_mode=false}",
          "StopLockedRecording{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=5100}"},
         "SPPPSSS"},
        {"Shift held before the press locks nothing",
         {down(S, 900), down(T, 1000), down(S, 1050), up(T, 1600)},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=1600}"},
         "PSPS"},
        {"a double-tap lock stopped by a quick press: its release is no tap and awaits nothing",
         {down(T, 1000), up(T, 1100), down(T, 1200), up(T, 1300), down(T, 1350), up(T, 1400), tick(2500),
          down(T, 2600)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}",
          "LockRecording{notes_mode=false}", "StopLockedRecording{notes_mode=false}",
          "FnReleased{notes_mode=false, instant_ms=1400}", "FnPressed{notes_mode=false}"},
         "SSSSSSS"},
        {"Alt held at the press records a note",
         {down(A, 900), down(T, 1000), up(T, 1600), up(A, 1700)},
         {"FnPressed{notes_mode=true}", "FnReleased{notes_mode=true, instant_ms=1600}"},
         "PSSP"},
        {"Alt during a hold switches to a note once",
         {down(T, 1000), down(A, 1200), down(A, 1250), up(A, 1300), down(A, 1400), up(T, 2000)},
         {"FnPressed{notes_mode=false}", "AltPressed{instant_ms=1200}",
          "FnReleased{notes_mode=true, instant_ms=2000}"},
         "SPPPPS"},
        {"a note's quick tap makes its double tap a note",
         {down(A, 900), down(T, 1000), up(T, 1100), down(T, 1300)},
         {"FnPressed{notes_mode=true}", "QuickTapDiscard", "FnPressed{notes_mode=true}",
          "LockRecording{notes_mode=true}"},
         "PSSS"},
        {"Esc during a hold cancels; the trigger's release then reaches the application",
         {down(T, 1000), down(E, 1200), up(E, 1250), up(T, 2000)},
         {"FnPressed{notes_mode=false}", "EscapePressed"},
         "SPPP"},
        {"Esc during a lock cancels",
         {down(T, 1000), up(T, 1100), down(T, 1200), up(T, 1300), down(E, 4000)},
         {"FnPressed{notes_mode=false}", "QuickTapDiscard", "FnPressed{notes_mode=false}",
          "LockRecording{notes_mode=false}", "EscapePressed"},
         "SSSSP"},
        {"Esc during the worker's toggle cancels it",
         {down(T, 1000), up(T, 2000), worker_recording(), down(E, 2500)},
         {"FnPressed{notes_mode=false}", "FnReleased{notes_mode=false, instant_ms=2000}", "EscapePressed"},
         "SSP"},
        {"Esc with nothing running sends nothing", {down(E, 1000), up(E, 1100)}, {}, "PP"},
        {"a release whose press was not seen reaches the application", {up(T, 1000)}, {}, "P"},
        {"a reset forgets the held trigger",
         {down(T, 1000), reset(), up(T, 2000), tick(5000)},
         {"FnPressed{notes_mode=false}"},
         "SP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own channel and state, so a held key or waiting tap from one gesture
        // can't leak into the next.
        auto [sender, receiver] = fn_key_channel();
        auto state = std::make_shared<KeyboardHookState>(std::move(sender));
        // reset_hook_state takes no argument, so it can reach this state only once it is
        // published. The key and tick calls get the state directly.
        HOOK_STATE.publish(state);
        std::string keys;
        for (const auto& step : c.steps) {
            switch (step.op) {
                case Op::Down:
                // Press and release share one body; the comparison with Op::Down tells the hook
                // which of the two it is.
                case Op::Up: {
                    auto disposition = keyboard_hook_step(*state, step.key, step.op == Op::Down, step.at);
                    keys += disposition == KeyDisposition::Swallowed ? 'S' : 'P';
                    break;
                }
                case Op::Tick:
                    (void)buffer_tick(*state, step.at);
                    break;
                case Op::Reset:
                    reset_hook_state();
                    break;
                case Op::WorkerRecording:
                    // Set directly because no worker runs here. Without it, Esc at 2500 would find
                    // nothing running after the release at 2000 and send no event.
                    state->recording.store(true);
                    break;
            }
        }
        // Unpublished before the checks, so the global holder does not keep this case's state
        // beyond its turn.
        HOOK_STATE.clear();
        std::vector<std::string> events;
        // A zero wait is enough, since the steps ran on this thread and their events are already
        // queued. The longest case sends seven events, well under the channel's 16 places, so a
        // full channel can't hide one.
        while (auto event = receiver.receive_for(std::chrono::milliseconds(0)))
            events.push_back(to_string(*event));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(keys, c.keys);
    }
}

// Events beyond the channel's 16 places are dropped, not waited for; the channel closes with its
// last sender.
TEST(FnKeyChannel, DropsWhenFullAndClosesWithItsLastSender) {
    auto [sender, receiver] = fn_key_channel();
    // Each event carries its index, which lets the drain below check order as well as number.
    for (std::uint64_t i = 0; i < k_fn_key_channel_capacity; ++i) EXPECT_TRUE(sender.try_send(AltPressed{i}));
    // The 17th send fails at once, and the drain shows that it neither entered the queue nor
    // pushed out an older event.
    EXPECT_FALSE(sender.try_send(EscapePressed{}));
    {
        // The copy must exist before `sender` is replaced; otherwise the first channel would lose
        // its last sender there and close too early.
        auto copy = sender;
        sender = fn_key_channel().first;  // the first channel keeps one sender: `copy`
        for (std::uint64_t i = 0; i < k_fn_key_channel_capacity; ++i) {
            auto event = receiver.receive_for(std::chrono::milliseconds(0));
            ASSERT_TRUE(event);
            EXPECT_EQ(std::get<AltPressed>(*event).instant_ms, i);
        }
        // Empty but still open: `copy` is alive, so the receiver reports a time-out and not a
        // closed channel.
        EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(1)).error(), ReceiveError::Timeout);
        // Draining has made room again. This event is left queued on purpose while the last sender
        // goes out of scope.
        EXPECT_TRUE(copy.try_send(QuickTapTimeout{}));
    }
    // What was sent before the close is still delivered; Closed is reported only after the queue
    // is empty.
    EXPECT_TRUE(receiver.receive_for(std::chrono::milliseconds(0)));
    // The 10 s is just an upper bound. A channel that failed to close would end in Timeout and
    // fail the comparison.
    EXPECT_EQ(receiver.receive_for(std::chrono::seconds(10)).error(), ReceiveError::Closed);
}
