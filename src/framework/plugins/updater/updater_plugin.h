// Self-update from the signed release feed: check, download with progress, signature check, install
// by an atomic replace of the executable.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugin.h"
#include "framework/plugins/updater/minisign.h"

namespace voxlane::framework::plugins {

struct UpdaterOptions {
    std::optional<std::string> ca_file;                 // trust anchors instead of the system store
                                                        // (default: $SSL_CERT_FILE when set)
    std::optional<std::filesystem::path> install_path;  // default: the running executable
    std::string target = "linux";
    std::string arch = "x86_64";
};

// Settings from Context::plugin_config["updater"]: "endpoints" (array of https URLs with the
// placeholders {{target}}, {{arch}}, {{current_version}}) and "pubkey" (the minisign public key, Base64).
class UpdaterPlugin final : public Plugin {
  public:
    explicit UpdaterPlugin(UpdaterOptions options = {});
    [[nodiscard]] std::string_view name() const override { return "updater"; }
    void initialize(App& app) override;
    // check {headers}, download {rid, channel}, install {rid}, download_and_install {rid, channel}.
    bool handle(App& app, const Invocation& call, const Reply& reply) override;

    struct Release {
        std::string version;
        std::string url;
        std::string signature;
        std::optional<std::string> package;  // downloaded and verified
    };

  private:
    [[nodiscard]] std::expected<Json, std::string> check(const Json& args);
    [[nodiscard]] std::expected<void, std::string> download(App& app, const Invocation& call,
                                                            std::uint64_t rid);
    [[nodiscard]] std::expected<void, std::string> install(std::uint64_t rid);

    UpdaterOptions m_options;
    std::vector<std::string> m_endpoints;
    std::optional<MinisignPublicKey> m_key;
    std::string m_key_error;
    std::string m_current_version;
    std::mutex m_mutex;
    std::uint64_t m_next_rid = 1;
    std::map<std::uint64_t, Release> m_releases;
};

[[nodiscard]] std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options = {});

}  // namespace voxlane::framework::plugins
