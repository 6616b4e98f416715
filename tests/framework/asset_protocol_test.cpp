// The asset:// scheme's file rule over a real folder: PNG files directly inside the favicon cache,
// nothing else, whatever the address or a link in the folder says.
#include "framework/asset_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
namespace fw = voxlane::framework;

namespace {

// "%2F" for every byte that is not a letter or digit, as the pages' encodeURIComponent does for "/".
std::string encoded(const std::string& path) {
    // Indexed by each half of a byte, high half first: "/" is 0x2F, so 0x2F >> 4 picks "2", 0x2F &
    // 15 picks "F", and the output is "%2F".
    static const char* digits = "0123456789ABCDEF";
    // This slash belongs to the address, not to the file's path, whose own leading slash follows
    // it encoded: "/tmp/a.png" becomes "/%2Ftmp%2Fa.png".
    std::string out = "/";
    // Unsigned, since isalnum is undefined for negative values and a signed byte above 0x7F would
    // give a negative index after the shift.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// a test can read it.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a fresh folder tree for each test: the cache with good and bad entries in it, and PNG
// files beside it in the root that must stay out of reach.
class AssetProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable string;
        // afterwards it holds the name of the folder created.
        std::string pattern = (fs::temp_directory_path() / "asset-protocol-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_cache = m_root / "favicon_cache";
        fs::create_directories(m_cache / "nested");
        write_file(m_cache / "example.com.png", "icon bytes");
        write_file(m_cache / "UPPER.PNG", "upper");
        write_file(m_cache / "notes.txt", "text");
        write_file(m_cache / "nested" / "deep.png", "deep");
        write_file(m_root / "voxlane.db.png", "outside");
        write_file(m_root / "secret.png", "secret");
        // The three links all have a PNG name and differ in their target: outside the cache, a PNG
        // inside it, a text file inside it. A rule that looked at the link's name alone would
        // serve all three.
        fs::create_symlink(m_root / "secret.png", m_cache / "leaving.png");
        fs::create_symlink(m_cache / "example.com.png", m_cache / "alias.png");
        fs::create_symlink(m_cache / "notes.txt", m_cache / "text-alias.png");
        fs::create_directory(m_cache / "folder.png");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    fs::path m_cache;
};

TEST_F(AssetProtocolTest, ServesOnlyPngFilesDirectlyInsideTheCache) {
    struct Case {
        const char* name;
        std::string address_path;
        const char* body;  // nullptr: 404
    };
    const std::string cache = m_cache.string();
    // The rows with escapes of their own append them after encoded() has run, because it would
    // turn their "%" into "%25" and the bad escape would no longer be one.
    const Case cases[] = {
        {"an icon in the cache", encoded(cache + "/example.com.png"), "icon bytes"},
        {"the extension in capitals", encoded(cache + "/UPPER.PNG"), "upper"},
        {"a link to another icon in the cache", encoded(cache + "/alias.png"), "icon bytes"},
        {"a dot component", encoded(cache + "/./example.com.png"), "icon bytes"},
        {"a link leaving the cache", encoded(cache + "/leaving.png"), nullptr},
        {"a link to a file that is no PNG", encoded(cache + "/text-alias.png"), nullptr},
        {"a file that is no PNG", encoded(cache + "/notes.txt"), nullptr},
        {"a folder named like a PNG", encoded(cache + "/folder.png"), nullptr},
        {"a PNG in a folder of the cache", encoded(cache + "/nested/deep.png"), nullptr},
        {"a PNG beside the cache", encoded(m_root.string() + "/voxlane.db.png"), nullptr},
        {"out and back in with ..", encoded(cache + "/nested/../example.com.png"), nullptr},
        {"out with ..", encoded(cache + "/../secret.png"), nullptr},
        {"a missing file", encoded(cache + "/missing.png"), nullptr},
        {"an encoded NUL", encoded(cache + "/example.com.png") + "%00.png", nullptr},
        {"a NUL in the middle", encoded(cache) + "%2Fexample%00.com.png", nullptr},
        {"a broken escape", encoded(cache + "/example.com.png") + "%2", nullptr},
        {"a bad escape", encoded(cache) + "%2Fexample.com%ZZ.png", nullptr},
        {"a relative path", encoded("favicon_cache/example.com.png"), nullptr},
        {"slashes left unencoded", cache + "/example.com.png", nullptr},
        {"no leading slash", encoded(cache + "/example.com.png").substr(1), nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        auto body = fw::read_asset_file(c.address_path, m_cache);
        if (c.body) {
            // Fatal, because the next line dereferences the body.
            ASSERT_TRUE(body.has_value()) << c.name;
            EXPECT_EQ(*body, c.body) << c.name;
        } else {
            EXPECT_FALSE(body.has_value()) << c.name << ": " << body.value_or("");
        }
    }
}

// The address is one that the cache folder does serve, as the last check shows, so the refusals
// come from the folder argument alone.
TEST_F(AssetProtocolTest, NoFolderOrAMissingOneServesNothing) {
    const std::string address = encoded(m_cache.string() + "/example.com.png");
    EXPECT_FALSE(fw::read_asset_file(address, fs::path()).has_value());
    EXPECT_FALSE(fw::read_asset_file(address, m_root / "absent").has_value());
    // The folder as given may end in a separator.
    EXPECT_EQ(fw::read_asset_file(address, m_cache.string() + "/").value_or(""), "icon bytes");
}

}  // namespace
