// Links reach the desktop's default handler; refused ones never do. The handler is a desktop entry of
// the test's own in the private HOME that the test desktop provides.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/plugins/shell/shell_plugin.h"
#include "plugins/support/glib_backend.h"

using namespace voxlane::framework;
using namespace voxlane::framework::plugins;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(ShellOpen, HandsAllowedLinksToTheDefaultHandlerAndNothingElse) {
    // GIO looks for desktop entries under the data folder and for default handlers in the config
    // folder. Both get overwritten below, so they must belong to the test environment and not to a
    // real user.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data_home && config_home) << "run inside scripts/test-env";
    const fs::path opened = fs::path(data_home) / "opened-links.txt";
    // Lines from an earlier run would count towards the two awaited at the end.
    fs::remove(opened);
    fs::create_directories(fs::path(data_home) / "applications");
    const fs::path browser = fs::path(data_home) / "test-browser.sh";
    // The temporary stream is closed at the end of the statement, so the script is complete before
    // anything starts it.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(browser, fs::perms(0755));
    // The %u field passes a single link, so each opened link starts the script once and adds one
    // line.
    std::ofstream(fs::path(data_home) / "applications" / "voxlane-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\n"
        << "Exec=" << browser.string() << " %u\n"
        << "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/file;\n";
    // File links get a handler too. If one passed the check, it would show up as an extra line
    // instead of failing for want of a handler.
    std::ofstream(fs::path(config_home) / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=voxlane-test-browser.desktop\n"
        << "x-scheme-handler/mailto=voxlane-test-browser.desktop\n"
        << "x-scheme-handler/file=voxlane-test-browser.desktop\n";

    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    voxlane::test::GlibBackend backend;
    App app;
    app.set_backend(&backend);
    ShellPlugin shell;
    shell.initialize(app);

    EXPECT_EQ(voxlane::test::call(app, shell, "open", {{"path", "file:///etc/passwd"}}).error(),
              "Refusing to open file:///etc/passwd: only http, https, mailto and tel links can be opened");
    // No handler is registered for this scheme, so the failed result is the only evidence here.
    EXPECT_FALSE(voxlane::test::call(app, shell, "open", {{"path", "javascript:alert(1)"}}));
    ASSERT_TRUE(voxlane::test::call(app, shell, "open", {{"path", "https://voxlane.app/help?a=1&b=2"}}));
    // Calls the method directly, while the lines above go through the page command.
    ASSERT_TRUE(shell.open("mailto:support@voxlane.app"));
    // The two handlers run side by side, so their lines may come in either order.
    std::vector<std::string> lines;
    ASSERT_TRUE(voxlane::test::pump_until([&] {
        // The condition runs repeatedly and reads the whole file each time, so earlier results
        // have to go.
        lines.clear();
        std::istringstream in(read_file(opened));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // With an exact count, a surplus line could end in a time-out; this way the comparison
        // below prints it.
        return lines.size() >= 2;
    }));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"https://voxlane.app/help?a=1&b=2", "mailto:support@voxlane.app"}));
}
