// The retry queue's sweeps over a real database and recordings folder, uploading to the stand-in.
#include "audio/audio_retry_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "audio/audio_upload.h"
#include "upload_fixture.h"

namespace voxlane::audio {
namespace {

namespace fs = std::filesystem;
using testing::UploadTest;
using testing::wait_until;

class RetryQueue : public UploadTest {
  protected:
    std::string path_of(const std::string& id) {
        return scalar("SELECT audio_file_path FROM transcriptions WHERE id = '" + id + "'");
    }
    // A set hides a recording sent twice, so the tests compare uploads() as well when they need to
    // rule out repeats.
    std::set<std::string> uploaded_ids() {
        std::set<std::string> ids;
        for (auto& p : entries("part"))
            if (p["name"] == "transcription_id") ids.insert(p["value"].get<std::string>());
        return ids;
    }
};

// Twenty-two rows qualify by age and user, two more than one sweep takes. The other two rows each
// break one condition, and all of them have a readable file, so the selection alone decides what
// is sent.
TEST_F(RetryQueue, TakesTheUsersOldestTwentyRowsOlderThanThirtySecondsOnce) {
    std::set<std::string> expected;
    for (int i = 0; i < 22; ++i) {
        const std::string id = fmt::format("old-{:02}", i);
        // Ages fall from 1000 s for old-00 to 979 s for old-21, which makes old-20 and old-21 the
        // youngest and leaves them out. The durations are in seconds: 2.5 is sent as 2500 ms,
        // while NULL and -3 are both sent as 0.
        add_row(id, 1000 - i, "user-1", i == 0 ? "NULL" : i == 1 ? "-3" : "2.5");
        write_pcm(id, pcm_of(64));
        if (i < 20) expected.insert(id);
    }
    add_row("young", 25);  // inside the 30 s
    write_pcm("young", pcm_of(64));
    // The oldest row of all, so it would come first if the sweep did not filter by user.
    add_row("theirs", 5000, "user-2");
    write_pcm("theirs", pcm_of(64));

    sweep_audio_retry_queue(*app);
    // Waiting has to come before the reset, since uploads still queued when the application goes
    // are not started.
    ASSERT_TRUE(wait_until([&] { return uploaded_ids().size() == 20; }));
    app.reset();  // every upload of the sweep has ended
    EXPECT_EQ(uploaded_ids(), expected);
    EXPECT_EQ(uploads(), 20u);
    EXPECT_EQ(logs.with_message("[AudioPersistence] Retry queue found 20 local-only rows for user-1").size(),
              1u);
    EXPECT_EQ(logs.with_message("[AudioPersistence] Retry-queue upload succeeded for old-05").size(), 1u);
    EXPECT_EQ(path_of("old-05"), "audio/user-1/old-05.wav");
    // A row beyond the twenty keeps its local path, which leaves it eligible for a later sweep.
    EXPECT_EQ(path_of("old-20"), "local://" + (audio_dir() / "old-20.pcm").string());
    EXPECT_TRUE(path_of("young").starts_with("local://"));
    EXPECT_TRUE(path_of("theirs").starts_with("local://"));
    const auto form = parts_of("old-00");
    // The lines below index into the form by position, so its length must hold first.
    ASSERT_EQ(form.size(), 6u);
    EXPECT_EQ(form[2], "audio_duration_ms=0");                // no stored duration
    EXPECT_EQ(parts_of("old-01")[2], "audio_duration_ms=0");  // a negative one
    EXPECT_EQ(parts_of("old-02")[2], "audio_duration_ms=2500");
    EXPECT_EQ(parts_of("old-02")[4], "retention_days=14");
    EXPECT_TRUE(entries("violation").empty());
}

TEST_F(RetryQueue, LeavesARecordingWhoseFirstUploadRunsAndAppliesItsLateSuccess) {
    // The delayed reply keeps the first upload running for 1.5 s, long enough for the sweep to
    // meet it.
    standin.set_scenario(R"({"upload":{"attempts":[{"delayMs":1500}]}})");
    (void)persist_audio_locally(*app, "early", "user-1", pcm_of(640), 16000, 20);
    ASSERT_TRUE(wait_until([&] { return uploads() == 1; }));
    add_row("early", 100);  // the row is saved while the upload runs

    sweep_audio_retry_queue(*app);
    // The row is found by the query and counted in the log; it is the taken upload slot that keeps
    // it from being sent again.
    EXPECT_EQ(logs.with_message("[AudioPersistence] Retry queue found 1 local-only rows for user-1").size(),
              1u);
    ASSERT_TRUE(wait_until([&] { return path_of("early") == "audio/user-1/early.wav"; }));
    // Once the slot is free it no longer shields the recording, so the next sweep shows that the
    // changed path alone keeps the row out.
    ASSERT_TRUE(wait_until([&] { return claim_upload_slot("early"); }));
    release_upload_slot("early");
    sweep_audio_retry_queue(*app);
    app.reset();
    EXPECT_EQ(uploads(), 1u);
}

// Three ways to fail and what each does to the row: a missing file clears the path and sets the
// deletion time, while an unreadable file or a refused upload leaves the row for the next sweep.
TEST_F(RetryQueue, MarksOnlyATrulyMissingFileDeleted) {
    standin.set_scenario(R"({"upload":{"default":{"status":500,"body":"oops"}}})");
    add_row("gone", 100);
    add_row("blocked", 90);
    fs::create_directories(audio_dir() / "blocked.pcm");  // unreadable, even for root
    add_row("failing", 80);
    write_pcm("failing", pcm_of(64));

    sweep_audio_retry_queue(*app);
    // The upload ends before the quit (a quit does not wait for uploads).
    ASSERT_TRUE(wait_until([&] { return logs.any_contains("Retry-queue upload failed for failing"); }));
    app.reset();
    // SQLite gives 1 only when both conditions hold, so one query checks the cleared path and the
    // deletion time together.
    EXPECT_EQ(scalar("SELECT audio_file_path IS NULL AND audio_deleted_at IS NOT NULL FROM transcriptions "
                     "WHERE id = 'gone'"),
              "1");
    EXPECT_EQ(logs.with_message("[AudioPersistence] Local audio missing for gone (" +
                                (audio_dir() / "gone.pcm").string() +
                                "): No such file or directory — marking deleted")
                  .size(),
              1u);
    EXPECT_EQ(path_of("blocked"), "local://" + (audio_dir() / "blocked.pcm").string());
    // The helper returns an SQL null as the text NULL.
    EXPECT_EQ(scalar("SELECT audio_deleted_at FROM transcriptions WHERE id = 'blocked'"), "NULL");
    EXPECT_EQ(logs.with_message("[AudioPersistence] Could not read local audio for blocked (" +
                                (audio_dir() / "blocked.pcm").string() +
                                "): Is a directory — keeping row for next sweep")
                  .size(),
              1u);
    EXPECT_EQ(
        logs.with_message("[AudioPersistence] Retry-queue upload failed for failing: upload failed: HTTP "
                          "500 Internal Server Error — oops")
            .size(),
        1u);
    EXPECT_TRUE(path_of("failing").starts_with("local://"));
    for (const char* id : {"gone", "blocked", "failing"}) {
        EXPECT_TRUE(claim_upload_slot(id)) << id;  // every slot was released
        release_upload_slot(id);
    }
}

TEST_F(RetryQueue, SweepsEveryPeriodAndDoesNothingForNobody) {
    add_row("later", 100);
    write_pcm("later", pcm_of(64));
    sign_out();
    sweep_audio_retry_queue(*app);
    // Without a signed-in user the sweep ends before it reports any rows, although one is waiting.
    EXPECT_FALSE(logs.any_contains("Retry queue found"));

    sign_in();
    // The log line below prints whole seconds, so a period of 100 ms appears as 0s.
    settings->queue_period = std::chrono::milliseconds(100);
    run_audio_retry_queue(*app);
    EXPECT_EQ(logs.with_message("[AudioPersistence] Retry queue started (every 0s)").size(), 1u);
    // The call above has returned and the sweeps go on in the background. With a period this short
    // several may run, yet the recording is sent once.
    ASSERT_TRUE(wait_until([&] { return path_of("later") == "audio/user-1/later.wav"; }));
    EXPECT_EQ(uploads(), 1u);
}

TEST_F(RetryQueue, AQuitWaitsForNoUploadAndTheNextStartSendsThemAll) {
    // The service takes the uploads and never answers: each would wait out its 60 s time-out.
    standin.set_scenario(R"({"upload":{"default":{"hang":true}}})");
    const std::vector<std::string> ids = {"quit-0", "quit-1", "quit-2", "quit-3", "quit-4"};
    for (const auto& id : ids) {
        add_row(id, 100);
        write_pcm(id, pcm_of(64));
    }
    sweep_audio_retry_queue(*app);
    // The quit must happen with one upload in flight; without this wait it could come before any
    // request was made.
    ASSERT_TRUE(wait_until([&] { return !entries("hang").empty(); })) << "the first upload never reached the service";

    // The quit: the application and its runtime go.
    auto quit = std::async(std::launch::async, [&] { app.reset(); });
    // The limit is far below the 60 s time-out, so a quit that waited for even one upload would
    // miss it. If it fails, the test still ends only when the reset returns, because a future from
    // std::async blocks in its destructor.
    ASSERT_EQ(quit.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the quit waits for the uploads in flight and queued";
    // One request for five rows: the other four were still queued behind it.
    EXPECT_EQ(uploads(), 1u) << "uploads still queued at the quit were started";
    for (const auto& id : ids) EXPECT_TRUE(path_of(id).starts_with("local://")) << id;

    // The next start, with the service answering: every row is uploaded.
    standin.set_scenario("{}");
    // The new application gets the same database and settings. Upload slots are claimed by id
    // alone, without an application, so those of the abandoned uploads must have been released or
    // this sweep would pass over their rows.
    app = std::make_unique<framework::App>();
    app->states().manage(db);
    app->states().manage(settings);
    sweep_audio_retry_queue(*app);
    for (const auto& id : ids)
        EXPECT_TRUE(wait_until([&] { return path_of(id) == "audio/user-1/" + id + ".wav"; })) << id;
}

}  // namespace
}  // namespace voxlane::audio
