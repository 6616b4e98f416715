/*
 * Runs the store plug-in on a folder under the temp directory, mostly through its page commands.
 * Changes stay in memory until save, so a second plug-in object on the same folder plays the
 * restarted program and sees only what reached the disk. File names that are not plain names, and
 * files that do not hold a JSON object, must give an error and leave the disk as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/app.h"
#include "framework/plugins/store/store_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;
namespace fs = std::filesystem;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("voxlane-store-" + std::to_string(getpid()));
        fs::remove_all(root);
        folder = root / "com.voxlane.desktop";
        Context context;
        context.identifier = "com.voxlane.desktop";
        app.set_context(context);
    }
    void TearDown() override { fs::remove_all(root); }

    // The plug-in asks this callback for its data folder, which works out to the fixture's folder
    // member. Nothing creates that folder here, so the first save has to.
    std::unique_ptr<StorePlugin> start_store() {
        auto store = std::make_unique<StorePlugin>([this](const Context& c) -> std::expected<fs::path, std::string> {
            return root / c.identifier;
        });
        store->initialize(app);
        return store;
    }
    std::expected<Json, std::string> call(StorePlugin& store, const std::string& cmd, Json args) {
        return voxlane::test::call(app, store, cmd, std::move(args));
    }

    App app;
    fs::path root, folder;
};

}  // namespace

TEST_F(StoreTest, TokensSurviveARestartInAFileOnlyTheUserCanRead) {
    const Json tokens{{"accessToken", "a.b.c"}, {"refreshToken", "r"}, {"expiresAt", 1767225600}};
    {
        auto store = start_store();
        ASSERT_TRUE(call(*store, "load", {{"path", ".auth.dat"}}));
        // A missing key in a store that was never saved is null, not an error.
        EXPECT_EQ(call(*store, "get", {{"path", ".auth.dat"}, {"key", "tokens"}}), Json(nullptr));
        ASSERT_TRUE(call(*store, "set", {{"path", ".auth.dat"}, {"key", "tokens"}, {"value", tokens}}));
        ASSERT_TRUE(call(*store, "set", {{"path", ".auth.dat"}, {"key", "other"}, {"value", 1}}));
        // The result tells whether the key was there: true the first time, false the second.
        EXPECT_EQ(call(*store, "delete", {{"path", ".auth.dat"}, {"key", "other"}}), Json(true));
        EXPECT_EQ(call(*store, "delete", {{"path", ".auth.dat"}, {"key", "other"}}), Json(false));
        EXPECT_FALSE(fs::exists(folder / ".auth.dat")) << "nothing is written before save";
        ASSERT_TRUE(call(*store, "save", {{"path", ".auth.dat"}}));
    }
    struct stat st{};
    ASSERT_EQ(::stat((folder / ".auth.dat").c_str(), &st), 0);
    // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    // The iterator also lists dot files, so a hidden temporary file would be noticed.
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{".auth.dat"}) << "no temporary file is left behind";

    auto store = start_store();
    EXPECT_EQ(call(*store, "get", {{"path", ".auth.dat"}, {"key", "tokens"}}), tokens);
    // The method returns two layers: the outer one fails when the store cannot be read, the inner
    // one is empty when the key is absent. The page command shows the latter as null.
    auto missing = store->get(".auth.dat", "missing");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST_F(StoreTest, FileNamesStayInsideTheDataFolder) {
    auto store = start_store();
    // Both kinds of slash are refused, although a backslash is an ordinary file name character on
    // Linux.
    for (const char* name : {"../x", "/etc/passwd", "a/b", "..", ".", "", "sub\\x"}) {
        auto result = call(*store, "set", {{"path", name}, {"key", "k"}, {"value", 1}});
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), std::string("Invalid store file name: ") + name);
        EXPECT_FALSE(call(*store, "save", {{"path", name}})) << name;
    }
    // Joined to the data folder, "../x" would have landed here, one level up.
    EXPECT_FALSE(fs::exists(root / "x"));
    // The explicit length keeps the zero byte in the name. Cut off at that byte, it would read
    // "a", an ordinary file name.
    EXPECT_FALSE(store->save(std::string("a\0b", 3)));
}

TEST_F(StoreTest, ADamagedFileIsReportedAndKept) {
    fs::create_directories(folder);
    std::ofstream(folder / ".auth.dat") << "{not json";
    auto store = start_store();
    // Without a load beforehand, get reads the file itself and so is the call that reports the
    // damage.
    auto result = call(*store, "get", {{"path", ".auth.dat"}, {"key", "tokens"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The store .auth.dat could not be read: not a JSON object");
    std::ifstream in(folder / ".auth.dat");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The damaged file must not be replaced by an empty store, or its content would be lost.
    EXPECT_EQ(content, "{not json");
}
