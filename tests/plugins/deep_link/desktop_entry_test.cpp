// The installed desktop entry makes the desktop start the program for voxlane: links, link as argument.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/support/glib_backend.h"

namespace fs = std::filesystem;

TEST(DesktopEntry, VoxlaneLinksStartTheProgramWithTheLink) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr) << "run inside scripts/test-env";
    // Stands in for the program: records the arguments it was started with.
    const fs::path dir = fs::path(data_home) / "deep link probe";
    fs::create_directories(dir);
    const fs::path log = dir / "started.txt";
    const fs::path program = dir / "voxlane";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    fs::permissions(program, fs::perms(0755));

    ASSERT_EQ(std::system(("'" + std::string(VOXLANE_INSTALL_DESKTOP_ENTRY) + "' '" + program.string() +
                           "' >/dev/null")
                              .c_str()),
              0);
    std::ifstream entry(fs::path(data_home) / "applications" / "com.voxlane.desktop.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    EXPECT_NE(text.str().find("MimeType=x-scheme-handler/voxlane;\n"), std::string::npos) << text.str();

    GError* error = nullptr;
    ASSERT_TRUE(g_app_info_launch_default_for_uri("voxlane://auth/callback?code=42", nullptr, &error))
        << (error ? error->message : "");
    std::string started;
    ASSERT_TRUE(voxlane::test::pump_until([&] {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        started = s.str();
        return !started.empty();
    }));
    EXPECT_EQ(started, "voxlane://auth/callback?code=42\n");
}
