// The clipboard plug-in against another X client (xclip) on the test desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <future>
#include <string>

#include "framework/plugins/clipboard/clipboard_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;

namespace {

// Runs a shell command on another thread while this one serves the selection; its standard output.
std::string run_while_serving(const std::string& command) {
    auto pending = std::async(std::launch::async, [command] {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            pclose(p);
        }
        return out;
    });
    voxlane::test::pump_until([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return pending.get();
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void SetUp() override {
        app.set_backend(&backend);
        plugin.initialize(app);
    }
    voxlane::test::GlibBackend backend;
    App app;
    ClipboardPlugin plugin;
};

}  // namespace

TEST_F(ClipboardTest, TextWrittenByThePageIsPastedByOtherPrograms) {
    const std::string text = "Grüße from Voxlane — line one\nline two";
    ASSERT_TRUE(voxlane::test::call(app, plugin, "write_text", {{"text", text}}));
    EXPECT_EQ(run_while_serving("xclip -o -selection clipboard"), text);
    EXPECT_EQ(voxlane::test::call(app, plugin, "read_text"), Json(text));
}

TEST_F(ClipboardTest, ReadsWhatAnotherProgramCopiedAndClears) {
    // xclip stays behind to serve the selection: its output must not hold our pipe open.
    run_while_serving("printf 'copied elsewhere' | xclip -i -selection clipboard >/dev/null 2>&1");
    ASSERT_TRUE(voxlane::test::pump_until([&] {
        auto text = plugin.read_text();
        return text && *text == std::optional<std::string>("copied elsewhere");
    }));
    ASSERT_TRUE(voxlane::test::call(app, plugin, "clear"));
    auto after = plugin.read_text();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->has_value());
    EXPECT_EQ(voxlane::test::call(app, plugin, "read_text").error(), "The clipboard holds no text");
}
