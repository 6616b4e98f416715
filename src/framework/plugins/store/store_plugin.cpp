/*
 * Keeps JSON objects in memory by file name and writes them to the data folder on request.
 * handle() checks a page's arguments and calls the same public methods that native code uses. Each
 * of those takes m_mutex and gets its store from loaded(), which reads the file the first time and
 * returns the cached object afterwards. The mutex is not recursive, so these methods must not call
 * one another while holding it.
 */
#include "framework/plugins/store/store_plugin.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "framework/app.h"
#include "framework/json_input.h"
#include "framework/plugins/atomic_file.h"

namespace voxlane::framework::plugins {

namespace {

// A store is a file directly in the data folder: a final path component, never a path.
bool valid_file_name(const std::string& file) {
    // The explicit length 3 keeps the NUL in the search set; without it the string would end after
    // the backslash. "a/b" and a name with an embedded NUL are refused, ".auth.dat" passes.
    return !file.empty() && file != "." && file != ".." && file.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

StorePlugin::StorePlugin(FolderResolver folder) : m_resolve(std::move(folder)) {}

void StorePlugin::initialize(App& app) {
    std::lock_guard lock(m_mutex);
    // A failure is kept in m_folder rather than reported here; loaded() returns it when a store is
    // first needed.
    m_folder = m_resolve ? m_resolve(app.context()) : std::unexpected(std::string("No data folder"));
}

// The pointer leads into m_stores. Map nodes stay put when other stores are added, but the content
// may be used only while the caller holds m_mutex.
std::expected<Json*, std::string> StorePlugin::loaded(const std::string& file) {
    if (!valid_file_name(file)) return std::unexpected("Invalid store file name: " + file);
    // A cached store is returned without looking at the disk, so changes made to the file by
    // others after the first load are not seen.
    if (auto it = m_stores.find(file); it != m_stores.end()) return &it->second;
    if (!m_folder) return std::unexpected(m_folder.error());
    auto path = *m_folder / file;
    Json content = Json::object();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A file that exists but cannot be opened ends here too: the failed open sets the stream's
        // fail state without end-of-file.
        if (!in && !in.eof()) return std::unexpected("The store " + file + " could not be read: read error");
        auto parsed = parse_json_input(text.str());
        // A damaged file is reported and left alone rather than replaced by an empty store.
        if (!parsed || !parsed->is_object())
            return std::unexpected("The store " + file + " could not be read: not a JSON object");
        content = std::move(*parsed);
    }
    // Only a successful load, or a missing file, reaches the map. After an error nothing is
    // cached, so the next call reads the file again.
    return &m_stores.emplace(file, std::move(content)).first->second;
}

std::expected<void, std::string> StorePlugin::load(const std::string& file) {
    std::lock_guard lock(m_mutex);
    auto store = loaded(file);
    if (!store) return std::unexpected(store.error());
    return {};
}

// An empty optional means the key is absent, which differs from a key that holds null. The value
// is copied while the lock is held, so the caller can use it freely afterwards.
std::expected<std::optional<Json>, std::string> StorePlugin::get(const std::string& file, const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto store = loaded(file);
    if (!store) return std::unexpected(store.error());
    auto it = (*store)->find(key);
    if (it == (*store)->end()) return std::optional<Json>();
    return std::optional<Json>(*it);
}

std::expected<void, std::string> StorePlugin::set(const std::string& file, const std::string& key, Json value) {
    std::lock_guard lock(m_mutex);
    auto store = loaded(file);
    if (!store) return std::unexpected(store.error());
    (**store)[key] = std::move(value);
    return {};
}

// erase() returns the number of removed entries, so a missing key gives false and is no error.
std::expected<bool, std::string> StorePlugin::remove(const std::string& file, const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto store = loaded(file);
    if (!store) return std::unexpected(store.error());
    return (*store)->erase(key) > 0;
}

// Writes the whole object, not just the changes. A store never loaded before is loaded first, so
// saving one without a file creates it with an empty object. The lock is held through the write,
// so no set() can change the object while it is dumped.
std::expected<void, std::string> StorePlugin::save(const std::string& file) {
    std::lock_guard lock(m_mutex);
    auto store = loaded(file);
    if (!store) return std::unexpected(store.error());
    auto fail = [&](const std::string& why) { return std::unexpected("The store " + file + " could not be saved: " + why); };
    std::error_code ec;
    // Only a folder created here gets its mode set; one that already exists keeps its permissions.
    // m_folder can be dereferenced because loaded() adds a store only when the folder is known.
    if (!std::filesystem::exists(*m_folder, ec)) {
        std::filesystem::create_directories(*m_folder, ec);
        if (ec) return fail(ec.message());
        ::chmod(m_folder->c_str(), 0700);
    }
    if (auto ok = write_file_atomically(*m_folder / file, (*store)->dump(), 0600); !ok) return fail(ok.error());
    return {};
}

bool StorePlugin::handle(App&, const Invocation& call, const Reply& reply) {
    const auto& cmd = call.command;
    if (cmd != "load" && cmd != "get" && cmd != "set" && cmd != "delete" && cmd != "save") return false;
    const auto& args = call.args;
    if (!args.contains("path") || !args["path"].is_string()) {
        reply.err("Invalid store file name: (missing)");
        return true;
    }
    const auto file = args["path"].get<std::string>();
    std::string key;
    // Only these three commands need a key; for load and save it stays unused.
    if (cmd == "get" || cmd == "set" || cmd == "delete") {
        if (!args.contains("key") || !args["key"].is_string()) {
            reply.err("The store command " + cmd + " needs a key");
            return true;
        }
        key = args["key"].get<std::string>();
    }
    auto done = [&](const std::expected<void, std::string>& result) {
        if (result)
            reply.ok(nullptr);
        else
            reply.err(result.error());
    };
    if (cmd == "load") done(load(file));
    // A set without a value stores null: the key then exists, and only delete removes it.
    if (cmd == "set") done(set(file, key, args.value("value", Json(nullptr))));
    if (cmd == "save") done(save(file));
    if (cmd == "get") {
        auto value = get(file, key);
        // The page gets null both for a missing key and for a stored null; only native callers of
        // get() can tell them apart.
        if (value)
            reply.ok(value->value_or(Json(nullptr)));
        else
            reply.err(value.error());
    }
    if (cmd == "delete") {
        auto removed = remove(file, key);
        if (removed)
            reply.ok(*removed);
        else
            reply.err(removed.error());
    }
    return true;
}

std::unique_ptr<Plugin> make_store_plugin(StorePlugin::FolderResolver folder) {
    return std::make_unique<StorePlugin>(std::move(folder));
}

}  // namespace voxlane::framework::plugins
