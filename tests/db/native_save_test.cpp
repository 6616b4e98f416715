/*
 * Checks save_transcription_to_db, which takes either a DbState pointer or an app whose managed
 * states hold one. Tests build their input with record(), save it, then read the result back
 * through the store, the search or plain SQL and compare error texts. A sink added to two loggers
 * collects the log lines in m_log, so that skipped and refused saves can be checked as well. The
 * loggers and TUTORIAL_MODE outlive a single test, which is why TearDown has to restore both.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "db/db_fixture.h"
#include "db/transcription_search.h"
#include "db/transcription_store.h"
#include "framework/app.h"
#include "framework/log.h"
#include "framework/process_flags.h"

namespace voxlane::db::testing {
namespace {

class NativeSaveTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        m_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_log);
        // Level and message alone, without a time, let the tests search for fixed text such as
        // "info Transcription saved to database: n1".
        m_sink->set_pattern("%l %v");
        // The save's own lines log under the transcription client that calls it, the rest under db.
        for (auto module : {"db", "transcription"}) log::module(module)->sinks().push_back(m_sink);
    }
    void TearDown() override {
        // The sink writes to m_log by reference. Left in the loggers, it would write to a
        // destroyed stream once this fixture is gone.
        for (auto module : {"db", "transcription"}) std::erase(log::module(module)->sinks(), m_sink);
        // Reset here and not in the test that sets it, so that an assertion ending that test early
        // cannot leave the flag on for later ones.
        TUTORIAL_MODE = false;
    }

    static Transcription record(const std::string& id, const std::string& user, const std::string& text) {
        Transcription t;
        t.id = id;
        t.user_id = user;
        t.raw_text = text;
        t.formatted_text = text;
        t.timestamp = "2026-02-02T12:00:00.000Z";
        t.duration_seconds = 2.5;
        // Set to a recognisable value so that a test can tell a status that was dropped from one
        // that was never given.
        t.status = "ignored by this save";
        return t;
    }

    // Declared before the sink that refers to it, so it is destroyed after the fixture's own
    // pointer to that sink.
    std::ostringstream m_log;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> m_sink;
};

TEST_F(NativeSaveTest, WritesEveryFieldButStatusAndLogsTheId) {
    auto dictated = record("n1", "u1", "dictated words");
    dictated.app_context = R"({"app_name":"gedit"})";
    ASSERT_TRUE(save_transcription_to_db(&state(), dictated).has_value());
    auto row = get_transcription(state(), "u1", "n1").value();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->duration_seconds, 2.5);
    EXPECT_EQ(row->app_context, dictated.app_context);
    EXPECT_EQ(row->paste_count, 0);
    EXPECT_EQ(row->status, std::nullopt);
    EXPECT_TRUE(row->created_at.has_value());
    EXPECT_NE(m_log.str().find("info Transcription saved to database: n1"), std::string::npos);
}

TEST_F(NativeSaveTest, ReplacingARowClearsItsStatusAndReindexesIt) {
    auto failed = record("n1", "u1", "");
    // save_transcription does store the status, which gives the second save something to clear.
    ASSERT_TRUE(save_transcription(state(), failed).has_value());
    ASSERT_EQ(get_transcription(state(), "u1", "n1").value()->status, "ignored by this save");
    ASSERT_TRUE(save_transcription_to_db(&state(), record("n1", "u1", "retried text")).has_value());
    EXPECT_EQ(get_transcription(state(), "u1", "n1").value()->status, std::nullopt);
    EXPECT_EQ(search_transcriptions(state(), "u1", "retried text", 50).value().size(), 1u);
    exec("INSERT INTO transcriptions_fts(transcriptions_fts) VALUES('integrity-check')");
}

TEST_F(NativeSaveTest, RefusalsWriteNothing) {
    // This row occupies the id "mine", so that bob's save below collides with a row he does not
    // own.
    ASSERT_TRUE(save_transcription_to_db(&state(), record("mine", "alice", "alice text")).has_value());
    struct Case {
        DbState* state;
        Transcription record;
        std::string error;
    } cases[] = {
        {nullptr, record("x", "u1", "t"), "Database not initialized"},
        {&state(), record("x", "", "t"), "user_id is required"},
        {&state(), record("mine", "bob", "t"), "a transcription with this id belongs to another user"},
    };
    for (const auto& c : cases) {
        auto saved = save_transcription_to_db(c.state, c.record);
        ASSERT_FALSE(saved.has_value()) << c.error;
        EXPECT_EQ(saved.error(), c.error);
    }
    // One string covers both demands: no refused row was added, and alice's row kept its owner and
    // text.
    EXPECT_EQ(scalar("SELECT group_concat(id || ':' || user_id || ':' || raw_text) FROM transcriptions"),
              "mine:alice:alice text");
    EXPECT_NE(m_log.str().find("warning Not saving transcription x"), std::string::npos)
        << "a record without a user is logged";
}

TEST_F(NativeSaveTest, TutorialModeSkipsTheSave) {
    TUTORIAL_MODE = true;
    // A skipped save still reports success, so the caller cannot tell it from a stored one; the
    // row count and the log line show the difference.
    ASSERT_TRUE(save_transcription_to_db(&state(), record("tut", "u1", "t")).has_value());
    EXPECT_EQ(scalar("SELECT count(*) FROM transcriptions"), "0");
    EXPECT_NE(m_log.str().find("info Skipping transcription save (tutorial mode): tut"), std::string::npos);
}

TEST_F(NativeSaveTest, PoisonedLockAndTheAppsState) {
    framework::App app;
    EXPECT_EQ(save_transcription_to_db(app, record("x", "u1", "t")).error(), "Database not initialized");
    // The fixture owns this state, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object that the app does not own.
    app.states().manage(std::shared_ptr<DbState>(&state(), [](DbState*) {}));
    EXPECT_TRUE(save_transcription_to_db(app, record("x", "u1", "t")).has_value());
    poison();
    EXPECT_EQ(save_transcription_to_db(app, record("y", "u1", "t")).error(),
              "Lock failed: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace voxlane::db::testing
