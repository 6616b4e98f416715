// A real database file and data folder, the stand-in service on 127.0.0.1 and the upload settings
// pointing at it, for the tests of local recordings and their uploads.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "audio/audio_upload.h"
#include "db/database.h"
#include "db/db_state.h"
#include "db/sqlite.h"
#include "fakes/log_capture.h"
#include "framework/app.h"
#include "standin/standin.h"

namespace voxlane::audio::testing {

namespace fs = std::filesystem;

template <class Pred>
bool wait_until(Pred pred, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class UploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs apart; whatever an earlier run left
        // under the same name is removed first.
        m_dir = fs::temp_directory_path() / ("voxlane-audio-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        auto connection = db::init_database_in(data_dir());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        db = std::make_shared<db::DbState>(std::move(*connection));
        app = std::make_unique<framework::App>();
        app->states().manage(db);
        token = standin.token("user-1");
        // The callbacks capture this and look the values up on every call, so a later sign-out or
        // new base_url reaches code that already holds the settings. base_url is read without the
        // lock, so change it only while no upload is running.
        settings = std::make_shared<AudioUploadSettings>(
            AudioUploadSettings{.base_url = [this] { return base_url; },
                                .auth_token = [this] { return current_token(); },
                                .user_id = [this] { return current_user(); }});
        app->states().manage(settings);
    }
    void TearDown() override {
        // This comes before the folder is removed and the members are destroyed, because a running
        // task may still use the files, the mutex and the callbacks.
        app.reset();  // waits for the tasks still running
        fs::remove_all(m_dir);
    }

    // Lies under the XDG_DATA_HOME set in SetUp(), so code that finds its folder through the
    // environment and the database opened here can share one place.
    [[nodiscard]] fs::path data_dir() const { return m_dir / "data" / "com.voxlane.desktop"; }
    [[nodiscard]] fs::path audio_dir() const { return data_dir() / "audio"; }
    [[nodiscard]] const fs::path& dir() const { return m_dir; }

    std::optional<std::string> current_token() {
        std::lock_guard lock(m_mutex);
        return token;
    }
    std::optional<std::string> current_user() {
        std::lock_guard lock(m_mutex);
        return user;
    }
    void sign_in() {
        auto fresh = standin.token("user-1");
        std::lock_guard lock(m_mutex);
        token = fresh;
        user = "user-1";
    }
    void sign_out() {
        std::lock_guard lock(m_mutex);
        token.reset();
        user.reset();
    }

    void exec(const std::string& sql) {
        auto lock = db->lock();
        // A fatal assertion leaves only exec(), not the calling test, which carries on with the
        // failure recorded.
        ASSERT_TRUE(lock.has_value());
        auto done = db::execute(lock->connection(), sql.c_str());
        ASSERT_TRUE(done.has_value()) << done.error() << " in " << sql;
    }
    // The first column of the first row as text, "NULL" for NULL, "" without a row.
    std::string scalar(const std::string& sql) {
        auto lock = db->lock();
        if (!lock) return "locked";
        auto statement = db::Statement::prepare(lock->connection(), sql);
        if (!statement) return "error: " + statement.error();
        auto row = statement->step();
        // A failed step and a missing row both give "".
        if (!row || !*row) return "";
        // SQLite returns a null pointer as the text of a NULL, and a std::string cannot be built
        // from that, so NULL is caught first.
        if (statement->column_type(0) == SQLITE_NULL) return "NULL";
        return reinterpret_cast<const char*>(sqlite3_column_text(statement->handle(), 0));
    }
    void set_retention(const std::string& value_json) {
        exec("INSERT OR REPLACE INTO local_settings (key, value) VALUES ('retention_settings_user-1', '" +
             value_json + "')");
    }
    // A history row of `user` created `age_seconds` ago, its audio at the local copy's path.
    void add_row(const std::string& id, int age_seconds, const std::string& user = "user-1",
                 const std::string& duration = "2.5") {
        // The age becomes an SQLite modifier, so 3600 gives '-3600 seconds', one hour ago; it must
        // not be negative. The duration goes in unquoted, which lets a test pass NULL. No audio
        // file is made here: write_pcm() with the same id creates it at the path stored in the
        // row.
        exec(
            "INSERT INTO transcriptions (id, user_id, raw_text, formatted_text, timestamp, duration_seconds, "
            "audio_file_path, created_at) VALUES ('" +
            id + "', '" + user + "', 'r', 'f', '2026-01-01', " + duration + ", 'local://" +
            (audio_dir() / (id + ".pcm")).string() + "', datetime('now', '-" + std::to_string(age_seconds) +
            " seconds'))");
    }
    void write_pcm(const std::string& id, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(audio_dir());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // this returns.
        std::ofstream(audio_dir() / (id + ".pcm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The stand-in's entries of one kind on the upload route.
    std::vector<nlohmann::json> entries(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (auto& e : standin.log()) {
            if (e.value("kind", "") != kind) continue;
            // Only requests are filtered by path; entries of another kind are returned whatever
            // their route.
            if (kind == "request" && e.value("path", "") != "/storage/audio") continue;
            out.push_back(e);
        }
        return out;
    }
    std::size_t uploads() { return entries("request").size(); }
    // The form parts of every upload of `id`, as name=value (the file as file=<length>).
    std::vector<std::string> parts_of(const std::string& id) {
        // Parts are grouped by connection, and the lowest-numbered connection carrying this id is
        // the one returned. With no match the result is empty.
        std::map<int, std::vector<nlohmann::json>> by_conn;
        for (auto& e : entries("part")) by_conn[e["conn"].get<int>()].push_back(e);
        for (auto& [conn, parts] : by_conn) {
            bool ours = false;
            // The name is tested first because [] on a mutable JSON object inserts a missing key.
            // Looking up "value" on the file part would add it, and the contains() check below
            // would then take the wrong branch.
            for (auto& p : parts) ours |= p["name"] == "transcription_id" && p["value"] == id;
            if (!ours) continue;
            std::vector<std::string> out;
            for (auto& p : parts)
                out.push_back(p["name"].get<std::string>() + "=" +
                              (p.contains("value") ? p["value"].get<std::string>()
                                                   : std::to_string(p["length"].get<long>())));
            return out;
        }
        return {};
    }

    static std::vector<std::uint8_t> pcm_of(std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        // The cast wraps at 256: index 36 gives 255 and index 37 gives 6. Since 7 is odd, each
        // byte value occurs once in every 256, so shifted or cut data is noticed.
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        return bytes;
    }

    test::LogCapture logs;
    voxlane::testing::Standin standin;
    std::shared_ptr<db::DbState> db;
    std::unique_ptr<framework::App> app;
    std::shared_ptr<AudioUploadSettings> settings;
    // Calls standin during construction, so standin has to be declared above it.
    std::string base_url = standin.url();
    std::optional<std::string> token;
    std::optional<std::string> user = "user-1";

  private:
    // Guards token and user, which the callbacks may read from the app's tasks while the test
    // signs in or out.
    std::mutex m_mutex;
    fs::path m_dir;
};

}  // namespace voxlane::audio::testing
