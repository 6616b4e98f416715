// Logs its pid and arguments to the file named by its first argument; the first instance then restarts
// itself through the process plug-in, the second one just ends.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/app.h"
#include "framework/plugins/process/process_plugin.h"
#include "plugins/support/glib_backend.h"

namespace {

class ExitBackend final : public voxlane::framework::Backend {
  public:
    void post(std::function<void()> task) override { task(); }
    void deliver_event(const std::string*, std::string_view, const std::string&) override {}
    voxlane::framework::WindowSystem& windows() override { return m_windows; }
    void exit(int code) override { std::_Exit(code); }

  private:
    voxlane::test::NoWindows m_windows;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string line = std::to_string(getpid());
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    std::ifstream existing(argv[1]);
    bool first = !existing.good();
    std::ofstream(argv[1], std::ios::app) << line << "\n";
    if (!first) return 0;
    voxlane::framework::App app(std::vector<std::string>(argv, argv + argc));
    ExitBackend backend;
    app.set_backend(&backend);
    auto plugin = voxlane::framework::plugins::make_process_plugin();
    voxlane::framework::Invocation restart{.window = "main", .command = "restart"};
    plugin->handle(app, restart, voxlane::framework::Reply([](auto) {}));
    return 3;  // not reached when the restart works
}
