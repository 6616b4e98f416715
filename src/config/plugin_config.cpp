/*
 * Builds the plug-ins' settings as JSON, deriving the update feed's address from the service
 * address it is given.
 */
#include "config/plugin_config.h"

#include <string>

namespace voxlane::config {

namespace {

std::string https_host_of(std::string_view url) {
    if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        url.remove_prefix(scheme_end + 3);
    }
    return "https://" + std::string(url.substr(0, url.find_first_of("/?#")));
}

}  // namespace

nlohmann::json plugin_config(std::string_view api_base_url) {
    return {
        {"deep-link", {{"desktop", {{"schemes", {"voxlane"}}}}}},
        {"updater",
         {{"endpoints",
           {https_host_of(api_base_url) + "/api/updates/stable/{{target}}-{{arch}}/{{current_version}}"}},
          {"pubkey", std::string(k_update_public_key)},
          {"target", "linux"},
          {"arch", "x86_64"}}},
    };
}

}  // namespace voxlane::config
