/*
 * Drives the autostart plug-in through its page commands on a folder under the temp directory and
 * compares the desktop entry it writes byte for byte. The state is read back with is_enabled after
 * each change, and enabling or disabling twice has to succeed. The quoting of the Exec value is
 * checked separately, without touching the disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/app.h"
#include "framework/plugins/autostart/autostart_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;
namespace fs = std::filesystem;

TEST(Autostart, EntryIsWrittenWithoutArgumentsAndRemoved) {
    // The process id keeps parallel runs apart. Nothing exists at this path when the plug-in is
    // initialized.
    const fs::path dir = fs::temp_directory_path() / ("voxlane-autostart-" + std::to_string(getpid())) / "autostart";
    fs::remove_all(dir.parent_path());
    App app;
    Context context;
    context.product_name = "Voxlane";
    app.set_context(context);
    AutostartPlugin plugin({.autostart_dir = dir, .executable = "/opt/Voxlane App/bin/voxlane"});
    plugin.initialize(app);
    using voxlane::test::call;

    EXPECT_EQ(call(app, plugin, "is_enabled"), Json(false));
    ASSERT_TRUE(call(app, plugin, "enable"));
    EXPECT_EQ(call(app, plugin, "is_enabled"), Json(true));
    std::ifstream in(dir / "Voxlane.desktop");
    std::stringstream entry;
    entry << in.rdbuf();
    EXPECT_EQ(entry.str(),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Voxlane\nComment=Voxlane startup script\n"
              "Exec=\"/opt/Voxlane App/bin/voxlane\"\nStartupNotify=false\nTerminal=false\n");
    ASSERT_TRUE(call(app, plugin, "enable")) << "enabling twice is fine";

    ASSERT_TRUE(call(app, plugin, "disable"));
    EXPECT_FALSE(fs::exists(dir / "Voxlane.desktop"));
    EXPECT_EQ(call(app, plugin, "is_enabled"), Json(false));
    EXPECT_TRUE(call(app, plugin, "disable")) << "disabling when off is fine";
    fs::remove_all(dir.parent_path());
}

TEST(Autostart, ExecValueEscapesWhatTheDesktopEntryFormatReserves) {
    EXPECT_EQ(desktop_exec_value("/usr/bin/voxlane"), "\"/usr/bin/voxlane\"");
    // Two layers of escaping apply: quoting turns $ into \$, then the string layer doubles each
    // backslash, giving \\$. One backslash therefore ends up as four, while % is doubled because
    // it starts a field code.
    EXPECT_EQ(desktop_exec_value("/a b/$HOME/`x`/100%/q\"/s\\"), "\"/a b/\\\\$HOME/\\\\`x\\\\`/100%%/q\\\\\"/s\\\\\\\\\"");
}
