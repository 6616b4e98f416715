// Result handling on the test desktop: paste-target windows, the real focus hand-back, clipboard and
// XTest paste, a real database file and the recording's upload to the stand-in service.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "audio/audio_upload.h"
#include "db/database.h"
#include "db/db_state.h"
#include "db/transcription_store.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "framework/process_flags.h"
#include "insertion/auto_learn.h"
#include "insertion/context_capture.h"
#include "insertion/focus_restore.h"
#include "insertion/paste_hotkey.h"
#include "plugins/support/glib_backend.h"
#include "standin/standin.h"
#include "tools/rig.h"
#include "transcription/auth_token_store.h"
#include "transcription/result_handling.h"

namespace voxlane::transcription {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using voxlane::testing::PasteTarget;
using Clock = std::chrono::steady_clock;

// The test thread is the main thread: posted tasks run from the GLib main context it turns. Events
// are kept with the instant they went out; the window "main" stands for our own main window.
class DesktopBackend final : public framework::Backend {
  public:
    // `at` is taken from the steady clock, the same clock as the fixture's `started`, so the two
    // can be subtracted to check how long a state stayed up.
    struct Sent {
        std::string name;
        nlohmann::json payload;
        Clock::time_point at;
    };

    // Our main window: records the requests and runs `on_focus` for a focus request (on the main thread).
    class MainWindow final : public test::FakeWindow {
      public:
        MainWindow() : FakeWindow("main") {}
        // The base call records the request before the hook runs, so `calls` already holds
        // "set_focus" while `on_focus` is moving the real focus.
        void set_focus() override {
            FakeWindow::set_focus();
            if (on_focus) on_focus();
        }
        std::function<void()> on_focus;
    };

    // `main` is a plain pointer taken before the move, because the window system owns the window
    // afterwards. It stays valid as long as `m_windows` does.
    DesktopBackend() {
        auto window = std::make_unique<MainWindow>();
        main = window.get();
        m_windows.add(std::move(window));
    }

    // A posted task waits until the test thread turns the GLib main context. A test that blocked
    // without pumping would stall every step of the handling that needs the main thread.
    void post(std::function<void()> task) override { m_glib.post(std::move(task)); }
    // Runs on whichever thread emits the event, hence the lock. The order of `m_sent` is the order
    // in which emitters got that lock, and the tests compare it exactly. The target window
    // argument is ignored, so events for different windows share one list.
    void deliver_event(const std::string*, std::string_view event, const std::string& payload) override {
        std::lock_guard lock(m_mutex);
        m_sent.push_back({std::string(event), nlohmann::json::parse(payload), Clock::now()});
    }
    framework::WindowSystem& windows() override { return m_windows; }
    void exit(int) override {}

    // Returns a copy made under the lock, so a test can walk it while later events still arrive.
    std::vector<Sent> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    MainWindow* main = nullptr;

  private:
    test::GlibBackend m_glib;
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
    test::FakeWindowSystem m_windows;
};

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 30s) {
    return test::pump_until(done, bound);
}

class ResultDesktop : public ::testing::Test {
  protected:
    // gtk_init_check reports a missing display as false where gtk_init would end the process, so
    // the suite fails with a readable message.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        // The process id keeps two runs at the same time apart. Tests within one process share the
        // path, so it is emptied here as well as in TearDown.
        m_dir = fs::temp_directory_path() / ("voxlane-result-desktop-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        // The database lies inside the per-process directory, below the data home just set in the
        // environment, so removing that directory takes the history with it.
        auto connection = db::init_database_in(m_dir / "data" / "com.voxlane.desktop");
        ASSERT_TRUE(connection.has_value()) << connection.error();
        db = std::make_shared<db::DbState>(std::move(*connection));
        app.set_backend(&backend);
        app.states().manage(db);
        app.states().manage(auto_learn);
        app.states().manage(paste_hotkey);
        // One token serves both the token store and the upload settings, so the row's user and the
        // upload's folder are both "user-1", which is also the user that `row` asks for.
        const std::string token = standin.token("user-1");
        set_auth_token(token);
        // The lambdas hold copies of the URL and the token, because the settings outlive the local
        // variables of SetUp.
        app.states().manage(std::make_shared<audio::AudioUploadSettings>(
            audio::AudioUploadSettings{.base_url = [url = standin.url()] { return url; },
                                       .auth_token = [token] { return std::optional<std::string>(token); },
                                       .user_id = [] { return std::optional<std::string>("user-1"); }}));
        // The saved application and this flag belong to the process, not to the fixture. Without
        // the reset a test would start with the paste target of the one before it.
        insertion::clear_saved_app();
        WAS_RECORDING_STARTED_IN_VOXLANE.store(false);
    }
    void TearDown() override {
        {
            // The inner scope gives the mutex back before the pump below runs posted tasks, which
            // could otherwise wait for a lock this thread still holds.
            std::lock_guard lock(auto_learn->mutex);
            insertion::stop_edit_monitoring(*auto_learn);
        }
        set_auth_token(std::nullopt);
        WAS_RECORDING_STARTED_IN_VOXLANE.store(false);
        // The clipboard restores of the pastes still want the main thread.
        test::pump_for(2500ms);
        // The runtime is shut down before the directory goes, since its tasks may still be using
        // the database or a recording in it.
        app.runtime().shutdown();
        fs::remove_all(m_dir);
    }

    // The target's context, as the recording start captures it, then the recording start's save.
    std::string start_recording_in(PasteTarget& target) {
        // The window has to be in front first, because both the capture and the save look at
        // whatever is in front. ASSERT macros need a void function, so a failure here is only
        // recorded and the test goes on with a default context.
        EXPECT_TRUE(target.activate());
        auto context = insertion::get_active_app_context(app);
        EXPECT_TRUE(context.has_value());
        EXPECT_TRUE(insertion::save_frontmost_app(app));
        return insertion::to_json_text(context.value_or(insertion::AppContext{}));
    }

    // Runs the handling with the real services, recording each paste's application id and what
    // the main window had been asked before it. Returns once "hidden" has gone out.
    void handle(std::optional<std::string> context_json) {
        started = Clock::now();
        auto services = runtime_result_services(
            app.runtime(), [](framework::App&) { return std::expected<void, std::string>(); });
        // The original function is copied out before the member is replaced. The wrapper calls
        // that copy; calling `services.paste.insert` again would lead back into the wrapper
        // itself.
        auto real = services.paste.insert;
        services.paste.insert = [this, real](framework::App& a, const std::string& text,
                                             const insertion::InsertOptions& options,
                                             const std::optional<std::string>& app_id) {
            {
                // The paste runs off the test thread. The lock covers only the notes and is
                // released before the real paste, which takes much longer. The copy of the main
                // window's calls shows what had been asked before the paste, not merely at some
                // time during the test.
                std::lock_guard lock(m_mutex);
                paste_app_ids.push_back(app_id);
                main_calls_at_paste = backend.main->calls;
            }
            return real(a, text, options, app_id);
        };
        // Shared ownership lets the completion callback set the flag even if the wait below gives
        // up first and this function has already returned.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        app.runtime().spawn([&, services, context_json, finished]() mutable {
            // The 32000 audio bytes and the 44-byte WAV header make the 32044 bytes expected of
            // the upload, and the 1000 ms become the row's 1.0 seconds.
            handle_transcription_result(
                TranscriptionResult{
                    .text = "Hello there.", .raw_text = "hello there", .is_final = true, .language = "en"},
                app, std::vector<std::uint8_t>(32000, 1), context_json, started, "hold", 1000,
                std::move(services), [finished](TranscriptionResult) { finished->store(true); });
        });
        // A plain blocking wait would deadlock here, as the handling needs tasks that run on this
        // thread. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(pump_until([&] { return finished->load(); }));
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& e : backend.sent()) out.push_back(e.name);
        return out;
    }
    // Gives the first completion event, or a JSON null when none has gone out.
    nlohmann::json completion() {
        for (auto& e : backend.sent())
            if (e.name == "native-transcription-complete") return e.payload;
        return nullptr;
    }
    // A failed query and a missing row both come back as nullopt, so one check in the tests covers
    // both.
    std::optional<db::Transcription> row(const std::string& id) {
        return db::get_transcription(*db, "user-1", id).value_or(std::nullopt);
    }
    // The copy runs the same window program under another executable name. It lies in the test
    // directory and is removed with it.
    std::string copy_of_paste_target(const std::string& name) {
        const fs::path copy = m_dir / name;
        fs::copy_file(VOXLANE_PASTE_TARGET_PATH, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }

    test::LogCapture logs;
    voxlane::testing::Standin standin;
    DesktopBackend backend;
    // Declared after the backend it points to, so it is destroyed before it.
    framework::App app;
    std::shared_ptr<db::DbState> db;
    std::shared_ptr<insertion::AutoLearnState> auto_learn = std::make_shared<insertion::AutoLearnState>();
    std::shared_ptr<insertion::ClipboardHotkeyStateWrapper> paste_hotkey =
        std::make_shared<insertion::ClipboardHotkeyStateWrapper>();
    Clock::time_point started;
    std::vector<std::optional<std::string>> paste_app_ids;
    std::vector<std::string> main_calls_at_paste;

  private:
    std::mutex m_mutex;
    fs::path m_dir;
};

TEST_F(ResultDesktop, TheRestoredTargetGetsTheTextAndTheRowMatchesTheEvent) {
    PasteTarget target("Notes - Editor");
    const std::string context = start_recording_in(target);
    PasteTarget other("Elsewhere - Editor");
    // Another window is in front when the result arrives, so text in `target` proves that the
    // focus was really handed back.
    ASSERT_TRUE(other.activate());

    handle(context);
    // The target is a separate process that receives the paste some time after the handling is
    // done, so its text is polled. The appended space makes 13 characters out of the 12 of "Hello
    // there.".
    EXPECT_TRUE(pump_until([&] { return target.text() == "Hello there. "; }));
    EXPECT_EQ(other.text(), "");

    const auto sent = backend.sent();
    // Asserted rather than expected, because the indices below rely on four events being there.
    ASSERT_EQ(names(), (std::vector<std::string>{"text-insertion-tracked", "native-transcription-complete",
                                                 "overlay:recording-state", "overlay:recording-state"}));
    EXPECT_EQ(sent[2].payload, (nlohmann::json{{"mode", "hold"}, {"state", "done"}}));
    EXPECT_EQ(sent[3].payload, (nlohmann::json{{"mode", "hold"}, {"state", "hidden"}}));
    // Only lower bounds are checked: "done" waits for 800 ms since the start and stays for 200 ms,
    // while a busy machine may add to either.
    EXPECT_GE(sent[2].at - started, 800ms);
    EXPECT_GE(sent[3].at - sent[2].at, 200ms);

    const auto done = completion();
    const std::string id = done["id"];
    EXPECT_EQ(done["insertionMethod"], "direct_typing");
    EXPECT_EQ(done["charsInserted"], 13);
    EXPECT_EQ(done["focusRestored"], true);
    // The context travels as JSON text in a string, not as a nested object, so it has to match the
    // captured text exactly.
    EXPECT_EQ(done["appContext"], context);
    EXPECT_EQ(sent[0].payload["transcriptionId"], id);
    EXPECT_EQ(paste_app_ids, (std::vector<std::optional<std::string>>{"paste-target"}));

    auto saved = row(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->raw_text, "hello there");
    EXPECT_EQ(saved->formatted_text, "Hello there.");
    EXPECT_EQ(saved->timestamp, done["timestamp"]);
    EXPECT_EQ(saved->created_at, saved->timestamp);
    EXPECT_TRUE(std::regex_match(
        saved->timestamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << saved->timestamp;
    EXPECT_EQ(saved->app_context, context);
    EXPECT_EQ(saved->language, "en");
    EXPECT_EQ(saved->duration_seconds, 1.0);
    EXPECT_EQ(saved->insertion_method, "direct_typing");
    EXPECT_EQ(saved->paste_count, 0);
    EXPECT_EQ(saved->status, std::nullopt);
    EXPECT_TRUE(saved->audio_expires_at.has_value());
    // The upload starts once the row exists, so its answer (the WAV's path and size) lands on the row at
    // the first try.
    EXPECT_TRUE(pump_until([&] {
        // The row exists before its upload has been answered, so it is read again until both audio
        // fields are filled in.
        auto now = row(id);
        return now && now->audio_file_path == "audio/user-1/" + id + ".wav" && now->audio_size_bytes == 32044;
    }));
    EXPECT_TRUE(
        logs.with_message("[AudioPersistence] Uploaded " + id + " on attempt 1 (32044 bytes)").size() == 1);

    std::lock_guard lock(paste_hotkey->mutex);
    EXPECT_EQ(paste_hotkey->state.current_text, "Hello there.");
    EXPECT_EQ(paste_hotkey->state.current_entry_id, id);
}

TEST_F(ResultDesktop, NothingInFrontAtTheStartLeavesTheTextToTheClipboardFallback) {
    // The desktop has no window of its own: with none of ours mapped, nothing is in front to save.
    ASSERT_TRUE(insertion::save_frontmost_app(app));
    // Saving succeeds with nothing in front but leaves no handle, and that absence is what sends
    // the result to the fallback.
    ASSERT_EQ(insertion::get_saved_hwnd(), std::nullopt);
    ASSERT_FALSE(WAS_RECORDING_STARTED_IN_VOXLANE.load());
    PasteTarget other("Elsewhere - Editor");
    ASSERT_TRUE(other.activate());

    handle(std::nullopt);
    EXPECT_EQ(names(), (std::vector<std::string>{"overlay:toast", "clipboard-fallback-used",
                                                 "native-transcription-complete", "overlay:recording-state",
                                                 "overlay:recording-state"}));
    const auto done = completion();
    EXPECT_EQ(done["insertionMethod"], "clipboard_fallback");
    EXPECT_EQ(done["charsInserted"], 0);
    EXPECT_EQ(done["focusRestored"], false);
    EXPECT_TRUE(paste_app_ids.empty());
    auto saved = row(done["id"]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->insertion_method, "clipboard_fallback");
    // Nothing reaches the window that happens to be in front.
    PasteTarget::wait_until([] { return false; }, 500ms);
    EXPECT_EQ(other.text(), "");
}

TEST_F(ResultDesktop, ATargetClosedBeforeThePasteLeavesTheTextToTheClipboardFallback) {
    // Held by pointer so that the window can be closed in the middle of the test.
    auto target = std::make_unique<PasteTarget>("Notes - Editor");
    const std::string context = start_recording_in(*target);
    // The other window comes first: X hands a departed client's id range to the next one, and the
    // saved handle must not name a live window by chance.
    PasteTarget other("Elsewhere - Editor");
    target.reset();
    ASSERT_TRUE(other.activate());

    handle(context);
    const auto done = completion();
    EXPECT_EQ(done["insertionMethod"], "clipboard_fallback");
    EXPECT_EQ(done["focusRestored"], false);
    // The insert function was not called at all: the handling gave up at the focus hand-back,
    // before any paste was tried.
    EXPECT_TRUE(paste_app_ids.empty());
    // The condition never holds, so this waits the full 500 ms and gives a stray paste time to
    // arrive before the text is found empty.
    PasteTarget::wait_until([] { return false; }, 500ms);
    EXPECT_EQ(other.text(), "");
}

TEST_F(ResultDesktop, ARecordingInOurWindowAsksMainForTheFocusAndPastesThere) {
    PasteTarget own("Voxlane", copy_of_paste_target("voxlane-own"));
    start_recording_in(own);
    // The save made at the recording start sets this flag, and the flag selects the road through
    // our main window.
    ASSERT_TRUE(WAS_RECORDING_STARTED_IN_VOXLANE.load());
    PasteTarget other("Elsewhere - Editor");
    ASSERT_TRUE(other.activate());
    // Our main window takes the focus when asked, as the window manager grants it.
    backend.main->on_focus = [&own] { own.activate(); };

    // A capture in our own window yields no context.
    handle(std::nullopt);
    EXPECT_TRUE(pump_until([&] { return own.text() == "Hello there. "; }));
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(main_calls_at_paste, (std::vector<std::string>{"set_focus"}));
    EXPECT_EQ(paste_app_ids, (std::vector<std::optional<std::string>>{std::nullopt}));
    const auto done = completion();
    EXPECT_EQ(done["insertionMethod"], "direct_typing");
    // The text arrived, yet this stays false: it reports the return to another saved application,
    // and here only our own window was asked.
    EXPECT_EQ(done["focusRestored"], false);
    EXPECT_EQ(done["appContext"], nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"text-insertion-tracked", "native-transcription-complete",
                                                 "overlay:recording-state", "overlay:recording-state"}));
}

}  // namespace
}  // namespace voxlane::transcription
