// Result handling on a desktop in memory: a foreground-window fake, an in-memory keyboard and
// clipboard, a "main" window, a real database file, the edit-tracking and paste-hotkey states, and a
// fake clock under every wait. The paste goes through the real insertion code; the test sees each
// paste (when on the fake clock, with which options and application id) through a thin wrapper.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_upload.h"
#include "db/database.h"
#include "db/db_state.h"
#include "db/transcription_store.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_foreground_window.h"
#include "fakes/fake_keyboard.h"
#include "fakes/fake_window_system.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "framework/process_flags.h"
#include "insertion/auto_learn.h"
#include "insertion/focus_restore.h"
#include "insertion/paste_hotkey.h"
#include "transcription/auth_token_store.h"
#include "transcription/result_handling.h"
#include "transcription/test_token.h"

namespace voxlane::transcription::testing {

namespace fs = std::filesystem;
using Handle = platform::ForegroundWindow::Handle;

// A foreground that can refuse to show the window it was asked to activate.
class StubbornForeground final : public test::FakeForegroundWindow {
  public:
    std::optional<Handle> current() override { return stays_behind ? std::optional<Handle>(999) : active; }
    bool stays_behind = false;
};

struct Paste {
    std::uint64_t at_ms;  // on the fake clock
    std::string text;
    insertion::InsertOptions options;
    std::optional<std::string> app_id;
    std::vector<std::string> main_calls;  // what the main window had been asked by then
};

class ResultFixture : public ::testing::Test {
  public:
    [[nodiscard]] virtual bool with_database() const { return true; }

    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("voxlane-result-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        auto connection = db::init_database_in(m_dir / "data" / "com.voxlane.desktop");
        ASSERT_TRUE(connection.has_value()) << connection.error();
        db = std::make_shared<db::DbState>(std::move(*connection));
        app.set_backend(&backend);
        main_window = &backend.window_system.add(std::make_unique<test::FakeWindow>("main"));
        if (with_database()) app.states().manage(db);
        app.states().manage<platform::ForegroundWindow>(foreground);
        app.states().manage<platform::Keyboard>(keyboard);
        app.states().manage<platform::Clipboard>(clipboard);
        app.states().manage(auto_learn);
        app.states().manage(paste_hotkey);
        // Signed in, but the recording's upload finds no token: it gives up at once.
        app.states().manage(std::make_shared<audio::AudioUploadSettings>(
            audio::AudioUploadSettings{.base_url = [] { return std::string("http://127.0.0.1:9"); },
                                       .auth_token = [] { return std::optional<std::string>(); },
                                       .user_id = [] { return std::optional<std::string>("user-1"); },
                                       .retry_wait = std::chrono::milliseconds(1)}));
        set_auth_token(test::fresh_jwt("user-1"));
        insertion::clear_saved_app();
        WAS_RECORDING_STARTED_IN_VOXLANE.store(false);
        TUTORIAL_MODE.store(false);
        logs.clear();
    }
    void TearDown() override {
        {
            std::lock_guard lock(auto_learn->mutex);
            insertion::stop_edit_monitoring(*auto_learn);
        }
        set_auth_token(std::nullopt);
        WAS_RECORDING_STARTED_IN_VOXLANE.store(false);
        TUTORIAL_MODE.store(false);
        app.runtime().shutdown();
        fs::remove_all(m_dir);
    }

    // A window of another application, in front.
    void show(Handle window, const std::string& executable) {
        foreground->windows[window] = platform::WindowDescription{executable + " window", 4242, executable,
                                                                  executable, framework::Point{1, 1}};
        foreground->active = window;
    }
    // The target saved at the recording's start, then another window in front.
    void save_target(Handle window, const std::string& executable) {
        show(window, executable);
        ASSERT_TRUE(insertion::save_frontmost_app(app));
        show(window + 1, "other-app");
    }

    ResultServices services() {
        ResultServices s;
        s.now = [this] { return clock->now(); };
        s.wall_now = [this] { return wall_now; };
        s.sleep = [this](std::chrono::milliseconds delay, std::function<void()> then) {
            {
                std::lock_guard lock(m_mutex);
                sleeps.push_back(delay.count());
            }
            // A quit cancels the timers: their continuations are dropped without running.
            if (drop_wait && drop_wait(delay)) return;
            clock->advance(delay);
            ++m_sleeping;
            app.runtime().spawn([this, then = std::move(then)] {
                if (on_sleep) on_sleep();
                then();
                --m_sleeping;
            });
        };
        s.spawn = [this](std::function<void()> task) { app.runtime().spawn(std::move(task)); };
        s.spawn_blocking = [this](std::function<void()> task) {
            app.runtime().spawn_blocking(std::move(task));
        };
        s.show_overlay = [this](framework::App&) -> std::expected<void, std::string> {
            ++overlay_shown;
            if (overlay_error) return std::unexpected(*overlay_error);
            return {};
        };
        s.paste.clock = clock;
        s.paste.saved_window = [this] {
            return drop_saved_window ? std::nullopt : insertion::get_saved_hwnd();
        };
        s.paste.insert = [this](framework::App& a, const std::string& text,
                                const insertion::InsertOptions& options,
                                const std::optional<std::string>& app_id) {
            {
                std::lock_guard lock(m_mutex);
                pastes.push_back({clock->elapsed(), text, options, app_id, main_window->calls});
            }
            if (paste_throws) throw std::runtime_error(*paste_throws);
            return insertion::insert_text_for_app(a, text, options, app_id);
        };
        return s;
    }

    // Runs the handling to its end ("hidden" sent); `elapsed` is how long processing had run before.
    TranscriptionResult run(TranscriptionResult result,
                            std::optional<std::string> context_json = std::nullopt,
                            std::chrono::milliseconds elapsed = std::chrono::milliseconds(0),
                            std::uint64_t duration_ms = 2500) {
        backend.events.clear();
        start_ms = clock->elapsed();
        std::promise<TranscriptionResult> finished;
        auto future = finished.get_future();
        app.runtime().spawn(
            [&, result = std::move(result), context_json = std::move(context_json)]() mutable {
                handle_transcription_result(
                    std::move(result), app, pcm, std::move(context_json), clock->now() - elapsed, "hold",
                    duration_ms, services(),
                    [&finished](TranscriptionResult r) { finished.set_value(std::move(r)); });
            });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // What is still to come after "hidden" (a row written again later) comes before the checks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_sleeping > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(m_sleeping, 0) << "the handling's waits did not end within 30 s";
        return future.get();
    }

    static TranscriptionResult result_of(std::string text, std::optional<std::string> raw = std::nullopt,
                                         std::optional<std::string> language = "en") {
        return TranscriptionResult{.text = std::move(text),
                                   .raw_text = std::move(raw),
                                   .is_final = true,
                                   .language = std::move(language)};
    }

    std::vector<std::string> event_names() const {
        std::vector<std::string> out;
        for (auto& e : backend.events) out.push_back(e.event);
        return out;
    }
    // The payload of the last event of that name; null when none went out.
    nlohmann::json payload(const std::string& name) const {
        for (auto it = backend.events.rbegin(); it != backend.events.rend(); ++it)
            if (it->event == name) return nlohmann::json::parse(it->payload_json);
        return nullptr;
    }
    nlohmann::json completion() const { return payload("native-transcription-complete"); }
    std::optional<db::Transcription> row(const std::string& id) {
        auto found = db::get_transcription(*db, "user-1", id);
        EXPECT_TRUE(found.has_value());
        return found.value_or(std::nullopt);
    }
    std::string scalar(const std::string& sql) {
        auto lock = db->lock();
        auto statement = db::Statement::prepare(lock->connection(), sql);
        if (!statement) return "error";
        auto next = statement->step();
        if (!next || !*next) return "";
        return reinterpret_cast<const char*>(sqlite3_column_text(statement->handle(), 0));
    }
    bool logged(const std::string& message) const { return !logs.with_message(message).empty(); }

    test::LogCapture logs;
    test::FakeBackend backend;
    framework::App app;
    test::FakeWindow* main_window = nullptr;
    std::shared_ptr<StubbornForeground> foreground = std::make_shared<StubbornForeground>();
    std::shared_ptr<test::FakeKeyboard> keyboard = std::make_shared<test::FakeKeyboard>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    std::shared_ptr<insertion::AutoLearnState> auto_learn = std::make_shared<insertion::AutoLearnState>();
    std::shared_ptr<insertion::ClipboardHotkeyStateWrapper> paste_hotkey =
        std::make_shared<insertion::ClipboardHotkeyStateWrapper>();
    std::shared_ptr<db::DbState> db;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::chrono::system_clock::time_point wall_now =
        std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + std::chrono::hours(4) +
        std::chrono::milliseconds(123);
    std::vector<std::uint8_t> pcm = std::vector<std::uint8_t>(3200, 7);

    std::vector<Paste> pastes;
    std::vector<std::int64_t> sleeps;
    // Runs before each wait's continuation (on the task pool).
    std::function<void()> on_sleep;
    // True for a wait whose continuation is dropped unrun, as a quit does with pending timers.
    std::function<bool(std::chrono::milliseconds)> drop_wait;
    std::uint64_t start_ms = 0;
    int overlay_shown = 0;
    std::optional<std::string> overlay_error;
    std::optional<std::string> paste_throws;
    bool drop_saved_window = false;
    // The data folder's parent.
    [[nodiscard]] const fs::path& folder() const { return m_dir; }

  private:
    std::mutex m_mutex;
    fs::path m_dir;
    // Waits whose continuation has not run yet.
    std::atomic<int> m_sleeping{0};
};

}  // namespace voxlane::transcription::testing
