/*
 * Turns a comma-separated filter text into a list of directives and picks, for a given target, the
 * level of the one that fits best. parse fills the list in text order and leaves at least one
 * entry in it; level_of only reads the list, so the order of the text matters just between
 * matching names of equal length.
 */
#include "shell/log_filter.h"

#include <algorithm>
#include <cctype>

namespace voxlane::shell {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::optional<spdlog::level::level_enum> level_named(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "off") return spdlog::level::off;
    if (lower == "error") return spdlog::level::err;
    if (lower == "warn") return spdlog::level::warn;
    if (lower == "info") return spdlog::level::info;
    if (lower == "debug") return spdlog::level::debug;
    if (lower == "trace") return spdlog::level::trace;
    return std::nullopt;
}
}  // namespace

LogFilter LogFilter::parse(std::string_view spec, std::vector<std::string>* rejected) {
    LogFilter filter;
    while (!spec.empty()) {
        auto comma = spec.find(',');
        auto part = trim(spec.substr(0, comma));
        // Without a comma the rest becomes empty and ends the loop; after a trailing comma the
        // substring starts at the end and is empty too.
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
        if (part.empty()) continue;

        auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            // A lone word is a level when level_named knows it, in any letter case, else a target
            // name: "Debug" sets the default, "app::db" opens that target down to trace.
            if (auto level = level_named(part))
                filter.m_directives.push_back({std::nullopt, *level});
            else
                filter.m_directives.push_back({std::string(part), spdlog::level::trace});
            continue;
        }
        auto name = trim(part.substr(0, eq));
        auto level = level_named(trim(part.substr(eq + 1)));
        // "db=loud", "db=" and "db=info=x" all end here and are reported whole, after trimming.
        if (!level || part.find('=', eq + 1) != std::string_view::npos) {
            if (rejected) rejected->emplace_back(part);
            continue;
        }
        // Built in place: GCC 12 at -O3 takes the destroyed temporary of a conditional optional for
        // an uninitialised string (-Wmaybe-uninitialized).
        auto& directive = filter.m_directives.emplace_back(Directive{std::nullopt, *level});
        // "=warn" has no name before the sign, so it stays nameless and acts as a default.
        if (!name.empty()) directive.name.emplace(name);
    }
    // Also reached when every entry was rejected.
    if (filter.m_directives.empty()) filter.m_directives.push_back({std::nullopt, spdlog::level::err});
    return filter;
}

spdlog::level::level_enum LogFilter::level_of(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : m_directives) {
        // A nameless directive counts as length 0, so a matching name beats it. With
        // "warn,app=info,app::db=debug" the target "app::db::pool" matches lengths 0, 3 and 7 and
        // gets debug. The prefix is compared as plain text, so "app::db" covers "app::dbx" as
        // well.
        const std::size_t len = d.name ? d.name->size() : 0;
        if (d.name && !target.starts_with(*d.name)) continue;
        // Later directives of the same length replace earlier ones.
        if (!best || len >= (best->name ? best->name->size() : 0)) best = &d;
    }
    return best ? best->level : spdlog::level::off;
}

}  // namespace voxlane::shell
