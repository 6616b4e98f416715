// Settings the framework's plug-ins read once when they are registered.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace voxlane::config {

// Base64 of the minisign public key (two lines: comment with the key id, then "Ed" + key id + the
// Ed25519 key) that update packages must be signed with. Public by nature; the secret half is kept
// by the release signing and never ships.
inline constexpr std::string_view k_update_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDBGMTkwRTY2QzEyNTI2MTUKUldRVkppWEJaZzRaRDFDRTA0d2tL"
    "Un"
    "NCbDhkVXdnUCtYcGQ4eWFUN3E4R3VXZndFNVRnZk9qZlMK";

// The plug-in configuration, by plug-in name. Keys the plug-ins read:
//
//   "deep-link": { "desktop": { "schemes": ["voxlane"] } }
//       URL schemes the program declares.
//   "updater": {
//       "endpoints": ["https://<built-in API
//       host>/api/updates/stable/{{target}}-{{arch}}/{{current_version}}"], "pubkey": k_update_public_key,
//       "target": "linux",     value for {{target}} (and the first half of the platform word)
//       "arch": "x86_64"       value for {{arch}}
//   }
//       The feed always stays on the built-in host: the environment variable that moves the native
//       side to another service does not move it. {{current_version}} is the running version.
//
// The other plug-ins have no entry and run with their defaults.
[[nodiscard]] nlohmann::json plugin_config(std::string_view api_base_url);

}  // namespace voxlane::config
