// Result handling over the platform fakes with a fake clock: which road the paste takes and when it
// starts, what the row and the events say on each outcome, the minimum display time, and the saves
// that write nothing.
#include "transcription/result_handling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/audio_persistence.h"
#include "result_fixture.h"
#include "tools/child_process.h"
#include "transcription/transcription_record.h"
#include "transcription/transcription_switches.h"

namespace voxlane::transcription::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// An insertion is tracked before its completion is announced. The last two entries are the "done"
// and "hidden" states, which share one event name.
const Names k_inserted_events = {"text-insertion-tracked", "native-transcription-complete",
                                 "overlay:recording-state", "overlay:recording-state"};
// The fallback tells the user and hands over the text before the completion goes out. Nothing was
// inserted, so no tracking event appears.
const Names k_fallback_events = {"overlay:toast", "clipboard-fallback-used", "native-transcription-complete",
                                 "overlay:recording-state", "overlay:recording-state"};

// Builds the context as the JSON text the handling receives. The application id doubles as the
// name, so a case is told apart by its id and the browser flag alone.
std::string context_of(const std::string& app_id, bool is_browser = false) {
    return nlohmann::json{{"app_name", app_id}, {"app_id", app_id}, {"is_browser", is_browser}}.dump();
}

class ResultHandling : public ResultFixture {};

TEST_F(ResultHandling, EachRoadPastesAfterItsWaitWithItsOptions) {
    // The two sets differ only in the last flag. It is set for the applications whose log line
    // says that the role check and the paste verification are skipped.
    const insertion::InsertOptions checked{0, true, true, false};
    const insertion::InsertOptions unchecked{0, true, true, true};
    struct Case {
        const char* name;
        std::function<void(ResultHandling&)> arrange;
        std::optional<std::string> context;
        // Counted from the start of the run on the fake clock, so the waits can be compared
        // exactly instead of within a tolerance.
        std::uint64_t paste_at_ms;
        insertion::InsertOptions options;
        std::optional<std::string> app_id;
        bool focus_restored;
        std::string log;
    };
    // The waits follow from what can be learned about the focus: 50 ms when it is confirmed at
    // once, 800 ms when confirmation never comes, and a fixed 100 ms when there is no handle to
    // check or the target is our own window. The browser, Electron and document cases keep the 50
    // ms and differ in their options.
    const Case cases[] = {
        {"confirmed at once", [](ResultHandling& t) { t.save_target(41, "gedit"); }, context_of("gedit"), 50,
         checked, "gedit", true, "Text field focused (role: Some(\"Unknown\")) - typing 8 chars"},
        {"never confirmed",
         [](ResultHandling& t) {
             // A target is saved as usual, but its window then stays behind. The handling uses up
             // its checks and pastes anyway at 800 ms, still reporting the focus as restored.
             t.save_target(41, "gedit");
             t.foreground->stays_behind = true;
         },
         context_of("gedit"), 800, checked, "gedit", true,
         "Windows HWND focus verification failed - adding extra delay"},
        {"no window handle",
         [](ResultHandling& t) {
             // The application is known but its window handle is gone, so there is nothing to
             // compare the foreground with and the fixed delay applies.
             t.save_target(41, "gedit");
             t.drop_saved_window = true;
         },
         context_of("gedit"), 100, checked, "gedit", true,
         "No target HWND for focus verification, using fixed delay"},
        {"browser", [](ResultHandling& t) { t.save_target(41, "firefox-esr"); },
         context_of("firefox-esr", true), 50, unchecked, "firefox-esr", true,
         "Browser/Electron/NativeDoc app detected - pasting 8 chars (skipping role check + paste "
         "verification)"},
        {"electron", [](ResultHandling& t) { t.save_target(41, "slack"); }, context_of("slack"), 50,
         unchecked, "slack", true,
         "Browser/Electron/NativeDoc app detected - pasting 8 chars (skipping role check + paste "
         "verification)"},
        {"native document", [](ResultHandling& t) { t.save_target(41, "soffice.bin"); },
         context_of("soffice.bin"), 50, unchecked, "soffice.bin", true,
         "Browser/Electron/NativeDoc app detected - pasting 8 chars (skipping role check + paste "
         "verification)"},
        {"own window",
         [](ResultHandling& t) {
             // The window carries this process's own id, and the save then treats the recording as
             // made in our application. The paste gets no application id even though the context
             // names one.
             t.foreground->windows[7] =
                 platform::WindowDescription{"Voxlane", ::getpid(), "voxlane", "Voxlane", {}};
             t.foreground->active = 7;
             ASSERT_TRUE(insertion::save_frontmost_app(t.app));
         },
         context_of("voxlane"), 100, checked, std::nullopt, false,
         "Recording started in Voxlane - pasting 8 chars to Voxlane window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so whatever a case can change is put back before it is
        // arranged. The log is cleared only after the arranging, which leaves just the lines of
        // the handling itself.
        pastes.clear();
        main_window->calls.clear();
        foreground->stays_behind = false;
        drop_saved_window = false;
        c.arrange(*this);
        logs.clear();
        // "Grüße" has 5 code points but 7 bytes, as ü and ß take two each in UTF-8. With the
        // appended space that gives the "8 chars" of the road's log line and the 6 of the event.
        run(result_of("Grüße"), c.context);
        // Asserted, because the checks below read the first paste.
        ASSERT_EQ(pastes.size(), 1u);
        EXPECT_EQ(pastes[0].at_ms - start_ms, c.paste_at_ms);
        EXPECT_EQ(pastes[0].text, "Grüße ");
        EXPECT_EQ(pastes[0].options, c.options);
        EXPECT_EQ(pastes[0].app_id, c.app_id);
        // Log lengths are bytes (the space included), counts are code points.
        EXPECT_TRUE(logged(c.log)) << c.log;
        // The main window is asked for the focus only for a recording made in it, and before the paste.
        const bool own = c.app_id == std::nullopt;
        EXPECT_EQ(pastes[0].main_calls, own ? Names{"set_focus"} : Names{});
        EXPECT_EQ(logged("Recording was in Voxlane mode - ensuring main window has focus"), own);
        EXPECT_EQ(event_names(), k_inserted_events);
        const auto done = completion();
        EXPECT_EQ(done["insertionMethod"], "direct_typing");
        EXPECT_EQ(done["charsInserted"], 6);  // code points, the space included
        EXPECT_EQ(done["focusRestored"], c.focus_restored);
        EXPECT_EQ(row(done["id"])->insertion_method, "direct_typing");
        EXPECT_TRUE(
            logged(fmt::format("Text typed successfully: 6 chars (focus_restored={})", c.focus_restored)));
    }
}

TEST_F(ResultHandling, WhatWasNotPastedGoesToTheClipboardFallback) {
    struct Case {
        const char* name;
        std::function<void(ResultHandling&)> arrange;
        bool focus_restored;
        std::string log;
    };
    // `focus_restored` shows how far each case got: there is no target in the first, the focus was
    // back before the typing failed in the second, and the task that threw in the third returned
    // no outcome, so it counts as false although a target had been saved.
    const Case cases[] = {
        {"nothing to paste into", [](ResultHandling&) {}, false,
         "Skipping keyboard paste - frontend will handle 8 chars via event"},
        {"typing error",
         [](ResultHandling& t) {
             t.save_target(41, "gedit");
             // The clipboard's own message has to survive two layers of wrapping: "taken" appears
             // at the end of the logged error chain.
             t.clipboard->write_error = "taken";
         },
         true,
         "Text typing failed: Failed to type text: Failed to set clipboard: taken, falling back to clipboard "
         "notification"},
        {"paste task threw",
         [](ResultHandling& t) {
             t.save_target(41, "gedit");
             t.paste_throws = "display went away";
         },
         false, "Text typing task panicked: display went away"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failures injected by one case would otherwise carry over into the next, and the
        // overlay count has to start at zero for exactly one showing to be expected.
        clipboard->write_error.reset();
        paste_throws.reset();
        overlay_shown = 0;
        c.arrange(*this);
        logs.clear();
        run(result_of("Grüße"), context_of("gedit"));
        EXPECT_EQ(event_names(), k_fallback_events);
        EXPECT_EQ(payload("overlay:toast"), (nlohmann::json{{"descriptionKey", "toast.pressToPaste"},
                                                            {"duration", 5000},
                                                            {"messageKey", "toast.copiedToClipboard"},
                                                            {"type", "info"}}));
        // The reason is "no_focus" in all three cases, even for a failed clipboard write. The text
        // is the plain result, without the space that a paste appends.
        EXPECT_EQ(payload("clipboard-fallback-used"),
                  (nlohmann::json{{"reason", "no_focus"}, {"text", "Grüße"}}));
        EXPECT_EQ(overlay_shown, 1);
        EXPECT_TRUE(logged(c.log));
        EXPECT_TRUE(logged("Text insertion failed, saving to Voxlane clipboard"));
        const auto done = completion();
        EXPECT_EQ(done["insertionMethod"], "clipboard_fallback");
        EXPECT_EQ(done["charsInserted"], 0);
        EXPECT_EQ(done["focusRestored"], c.focus_restored);
        EXPECT_EQ(row(done["id"])->insertion_method, "clipboard_fallback");
        // Nothing was inserted, so nothing is tracked for edits.
        std::lock_guard lock(auto_learn->mutex);
        EXPECT_TRUE(auto_learn->tracked_insertions.empty());
    }
}

TEST_F(ResultHandling, AnOverlayThatCannotShowStillLetsTheNotificationOut) {
    overlay_error = "Overlay window not found";
    // No target has been saved, so the result takes the fallback road, the one that shows the
    // overlay for its notification.
    run(result_of("hello"));
    EXPECT_TRUE(logged("Failed to show overlay for notification: Overlay window not found"));
    EXPECT_EQ(event_names(), k_fallback_events);
}

TEST_F(ResultHandling, TheResultShapesReachRowAndEvent) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> language;
        std::optional<std::string> context;
    };
    // The second case leaves out everything optional, to show what row and event hold in place of
    // each missing value.
    const Case cases[] = {
        {"um hello there", "de", context_of("gedit")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.value_or("no raw text"));
        save_target(41, "gedit");
        auto back = run(result_of("Hello there.", c.raw, c.language), c.context, 0ms, 1234);
        EXPECT_EQ(back.text, "Hello there.");
        const auto done = completion();
        const std::string id = done["id"];
        // A version 4 UUID has 36 characters with its hyphens. Its version digit comes after 8
        // digits, a hyphen, 4 digits and another hyphen, which is index 14.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        EXPECT_EQ(done["text"], "Hello there.");
        // Row and event differ when there is no raw text: the event carries an empty string, while
        // the row below falls back to the formatted text.
        EXPECT_EQ(done["rawText"], c.raw.value_or(""));
        EXPECT_EQ(done["durationSeconds"], 1.234);
        EXPECT_EQ(done["language"], c.language ? nlohmann::json(*c.language) : nlohmann::json(nullptr));
        EXPECT_EQ(done["timestamp"], "2026-12-16T04:00:00.123+00:00");
        EXPECT_EQ(done["appContext"], c.context ? nlohmann::json(*c.context) : nlohmann::json(nullptr));

        auto saved = row(id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->user_id, "user-1");
        EXPECT_EQ(saved->raw_text, c.raw.value_or("Hello there."));
        EXPECT_EQ(saved->formatted_text, "Hello there.");
        EXPECT_EQ(saved->language, c.language);
        EXPECT_EQ(saved->app_context, c.context);
        EXPECT_EQ(saved->timestamp, "2026-12-16T04:00:00.123+00:00");
        EXPECT_EQ(saved->created_at, saved->timestamp);
        EXPECT_EQ(saved->duration_seconds, 1.234);
        EXPECT_EQ(saved->paste_count, 0);
        EXPECT_EQ(saved->edited_text, std::nullopt);
        EXPECT_EQ(saved->status, std::nullopt);
        EXPECT_EQ(saved->audio_size_bytes, 3200);
        // The recording is named after the row, so either one can be found from the other.
        EXPECT_TRUE(saved->audio_file_path.value_or("").ends_with(id + ".pcm"));
        EXPECT_TRUE(saved->audio_expires_at.value_or("").starts_with("20"));

        // The paste hotkey now pastes this text (without the appended space).
        std::lock_guard lock(paste_hotkey->mutex);
        // The lock is held to the end of this iteration and no longer, as the next run has to
        // store its own text in the same state.
        EXPECT_EQ(paste_hotkey->state.current_text, "Hello there.");
        EXPECT_EQ(paste_hotkey->state.current_entry_id, id);
    }
}

TEST(TranscriptionTimestamp, WritesUtcWithOffsetAndOnlyTheNeededFraction) {
    const sys_days day = sys_days(year(2026) / 12 / 16);
    // The fraction grows in steps of three digits up to the first width that loses nothing: 120 ms
    // is written as .120 rather than .12, and a whole second has no fraction at all.
    const std::pair<nanoseconds, std::string> cases[] = {
        {0ns, "2026-12-16T01:02:03+00:00"},
        {120ms, "2026-12-16T01:02:03.120+00:00"},
        {123456us, "2026-12-16T01:02:03.123456+00:00"},
        {123456789ns, "2026-12-16T01:02:03.123456789+00:00"},
    };
    // The sum is in nanoseconds, while a time point takes the clock's own tick, hence the cast.
    // The nine-digit case needs a system clock that ticks in nanoseconds.
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(transcription_timestamp(system_clock::time_point(duration_cast<system_clock::duration>(
                      day.time_since_epoch() + 1h + 2min + 3s + fraction))),
                  text);
}

TEST_F(ResultHandling, DoneWaitsForTheMinimumDisplayTime) {
    struct Case {
        milliseconds elapsed;
        std::vector<std::int64_t> sleeps;
    };
    // The first sleep is what remains of 800 ms: 500 after 300 ms, and 1 after 799 ms. From 800 ms
    // on it is left out altogether rather than being a sleep of zero. The 200 is the time "done"
    // stays before "hidden".
    const Case cases[] = {
        {0ms, {800, 200}}, {300ms, {500, 200}}, {799ms, {1, 200}}, {800ms, {200}}, {2000ms, {200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed.count());
        sleeps.clear();
        logs.clear();
        // No target is saved, so no wait for the focus is mixed into the recorded sleeps.
        run(result_of("hi"), std::nullopt, c.elapsed);
        EXPECT_EQ(sleeps, c.sleeps);
        const bool waited = c.sleeps.size() == 2;
        EXPECT_EQ(
            logged(fmt::format("Processing completed in {}ms, waiting {}ms more for minimum display time",
                               c.elapsed.count(), 800 - c.elapsed.count())),
            waited);
        // Both states use this event name, and the lookup gives the later one.
        EXPECT_EQ(payload("overlay:recording-state"),
                  (nlohmann::json{{"mode", "hold"}, {"state", "hidden"}}));
    }
}

TEST_F(ResultHandling, SavesThatWriteNothingLeaveTheEventsAlone) {
    struct Case {
        const char* name;
        std::function<void(ResultHandling&)> arrange;
        std::vector<std::string> logs;
    };
    // The tutorial line is cut off before the id that follows it, which is why the lines are
    // searched for as parts of the log and not compared whole.
    const Case cases[] = {
        {"tutorial mode", [](ResultHandling&) { set_tutorial_mode(true); },
         {"[AudioPersistence] Tutorial mode — skipping persist for "}},
        {"signed out",
         [](ResultHandling&) { set_auth_token(std::nullopt); },
         {"No user ID available when saving transcription - data may be orphaned",
          "Failed to save transcription to DB: Database error: user_id is required"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        save_target(41, "gedit");
        logs.clear();
        run(result_of("kept out of the history"), context_of("gedit"));
        // The list holds no toast: a dictation left out on purpose, or for want of a user, does
        // not raise the alarm that a failed write does.
        EXPECT_EQ(event_names(), k_inserted_events);
        EXPECT_EQ(completion()["text"], "kept out of the history");
        for (const auto& line : c.logs) EXPECT_TRUE(logs.any_contains(line)) << line;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcriptions"), "0");
        // No recording is kept for a dictation that has no row to show it (the skip line above says its
        // upload never starts either).
        const fs::path audio_dir = folder() / "data" / "com.voxlane.desktop" / "audio";
        EXPECT_TRUE(!fs::exists(audio_dir) || fs::is_empty(audio_dir)) << "a recording without a row was kept";
        // The switch and the token belong to the process, so they are put back for the next case
        // and for the tests that follow.
        set_tutorial_mode(false);
        set_auth_token(test::fresh_jwt("user-1"));
    }
}

TEST_F(ResultHandling, AHistoryThatCannotBeWrittenIsToldAndTheNextSaveWorksOnceThereIsRoom) {
    const fs::path audio_dir = folder() / "data" / "com.voxlane.desktop" / "audio";
    const auto pcm_files = [&] {
        std::size_t n = 0;
        // Iterating over a missing directory throws, and the folder need not exist before the
        // first recording.
        if (fs::is_directory(audio_dir))
            for (const auto& entry : fs::directory_iterator(audio_dir)) n += entry.path().extension() == ".pcm";
        return n;
    };
    // The database may not grow, and the text needs new pages: SQLite answers as it does on a full disk.
    const std::string pages = scalar("PRAGMA page_count");
    // SQLite answers with the limit now in force, so the comparison proves that it took. The limit
    // belongs to the connection and is not stored in the file, so it has to be set on the one the
    // handling writes with.
    ASSERT_EQ(scalar("PRAGMA max_page_count = " + pages), pages);
    // Far more than the free space within existing pages: at the usual 4096 bytes a page this text
    // alone fills 16.
    const std::string long_text(64 * 1024, 'w');
    save_target(41, "gedit");
    run(result_of(long_text), context_of("gedit"));
    EXPECT_EQ(completion()["text"], long_text) << "the text must still reach the application";
    EXPECT_EQ(payload("overlay:toast"), (nlohmann::json{{"duration", 8000},
                                                        {"messageKey", "toast.historySaveFailed"},
                                                        {"descriptionKey", "toast.diskFull"},
                                                        {"type", "error"}}))
        << "the user is not told the history did not keep the dictation";
    // The waits between tries run on the fake clock, so getting as far as the 30-second one costs
    // the test no real time.
    EXPECT_TRUE(logs.any_contains("database or disk is full - trying again in 30000ms"))
        << "the row was given up before its last try";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcriptions"), "0");
    // The recording is removed along with the row that was given up, since nothing could lead the
    // user to it.
    EXPECT_EQ(pcm_files(), 0u) << "a recording without its row is left behind";

    // Room again: the next dictation is kept, without a restart and without a toast.
    scalar("PRAGMA max_page_count = 1073741823");
    save_target(51, "gedit");
    run(result_of("kept again"), context_of("gedit"));
    // The run before did raise a toast, so equality also shows that the list covers the latest run
    // only.
    EXPECT_EQ(event_names(), k_inserted_events);
    ASSERT_TRUE(row(completion()["id"]).has_value()) << "the row after space returned is missing";
    EXPECT_EQ(pcm_files(), 1u);
    // The writes that hit the limit were rolled back, and they must not have damaged the file.
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");

    // The audio cannot be written: the row is kept without it, and the user hears why.
    fs::remove_all(audio_dir);
    { std::ofstream blocker(audio_dir); }
    // A plain file now stands where the folder was. Writing below it fails whatever the
    // permissions are, so the test works for a privileged user too.
    save_target(61, "gedit");
    run(result_of("kept without audio"), context_of("gedit"));
    auto kept = row(completion()["id"]);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->audio_file_path.has_value());
    // A full disk has a translated text behind `descriptionKey`. Other errors, like this one, are
    // passed on as they are in `description`.
    EXPECT_EQ(payload("overlay:toast"), (nlohmann::json{{"duration", 8000},
                                                        {"messageKey", "toast.historySaveFailed"},
                                                        {"description", "Failed to write audio file: Not a directory"},
                                                        {"type", "error"}}));
}

TEST_F(ResultHandling, AnotherProgramReadingTheHistoryThroughoutADictationCostsItNoRow) {
    // A backup tool or a user's query in the sqlite3 shell: a read transaction open the whole time.
    const fs::path file = folder() / "data" / "com.voxlane.desktop" / "voxlane.db";
    voxlane::testing::ChildProcess reader({"sqlite3", file.string()});
    // BEGIN alone does not start reading in SQLite; the first SELECT fixes the snapshot. Its
    // answer, awaited below, proves that the transaction is open before the dictation begins.
    reader.write_line("BEGIN; SELECT count(*) FROM transcriptions;");
    ASSERT_EQ(reader.read_line(std::chrono::seconds(20)), "0") << "the reader did not start its transaction";

    save_target(41, "gedit");
    run(result_of("read meanwhile"), context_of("gedit"));
    // With write-ahead logging a writer can commit while a reader keeps its older view, so no
    // retry and no toast are due.
    EXPECT_EQ(event_names(), k_inserted_events) << "the user was told of a failure";
    ASSERT_TRUE(row(completion()["id"]).has_value()) << "the row was lost to the reader";
    EXPECT_FALSE(logs.any_contains("Failed to save transcription to DB"));

    // The reader still sees the history as it was when its transaction began.
    reader.write_line("SELECT count(*) FROM transcriptions; COMMIT;");
    // A count of 0 after the row was written shows that the old snapshot was held all along. Had
    // the transaction ended early, the answer would be 1.
    EXPECT_EQ(reader.read_line(std::chrono::seconds(20)), "0");
}

TEST_F(ResultHandling, ARowThatCannotBeWrittenAtFirstIsKeptAndWrittenOnceTheDatabaseLetsIt) {
    // Another program holds the file past our wait for its lock, and lets go while the row waits for
    // its next try: a real sqlite3 process on the history's file. The lock wait is shortened: what is
    // tested is what follows it.
    struct Case {
        const char* name;
        const char* journal_mode;
        const char* hold;
    };
    // BEGIN IMMEDIATE takes the write lock at once and so blocks other writers even with
    // write-ahead logging. On the rollback journal an open read is enough, because a commit needs
    // the file to itself. The word 'held' marks the point where the lock is in place.
    const Case cases[] = {
        {"a writer's transaction", "wal", "BEGIN IMMEDIATE; SELECT 'held';"},
        // Where write-ahead logging could not be switched on at the start, a reader holds a save up.
        {"a reader's transaction on the rollback journal", "delete",
         "BEGIN; SELECT count(*) FROM transcriptions; SELECT 'held';"},
    };
    const fs::path file = folder() / "data" / "com.voxlane.desktop" / "voxlane.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        // SQLite answers with the mode in force, which is the old one if the switch was refused.
        ASSERT_EQ(scalar(std::string("PRAGMA journal_mode = ") + c.journal_mode), c.journal_mode);
        scalar("PRAGMA busy_timeout = 200");
        voxlane::testing::ChildProcess holder({"sqlite3", file.string()});
        holder.write_line(c.hold);
        // The reader case prints its row count before the marker, so lines are skipped until
        // 'held' comes. The optional starts empty, which differs from the marker and lets the loop
        // begin.
        for (std::optional<std::string> line; line != "held";) {
            line = holder.read_line(std::chrono::seconds(20));
            ASSERT_TRUE(line.has_value()) << "the other program did not take the file";
        }
        // Waits run their continuations on several threads: the holder lets go once.
        std::once_flag let_go;
        std::atomic<bool> released{false};
        // The hook runs on every wait, including those before the paste. It does nothing until the
        // first failure has been logged, so the lock is sure to have cost one try.
        on_sleep = [&] {
            if (!logs.any_contains("- trying again in 1000ms")) return;
            std::call_once(let_go, [&] {
                holder.write_line("COMMIT; SELECT 'released';");
                // Waiting for the answer makes certain that the COMMIT is through before the
                // handling goes on to its next try.
                released = holder.read_line(std::chrono::seconds(20)) == "released";
            });
        };
        save_target(41, "gedit");
        run(result_of("kept through the lock"), context_of("gedit"));
        // The hook refers to variables of this iteration and must not outlive them.
        on_sleep = nullptr;
        ASSERT_TRUE(released) << "the row was not tried again after the failure";
        EXPECT_TRUE(logs.any_contains("database is locked"));
        EXPECT_EQ(event_names(), k_inserted_events) << "the user was told of a row that was kept";
        auto kept = row(completion()["id"]);
        ASSERT_TRUE(kept.has_value()) << "the row did not show up once the other program let go";
        ASSERT_TRUE(kept->audio_file_path.has_value()) << "the row lost its recording";
        EXPECT_TRUE(fs::exists(kept->audio_file_path->substr(std::string("local://").size())));
        // The first try met the lock and the second, after the 1000 ms wait, went through.
        EXPECT_TRUE(logs.any_contains("saved on attempt 2"));
    }
}

TEST_F(ResultHandling, ARowWrittenLateFollowsTheUsersTextRetentionAndAQuitGivesItALastTry) {
    const fs::path audio_dir = folder() / "data" / "com.voxlane.desktop" / "audio";
    const auto recordings = [&] {
        return fs::is_directory(audio_dir) ? std::distance(fs::directory_iterator(audio_dir), {}) : 0;
    };
    const auto room = [&] { scalar("PRAGMA max_page_count = 1073741823"); };
    struct Case {
        const char* name;
        const char* text_retention;
        bool quit_before_the_next_try;
        bool row_kept;
        const char* log;
    };
    const Case cases[] = {
        // The page deletes such a row right after the result: one written later would outlive that.
        {"no text kept", "0", false, false, "not written late: the user keeps no text"},
        {"a quit while the row waits", "never", true, true, "saved on quitting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        // The recording of an earlier case may still be in the folder, so each case counts from
        // where it starts.
        const auto before = recordings();
        // For the first case the stored value reads
        // {"audio_retention":"never","text_retention":"0"}. The key includes the user id, and
        // REPLACE lets the next case overwrite the setting.
        scalar(std::string("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('retention_settings_user-1', "
                           "'{\"audio_retention\":\"never\",\"text_retention\":\"") +
               c.text_retention + "\"}')");
        // The limit is set after the settings row has been written, as that write may itself need
        // a page.
        ASSERT_EQ(scalar("PRAGMA max_page_count = " + scalar("PRAGMA page_count")), scalar("PRAGMA page_count"));
        // Room returns during the first wait, so a second try could succeed. When the row is still
        // missing in the first case, the retention setting kept it out and not the full database.
        on_sleep = [&] {
            if (logs.any_contains("- trying again in 1000ms")) room();
        };
        // Returning true drops the wait, as a quit would. Only the 1000 ms wait between tries is
        // dropped, and space is made first so that the last try can work.
        drop_wait = [&](std::chrono::milliseconds wait) {
            if (!c.quit_before_the_next_try || wait != 1000ms) return false;
            room();
            return true;
        };
        save_target(41, "gedit");
        run(result_of(std::string(64 * 1024, 'q')), context_of("gedit"));
        // The last try of a dropped wait runs as the handling goes, just after its end.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // This loop uses the real clock, since the last try happens on another thread. The
        // deadline turns a missing line into a failed check instead of a hang.
        while (!logs.any_contains(c.log) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        on_sleep = nullptr;
        drop_wait = nullptr;
        // A JSON null means that no toast went out. In the first case the row is withheld by the
        // user's own setting, so there is no loss to report.
        EXPECT_TRUE(payload("overlay:toast").is_null()) << "the user was told of a loss that did not happen";
        EXPECT_TRUE(logs.any_contains(c.log)) << c.log;
        auto kept = row(completion()["id"]);
        EXPECT_EQ(kept.has_value(), c.row_kept);
        // The recording stays exactly when its row does: one more file in the quit case, and none
        // where no text is kept.
        EXPECT_EQ(recordings(), before + (c.row_kept ? 1 : 0)) << "the recording does not follow its row";
    }
}

class WithoutDatabase : public ResultFixture {
    // The fixture then provides no database, and the handling has to find that out by itself.
    [[nodiscard]] bool with_database() const override { return false; }
};

TEST_F(WithoutDatabase, TheCompletionEventStillGoesOutAndTheUserIsToldOfTheLostRow) {
    save_target(41, "gedit");
    run(result_of("nowhere to keep"), context_of("gedit"));
    // The toast comes first: without a database the save has failed before the insertion is
    // tracked. The remaining events keep the order of an ordinary paste.
    EXPECT_EQ(event_names(), (Names{"overlay:toast", "text-insertion-tracked", "native-transcription-complete",
                                    "overlay:recording-state", "overlay:recording-state"}));
    EXPECT_EQ(payload("overlay:toast")["description"], "Database not initialized");
    EXPECT_EQ(completion()["insertionMethod"], "direct_typing");
    EXPECT_TRUE(logged("Failed to save transcription to DB: Database error: Database not initialized"));
}

}  // namespace
}  // namespace voxlane::transcription::testing
