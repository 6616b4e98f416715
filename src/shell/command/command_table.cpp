/*
 * Keeps commands by name and builds the error texts used when a parameter cannot be read. add()
 * and add_async() wrap each body in a Handler and store it through insert(); dispatch() finds that
 * handler and leaves the reply to it, so false means no reply was sent. The table has no lock, so
 * registration must be finished before other threads dispatch.
 */
#include "shell/command/command_table.h"

#include <algorithm>
#include <cstdlib>

namespace voxlane::shell::command {

std::string argument_error(std::string_view key, std::string_view command, std::string_view reason) {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command;
    out += "`: ";
    out += reason;
    return out;
}

std::string unmanaged_state_error(std::string_view parameter, std::string_view command,
                                  std::string_view type) {
    std::string out = "state not managed for field `";
    out += parameter;
    out += "` on command `";
    out += command;
    out += "`: no state of type `";
    out += type;
    out += "` was registered. You must call `.manage()` before using this command";
    return out;
}

std::string short_type_name(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free; if it fails, the mangled name is
    // used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Drop the namespaces, not the qualifiers inside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        // The last "::" outside angle brackets wins: "a::Box<b::Item>" gives "Box<b::Item>", as
        // the inner one is met at depth 1.
        if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

bool CommandTable::dispatch(framework::App& app, const framework::Invocation& call,
                            const framework::Reply& reply) const {
    auto it = m_commands.find(std::string_view(call.command));
    if (it == m_commands.end()) return false;
    (*it->second)(app, call, reply);
    return true;
}

bool CommandTable::contains(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(m_commands.size());
    for (const auto& [name, handler] : m_commands) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

void CommandTable::insert(std::string name, Handler handler) {
    // emplace() alone would silently keep the first handler and drop the second.
    if (m_commands.contains(name)) throw std::logic_error("command declared twice: " + name);
    m_commands.emplace(std::move(name), std::make_shared<Handler>(std::move(handler)));
}

}  // namespace voxlane::shell::command
