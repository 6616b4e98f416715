/*
 * Drives a finished recording through up to three transcription attempts, once for dictations and
 * once for voice notes. Each flow is a small state machine of callbacks: `start` takes the
 * manager's lock, `attempt` opens a session, and `on_outcome` delivers the text, schedules another
 * attempt or calls `finish`. The callbacks hold a shared pointer to their flow, which keeps it
 * alive between steps. The lease taken in `start` is given back as the last step of every ending,
 * so a later flow can't begin its attempts in the middle of this one's events.
 */
#include "transcription/recording_flow.h"

#include <fmt/format.h>

#include "framework/log.h"
#include "transcription/auth_token_store.h"
#include "transcription/failed_dictation.h"
#include "transcription/result_handling.h"
#include "transcription/style_preference.h"
#include "transcription/transcription_payloads.h"

namespace voxlane::transcription {

namespace {

using enum TranscriptionErrorKind;
using framework::Json;
using namespace std::chrono_literals;

// The comparison is strict: 499 ms is dropped, 500 ms is transcribed. The log texts spell the
// number out, so change them together with it.
constexpr std::uint64_t k_quick_release_ms = 500;
constexpr auto k_retry_pause = 500ms;
constexpr auto k_token_poll_interval = 100ms;
// 50 polls of 100 ms bound one token wait to about 5 s, the figure the timeout's log text names.
constexpr int k_token_poll_limit = 50;

std::shared_ptr<spdlog::logger> flow_log() { return log::module("transcription"); }

// Tells the overlay to close; each ending that bypasses the result handler has to send it, or the
// overlay would stay in its last state.
void emit_hidden(framework::App& app, const std::string& mode) {
    app.emit("overlay:recording-state", Json{{"mode", mode}, {"state", "hidden"}});
}

// The step runs inside the caller's guard when one is set, directly otherwise. It has to run
// before this returns, because the callers' steps capture their locals by reference.
void run_step(const FlowServices& services, const std::function<void()>& step) {
    if (services.run_step)
        services.run_step(step);
    else
        step();
}

// A final result with empty text counts as unusable, just like a non-final one; both flows turn it
// into `NoResponse`.
bool usable(const TranscriptionResult& result) { return result.is_final && !result.text.empty(); }

// The payload of a dictation's final failure other than no speech.
TranscriptionErrorPayload error_payload(const TranscriptionError& failure, std::uint32_t attempts) {
    TranscriptionErrorPayload payload;
    // `attempts` is the number really made, so an error that isn't retried reads "failed after 1
    // attempts".
    payload.error = fmt::format("Transcription failed after {} attempts: {}", attempts, failure.display_text());
    switch (failure.kind) {
        case ConnectionFailed: payload.code = "connection_failed"; break;
        // A server error gets its own code only when its detail contains exactly "Access denied",
        // upper and lower case included; otherwise the payload's default code stays.
        case ServerError:
            if (failure.detail.find("Access denied") != std::string::npos) payload.code = "access_denied";
            break;
        case Timeout: payload.code = "timeout"; break;
        case AudioTooShort: payload.code = "audio_too_short"; break;
        // The one case that sets `can_retry`; the others leave the payload's default.
        case AuthenticationError:
            payload.code = "auth_error";
            payload.can_retry = true;
            break;
        default: break;
    }
    return payload;
}


// One dictation from release to its final event. It must be owned by a `shared_ptr` before `start`
// runs, since the steps call `shared_from_this`. The recording and context stay members until the
// end, because each attempt, the handoff and the failed history row need them. The application is
// held by reference and has to outlive the flow.
class DictationFlow : public std::enable_shared_from_this<DictationFlow> {
  public:
    DictationFlow(framework::App& app, std::vector<std::uint8_t> audio, std::string mode,
                  std::optional<std::string> context, std::shared_ptr<TranscriptionManager> manager,
                  std::uint64_t duration_ms, FlowServices services)
        : m_app(app), m_audio(std::move(audio)), m_mode(std::move(mode)), m_context(std::move(context)),
          m_manager(std::move(manager)), m_duration_ms(duration_ms), m_services(std::move(services)) {}

    // Stamps the start time first, since both the handoff and the failure log measure from it. A
    // quick release returns before the lock is requested, so it never waits behind a running
    // transcription.
    void start() {
        m_started = m_services.now();
        auto app_name = m_context ? context_text_member(m_context, "app_name").value_or("?") : std::string("none");
        m_log->info("[DIAG] handle_recording_complete: {} bytes, {}ms, context={}", m_audio.size(), m_duration_ms,
                    app_name);
        if (m_duration_ms < k_quick_release_ms) {
            m_log->info("Quick release detected ({}ms < 500ms) - closing silently", m_duration_ms);
            emit_hidden(m_app, m_mode);
            return;
        }
        m_log->info("Attempting to lock transcription manager...");
        // The lease arrives in a callback once the lock is granted. It is stored in the flow, not
        // left in the callback, so that it survives the pauses between attempts.
        m_manager->lock([self = shared_from_this()](TranscriptionManager::Lease lease) {
            self->m_lease.emplace(std::move(lease));
            run_step(self->m_services, [&self] {
                self->m_log->info("Transcription manager locked, starting transcription...");
                self->attempt();
            });
        });
    }

  private:
    // Runs one session; the counter goes up first, so the first call is attempt 1 and only
    // attempts 2 and 3 announce a retry. Needs `m_lease` to be set, because the client is reached
    // through it.
    void attempt() {
        ++m_attempt;
        m_log->info("Transcription attempt {}/{}", m_attempt, k_max_transcription_attempts);
        if (m_attempt > 1)
            m_app.emit("transcription-retry",
                       Json{{"attempt", m_attempt},
                            {"max_attempts", k_max_transcription_attempts},
                            {"message", fmt::format("Retrying... (attempt {}/{})", m_attempt,
                                                    k_max_transcription_attempts)}});
        m_log->info("Starting native transcription: {} bytes, {}ms", m_audio.size(), m_duration_ms);
        // The style is resolved for each attempt instead of once in `start`, then moved into the
        // request; the context is passed on unmoved because later attempts use it again.
        auto style = resolve_style(m_app, m_context, m_override);
        m_log->info("Using style: {}", style ? fmt::format("Some(\"{}\")", *style) : std::string("None"));
        m_services.transcribe(m_lease->client(), SessionRequest{m_audio, m_context, std::move(style)},
                              [self = shared_from_this()](SessionOutcome outcome) {
                                  self->on_outcome(std::move(outcome));
                              });
    }

    // Sorts an attempt's outcome into one of four ways on: handoff, final failure, token wait, or
    // a pause and another attempt.
    void on_outcome(SessionOutcome outcome) {
        if (outcome && usable(*outcome)) {
            // Taken before the result is moved into the handoff, as the completion log below still
            // needs the length.
            const auto chars = outcome->text.size();
            ResultHandoff handoff{std::move(*outcome), m_audio, m_context, m_started, m_mode, m_duration_ms};
            // The lease is released in the completion callback and not on return, so the lock also
            // covers whatever the handler does until it calls back.
            m_services.handle_result(m_app, std::move(handoff), [self = shared_from_this(), chars] {
                self->m_log->info("Native transcription complete: {} chars (attempt {})", chars, self->m_attempt);
                self->m_lease.reset();
            });
            return;
        }
        // A session that ended without an error but without usable text becomes `NoResponse`: it
        // is retried, and if the last attempt ends the same way the user sees the no-speech
        // notice.
        TranscriptionError failure = outcome ? TranscriptionError{NoResponse, {}} : std::move(outcome.error());
        if (outcome) m_log->warn("Received non-final or empty transcription");
        m_log->error("Transcription attempt {} failed: {}", m_attempt, failure.display_text());
        // Kinds outside this list, such as `ServerError` or `AudioTooShort`, end the flow at the
        // first attempt.
        const bool retried = failure.kind == ConnectionFailed || failure.kind == NoResponse ||
                             failure.kind == Timeout || failure.kind == AuthenticationError;
        // Copied out because `failure` is moved into `m_last` on the next line and the token
        // decision comes after that.
        const auto kind = failure.kind;
        m_last = std::move(failure);
        // With a limit of 3, failures of attempts 1 and 2 pass this check and the third goes to
        // `finish`. The limit is tested before the token wait, so no refresh is requested when no
        // attempt is left to use it.
        if (!retried || m_attempt >= k_max_transcription_attempts) return finish();
        if (kind == AuthenticationError) return wait_for_token();
        m_services.sleep(k_retry_pause, [self = shared_from_this()] { self->attempt(); });
    }

    // Asks the page for a new token and watches the token generation for a change. A token attempt
    // counts like any other, so a dictation can wait here at most twice, about 10 s in total.
    void wait_for_token() {
        m_log->info("Auth error detected - requesting token refresh from frontend");
        // Read before the event goes out, so a refresh that lands before the first poll is still seen.
        m_generation = token_generation();
        // Reset on each wait, so a second authentication failure gets its full 50 polls.
        m_polls = 0;
        m_app.emit("token-refresh-needed",
                   Json{{"reason", "Token expired during transcription - will retry with fresh token"}});
        poll_token();
    }

    // Sleeps first, then looks, and schedules itself again from the timer's callback, so no thread
    // is blocked. The count rises before the sleep: on the 50th look `m_polls` is 50, no longer
    // below the limit, and the attempt goes ahead with whatever token is there.
    void poll_token() {
        ++m_polls;
        m_services.sleep(k_token_poll_interval, [self = shared_from_this()] {
            if (token_generation() != self->m_generation) {
                self->m_log->info("Token refreshed by frontend - retrying transcription");
                return self->attempt();
            }
            if (self->m_polls < k_token_poll_limit) return self->poll_token();
            self->m_log->warn("Token refresh timeout (5s) - retrying anyway");
            self->attempt();
        });
    }

    // Ends a dictation that has no attempts left or met an error not worth repeating. `m_last`
    // must hold that failure; the reference to it stays valid because nothing here replaces it.
    void finish() {
        const auto& failure = *m_last;
        m_log->error("All {} transcription attempts failed: {}", m_attempt, failure.display_text());
        // Silence is not treated as an error: the overlay closes first, then the notice goes out,
        // and no history row is written.
        if (failure.kind == NoResponse) {
            m_log->info("No speech detected - showing troubleshoot notification");
            emit_hidden(m_app, m_mode);
            m_app.emit("no-speech-detected", Json{{"duration_ms", m_duration_ms}});
        } else {
            // The recording is kept before the page hears of the failure, so the event names the row
            // (or why there is none) whichever page is shown.
            const KeptFailure kept = keep_failed_dictation(m_app, m_audio, m_context, m_duration_ms);
            nlohmann::ordered_json payload = error_payload(failure, m_attempt).to_json();
            // Both keys are written even when empty, as explicit nulls, so the page can read them
            // without testing for their presence. In tutorial mode both are null.
            payload["transcriptionId"] =
                kept.transcription_id ? nlohmann::ordered_json(*kept.transcription_id) : nlohmann::ordered_json(nullptr);
            payload["saveError"] = kept.save_error ? nlohmann::ordered_json(*kept.save_error) : nlohmann::ordered_json(nullptr);
            m_app.emit("native-transcription-error", payload);
            const std::chrono::duration<double, std::milli> elapsed = m_services.now() - m_started;
            m_log->error("[DIAG] SESSION FAILED: duration={}ms, error={}, elapsed_since_stop={:.1f}ms", m_duration_ms,
                         failure.display_text(), elapsed.count());
            emit_hidden(m_app, m_mode);
        }
        // Released after the last event of either branch, so a waiting flow's overlay events can't
        // mix with this one's.
        m_lease.reset();
    }

    framework::App& m_app;
    std::vector<std::uint8_t> m_audio;
    std::string m_mode;
    std::optional<std::string> m_context;
    std::shared_ptr<TranscriptionManager> m_manager;
    std::uint64_t m_duration_ms;
    FlowServices m_services;
    std::shared_ptr<spdlog::logger> m_log = flow_log();

    std::chrono::steady_clock::time_point m_started;
    // Empty until the lock is granted and again after the flow has ended. Declared after
    // `m_manager`, so a lease still held at destruction goes before this flow's reference to the
    // manager.
    std::optional<TranscriptionManager::Lease> m_lease;
    std::uint32_t m_attempt = 0;
    // The latest attempt's failure, overwritten by each new one; `finish` reports only this last
    // one.
    std::optional<TranscriptionError> m_last;
    std::optional<std::string> m_override;
    // The token generation seen when the current wait began; any different value counts as a
    // refresh.
    std::uint64_t m_generation = 0;
    int m_polls = 0;
};

// The voice-note counterpart of the dictation flow, with the same ownership and lease rules. It
// sends its text straight to the page instead of through `handle_result`, and a final failure
// leaves only a toast: the recording is not kept.
class NotesFlow : public std::enable_shared_from_this<NotesFlow> {
  public:
    NotesFlow(std::vector<std::uint8_t> audio, std::uint64_t duration_ms, framework::App& app,
              std::shared_ptr<TranscriptionManager> manager, FlowServices services)
        : m_app(app), m_audio(std::move(audio)), m_manager(std::move(manager)), m_duration_ms(duration_ms),
          m_services(std::move(services)) {}

    // The quick-release check comes before the lock here too, so a short tap closes the overlay
    // even while another transcription runs.
    void start() {
        m_log->info("handle_notes_transcription called: {} bytes, {}ms", m_audio.size(), m_duration_ms);
        if (m_duration_ms < k_quick_release_ms) {
            m_log->info("Quick release detected for notes ({}ms < 500ms) - closing silently", m_duration_ms);
            emit_hidden(m_app, k_mode);
            return;
        }
        m_log->info("Starting notes transcription...");
        m_manager->lock([self = shared_from_this()](TranscriptionManager::Lease lease) {
            self->m_lease.emplace(std::move(lease));
            run_step(self->m_services, [&self] { self->attempt(); });
        });
    }

  private:
    // Notes are started without a mode argument, so the overlay events carry this fixed one.
    static constexpr const char* k_mode = "hold";

    // Retries are silent apart from the log: no `transcription-retry` event is sent for notes.
    void attempt() {
        ++m_attempt;
        m_log->info("Notes transcription attempt {}/{}", m_attempt, k_max_transcription_attempts);
        m_services.transcribe(m_lease->client(), SessionRequest{m_audio, std::nullopt, std::string("simple")},
                              [self = shared_from_this()](SessionOutcome outcome) {
                                  self->on_outcome(std::move(outcome));
                              });
    }

    // Handles errors first, then unusable results, then success. An authentication error isn't
    // among the retried kinds, so it ends the note at once instead of asking for a token.
    void on_outcome(SessionOutcome outcome) {
        if (!outcome) {
            m_log->error("Notes transcription attempt {} failed: {}", m_attempt, outcome.error().display_text());
            const auto kind = outcome.error().kind;
            // The error is moved away here, which is why its kind was copied before and the retry
            // test reads the copy.
            m_last = std::move(outcome.error());
            const bool retried = kind == ConnectionFailed || kind == NoResponse || kind == Timeout;
            if (!retried || m_attempt >= k_max_transcription_attempts) return finish();
            m_services.sleep(k_retry_pause, [self = shared_from_this()] { self->attempt(); });
            return;
        }
        // Unlike a connection failure or timeout, an empty or non-final result starts the next
        // attempt without the 500 ms pause. `m_last` is set even so, because `finish` dereferences
        // it.
        if (!usable(*outcome)) {
            m_log->warn("Notes transcription: non-final or empty");
            m_last = TranscriptionError{NoResponse, {}};
            if (m_attempt >= k_max_transcription_attempts) return finish();
            return attempt();
        }
        m_log->info("Notes transcription complete: {} chars (attempt {})", outcome->text.size(), m_attempt);
        // The division by 1000.0 keeps fractions: a note of 2500 ms is reported as 2.5 seconds.
        m_app.emit("notes-transcription-complete",
                   Json{{"durationSeconds", static_cast<double>(m_duration_ms) / 1000.0}, {"text", outcome->text}});
        emit_hidden(m_app, k_mode);
        m_lease.reset();
    }

    // Requires `m_last`, which both callers in `on_outcome` set beforehand. The failure's text
    // goes only to the log; the toast carries a message key.
    void finish() {
        m_log->error("All {} notes transcription attempts failed: {}", m_attempt, m_last->display_text());
        emit_hidden(m_app, k_mode);
        m_app.emit("overlay:toast",
                   Json{{"duration", 3000}, {"messageKey", "toast.failedToSaveNote"}, {"type", "error"}});
        m_lease.reset();
    }

    framework::App& m_app;
    std::vector<std::uint8_t> m_audio;
    std::shared_ptr<TranscriptionManager> m_manager;
    std::uint64_t m_duration_ms;
    FlowServices m_services;
    std::shared_ptr<spdlog::logger> m_log = flow_log();

    std::optional<TranscriptionManager::Lease> m_lease;
    std::uint32_t m_attempt = 0;
    std::optional<TranscriptionError> m_last;
};

}  // namespace

// Returns a copy of the registered services, so a flow keeps its own set of functions for its
// whole run.
FlowServices registered_flow_services(framework::App& app) {
    if (auto services = app.states().get<FlowServices>()) return *services;
    return runtime_flow_services(app.runtime(),
                                 transcription_result_handler(runtime_result_services(app.runtime(), nullptr)));
}

// The timer and session functions hold the runtime by reference, so it must outlive every flow
// that uses them. `run_step` is left empty, which makes the flows run their first step directly.
FlowServices runtime_flow_services(framework::Runtime& runtime, ResultHandler handle_result) {
    FlowServices services;
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.sleep = [&runtime](std::chrono::milliseconds delay, std::function<void()> then) {
        runtime.after(delay, std::move(then));
    };
    services.transcribe = [&runtime](const TranscriptionClient& client, SessionRequest request,
                                     std::function<void(SessionOutcome)> done) {
        transcribe_via_websocket(runtime.executor(), client, std::move(request), std::move(done));
    };
    services.handle_result = std::move(handle_result);
    return services;
}

// The shared pointer made here is a temporary; after `start` returns, only the pending callbacks
// keep the flow alive. A quick release leaves none, so that flow is destroyed right away.
void handle_recording_complete(framework::App& app, std::vector<std::uint8_t> audio, std::string mode,
                               std::optional<std::string> context_json,
                               std::shared_ptr<TranscriptionManager> manager, std::uint64_t duration_ms,
                               FlowServices services) {
    std::make_shared<DictationFlow>(app, std::move(audio), std::move(mode), std::move(context_json),
                                    std::move(manager), duration_ms, std::move(services))
        ->start();
}

void handle_recording_complete(framework::App& app, std::vector<std::uint8_t> audio, std::string mode,
                               std::optional<std::string> context_json,
                               std::shared_ptr<TranscriptionManager> manager, std::uint64_t duration_ms) {
    handle_recording_complete(app, std::move(audio), std::move(mode), std::move(context_json), std::move(manager),
                              duration_ms, registered_flow_services(app));
}

// As with a dictation, the flow outlives this call only through the callbacks it has handed out.
void handle_notes_transcription(std::vector<std::uint8_t> audio, std::uint64_t duration_ms, framework::App& app,
                                std::shared_ptr<TranscriptionManager> manager, FlowServices services) {
    std::make_shared<NotesFlow>(std::move(audio), duration_ms, app, std::move(manager), std::move(services))
        ->start();
}

void handle_notes_transcription(std::vector<std::uint8_t> audio, std::uint64_t duration_ms, framework::App& app,
                                std::shared_ptr<TranscriptionManager> manager) {
    handle_notes_transcription(std::move(audio), duration_ms, app, std::move(manager), registered_flow_services(app));
}

}  // namespace voxlane::transcription
