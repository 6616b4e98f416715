/*
 * Resolves per-user folders and the preferred UI languages from environment variables, with paths
 * below HOME as the fallback for folders. The environment is read afresh on each call and nothing
 * is cached. Folder functions only compose a path: they neither create it nor check that it
 * exists. An unresolved folder comes back as error text, while the language list just comes back
 * empty.
 */
#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace voxlane::platform {

namespace {
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so one fallback covers both cases.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::optional<std::filesystem::path> home() {
    if (auto h = env("HOME")) return std::filesystem::path(*h);
    return std::nullopt;
}
}  // namespace

std::expected<std::filesystem::path, std::string> local_data_dir() {
    // A relative value is passed over, since its meaning would shift with the working directory.
    if (auto d = env("XDG_DATA_HOME"); d && std::filesystem::path(*d).is_absolute()) return std::filesystem::path(*d);
    if (auto h = home()) return *h / ".local" / "share";
    return std::unexpected(std::string("Could not find the local data folder"));
}

std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier) {
    auto base = local_data_dir();
    if (!base) return base;
    return *base / identifier;
}

std::expected<std::filesystem::path, std::string> downloads_dir() {
    auto h = home();
    std::filesystem::path config = env("XDG_CONFIG_HOME").value_or(h ? (*h / ".config").string() : "");
    if (!config.empty()) {
        std::ifstream in(config / "user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_DOWNLOAD_DIR=";
            if (line.rfind(key, 0) != 0) continue;
            std::string v = line.substr(key.size());
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            // Five is the length of "$HOME": with HOME=/home/ana, "$HOME/Loads" becomes
            // /home/ana/Loads. Without HOME the text stays relative and fails the check below.
            if (v.rfind("$HOME", 0) == 0 && h) v = h->string() + v.substr(5);
            if (std::filesystem::path(v).is_absolute()) return std::filesystem::path(v);
        }
    }
    if (h) return *h / "Downloads";
    return std::unexpected(std::string("Could not find the Downloads folder"));
}

std::vector<std::string> preferred_ui_languages() {
    std::vector<std::string> raw;
    if (auto l = env("LANGUAGE")) {
        size_t start = 0;
        while (start <= l->size()) {
            size_t end = l->find(':', start);
            if (end == std::string::npos) end = l->size();
            if (end > start) raw.push_back(l->substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto v = env(name)) raw.push_back(*v);
    std::vector<std::string> out;
    // Order is preference and the first occurrence wins: LANGUAGE=de_DE:en with LANG=de_DE.UTF-8
    // yields de-DE, en.
    for (auto tag : raw) {
        if (auto p = tag.find_first_of(".@"); p != std::string::npos) tag.resize(p);
        if (tag.empty() || tag == "C" || tag == "POSIX") continue;
        for (auto& c : tag)
            if (c == '_') c = '-';
        bool seen = false;
        for (auto& o : out) seen |= o == tag;
        if (!seen) out.push_back(tag);
    }
    return out;
}

}  // namespace voxlane::platform
