// Which framework and plug-in commands the windows may call. The program's own commands never pass
// through this table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"

namespace voxlane::config {

// The origin of the program's own pages.
inline constexpr std::string_view k_local_origin = "app://localhost";

struct GrantEntry {
    bool local = true;                          // false: a remote page matching `remote_url_pattern`
    std::string remote_url_pattern;             // glob, only for remote entries
    std::vector<std::string> window_patterns;   // globs over the calling window's label
    std::vector<std::string> webview_patterns;  // globs over the calling webview's label
    std::optional<std::uint64_t> scope;
};

using CommandGrants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct PermissionTable {
    CommandGrants allowed;  // "plugin:<name>|<command>" -> grants, in byte order of the keys
    CommandGrants denied;
    bool check_own_commands = false;
};

// Built once from constants; every grant is local and for the windows "main" and "overlay".
[[nodiscard]] const PermissionTable& permission_table();

// Whether a call from `origin` ("app://localhost" for our pages, else the page's URL) is local.
[[nodiscard]] bool is_local_origin(std::string_view origin);

// The grant entries that allow the call, or none when it must be refused.
[[nodiscard]] std::optional<std::vector<GrantEntry>> resolve_access(const PermissionTable& table,
                                                                    std::string_view command_key,
                                                                    std::string_view window,
                                                                    std::string_view webview,
                                                                    std::string_view origin);

// The framework's check for "plugin:<plugin>|<command>" calls over `table`. A refused call fails with
// "Command {} not allowed by ACL".
[[nodiscard]] framework::PermissionCheck make_permission_check(
    const PermissionTable& table = permission_table());

}  // namespace voxlane::config
