/*
 * Turns start at sign-in on and off by writing or deleting one desktop entry in the user's
 * autostart folder. The file itself is the state: is_enabled looks for it, and no flag is kept in
 * memory. All three operations find it through entry_path, whose file name comes from m_name, so
 * initialize has to set that name before the first of them runs, or they would work on a different
 * file.
 */
#include "framework/plugins/autostart/autostart_plugin.h"

#include <cstdlib>

#include "framework/app.h"
#include "framework/plugins/atomic_file.h"

namespace voxlane::framework::plugins {

std::string desktop_exec_value(const std::string& program) {
    // Inside the quotes, the Exec rules escape " ` $ \ with a backslash; the desktop file's own string
    // rules then double every backslash, and "%" stands for itself only as "%%".
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // A second pass, because the backslashes added above have to be doubled too: $ becomes \$ and
    // then \\$, a backslash in the path ends up as four, and 50% becomes 50%%.
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

AutostartPlugin::AutostartPlugin(AutostartOptions options) : m_options(std::move(options)) {}

void AutostartPlugin::initialize(App& app) {
    if (!app.context().product_name.empty()) m_name = app.context().product_name;
}

std::expected<std::filesystem::path, std::string> AutostartPlugin::entry_path() const {
    std::filesystem::path dir;
    // An explicit folder wins, then XDG_CONFIG_HOME, then HOME; an empty or relative variable is
    // passed over as if it were unset.
    if (m_options.autostart_dir) {
        dir = *m_options.autostart_dir;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        dir = std::filesystem::path(config) / "autostart";
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        dir = std::filesystem::path(home) / ".config" / "autostart";
    } else {
        return std::unexpected("no configuration folder");
    }
    return dir / (m_name + ".desktop");
}

bool AutostartPlugin::is_enabled() const {
    auto path = entry_path();
    std::error_code ec;
    // A missing configuration folder or a failed file check counts as not enabled.
    return path && std::filesystem::exists(*path, ec);
}

std::expected<void, std::string> AutostartPlugin::enable() {
    auto fail = [](const std::string& why) { return std::unexpected("Could not enable start at sign-in: " + why); };
    auto path = entry_path();
    if (!path) return fail(path.error());
    std::filesystem::path program;
    std::error_code ec;
    if (m_options.executable)
        program = *m_options.executable;
    else
        program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    // The entry is read line by line, so a line break in the path would cut Exec short and turn
    // the rest into a line of its own.
    if (program.string().find_first_of("\r\n") != std::string::npos) return fail("the program path spans lines");
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return fail(ec.message());
    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + m_name + "\nComment=" + m_name +
                        " startup script\nExec=" + desktop_exec_value(program.string()) +
                        "\nStartupNotify=false\nTerminal=false\n";
    if (auto ok = write_file_atomically(*path, entry, 0644); !ok) return fail(ok.error());
    return {};
}

std::expected<void, std::string> AutostartPlugin::disable() {
    auto path = entry_path();
    if (!path) return std::unexpected("Could not disable start at sign-in: " + path.error());
    std::error_code ec;
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(*path, ec);
    if (ec) return std::unexpected("Could not disable start at sign-in: " + ec.message());
    return {};
}

bool AutostartPlugin::handle(App&, const Invocation& call, const Reply& reply) {
    std::expected<void, std::string> done;
    if (call.command == "is_enabled") {
        reply.ok(is_enabled());
        return true;
    }
    if (call.command == "enable")
        done = enable();
    else if (call.command == "disable")
        done = disable();
    else
        return false;
    if (done)
        reply.ok(nullptr);
    else
        reply.err(done.error());
    return true;
}

std::unique_ptr<Plugin> make_autostart_plugin(AutostartOptions options) {
    return std::make_unique<AutostartPlugin>(std::move(options));
}

}  // namespace voxlane::framework::plugins
