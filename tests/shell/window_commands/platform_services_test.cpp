/*
 * Checks saving audio into the user's Downloads folder and picking the system language. Both
 * depend on environment variables, so the tests change those of their own process and put them
 * back afterwards. Saving runs in a temporary home with its own user-dirs.dirs, and the callback
 * that would reveal a file only records its path.
 */
#include "shell/platform_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace voxlane::shell {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    void set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        // The old value is copied before the change, because setenv may invalidate the pointer
        // from getenv.
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Undone in reverse, because a name can be set twice. In NoDownloadsFolder HOME first gets
        // back the temporary home and then the real value; the other order would leave the
        // temporary one.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Gives an empty string for a file that can't be opened.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SaveAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs at the same time apart; a folder left by an earlier run
        // is removed first.
        home = fs::temp_directory_path() / ("voxlane-downloads-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        // "Fetched" differs from the usual name, so a save that ignored this file would miss the
        // expected path. $HOME is written literally and has to be expanded by the reader.
        std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
        env.set("HOME", home.string());
        // A value from the tester's session would point the lookup away from the .config folder
        // above.
        env.set("XDG_CONFIG_HOME", std::nullopt);
        // Not created here, so the first save has to do it.
        downloads = home / "Fetched";
    }
    void TearDown() override { fs::remove_all(home); }

    std::expected<std::string, std::string> save(const std::vector<std::uint8_t>& bytes,
                                                 std::string_view name) {
        return save_audio_to_downloads(bytes, name, [this](const fs::path& p) { revealed.push_back(p); });
    }

    ScopedEnv env;
    fs::path home, downloads;
    std::vector<fs::path> revealed;
};

TEST_F(SaveAudio, WritesTheFinalComponentIntoDownloads) {
    // The zero and 255 bytes show that the data is written as bytes, not as text that ends at a
    // NUL.
    const std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 255, 7};
    auto path = save(wav, "voxlane-1a2b3c4d.wav");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, (downloads / "voxlane-1a2b3c4d.wav").string());
    EXPECT_EQ(read_file(downloads / "voxlane-1a2b3c4d.wav"), std::string(wav.begin(), wav.end()));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed.back(), downloads / "voxlane-1a2b3c4d.wav");

    // A name with directory parts writes only into the Downloads folder, under its final component.
    const std::pair<const char*, const char*> named[] = {
        {"../../tmp/evil.wav", "evil.wav"},
        {"/tmp/absolute.wav", "absolute.wav"},
        {"C:\\Users\\me\\windows.wav", "windows.wav"},
        {"a\\b:c.wav", "c.wav"},
        {"..\\..\\back.wav", "back.wav"},
        {"sub/voxlane-1a2b3c4d.wav", "voxlane-1a2b3c4d.wav"},
    };
    // Slash, backslash and colon all end a directory part, so "a\\b:c.wav" is saved as "c.wav".
    for (const auto& [given, file] : named) {
        SCOPED_TRACE(given);
        auto saved = save(wav, given);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(*saved, (downloads / file).string());
        EXPECT_EQ(revealed.back(), downloads / file);
    }
    EXPECT_EQ(revealed.size(), 1u + std::size(named));
    // Nothing landed anywhere but in the Downloads folder.
    std::size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(home))
        if (e.is_regular_file() && e.path().filename() != "user-dirs.dirs") {
            EXPECT_EQ(e.path().parent_path(), downloads);
            ++files;
        }
    // Seven saves leave six files, since "sub/voxlane-1a2b3c4d.wav" ends in the name of the first
    // save.
    EXPECT_EQ(files, std::size(named)) << "the last name replaced the first file";
}

TEST_F(SaveAudio, EmptyBytesAndReplacing) {
    ASSERT_TRUE(save({}, "empty.wav"));
    EXPECT_TRUE(fs::exists(downloads / "empty.wav"));
    EXPECT_EQ(fs::file_size(downloads / "empty.wav"), 0u);
    ASSERT_TRUE(save({1, 2, 3, 4}, "twice.wav"));
    // The second content is shorter, so bytes left over from the first would be noticed.
    ASSERT_TRUE(save({9}, "twice.wav"));
    EXPECT_EQ(read_file(downloads / "twice.wav"), std::string(1, '\x09'));
}

TEST_F(SaveAudio, RefusedNames) {
    // What remains after the last separator is empty, "." or ".." in the first five: "folder/"
    // leaves nothing and "c:.." leaves "..". The length 12 keeps the NUL and the text after it in
    // the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Failed to save audio: Is a directory"},
        {"folder/", "Failed to save audio: Is a directory"},
        {"..", "Failed to save audio: Is a directory"},
        {"a/.", "Failed to save audio: Is a directory"},
        {"c:..", "Failed to save audio: Is a directory"},
        {std::string("cut\0here.wav", 12), "Failed to save audio: file name contains NUL"},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        auto r = save({1}, name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), error);
    }
    // A C call would end the path at the NUL and create "cut".
    EXPECT_FALSE(fs::exists(downloads / "cut"));
    EXPECT_TRUE(revealed.empty());
}

TEST_F(SaveAudio, UnwritableFolderGivesTheSystemText) {
    fs::create_directories(downloads);
    fs::permissions(downloads, fs::perms::owner_read | fs::perms::owner_exec);
    auto r = save({1}, "x.wav");
    // Restored before the skip or a failed check can leave the test, so that TearDown can remove
    // the folder.
    fs::permissions(downloads, fs::perms::owner_all);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to save audio: Permission denied");
}

TEST_F(SaveAudio, NoDownloadsFolder) {
    // SetUp has already removed XDG_CONFIG_HOME, so neither variable leads to a folder now.
    env.set("HOME", std::nullopt);
    auto r = save({1}, "x.wav");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not find Downloads directory");
}

TEST(SystemLocale, FirstPreferredLanguageOrEnglish) {
    struct Case {
        std::optional<std::string> language, lc_all, lc_messages, lang;
        std::string expected;
    };
    // The order is LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and an empty LANGUAGE counts as unset. The
    // encoding or modifier is cut off and the underscore becomes a hyphen, so "fr_FR@euro" gives
    // "fr-FR". "C" and "POSIX" give "en".
    const Case cases[] = {
        {"pt_BR:en_US", "de_DE.UTF-8", {}, "fr_FR.UTF-8", "pt-BR"},
        {{}, "de_DE.UTF-8", "fr_FR", "en_GB", "de-DE"},
        {{}, {}, "fr_FR@euro", "en_GB", "fr-FR"},
        {{}, {}, {}, "es_ES.UTF-8", "es-ES"},
        {"", {}, {}, "ja_JP", "ja-JP"},
        {{}, {}, {}, "C", "en"},
        {{}, "POSIX", {}, "C.UTF-8", "en"},
        {{}, {}, {}, {}, "en"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the variables are back to their old values before the next
        // one.
        ScopedEnv env;
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lc_all);
        env.set("LC_MESSAGES", c.lc_messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(get_system_locale(), c.expected);
    }
}

}  // namespace
}  // namespace voxlane::shell
