// The shell's neighbours run the real recording-complete and voice-note flows under the task's guard. A
// throw at any of the flow's steps (before its first wait, after the transcription lock's wait, after a
// session, after a retry pause) gives the task's one report and frees the transcription lock; a normal
// end reports nothing, and the dictation hands the captured context on as its JSON text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/log_capture.h"
#include "hotkey/hotkey_services.h"
#include "hotkey/transcription_tasks.h"
#include "shell/hotkey_wiring.h"
#include "support/eventually.h"
#include "transcription/recording_flow.h"
#include "transcription/transcription_manager.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;
using transcription::SessionOutcome;

// The listeners build each event as its name, a space and the payload's dump, and the test
// compares whole strings. A changed key order or an added field in a payload therefore fails the
// match.
const std::string k_hidden = R"(overlay:recording-state {"mode":"hold","state":"hidden"})";
const std::string k_panic =
    R"(native-transcription-error {"canRetry":true,"code":"panic","error":"Internal error - transcription failed"})";
const std::string k_toast = R"(overlay:toast {"duration":3000,"message":"Failed to save note","type":"error"})";
// The raw string needs its own delimiter: the message ends in a bracket followed by a quote, which
// would close a plain raw string early.
const std::string k_retry =
    R"json(transcription-retry {"attempt":2,"max_attempts":3,"message":"Retrying... (attempt 2/3)"})json";
// The 1.5 seconds are the 1500 ms the test passes to the task.
const std::string k_note = R"(notes-transcription-complete {"durationSeconds":1.5,"text":"Noted."})";

// What the stand-in session does at each attempt: throw from the call, fail (a retried kind), or give text.
enum class Attempt { Throw, Fail, Text };

// One run of a flow. An attempt beyond the end of `attempts` gives text, so an empty list means
// success at the first try. `events` is the complete expected list in order, and its last entry
// also tells the test whether a report is due.
struct Case {
    const char* name;
    bool notes;
    std::vector<Attempt> attempts;
    bool throw_in_clock = false;
    bool throw_in_result = false;
    std::vector<std::string> events;
};

// An app with the shell's real neighbours and managed states, where only the flow's outside steps
// are faked. The listeners and fakes capture `this`, and `app`, declared first, is destroyed last,
// so no queued task may still run when the other members go.
class Wired {
  public:
    explicit Wired(const Case& c) : m_case(c) {
        // No case expects `no-speech-detected`. It is listened to so that a flow taking that path
        // shows up as an extra event.
        for (const char* name : {"overlay:recording-state", "native-transcription-error", "overlay:toast",
                                 "transcription-retry", "notes-transcription-complete", "no-speech-detected"})
            app.listen(name, [this, name = std::string(name)](const Json& payload) {
                std::lock_guard lock(m_mutex);
                m_events.push_back(name + " " + payload.dump());
            });
        // The session is the fake below: nothing connects to this address.
        app.states().manage(std::make_shared<transcription::TranscriptionManager>(app.runtime(), "http://127.0.0.1:9"));
        app.states().manage(std::make_shared<transcription::FlowServices>(services()));
        auto hotkeys = std::make_shared<HotkeyServices>();
        hotkeys->neighbours = shell::make_hotkey_neighbours(app);
        neighbours = hotkeys->neighbours;
        app.states().manage(hotkeys);
    }

    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<transcription::ResultHandoff> results() {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

    framework::App app;
    std::shared_ptr<HotkeyNeighbours> neighbours;

  private:
    // Starts from the runtime's own services and replaces the clock, the retry pause and the
    // session, so that each can throw or answer as the case says.
    transcription::FlowServices services() {
        auto s = transcription::runtime_flow_services(
            app.runtime(), [this](framework::App&, transcription::ResultHandoff handoff, std::function<void()> done) {
                {
                    std::lock_guard lock(m_mutex);
                    m_results.push_back(std::move(handoff));
                }
                // The handoff is stored before the throw, so a stored result alone does not mean
                // that the flow ended normally.
                if (m_case.throw_in_result) throw std::runtime_error("result handling broke");
                // `done` is queued and not called here, so the flow goes on in a later task and
                // not inside this call.
                app.runtime().spawn(std::move(done));
            });
        s.now = [this] {
            if (m_case.throw_in_clock) throw std::runtime_error("clock broke");
            return std::chrono::steady_clock::now();
        };
        // The pauses are not waited out: the next attempt is queued at once.
        s.sleep = [this](std::chrono::milliseconds, std::function<void()> then) { app.runtime().spawn(std::move(then)); };
        // A Throw leaves from the call itself, inside the flow's step that started the session,
        // while Fail and Text answer through `done`. With {Fail, Throw} the first call reports a
        // refused connection and the second, made after the pause, throws.
        s.transcribe = [this](const transcription::TranscriptionClient&, transcription::SessionRequest request,
                              std::function<void(SessionOutcome)> done) {
            // The index counts from 0 while the flow's messages count from 1: index 1 is the
            // "attempt 2" in the logs.
            const auto n = m_attempts++;
            const auto what = n < m_case.attempts.size() ? m_case.attempts[n] : Attempt::Text;
            if (what == Attempt::Throw) throw std::runtime_error("session broke");
            SessionOutcome outcome = std::unexpected(
                transcription::TranscriptionError{transcription::TranscriptionErrorKind::ConnectionFailed, "refused"});
            if (what == Attempt::Text)
                outcome = transcription::TranscriptionResult{.text = m_case.notes ? "Noted." : "Dictated.",
                                                             .is_final = true};
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(std::move(request));
            }
            // The reply comes later, on another task, as the socket's would.
            app.runtime().spawn([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
        };
        return s;
    }

    // Only a reference, so the case must outlive this object; the test's table does.
    const Case& m_case;
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<transcription::ResultHandoff> m_results;
    std::vector<transcription::SessionRequest> m_requests;
    std::atomic<std::size_t> m_attempts{0};
};

TEST(HotkeyWiring, EveryStepOfTheRealFlowsRunsUnderTheTasksGuard) {
    const std::vector<Case> cases = {
        {"dictation, throw before the first wait", false, {}, true, false, {k_hidden, k_panic}},
        {"dictation, throw after the lock's wait", false, {Attempt::Throw}, false, false, {k_hidden, k_panic}},
        {"dictation, throw after the session", false, {Attempt::Text}, false, true, {k_hidden, k_panic}},
        {"dictation, throw after a retry pause", false, {Attempt::Fail, Attempt::Throw}, false, false,
         {k_retry, k_hidden, k_panic}},
        {"dictation, normal end", false, {Attempt::Fail, Attempt::Text}, false, false, {k_retry}},
        {"notes, throw after the lock's wait", true, {Attempt::Throw}, false, false, {k_hidden, k_toast}},
        {"notes, throw after a retry pause", true, {Attempt::Fail, Attempt::Throw}, false, false, {k_hidden, k_toast}},
        {"notes, normal end", true, {Attempt::Fail, Attempt::Text}, false, false, {k_note, k_hidden}},
    };
    insertion::AppContext context;
    context.app_name = "editor";
    context.window_title = "notes.txt - Editor";
    context.style_category = "work";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        Wired wired(c);
        auto manager = wired.neighbours->transcription_manager();
        ASSERT_NE(manager, nullptr);
        // The bytes are arbitrary, as no real session reads them. The duration is passed
        // separately and is not derived from their number, so the results must show 1500 ms
        // whatever the size.
        std::vector<std::uint8_t> audio(3200, 7);
        if (c.notes)
            notes_transcription_task(wired.app, audio, manager, 1500);
        else
            hotkey_transcription_task(wired.app, audio, context, manager, 1500);

        // The last event decides: a notes run that ends well also finishes with the hidden
        // overlay, so `k_hidden` alone is no sign of a report.
        const bool reported = c.events.back() == k_panic || c.events.back() == k_toast;
        // For a normal end the event count is not enough. The dictation's only event, the retry,
        // comes before the second attempt has even run, so the completion line is awaited too. Its
        // counts are the lengths of "Noted." (6) and "Dictated." (9).
        ASSERT_TRUE(test::eventually([&] {
            if (wired.events().size() < c.events.size()) return false;
            return reported || logs.with_message(c.notes ? "Notes transcription complete: 6 chars (attempt 2)"
                                                         : "Native transcription complete: 9 chars (attempt 2)")
                                      .size() == 1;
        }));
        // The flow gave the lock back, also when it was torn off by a throw.
        std::atomic<bool> free{false};
        // The callback runs only once the lock is free. The lease is its own parameter, so it goes
        // away when the callback returns.
        manager->lock([&free](transcription::TranscriptionManager::Lease) { free = true; });
        EXPECT_TRUE(test::eventually([&] { return free.load(); }));
        // Everything queued has run once the runtime stops: nothing more can arrive.
        wired.app.runtime().shutdown();
        // Compared after the shutdown, so a late or doubled event fails here, which the wait
        // above, content with enough events, would let through.
        EXPECT_EQ(wired.events(), c.events);

        std::size_t reports = 0;
        for (const auto& r : logs.records())
            if (r.message.find("transcription task panicked: ") != std::string::npos) {
                ++reports;
                // The two flows log their report under different targets, so this also shows that
                // the right task's guard caught the throw.
                EXPECT_EQ(r.target, c.notes ? "voxlane_desktop_lib::fn_key::handlers" : "voxlane_desktop_lib::hotkey");
            }
        EXPECT_EQ(reports, reported ? 1u : 0u);
        // A throw has to end in the task's guard and not travel on to the runtime.
        EXPECT_FALSE(logs.any_contains("[Runtime] task failed"));
        if (!c.notes && !reported) {
            auto results = wired.results();
            // Two attempts ran, but only the one that gave text may hand a result on.
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].result.text, "Dictated.");
            EXPECT_EQ(results[0].mode, "hold");
            EXPECT_EQ(results[0].duration_ms, 1500u);
            EXPECT_EQ(results[0].audio, audio);
            // The context went in as a struct and must come out as the same text that
            // `to_json_text` gives for it.
            EXPECT_EQ(results[0].context_json, insertion::to_json_text(context));
        }
    }
}

}  // namespace
}  // namespace voxlane::hotkey
