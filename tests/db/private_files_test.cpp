// The history's files on disk are the user's alone, whether the program makes them or an older build
// left them readable by everyone.
#include "db/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "db/database.h"
#include "db/db_fixture.h"
#include "db/local_audio.h"
#include "db/sqlite.h"

namespace voxlane::db::testing {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

void make_open(const std::filesystem::path& path, unsigned mode, bool folder) {
    if (folder) {
        std::filesystem::create_directories(path);
    } else {
        std::ofstream(path) << "";
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

}  // namespace

TEST(PrivateFiles, StartLeavesTheDataFolderDatabaseAndRecordingsPrivate) {
    struct Case {
        const char* name;
        bool left_open;  // an older build's layout, every entry readable by others
        std::size_t tightened;
    };
    const Case cases[] = {{"a first start", false, 0}, {"a folder left open", true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const auto data = root.path() / "com.voxlane.desktop";
        const auto outside = root.path() / "someone-elses.txt";
        make_open(outside, 0644, false);
        if (c.left_open) {
            make_open(data, 0755, true);
            make_open(data / "voxlane.db", 0644, false);
            make_open(data / "audio", 0755, true);
            make_open(data / "audio" / "old.pcm", 0644, false);
            // A link is not followed: what it points at is not ours to change.
            std::filesystem::create_symlink(outside, data / "audio" / "link.pcm");
            EXPECT_EQ(tighten_data_folder(data), c.tightened);
        }
        auto connection = init_database_in(data);
        ASSERT_TRUE(connection) << connection.error();
        auto audio = audio_dir_in(data);
        ASSERT_TRUE(audio) << audio.error();
        ASSERT_TRUE(write_local_audio_in(*audio, "new", {1, 2, 3}));
        // The write-ahead log of a write in progress and its index take the database file's mode.
        ASSERT_TRUE(execute(connection->get(), "BEGIN; INSERT INTO local_settings(key, value, updated_at) "
                                               "VALUES('k', 'v', 0);"));
        std::map<std::string, unsigned> modes;
        for (const char* name : {"", "voxlane.db", "voxlane.db-wal", "voxlane.db-shm", "audio", "audio/new.pcm"})
            modes[name] = mode_of(data / name);
        const std::map<std::string, unsigned> expected = {{"", 0700},
                                                          {"voxlane.db", 0600},
                                                          {"voxlane.db-wal", 0600},
                                                          {"voxlane.db-shm", 0600},
                                                          {"audio", 0700},
                                                          {"audio/new.pcm", 0600}};
        EXPECT_EQ(modes, expected);
        if (c.left_open) {
            EXPECT_EQ(mode_of(data / "audio" / "old.pcm"), 0600u);
        }
        EXPECT_EQ(mode_of(outside), 0644u);
        ASSERT_TRUE(execute(connection->get(), "COMMIT"));
        EXPECT_EQ(tighten_data_folder(data), 0u) << "nothing is left to tighten";
    }
}

}  // namespace voxlane::db::testing
