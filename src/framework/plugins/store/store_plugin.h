// The key-value store: JSON object files in the application's data folder, named by the pages
// (".auth.dat" holds the sign-in tokens). Changes stay in memory until save().
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/context.h"
#include "framework/plugin.h"

namespace voxlane::framework::plugins {

class StorePlugin final : public Plugin {
public:
    using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>(const Context&)>;
    // `folder` gives the data folder from the configuration (identity), asked once at initialize().
    explicit StorePlugin(FolderResolver folder);

    [[nodiscard]] std::string_view name() const override { return "store"; }
    void initialize(App& app) override;
    // load {path}, get {path, key}, set {path, key, value}, delete {path, key}, save {path}.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    // All of these load the file on first use (a missing file is an empty store) and are safe from any
    // thread. Errors: "Invalid store file name: {}", "The store {} could not be read: {}",
    // "The store {} could not be saved: {}", and the data folder's own error.
    [[nodiscard]] std::expected<void, std::string> load(const std::string& file);
    [[nodiscard]] std::expected<std::optional<Json>, std::string> get(const std::string& file, const std::string& key);
    [[nodiscard]] std::expected<void, std::string> set(const std::string& file, const std::string& key, Json value);
    // Whether the key was there.
    [[nodiscard]] std::expected<bool, std::string> remove(const std::string& file, const std::string& key);
    // Writes the file with mode 0600 (it holds tokens) through a temporary file and a rename.
    [[nodiscard]] std::expected<void, std::string> save(const std::string& file);

private:
    [[nodiscard]] std::expected<Json*, std::string> loaded(const std::string& file);  // with m_mutex held

    FolderResolver m_resolve;
    std::expected<std::filesystem::path, std::string> m_folder = std::unexpected("The store is not initialised");
    std::mutex m_mutex;
    std::map<std::string, Json> m_stores;
};

[[nodiscard]] std::unique_ptr<Plugin> make_store_plugin(StorePlugin::FolderResolver folder);

}  // namespace voxlane::framework::plugins
