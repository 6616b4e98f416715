// The installed desktop entry makes the desktop start the program for voxlane: links, link as argument,
// through GIO (what desktops and browsers use) and through xdg-open on a desktop it does not know
// (openbox here), which takes the entry's command word as it stands.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/support/glib_backend.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(DesktopEntry, VoxlaneLinksStartTheProgramWithTheLink) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr) << "run inside scripts/test-env";
    struct Case {
        const char* folder;  // where the program lies
        const char* exec;    // the Exec line's command word the entry must hold
        bool xdg_open;       // opened with xdg-open rather than GIO
    } cases[] = {
        {"deep link probe", "\"", false},
        {"deep-link-probe", "/", false},
        {"deep-link-probe", "/", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.xdg_open ? " with xdg-open" : " with GIO"));
        // Stands in for the program: records the arguments it was started with.
        const fs::path dir = fs::path(data_home) / c.folder;
        fs::create_directories(dir);
        const fs::path log = dir / "started.txt";
        fs::remove(log);
        const fs::path program = dir / "voxlane";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
        fs::permissions(program, fs::perms(0755));

        ASSERT_EQ(std::system(("'" + std::string(VOXLANE_INSTALL_DESKTOP_ENTRY) + "' '" + program.string() +
                               "' >/dev/null")
                                  .c_str()),
                  0);
        const std::string entry = read(fs::path(data_home) / "applications" / "com.voxlane.desktop.desktop");
        EXPECT_NE(entry.find("MimeType=x-scheme-handler/voxlane;\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find(std::string("\nExec=") + c.exec), std::string::npos) << entry;

        const std::string link = "voxlane://auth/callback?code=" + std::to_string(++n);
        if (c.xdg_open) {
            ASSERT_EQ(std::system(("xdg-open '" + link + "'").c_str()), 0);
        } else {
            GError* error = nullptr;
            ASSERT_TRUE(g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error))
                << (error ? error->message : "");
        }
        std::string started;
        ASSERT_TRUE(voxlane::test::pump_until([&] {
            started = read(log);
            return !started.empty();
        }));
        EXPECT_EQ(started, link + "\n");
    }
}
