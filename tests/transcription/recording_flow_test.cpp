// The dictation and voice-note flows against the stand-in service on 127.0.0.1, scripted per attempt:
// the events the windows get, the connections and frames the service sees, and the pauses and token
// polls the flow asks its timer for (a fake clock, except where the service's own times are checked).
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "audio/audio_upload.h"
#include "db/local_audio.h"
#include "db/settings_store.h"
#include "db/transcription_store.h"
#include "framework/process_flags.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "standin/standin.h"
#include "transcription/auth_token_store.h"
#include "transcription/recording_flow.h"
#include "transcription/style_override.h"

namespace voxlane::transcription {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* k_text = "Hello from the stand-in.";
// SetUp subscribes to exactly these names, so an emitted event missing from the list is invisible
// to event_names(). A test that expects a new event has to add its name here first.
const std::vector<std::string> k_events{"overlay:recording-state", "transcription-retry",
                                        "token-refresh-needed",    "no-speech-detected",
                                        "native-transcription-error", "notes-transcription-complete",
                                        "overlay:toast"};

// Audio with a fixed pattern, so that a test can compare it byte for byte after it has passed
// through the flow. The step of 13 is odd, so the values repeat only after 256 bytes: byte 19 is
// 247, byte 20 is 260 - 256 = 4. Shifted or cut audio therefore compares unequal.
std::vector<std::uint8_t> pcm(std::size_t bytes) {
    std::vector<std::uint8_t> audio(bytes);
    for (std::size_t i = 0; i < bytes; ++i) audio[i] = static_cast<std::uint8_t>(i * 13);
    return audio;
}

// Filters the service's log, keeping its order. A null `step` accepts entries of the kind with or
// without a step. The contains() check has to come first, because operator[] on a const JSON
// object must not be given a missing key.
std::vector<json> of_kind(const std::vector<json>& log, const std::string& kind, const char* step = nullptr) {
    std::vector<json> out;
    for (const auto& e : log)
        if (e["kind"] == kind && (!step || (e.contains("step") && e["step"] == step))) out.push_back(e);
    return out;
}

// Drives the real flow with two things replaced: the receiver of a finished result, which only
// stores it, and, unless a test asks otherwise, the clock and timer. The flow runs on the app's
// runtime and reports back through the listeners and callbacks below, so a test first calls
// wait_for_flow() and then looks at what was collected.
class RecordingFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& name : k_events)
            m_app.listen(name, [this, name](const framework::Json& payload) {
                // The listener fills the same list that event_names() and events() copy, and it
                // may run on another thread than the test, so both sides take m_mutex.
                std::lock_guard lock(m_mutex);
                m_seen.emplace_back(name, payload);
                m_changed.notify_all();
            });
        m_token = m_standin.token("user-1");
        set_auth_token(m_token);
        // A test that shortens m_limits afterwards builds a new manager from it, since this one
        // has already been constructed with the values above.
        m_manager = std::make_shared<TranscriptionManager>(m_app.runtime(), m_standin.url(), m_limits);
    }
    void TearDown() override {
        // The token and the style override are set through free functions and live outside the
        // fixture, so one left behind would reach the next test in the same process.
        set_auth_token(std::nullopt);
        (void)set_style_override(std::nullopt);
    }

    // The runtime's session and timers; with `fake_clock` the pauses and polls only advance a clock.
    FlowServices services(bool fake_clock = true) {
        // Stands in for the result handling. The flow counts as finished only when `done` is
        // called, so keeping it in m_held lets a test stretch a transcription for as long as it
        // needs.
        auto s = runtime_flow_services(m_app.runtime(), [this](framework::App&, ResultHandoff h,
                                                               std::function<void()> done) {
            std::unique_lock lock(m_mutex);
            m_results.push_back(std::move(h));
            // The notification goes out before m_held is stored, yet a waiter cannot miss it: the
            // lock is kept to the end of this path, and the waiter needs that lock to test its
            // predicate.
            m_changed.notify_all();
            if (!m_hold_results) {
                // Released before done(), because what done() sets off may need m_mutex again and
                // a std::mutex cannot be locked twice by one thread.
                lock.unlock();
                done();
                return;
            }
            m_held = std::move(done);
        });
        // With the real clock only the result receiver is replaced; sleeps() then stays empty,
        // since nothing records the pauses.
        if (!fake_clock) return s;
        // Reads the same m_now that sleep advances, so a deadline passes without real waiting: 50
        // polls of 100 ms move it by 5 s. The starting value does not matter, only differences do.
        s.now = [this] {
            std::lock_guard lock(m_mutex);
            return m_now;
        };
        s.sleep = [this](std::chrono::milliseconds delay, std::function<void()> then) {
            std::size_t n;
            {
                std::lock_guard lock(m_mutex);
                m_sleeps.push_back(delay.count());
                m_now += delay;
                n = m_sleeps.size();
            }
            // Called without the lock, and before the continuation is queued. Whatever the hook
            // changes, such as the token or the style override, is therefore in place when the
            // flow wakes from this wait. The count starts at 1 and begins again after reset().
            if (m_on_sleep) m_on_sleep(n);
            // Queued instead of called directly, so a long run of polls does not nest each
            // continuation inside the one before.
            m_app.runtime().spawn(std::move(then));
        };
        return s;
    }

    // Waits for the flow to give the lock back (it queued for it before returning).
    void wait_for_flow() { (void)m_manager->lock_blocking(); }

    // Runs one dictation to its end before returning. The duration is passed on as given and is
    // not derived from the 3200 bytes of audio, so a test can pick either independently.
    void dictate(std::uint64_t duration_ms = 1500, std::optional<std::string> context = std::nullopt,
                 bool fake_clock = true) {
        handle_recording_complete(m_app, pcm(3200), "hold", std::move(context), m_manager, duration_ms,
                                  services(fake_clock));
        wait_for_flow();
    }

    std::vector<std::string> event_names() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (auto& [name, payload] : m_seen) out.push_back(name);
        return out;
    }
    // Returns a copy, so the caller can index into it without holding the lock.
    std::vector<std::pair<std::string, framework::Json>> events() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<long> sleeps() {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    // Starts a fresh case within one test. It leaves m_logs, m_on_sleep, m_hold_results and the
    // fake time alone: a test that counts log messages per case clears m_logs itself, and a hook
    // stays active until it is replaced.
    void reset(const std::string& scenario) {
        m_standin.set_scenario(scenario);
        m_standin.reset();
        m_standin.set_scenario(scenario);
        std::lock_guard lock(m_mutex);
        m_seen.clear();
        m_sleeps.clear();
        m_results.clear();
    }
    // The "style" member of each configuration the service received; "(none)" without one.
    std::vector<std::string> styles_sent() {
        // One entry per configuration frame, in order, hence one per attempt that got that far; an
        // attempt refused at the handshake adds none. The log holds the frame as a string, which
        // is why it is parsed a second time.
        std::vector<std::string> out;
        for (const auto& e : of_kind(m_standin.log(), "text", "config")) {
            auto config = json::parse(e["text"].get<std::string>());
            out.push_back(config.contains("style") ? config["style"].get<std::string>() : "(none)");
        }
        return out;
    }

    test::LogCapture m_logs;
    testing::Standin m_standin;
    framework::App m_app;
    SessionLimits m_limits{3000ms, 5000ms, 30000ms};
    std::shared_ptr<TranscriptionManager> m_manager;
    std::string m_token;

    // Guards the collected events, results, sleeps, fake time and held continuation. Tests read
    // m_results without it, but only once the flow has ended or is known to be held. m_on_sleep is
    // not covered, so it is set only while no flow runs.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, framework::Json>> m_seen;
    std::vector<ResultHandoff> m_results;
    std::vector<long> m_sleeps;
    std::chrono::steady_clock::time_point m_now{};
    std::function<void(std::size_t)> m_on_sleep;
    bool m_hold_results = false;
    std::function<void()> m_held;
};

TEST_F(RecordingFlow, SuccessHandsTheResultOverAndSendsNothingElse) {
    reset(R"({"transcribe":{}})");
    const std::string context = R"({"app_name":"Code","style_category":"code"})";
    dictate(2345, context);
    ASSERT_EQ(m_results.size(), 1u);
    const auto& h = m_results[0];
    EXPECT_EQ(h.result.text, k_text);
    EXPECT_EQ(h.audio, pcm(3200));
    EXPECT_EQ(h.context_json, context);
    EXPECT_EQ(h.mode, "hold");
    EXPECT_EQ(h.duration_ms, 2345u);
    // None of the events in k_events goes out on success, not even the one that hides the overlay;
    // that is left to the receiver of the result.
    EXPECT_TRUE(event_names().empty());
    EXPECT_EQ(of_kind(m_standin.log(), "handshake").size(), 1u);
    // The context travels as a JSON string inside the configuration, not as a nested object, so it
    // must equal the input text exactly.
    auto config = json::parse(of_kind(m_standin.log(), "text", "config").at(0)["text"].get<std::string>());
    EXPECT_EQ(config["app_context"], context);
    // 24 is the length of k_text, and "Code" below is the app_name taken from the context; both
    // change with the test data.
    EXPECT_EQ(m_logs.with_message("Native transcription complete: 24 chars (attempt 1)").size(), 1u);
    EXPECT_EQ(m_logs.with_message("[DIAG] handle_recording_complete: 3200 bytes, 2345ms, context=Code").size(), 1u);
}

TEST_F(RecordingFlow, RetriedKindsThenSuccessPauseBetweenConnections) {
    struct Case {
        const char* name;
        const char* failing;
    };
    const Case cases[] = {
        {"refused connection", R"({"handshake":503})"},
        {"close without result", R"({"result":"close"})"},
        {"result limit", R"({"result":"silence"})"},
    };
    // The "silence" case really waits for this limit, twice, because this test runs on the real
    // clock.
    m_limits.result = 300ms;
    m_manager = std::make_shared<TranscriptionManager>(m_app.runtime(), m_standin.url(), m_limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Doubled braces are literal ones for fmt, and {0} puts the failing script in twice.
        // Attempts 1 and 2 thus fail, and attempt 3 falls to "default", which succeeds.
        reset(fmt::format(R"({{"transcribe":{{"attempts":[{0},{0}],"default":{{}}}}}})", c.failing));
        // Real timers here, since the gaps are measured from the service's own time stamps, which
        // a fake clock would not move.
        dictate(1500, std::nullopt, false);
        EXPECT_EQ(event_names(), (std::vector<std::string>{"transcription-retry", "transcription-retry"}));
        auto seen = events();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].second.dump(), R"j({"attempt":2,"max_attempts":3,"message":"Retrying... (attempt 2/3)"})j");
        EXPECT_EQ(seen[1].second["attempt"], 3);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].result.text, k_text);
        auto handshakes = of_kind(m_standin.log(), "handshake");
        ASSERT_EQ(handshakes.size(), 3u);
        // Only a lower bound can be checked: the gap holds the failed attempt as well as the 500
        // ms pause, and a slow machine stretches it further.
        for (std::size_t i = 1; i < handshakes.size(); ++i)
            EXPECT_GE(handshakes[i]["ms"].get<long>() - handshakes[i - 1]["ms"].get<long>(), 500);
    }
}

// Runs each kind of failure to its last attempt. Refused connections and missing speech are tried
// three times, and so is a refused token, with a wait for a new one in between. An unreadable auth
// reply, an error sent by the service or a reset connection ends the dictation after the first
// attempt.
TEST_F(RecordingFlow, FinalFailures) {
    struct Case {
        const char* name;
        const char* scenario;
        // Handshakes seen by the service, which equals the number of attempts.
        std::size_t connections;
        // The waits requested from the timer, in milliseconds and in order.
        std::vector<long> sleeps;
        const char* code;  // null: JSON null; "-" for the no-speech road
        bool can_retry;
        const char* error_prefix;
    };
    // Three attempts have two pauses between them. The refused token uses no such pause: each of
    // its two waits is 50 polls of 100 ms, which gives the 100 entries in its row.
    const std::vector<long> pauses{500, 500};
    const Case cases[] = {
        {"refused three times", R"({"default":{"handshake":503}})", 3, pauses, "connection_failed", false,
         "Transcription failed after 3 attempts: WebSocket connection failed: "},
        {"empty finals", R"({"default":{"result":"empty"}})", 3, pauses, "-", false, ""},
        {"non-final only", R"({"default":{"progress":{"partials":2},"result":"close"}})", 3, pauses, "-", false, ""},
        {"invalid auth reply", R"({"default":{"auth":"non-json"}})", 1, {}, nullptr, false,
         "Transcription failed after 1 attempts: "},
        {"access denied", R"({"default":{"result":"error","errorMessage":"Sorry: Access denied for this plan"}})", 1,
         {}, "access_denied", false, "Transcription failed after 1 attempts: "},
        {"server error", R"({"default":{"result":"error"}})", 1, {}, nullptr, false,
         "Transcription failed after 1 attempts: "},
        {"receive failure", R"({"default":{"closeAt":{"step":"stop","how":"reset"}}})", 1, {}, nullptr, false,
         "Transcription failed after 1 attempts: "},
        {"auth refused three times", R"({"default":{"auth":"refuse","authError":"Invalid token"}})", 3,
         std::vector<long>(100, 100), "auth_error", true, "Transcription failed after 3 attempts: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // reset() keeps the log, and the timeout messages are counted per case below.
        m_logs.clear();
        reset(fmt::format(R"({{"transcribe":{}}})", c.scenario));
        dictate(1200);
        EXPECT_EQ(of_kind(m_standin.log(), "handshake").size(), c.connections);
        EXPECT_EQ(sleeps(), c.sleeps);
        EXPECT_TRUE(m_results.empty());
        std::vector<std::string> expected;
        // One retry event for each attempt after the first: two for three connections, none for a
        // single one.
        for (std::size_t i = 1; i < c.connections; ++i) {
            expected.push_back("transcription-retry");
            if (c.can_retry) expected.push_back("token-refresh-needed");
        }
        // The refresh request goes out right after the failed attempt, before the next one's retry event.
        if (c.can_retry) expected = {"token-refresh-needed", "transcription-retry", "token-refresh-needed",
                                     "transcription-retry"};
        auto seen = events();
        // The null code is replaced by an empty string first, because a std::string must not be
        // built from a null pointer.
        if (std::string(c.code ? c.code : "") == "-") {
            expected.insert(expected.end(), {"overlay:recording-state", "no-speech-detected"});
            EXPECT_EQ(event_names(), expected);
            EXPECT_EQ(seen.back().second.dump(), R"({"duration_ms":1200})");
            continue;
        }
        // The two roads end in opposite order: no speech hides the overlay and then reports, an
        // error reports and then hides it. The error is therefore the last event but one.
        expected.insert(expected.end(), {"native-transcription-error", "overlay:recording-state"});
        ASSERT_EQ(event_names(), expected);
        const auto& payload = seen[seen.size() - 2].second;
        EXPECT_EQ(payload["code"], c.code ? json(c.code) : json(nullptr));
        EXPECT_EQ(payload["canRetry"], c.can_retry);
        EXPECT_TRUE(payload["error"].get<std::string>().starts_with(c.error_prefix)) << payload.dump();
        EXPECT_EQ(seen.back().second.dump(), R"({"mode":"hold","state":"hidden"})");
        if (c.can_retry) {
            // One timeout after each of the first two refusals; the third refusal ends the
            // dictation without another wait.
            EXPECT_EQ(m_logs.with_message("Token refresh timeout (5s) - retrying anyway").size(), 2u);
        }
    }
}

TEST_F(RecordingFlow, ATokenSetDuringTheWaitStartsTheNextAttemptAtTheNextPoll) {
    reset(R"({"transcribe":{"attempts":[{"auth":"refuse"}],"default":{}}})");
    const std::string fresh = m_standin.token("user-2");
    // The token changes during the third wait, before the flow wakes from it. The check after that
    // wait already sees it, so there are three polls and no fourth.
    m_on_sleep = [&](std::size_t n) {
        if (n == 3) set_auth_token(fresh);
    };
    dictate();
    EXPECT_EQ(sleeps(), (std::vector<long>{100, 100, 100}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{"token-refresh-needed", "transcription-retry"}));
    ASSERT_EQ(m_results.size(), 1u);
    auto auths = of_kind(m_standin.log(), "text", "auth");
    ASSERT_EQ(auths.size(), 2u);
    // The frame is compared as text. The JSON library writes object members in alphabetical order,
    // hence "token" before "type".
    EXPECT_EQ(auths[1]["text"], (json{{"token", fresh}, {"type", "auth"}}.dump()));
    EXPECT_EQ(m_logs.with_message("Token refreshed by frontend - retrying transcription").size(), 1u);
    EXPECT_TRUE(m_logs.with_message("Token refresh timeout (5s) - retrying anyway").empty());
}

// Recordings under 500 ms are dropped by both flows: 499 never reaches the service, 500 does.
TEST_F(RecordingFlow, QuickReleaseBoundary) {
    reset(R"({"transcribe":{}})");
    {
        // Held by the test: a dropped recording must not wait for it.
        auto held = m_manager->lock_blocking();
        handle_recording_complete(m_app, pcm(100), "hold", std::nullopt, m_manager, 499, services());
        handle_notes_transcription(pcm(100), 499, m_app, m_manager, services());
        // Looked at without waiting, so both calls must have sent their overlay event by the time
        // they return.
        EXPECT_EQ(event_names(), (std::vector<std::string>{"overlay:recording-state", "overlay:recording-state"}));
    }
    EXPECT_TRUE(of_kind(m_standin.log(), "handshake").empty());
    reset(R"({"transcribe":{}})");
    dictate(500);
    EXPECT_EQ(of_kind(m_standin.log(), "handshake").size(), 1u);
    EXPECT_EQ(m_results.size(), 1u);
}

// The manager's lock lets one job through at a time. The first dictation is kept open by holding
// back its `done`, while a second dictation and a note queue behind it.
TEST_F(RecordingFlow, OneTranscriptionAtATime) {
    reset(R"({"transcribe":{}})");
    m_hold_results = true;
    handle_recording_complete(m_app, pcm(3200), "hold", std::nullopt, m_manager, 1500, services());
    {
        std::unique_lock lock(m_mutex);
        // The limit only keeps a broken flow from hanging the test; normally the result arrives
        // much sooner.
        ASSERT_TRUE(m_changed.wait_for(lock, 60s, [&] { return m_held != nullptr; }));
    }
    handle_recording_complete(m_app, pcm(3200), "hold", std::nullopt, m_manager, 1500, services());
    handle_notes_transcription(pcm(3200), 1500, m_app, m_manager, services());
    EXPECT_EQ(of_kind(m_standin.log(), "handshake").size(), 1u);
    std::function<void()> release;
    {
        std::lock_guard lock(m_mutex);
        // Switched off before the release, or the second dictation's `done` would be held too and
        // the note behind it would never get its turn.
        m_hold_results = false;
        release = std::move(m_held);
    }
    // Taken just before the release and on the system clock, to be comparable with the service's
    // stamps. A queued job that had started too early would show a handshake older than this.
    const auto released_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    release();
    // The third handshake proves that both queued jobs have started; only then does waiting for
    // the lock mean waiting for the last of them.
    auto log = m_standin.wait_for_log([](const json& e) { return e["kind"] == "handshake"; }, 3, 60s);
    wait_for_flow();
    auto handshakes = of_kind(log, "handshake");
    EXPECT_GE(handshakes[1]["ms"].get<long long>(), released_ms);
    EXPECT_GE(handshakes[2]["ms"].get<long long>(), released_ms);
    // Both dictations hand over a result, while the note reports through its own event instead.
    EXPECT_EQ(m_results.size(), 2u);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"notes-transcription-complete", "overlay:recording-state"}));
}

// Adds a settings database to the flow, so the style sent to the service can come from a stored
// row.
class StyleResolution : public RecordingFlow {
  protected:
    void SetUp() override {
        RecordingFlow::SetUp();
        auto connection = db::init_database_in(m_folder.path());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_app.states().manage(std::make_shared<db::DbState>(std::move(*connection)));
        auto state = m_app.states().get<db::DbState>();
        // One valid row, one wrong only in its case, one wrong only by a leading space, and none
        // for code or personal. The row for "other" differs from both defaults, formal and casual,
        // so a lookup that ends there can be told from a default.
        for (auto [key, value] : {std::pair{"style_email", "very_casual"}, {"style_work", "Formal"},
                                  {"style_other", "excited"}, {"style_chat", " casual"}})
            ASSERT_TRUE(db::set_setting(*state, key, value).has_value());
    }
    db::testing::TempFolder m_folder;
};

TEST_F(StyleResolution, StyleSentPerCategory) {
    struct Case {
        const char* name;
        std::optional<std::string> context;
        const char* style;
    };
    const Case cases[] = {
        {"valid row", R"({"style_category":"email"})", "very_casual"},
        {"invalid row, work default", R"({"style_category":"work"})", "formal"},
        {"padded row, chat default", R"({"style_category":"chat"})", "formal"},
        {"missing row, code", R"({"style_category":"code"})", "casual"},
        {"missing row, personal", R"({"style_category":"personal"})", "casual"},
        {"no category reads other", R"({"app_name":"x"})", "excited"},
        {"no context reads other", std::nullopt, "excited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(R"({"transcribe":{}})");
        dictate(1500, c.context);
        EXPECT_EQ(styles_sent(), std::vector<std::string>{c.style});
    }
    EXPECT_EQ(m_logs.with_message("Found style preference for category 'email': very_casual").size(), 1u);
    // The style sent cannot settle this case alone: "formal" would also come out if "Formal" were
    // lowercased. The message shows that the row was rejected and the default used.
    EXPECT_EQ(m_logs.with_message("Invalid style value 'Formal', using default").size(), 1u);
    EXPECT_EQ(m_logs.with_message("No style preference for category 'code', using default").size(), 1u);
}

TEST_F(StyleResolution, OverrideTakenOncePerDictationAndKeptByItsRetries) {
    const std::string context = R"({"style_category":"email"})";
    reset(R"({"transcribe":{"attempts":[{"handshake":503},{"handshake":503}],"default":{}}})");
    ASSERT_TRUE(set_style_override("excited").has_value());
    dictate(1500, context);
    EXPECT_EQ(styles_sent(), std::vector<std::string>{"excited"});  // the refused handshakes sent none
    // Set once but used by all three attempts. The style is resolved before connecting, so the two
    // refused handshakes log it as well.
    EXPECT_EQ(m_logs.with_message("Using style override: excited").size(), 3u);

    // A newer override set between two attempts wins from the next attempt on.
    reset(R"({"transcribe":{"attempts":[{"result":"empty"}],"default":{}}})");
    ASSERT_TRUE(set_style_override("formal").has_value());
    // The empty result of attempt 1 leads to a single pause, in which this replaces the override;
    // attempt 2 then sends "casual".
    m_on_sleep = [](std::size_t) { (void)set_style_override("casual"); };
    dictate(1500, context);
    // reset() does not remove the hook, and a later pause would set the override again.
    m_on_sleep = nullptr;
    EXPECT_EQ(styles_sent(), (std::vector<std::string>{"formal", "casual"}));

    // The next dictation is back to the stored style.
    reset(R"({"transcribe":{}})");
    dictate(1500, context);
    EXPECT_EQ(styles_sent(), std::vector<std::string>{"very_casual"});
}

// A dictation that fails for good, with the history's database and data folder in place.
class KeptFailures : public RecordingFlow {
  protected:
    void SetUp() override {
        RecordingFlow::SetUp();
        ::setenv("XDG_DATA_HOME", (m_folder.path() / "data").c_str(), 1);
        // The database lies in the application's folder below XDG_DATA_HOME, the same folder in
        // which audio_dir() looks for the recordings.
        auto connection = db::init_database_in(m_folder.path() / "data" / "com.voxlane.desktop");
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_db = std::make_shared<db::DbState>(std::move(*connection));
        m_app.states().manage(m_db);
        // The upload finds no token and gives up at once.
        m_app.states().manage(std::make_shared<audio::AudioUploadSettings>(
            audio::AudioUploadSettings{.base_url = [] { return std::string("http://127.0.0.1:9"); },
                                       .auth_token = [] { return std::optional<std::string>(); },
                                       .user_id = [] { return std::optional<std::string>("user-1"); },
                                       .retry_wait = 1ms}));
        // A process-wide flag, so it is put back before and after each test.
        TUTORIAL_MODE.store(false);
    }
    void TearDown() override {
        TUTORIAL_MODE.store(false);
        // The members of this class are destroyed before m_app in the base class. Shutting the
        // runtime down here ends its work while the folder and the database still exist.
        m_app.runtime().shutdown();
        RecordingFlow::TearDown();
    }
    [[nodiscard]] std::filesystem::path audio_dir() const {
        return m_folder.path() / "data" / "com.voxlane.desktop" / "audio";
    }
    // Returns the first error since the last reset(). Without one it records a failure and returns
    // an empty value, since ADD_FAILURE does not leave the function.
    framework::Json error_event() {
        for (const auto& [name, payload] : events())
            if (name == "native-transcription-error") return payload;
        ADD_FAILURE() << "no native-transcription-error";
        return {};
    }
    db::testing::TempFolder m_folder;
    std::shared_ptr<db::DbState> m_db;
};

TEST_F(KeptFailures, AFailedDictationIsKeptAsAFailedRowWithItsAudioAndApplication) {
    reset(R"({"transcribe":{"default":{"closeAt":{"step":"stop","how":"reset"}}}})");
    const std::string context = R"({"app_id":"gedit","app_name":"Text Editor"})";
    dictate(2500, context);
    const auto payload = error_event();
    ASSERT_TRUE(payload["transcriptionId"].is_string()) << payload.dump();
    EXPECT_TRUE(payload["saveError"].is_null());
    const std::string id = payload["transcriptionId"];
    auto row = db::get_transcription(*m_db, "user-1", id);
    // Two layers: the outer value is missing when the query failed, the inner one when there is no
    // such row.
    ASSERT_TRUE(row.has_value() && row->has_value()) << "the failed row is missing";
    EXPECT_EQ((*row)->status, "failed");
    EXPECT_EQ((*row)->app_context, context);
    // 2500 ms stored as seconds; 2.5 is exact in binary, so a plain comparison works.
    EXPECT_EQ((*row)->duration_seconds, 2.5);
    EXPECT_EQ((*row)->audio_file_path, "local://" + (audio_dir() / (id + ".pcm")).string());
    auto bytes = db::read_local_audio(audio_dir(), id);
    ASSERT_TRUE(bytes.has_value()) << "the failed row's audio is missing: " << bytes.error();
    EXPECT_EQ(*bytes, pcm(3200));
}

TEST_F(KeptFailures, NothingIsKeptInTutorialModeAndAnUnwritableFolderIsReported) {
    reset(R"({"transcribe":{"default":{"handshake":503}}})");
    TUTORIAL_MODE.store(true);
    dictate();
    auto payload = error_event();
    EXPECT_TRUE(payload["transcriptionId"].is_null());
    // Keeping nothing in tutorial mode is intended, so it is not reported as a save error.
    EXPECT_TRUE(payload["saveError"].is_null());
    // The folder may exist as long as it is empty. Its existence is tested first because
    // is_empty() throws for a missing path.
    EXPECT_FALSE(std::filesystem::exists(audio_dir()) && !std::filesystem::is_empty(audio_dir()));
    auto rows = db::get_transcriptions(*m_db, "user-1", 10, 0);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());

    // The audio folder cannot be made: the event says why, and no row stands without its audio.
    TUTORIAL_MODE.store(false);
    // Puts an ordinary file where the folder belongs, so it cannot be created. Unlike removed
    // permissions, this also works when the tests run as root. Only the audio folder is removed;
    // the database beside it stays.
    std::filesystem::remove_all(audio_dir());
    std::filesystem::create_directories(audio_dir().parent_path());
    { std::ofstream blocker(audio_dir()); }
    reset(R"({"transcribe":{"default":{"handshake":503}}})");
    dictate();
    payload = error_event();
    EXPECT_TRUE(payload["transcriptionId"].is_null());
    ASSERT_TRUE(payload["saveError"].is_string()) << payload.dump();
    EXPECT_TRUE(payload["saveError"].get<std::string>().starts_with("Failed to write audio file: "))
        << payload.dump();
    rows = db::get_transcriptions(*m_db, "user-1", 10, 0);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
}

TEST_F(KeptFailures, ASignedOutDictationKeepsNothingAndSaysWhy) {
    // The upload settings still name "user-1", yet nothing is kept: the owner of a failed row
    // comes from the token, not from those settings.
    set_auth_token(std::nullopt);
    reset(R"({"transcribe":{}})");
    dictate();
    const auto payload = error_event();
    EXPECT_EQ(payload["code"], "auth_error") << payload.dump();
    EXPECT_TRUE(payload["transcriptionId"].is_null()) << payload.dump();
    EXPECT_EQ(payload["saveError"], "Not signed in") << payload.dump();
    EXPECT_EQ(m_logs.with_message("[Failed Transcription] No user ID - recording not kept").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(audio_dir()) && !std::filesystem::is_empty(audio_dir()));
    EXPECT_TRUE(of_kind(m_standin.log(), "text", "config").empty()) << "nothing may reach the service";
}

// Without a database the configuration has no "style" member at all, rather than a default one.
TEST_F(RecordingFlow, NoStyleWithoutADatabase) {
    reset(R"({"transcribe":{}})");
    dictate(1500, R"({"style_category":"code"})");
    EXPECT_EQ(styles_sent(), std::vector<std::string>{"(none)"});
}

// Notes retry more quietly than dictations: no retry events are sent, empty results are tried
// again without a pause, and a refused token ends the note at once without polling for a new one.
TEST_F(RecordingFlow, VoiceNotes) {
    struct Case {
        const char* name;
        const char* scenario;
        std::size_t connections;
        std::vector<long> sleeps;
        bool saved;
    };
    const Case cases[] = {
        {"success", R"({})", 1, {}, true},
        {"empty finals", R"({"default":{"result":"empty"}})", 3, {}, false},
        {"retried kind then success", R"({"attempts":[{"handshake":503},{"result":"silence"}],"default":{}})", 3,
         {500, 500}, true},
        {"auth refused", R"({"default":{"auth":"refuse"}})", 1, {}, false},
    };
    m_limits.result = 300ms;
    m_manager = std::make_shared<TranscriptionManager>(m_app.runtime(), m_standin.url(), m_limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(fmt::format(R"({{"transcribe":{}}})", c.scenario));
        handle_notes_transcription(pcm(3200), 1234, m_app, m_manager, services());
        wait_for_flow();
        EXPECT_EQ(of_kind(m_standin.log(), "handshake").size(), c.connections);
        EXPECT_EQ(sleeps(), c.sleeps);
        // Compared as raw text, so the order of the members counts too. Each attempt sends the
        // same fixed style.
        for (const auto& e : of_kind(m_standin.log(), "text", "config"))
            EXPECT_EQ(e["text"], R"({"command":"config","sample_rate":16000,"channels":1,"enhance":true,"style":"simple"})");
        auto seen = events();
        ASSERT_EQ(seen.size(), 2u);
        // A saved note is reported first and the overlay hidden after it; on failure the overlay
        // is hidden first and the toast follows. Exactly two events also means that no retry was
        // announced.
        EXPECT_EQ(seen[c.saved ? 1 : 0].second.dump(), R"({"mode":"hold","state":"hidden"})");
        if (c.saved)
            EXPECT_EQ(seen[0].second.dump(), R"({"durationSeconds":1.234,"text":"Hello from the stand-in."})");
        else
            EXPECT_EQ(seen[1].second.dump(), R"({"duration":3000,"messageKey":"toast.failedToSaveNote","type":"error"})");
        EXPECT_TRUE(m_results.empty());
    }
}

}  // namespace
}  // namespace voxlane::transcription
