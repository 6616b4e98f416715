// The three transcription tasks: the flow runs on the runtime, and a failure before or after one of
// its waits gets exactly one report.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_hotkey_services.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "hotkey/transcription_tasks.h"
#include "support/eventually.h"

namespace voxlane::hotkey {
namespace {

using framework::Json;
using Flow = test::FakeHotkeyNeighbours::Flow;

// Events from runtime threads, recorded under a lock.
class RecordingBackend final : public framework::Backend {
  public:
    // Runs the task inline on the calling thread, so whatever it delivers is already recorded when
    // post returns and there is no queue for a test to drain.
    void post(std::function<void()> task) override { task(); }
    void deliver_event(const std::string*, std::string_view event, const std::string& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::string(event) + " " + payload);
    }
    framework::WindowSystem& windows() override { return m_windows; }
    void exit(int) override {}
    // Hands out a copy made under the lock, so the test thread can poll and compare while runtime
    // threads still append.
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    test::FakeWindowSystem m_windows;
};

bool wait_for(const std::function<bool()>& done) {
    return test::eventually(done, std::chrono::seconds(20), std::chrono::milliseconds(2));
}

enum class Task { Hotkey, FnKey, Notes };

// The 640 bytes and the 900 come back in the texts of the recorded calls ("640 bytes", "900ms"),
// so changing them here means changing the expectations too. An empty AppContext is recorded as
// "context -" and an absent one as "context none"; the notes task takes no context.
void start(framework::App& app, Task task) {
    std::vector<std::uint8_t> audio(640, 1);
    auto manager = test::FakeHotkeyNeighbours::k_manager;
    switch (task) {
        case Task::Hotkey: hotkey_transcription_task(app, audio, insertion::AppContext{}, manager, 900); break;
        case Task::FnKey: fn_key_transcription_task(app, audio, std::nullopt, manager, 900); break;
        case Task::Notes: notes_transcription_task(app, audio, manager, 900); break;
    }
}

TEST(TranscriptionTasks, FailureReportsOnceNormalEndReportsNothing) {
    // The payloads as the pages get them, members in their records' order.
    const std::string hidden = R"(overlay:recording-state {"state":"hidden","mode":"hold"})";
    const std::string error =
        R"(native-transcription-error {"error":"Internal error - transcription failed","code":"panic","canRetry":true})";
    const std::string toast = R"(overlay:toast {"type":"error","message":"Failed to save note","duration":3000})";
    struct Case {
        const char* name;
        Task task;
        Flow flow;
        std::vector<std::string> events;
        // Null for a normal end, which skips the log check. Otherwise it is compared as a prefix,
        // because the record's text goes on after it.
        const char* log;  // the report's record, target and text start
        const char* target;
    } cases[] = {
        {"hotkey, at once", Task::Hotkey, Flow::ThrowAtOnce, {hidden, error}, "Native transcription task panicked: ",
         "voxlane_desktop_lib::hotkey"},
        {"hotkey, after a wait", Task::Hotkey, Flow::ThrowAfterWait, {hidden, error},
         "Native transcription task panicked: ", "voxlane_desktop_lib::hotkey"},
        {"hotkey, normal end", Task::Hotkey, Flow::Record, {}, nullptr, nullptr},
        {"fn key, after a wait", Task::FnKey, Flow::ThrowAfterWait, {hidden, error},
         "Native transcription task panicked: ", "voxlane_desktop_lib::fn_key::handlers"},
        {"notes, at once", Task::Notes, Flow::ThrowAtOnce, {hidden, toast}, "Notes transcription task panicked: ",
         "voxlane_desktop_lib::fn_key::handlers"},
        {"notes, after a wait", Task::Notes, Flow::ThrowAfterWait, {hidden, toast},
         "Notes transcription task panicked: ", "voxlane_desktop_lib::fn_key::handlers"},
        {"notes, normal end", Task::Notes, Flow::Record, {}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        RecordingBackend backend;
        // On the heap so that the case can end the app's life with reset while the backend and the
        // log capture it used still exist.
        auto app = std::make_unique<framework::App>();
        app->set_backend(&backend);
        test::FakeHotkeyServices fakes{*app};
        fakes.neighbours->flow = c.flow;
        start(*app, c.task);
        // A normal end delivers no events, so waiting for events alone would succeed at once and
        // the runtime could be shut down before the flow had run. The recorded step shows how far
        // the flow got. A throw at once has no such step, and its two events are enough to wait
        // for.
        const std::string last_step = c.flow == Flow::Record ? "flow done" : c.flow == Flow::ThrowAfterWait ? "after wait" : "";
        ASSERT_TRUE(wait_for([&] {
            // A lower bound is enough here: a surplus event is caught by the exact comparison
            // after the shutdown.
            if (backend.events().size() < c.events.size()) return false;
            if (last_step.empty()) return true;
            auto calls = fakes.neighbours->calls_copy();
            return std::find(calls.begin(), calls.end(), last_step) != calls.end();
        }));
        // Everything queued has run once the runtime stops: nothing more can arrive.
        app->runtime().shutdown();
        // Compares order as well as content: the hidden state has to come before the error or the
        // toast.
        EXPECT_EQ(backend.events(), c.events);
        auto calls = fakes.neighbours->calls_copy();
        ASSERT_FALSE(calls.empty());
        // The first recorded call shows that the task passed its arguments on unchanged, also in
        // the cases where the flow then throws.
        EXPECT_EQ(calls[0], c.task == Task::Notes ? "notes 640 bytes 900ms"
                            : c.task == Task::Hotkey
                                ? "recording complete 640 bytes hold 900ms context - manager"
                                : "recording complete 640 bytes hold 900ms context none manager");
        if (c.log) {
            // Counts matches instead of stopping at the first, so a second report of the same
            // failure fails the case.
            int reports = 0;
            for (auto& r : logs.records())
                if (r.message.starts_with(c.log)) {
                    ++reports;
                    EXPECT_EQ(r.target, c.target);
                    EXPECT_EQ(r.level, spdlog::level::err);
                }
            EXPECT_EQ(reports, 1);
        }
        app.reset();
    }
}

// If a start waited for a flow that needs a blocked worker, the loop would hang before reaching
// set_value, which is what frees the workers.
TEST(TranscriptionTasks, StartingNeverWaitsForTheFlow) {
    RecordingBackend backend;
    framework::App app;
    app.set_backend(&backend);
    test::FakeHotkeyServices fakes{app};
    std::promise<void> go;
    // Shared, because each of the eight blocking tasks keeps its own copy, and a plain future
    // cannot be copied.
    auto gate = go.get_future().share();
    // Every flow of the runtime's workers blocks: the starts still return.
    fakes.neighbours->flow = Flow::Record;
    for (int i = 0; i < 8; ++i) {
        app.runtime().spawn([gate] { gate.wait(); });
        start(app, Task::Hotkey);
        start(app, Task::Notes);
    }
    go.set_value();
    ASSERT_TRUE(wait_for([&] {
        auto calls = fakes.neighbours->calls_copy();
        // Eight rounds with two starts each make 16 flows, so none was lost while the workers were
        // blocked.
        return std::count(calls.begin(), calls.end(), "flow done") == 16;
    }));
}

}  // namespace
}  // namespace voxlane::hotkey
