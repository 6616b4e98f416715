/*
 * Starts transcription flows on the application's runtime and contains their failures. Each
 * starter moves the audio and its companions into a shared holder, builds a guard with its own
 * failure report and spawns a task that calls the neighbours' flow inside that guard. The flow
 * receives the guard too, so steps it continues later through wrap share one failed flag and one
 * report. A failure is logged and then shown to the pages through events that include hiding the
 * overlay.
 */
#include "hotkey/transcription_tasks.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "framework/log.h"
#include "hotkey/hotkey_services.h"

namespace voxlane::hotkey {

namespace {

using framework::Json;

framework::OrderedJson hidden_state() { return framework::OrderedJson{{"state", "hidden"}, {"mode", "hold"}}; }

// The report runs on whichever thread the failing step ran on, possibly long after this returns,
// so the application must outlive every copy of the guard.
FlowGuard dictation_guard(framework::App& app, const char* module) {
    return FlowGuard([&app, module](const std::string& what) {
        log::module(module)->error("Native transcription task panicked: {}", what);
        app.emit("overlay:recording-state", hidden_state());
        // Members in the order of the error payload: error, code, canRetry.
        app.emit("native-transcription-error", framework::OrderedJson{{"error", "Internal error - transcription failed"},
                                                                      {"code", "panic"},
                                                                      {"canRetry", true}});
    });
}

// Shared by the hotkey and Fn-key starters, which differ only in the module name their failures
// are logged under.
void start_dictation_task(framework::App& app, const char* module, std::vector<std::uint8_t> audio,
                          std::optional<insertion::AppContext> context,
                          std::shared_ptr<transcription::TranscriptionManager> manager,
                          std::uint64_t duration_ms) {
    auto services = app.states().get<HotkeyServices>();
    auto neighbours = services ? services->neighbours : nullptr;
    auto guard = dictation_guard(app, module);
    framework::App* handle = &app;
    // The inputs move into the task; the step owns them until the flow takes them.
    auto inputs = std::make_shared<std::tuple<std::vector<std::uint8_t>, std::optional<insertion::AppContext>,
                                              std::shared_ptr<transcription::TranscriptionManager>>>(
        std::move(audio), std::move(context), std::move(manager));
    // Capturing the shared holder keeps the closure cheap to copy: a copy shares the audio buffer
    // instead of duplicating it.
    app.runtime().spawn([guard, neighbours, handle, inputs, duration_ms] {
        // Capturing by reference works because run finishes the step before it returns. A step
        // given to wrap runs later and must own what it uses.
        guard.run([&] {
            // Thrown inside the guard so that a missing client takes the same path as any other
            // failure and the overlay is still hidden.
            if (!neighbours) throw std::runtime_error("no transcription client");
            // The moves below empty the holder, so this step can run only once.
            auto& [a, c, m] = *inputs;
            neighbours->handle_recording_complete(guard, *handle, std::move(a), "hold", std::move(c),
                                                  std::move(m), duration_ms);
        });
    });
}

}  // namespace

// Shared by all copies of one guard, and alive until the last copy or wrapped step is gone.
struct FlowGuard::State {
    Report report;
    std::once_flag reported;
    std::atomic<bool> failed{false};
};

FlowGuard::FlowGuard(Report report) : m_state(std::make_shared<State>()) { m_state->report = std::move(report); }

// The returned function holds its own copy of the guard, so the caller's may be destroyed before
// the step runs.
std::function<void()> FlowGuard::wrap(std::function<void()> step) const {
    return [guard = *this, step = std::move(step)] { guard.run(step); };
}

// No exception from the step reaches the caller. A step that succeeds leaves the guard unchanged,
// ready for the next one.
void FlowGuard::run(const std::function<void()>& step) const {
    // Checked only at the start: a step already running on another thread when a failure occurs is
    // not interrupted.
    if (m_state->failed.load()) return;
    std::string what;
    try {
        step();
        return;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    // Set before reporting, so steps that start during the report are already dropped. Two steps
    // running at once may both fail and get here; call_once lets one of them report.
    m_state->failed.store(true);
    // The report must not fail the task: an emission that throws is dropped.
    std::call_once(m_state->reported, [&] {
        // An exception leaving call_once would keep the flag unset, and another failing step could
        // then report a second time.
        try {
            m_state->report(what);
        } catch (...) {
        }
    });
}

bool FlowGuard::failed() const { return m_state->failed.load(); }

framework::OrderedJson to_json(const RecordingResult& result) {
    // A byte string, not a document of numbers: the pages get it as the same list (App::emit).
    return framework::OrderedJson{{"audioData", framework::OrderedJson::binary(result.audio_data)},
                {"durationMs", result.duration_ms},
                {"sampleRate", result.sample_rate},
                {"channels", result.channels},
                {"hadSpeech", result.had_speech}};
}

void hotkey_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                               std::optional<insertion::AppContext> context,
                               std::shared_ptr<transcription::TranscriptionManager> manager,
                               std::uint64_t duration_ms) {
    start_dictation_task(app, "hotkey", std::move(audio), std::move(context), std::move(manager), duration_ms);
}

void fn_key_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                               std::optional<insertion::AppContext> context,
                               std::shared_ptr<transcription::TranscriptionManager> manager,
                               std::uint64_t duration_ms) {
    start_dictation_task(app, "fn_key::handlers", std::move(audio), std::move(context), std::move(manager),
                         duration_ms);
}

// Unlike the dictation tasks, this one takes no application context, and its failure shows an
// overlay toast instead of emitting native-transcription-error.
void notes_transcription_task(framework::App& app, std::vector<std::uint8_t> audio,
                              std::shared_ptr<transcription::TranscriptionManager> manager,
                              std::uint64_t duration_ms) {
    auto services = app.states().get<HotkeyServices>();
    auto neighbours = services ? services->neighbours : nullptr;
    framework::App* handle = &app;
    FlowGuard guard([handle](const std::string& what) {
        log::module("fn_key::handlers")->error("Notes transcription task panicked: {}", what);
        handle->emit("overlay:recording-state", hidden_state());
        handle->emit("overlay:toast",
                     framework::OrderedJson{{"type", "error"}, {"message", "Failed to save note"}, {"duration", 3000}});
    });
    auto inputs = std::make_shared<std::pair<std::vector<std::uint8_t>,
                                             std::shared_ptr<transcription::TranscriptionManager>>>(
        std::move(audio), std::move(manager));
    app.runtime().spawn([guard, neighbours, handle, inputs, duration_ms] {
        guard.run([&] {
            // As in dictation, throwing here turns a missing client into the guard's report, so
            // the user sees the toast.
            if (!neighbours) throw std::runtime_error("no transcription client");
            neighbours->handle_notes_transcription(guard, std::move(inputs->first), duration_ms, *handle,
                                                   std::move(inputs->second));
        });
    });
}

}  // namespace voxlane::hotkey
