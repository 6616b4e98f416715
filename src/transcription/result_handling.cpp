#include "transcription/result_handling.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>

#include "audio/audio_persistence.h"
#include "db/db_state.h"
#include "db/settings_store.h"
#include "framework/json_input.h"
#include "framework/log.h"
#include "framework/process_flags.h"
#include "insertion/app_lists.h"
#include "insertion/auto_learn.h"
#include "insertion/paste_hotkey.h"
#include "transcription/auth_token_store.h"
#include "transcription/transcription_payloads.h"
#include "transcription/transcription_record.h"

namespace voxlane::transcription {

namespace {

using framework::Json;

std::shared_ptr<spdlog::logger> result_log() { return log::module("transcription"); }

// Between the tries of a row whose save failed: about a minute in all, beyond the database's own
// wait for a lock, before the row is given up.
constexpr std::array k_save_retry_waits = {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                           std::chrono::milliseconds(4000), std::chrono::milliseconds(8000),
                                           std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};

// Whether the user keeps no text: their page deletes a dictation's row right after its result, so a
// row written later than that would outlive its deletion. Unknown counts as keeping it.
bool keeps_no_text(framework::App& app, const std::string& user_id) {
    auto state = app.states().get<db::DbState>();
    if (!state) return false;
    auto lock = state->lock();
    if (!lock) return false;
    auto value = db::read_setting(lock->connection(), "retention_settings_" + user_id);
    if (!value || !*value) return false;
    auto json = framework::parse_json_input(**value);
    if (!json || !json->is_object()) return false;
    auto member = json->find("text_retention");
    return member != json->end() && member->is_string() && member->get_ref<const std::string&>() == "0";
}

// The two members of the captured context that decide how the paste is made.
struct PasteTarget {
    std::optional<std::string> app_id;
    bool is_browser = false;
};

PasteTarget paste_target_of(const std::optional<std::string>& context_json) {
    PasteTarget target;
    if (!context_json) return target;
    auto context = nlohmann::json::parse(*context_json, nullptr, false);
    if (!context.is_object()) return target;
    if (auto id = context.find("app_id"); id != context.end() && id->is_string())
        target.app_id = id->get<std::string>();
    if (auto browser = context.find("is_browser"); browser != context.end() && browser->is_boolean())
        target.is_browser = browser->get<bool>();
    return target;
}

std::string debug_language(const std::optional<std::string>& language) {
    return language ? fmt::format("Some(\"{}\")", *language) : std::string("None");
}

// One result on its way through the steps. Kept alive by the tasks it is waiting for.
class ResultHandling : public std::enable_shared_from_this<ResultHandling> {
  public:
    ResultHandling(TranscriptionResult result, framework::App& app, std::optional<std::string> context_json,
                   std::chrono::steady_clock::time_point started, std::string mode, std::uint64_t duration_ms,
                   ResultServices services, std::function<void(TranscriptionResult)> done)
        : m_result(std::move(result)),
          m_app(app),
          m_context_json(std::move(context_json)),
          m_started(started),
          m_mode(std::move(mode)),
          m_duration_ms(duration_ms),
          m_services(std::move(services)),
          m_done(std::move(done)) {}

    // A row still waiting for its next try when the program quits (its timer never fires): one last
    // try, so the quit does not cost it; the next start uploads its recording.
    ~ResultHandling() {
        if (!m_unsaved) return;
        if (auto saved = save_transcription_record(m_app, *m_unsaved); saved) {
            m_log->info("Transcription {} saved on quitting", m_unsaved->id);
            return;
        }
        m_log->error("Transcription {} not saved before quitting: the history does not keep it", m_unsaved->id);
        m_recording.discard();
    }

    void start(std::vector<std::uint8_t> pcm) {
        m_log->info("Transcription received: {} chars, language: {}", m_result.text.size(),
                    debug_language(m_result.language));
        m_id = new_transcription_id();
        m_timestamp = transcription_timestamp(m_services.wall_now());
        m_user_id = get_user_id().value_or("");
        if (m_user_id.empty())
            m_log->warn("No user ID available when saving transcription - data may be orphaned");

        // Written now; its upload waits for the row, which records the upload's outcome.
        m_recording =
            audio::write_audio_locally(m_app, m_id, m_user_id, std::move(pcm), 16000, m_duration_ms);

        const PasteTarget target = paste_target_of(m_context_json);
        PasteRequest request{.text = m_result.text + " ",
                             .app_id = target.app_id,
                             .is_browser = target.is_browser,
                             .is_electron = insertion::is_electron_app(target.app_id),
                             .is_native_doc = insertion::is_native_doc_app(target.app_id)};

        if (WAS_RECORDING_STARTED_IN_VOXLANE.load()) {
            m_log->info("Recording was in Voxlane mode - ensuring main window has focus");
            // Posted ahead of the paste's clipboard work, so the main window has the focus request
            // before anything is pasted.
            m_app.post([&app = m_app] {
                if (auto* main = app.window("main")) main->set_focus();
            });
        }

        m_services.spawn_blocking([self = shared_from_this(), request = std::move(request)]() mutable {
            std::expected<PasteOutcome, std::string> pasted;
            try {
                pasted = restore_focus_and_paste(self->m_app, std::move(request), self->m_services.paste);
            } catch (const std::exception& e) {
                pasted = std::unexpected(std::string(e.what()));
            } catch (...) {
                pasted = std::unexpected(std::string("unknown error"));
            }
            // Back to the task pool: the rest never holds a blocking-pool thread.
            self->m_services.spawn(
                [self, pasted = std::move(pasted)]() mutable { self->on_pasted(std::move(pasted)); });
        });
    }

  private:
    void on_pasted(std::expected<PasteOutcome, std::string> pasted) {
        std::string method = k_clipboard_fallback;
        std::uint64_t chars = 0;
        bool focus_restored = false;
        if (!pasted) {
            m_log->error("Text typing task panicked: {}", pasted.error());
        } else {
            focus_restored = pasted->focus_restored;
            if (auto* typed = std::get_if<insertion::KeyboardResult>(&pasted->typing)) {
                m_log->info("Text typed successfully: {} chars (focus_restored={})", typed->chars_inserted,
                            focus_restored);
                if (typed->chars_inserted > 0) {
                    method = k_direct_typing;
                    chars = typed->chars_inserted;
                }
            } else if (auto* failed = std::get_if<insertion::KeyboardError>(&pasted->typing)) {
                m_log->warn("Text typing failed: {}, falling back to clipboard notification",
                            failed->display());
            }
        }
        const bool inserted = method == k_direct_typing;

        // Saved only now, so the row names the method the text really took.
        auto record = make_transcription_record(m_result, {.id = m_id,
                                                           .user_id = m_user_id,
                                                           .timestamp = m_timestamp,
                                                           .duration_ms = m_duration_ms,
                                                           .app_context = m_context_json,
                                                           .audio = m_recording.persisted(),
                                                           .insertion_method = method});
        const auto save_failure = save_row(std::move(record), 0);

        if (!inserted && !m_result.text.empty()) notify_clipboard_fallback();
        if (save_failure) notify_save_failed(*save_failure);
        if (inserted) track_insertion();

        TranscriptionCompletePayload payload{.id = m_id,
                                             .text = m_result.text,
                                             .raw_text = m_result.raw_text.value_or(""),
                                             .duration_seconds = static_cast<double>(m_duration_ms) / 1000.0,
                                             .language = m_result.language,
                                             .timestamp = m_timestamp,
                                             .insertion_method = method,
                                             .chars_inserted = chars,
                                             .app_context = m_context_json,
                                             .focus_restored = focus_restored};
        // The payload's member order is part of its form: it goes out as its own JSON text.
        m_app.emit_json_text("native-transcription-complete", payload.to_json().dump());

        insertion::set_current_entry(m_app, m_result.text, m_id);
        wait_for_minimum_display();
    }

    // Writes the row; a write that fails (the file locked by another program, a full disk) is tried
    // again later with the row kept here, and the user hears of it only once it is finally lost.
    // The recording's upload starts once its row exists, or goes with the lost row. Returns what the
    // user is to be told: the lost row's cause, or the local recording's write failure.
    [[nodiscard]] std::optional<std::string> save_row(db::Transcription record, std::size_t attempt) {
        // Without a user there is no history of theirs to keep it in (the sign-out took it away); such
        // a row is never written (start-up would delete it), so it gets no second try either.
        const bool has_user = !m_user_id.empty();
        if (attempt > 0 && has_user && keeps_no_text(m_app, m_user_id)) {
            m_log->info("Transcription {} not written late: the user keeps no text", record.id);
            m_recording.discard();
            return std::nullopt;
        }
        auto saved = save_transcription_record(m_app, record);
        if (saved) {
            if (attempt > 0) m_log->info("Transcription {} saved on attempt {}", record.id, attempt + 1);
            auto write_error = m_recording.write_error();
            audio::start_audio_upload(m_app, std::move(m_recording));
            return has_user ? write_error : std::nullopt;
        }
        // Without a database (it could not be opened at start) no later try can do better.
        const bool has_database = m_app.states().get<db::DbState>() != nullptr;
        if (has_user && has_database && attempt < k_save_retry_waits.size()) {
            const auto wait = k_save_retry_waits[attempt];
            m_log->warn("Failed to save transcription to DB: {} - trying again in {}ms",
                        saved.error().display_text(), wait.count());
            m_unsaved = std::move(record);
            m_services.sleep(wait, [self = shared_from_this(), attempt] {
                auto row = std::exchange(self->m_unsaved, std::nullopt);
                if (!row) return;
                if (auto lost = self->save_row(std::move(*row), attempt + 1)) self->notify_save_failed(*lost);
            });
            return std::nullopt;
        }
        m_log->error("Failed to save transcription to DB: {}", saved.error().display_text());
        // No row will ever point at the file: it goes, with its upload, rather than linger unseen.
        m_recording.discard();
        audio::start_audio_upload(m_app, std::move(m_recording));
        return has_user ? std::optional<std::string>(saved.error().detail) : std::nullopt;
    }

    void notify_clipboard_fallback() {
        m_log->info("Text insertion failed, saving to Voxlane clipboard");
        if (m_services.show_overlay) {
            if (auto shown = m_services.show_overlay(m_app); !shown)
                m_log->warn("Failed to show overlay for notification: {}", shown.error());
        }
        m_app.emit("overlay:toast", Json{{"descriptionKey", "toast.pressToPaste"},
                                         {"duration", 5000},
                                         {"messageKey", "toast.copiedToClipboard"},
                                         {"type", "info"}});
        m_app.emit("clipboard-fallback-used", Json{{"reason", "no_focus"}, {"text", m_result.text}});
    }

    // The text reached the user, but the history did not keep it (or its audio): they are told why.
    void notify_save_failed(const std::string& cause) {
        if (m_services.show_overlay) {
            if (auto shown = m_services.show_overlay(m_app); !shown)
                m_log->warn("Failed to show overlay for notification: {}", shown.error());
        }
        m_app.emit("overlay:toast", history_save_failed_toast(cause));
    }

    void track_insertion() {
        auto state = m_app.states().get<insertion::AutoLearnState>();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        const std::string insertion_id = insertion::track_insertion(*state, m_result.text, m_id, 0);
        m_log->info("[AutoLearn] Tracked insertion {} for auto-learning", insertion_id);
        m_app.emit("text-insertion-tracked",
                   Json{{"insertionId", insertion_id}, {"text", m_result.text}, {"transcriptionId", m_id}});
        if (!state->is_monitoring) {
            if (auto started = insertion::start_edit_monitoring(*state, m_app); !started)
                m_log->warn("[AutoLearn] Failed to start monitoring: {}", started.error());
        }
    }

    void wait_for_minimum_display() {
        const auto since_start = m_services.now() - m_started;
        const std::int64_t elapsed =
            since_start.count() < 0
                ? 0
                : std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
        if (elapsed >= k_minimum_display.count()) return show_done();
        const std::int64_t remaining = k_minimum_display.count() - elapsed;
        m_log->info("Processing completed in {}ms, waiting {}ms more for minimum display time", elapsed,
                    remaining);
        m_services.sleep(std::chrono::milliseconds(remaining),
                         [self = shared_from_this()] { self->show_done(); });
    }

    void show_done() {
        m_app.emit("overlay:recording-state", Json{{"mode", m_mode}, {"state", "done"}});
        m_services.sleep(k_done_to_hidden, [self = shared_from_this()] {
            self->m_app.emit("overlay:recording-state", Json{{"mode", self->m_mode}, {"state", "hidden"}});
            if (self->m_done) self->m_done(std::move(self->m_result));
        });
    }

    TranscriptionResult m_result;
    framework::App& m_app;
    std::optional<std::string> m_context_json;
    std::chrono::steady_clock::time_point m_started;
    std::string m_mode;
    std::uint64_t m_duration_ms;
    ResultServices m_services;
    std::function<void(TranscriptionResult)> m_done;
    std::shared_ptr<spdlog::logger> m_log = result_log();

    std::string m_id;
    std::string m_timestamp;
    std::string m_user_id;
    audio::LocalRecording m_recording;
    // The row between a failed save and its next try.
    std::optional<db::Transcription> m_unsaved;
};

}  // namespace

framework::Json history_save_failed_toast(const std::string& cause) {
    const bool full = cause.find("database or disk is full") != std::string::npos ||
                      cause.find("No space left on device") != std::string::npos;
    Json toast{{"duration", 8000}, {"messageKey", "toast.historySaveFailed"}, {"type", "error"}};
    if (full)
        toast["descriptionKey"] = "toast.diskFull";
    else
        toast["description"] = cause;
    return toast;
}

ResultServices runtime_result_services(
    framework::Runtime& runtime,
    std::function<std::expected<void, std::string>(framework::App&)> show_overlay) {
    ResultServices services;
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.wall_now = [] { return std::chrono::system_clock::now(); };
    services.sleep = [&runtime](std::chrono::milliseconds delay, std::function<void()> then) {
        runtime.after(delay, std::move(then));
    };
    services.spawn = [&runtime](std::function<void()> task) { runtime.spawn(std::move(task)); };
    services.spawn_blocking = [&runtime](std::function<void()> task) {
        runtime.spawn_blocking(std::move(task));
    };
    services.show_overlay = std::move(show_overlay);
    services.paste = system_paste_services();
    return services;
}

void handle_transcription_result(TranscriptionResult result, framework::App& app,
                                 std::vector<std::uint8_t> pcm, std::optional<std::string> context_json,
                                 std::chrono::steady_clock::time_point started, std::string mode,
                                 std::uint64_t duration_ms, ResultServices services,
                                 std::function<void(TranscriptionResult)> done) {
    std::make_shared<ResultHandling>(std::move(result), app, std::move(context_json), started,
                                     std::move(mode), duration_ms, std::move(services), std::move(done))
        ->start(std::move(pcm));
}

ResultHandler transcription_result_handler(ResultServices services) {
    return [services = std::move(services)](framework::App& app, ResultHandoff handoff,
                                            std::function<void()> done) {
        handle_transcription_result(std::move(handoff.result), app, std::move(handoff.audio),
                                    std::move(handoff.context_json), handoff.started, std::move(handoff.mode),
                                    handoff.duration_ms, services,
                                    [done = std::move(done)](TranscriptionResult) {
                                        if (done) done();
                                    });
    };
}

}  // namespace voxlane::transcription
