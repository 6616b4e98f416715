/*
 * Hands out one spdlog logger per target string from a process-wide registry guarded by one mutex.
 * Lookups by module, root or empty target all end in logger_for, which creates a missing logger
 * and keeps it. Before install, a new logger copies the sinks and level of spdlog's default
 * logger; install replaces both on the loggers kept so far and stores the new settings for later
 * ones.
 */
#include "framework/log.h"

#include <map>
#include <mutex>

namespace voxlane::log {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::vector<spdlog::sink_ptr> sinks;
    LevelOf level_of;
    bool installed = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::shared_ptr<spdlog::logger> logger_for(std::string target) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.loggers.find(target); it != r.loggers.end()) return it->second;
    std::shared_ptr<spdlog::logger> logger;
    // Until install has run, level_of is an empty std::function, and calling it would throw
    // std::bad_function_call.
    if (r.installed) {
        logger = std::make_shared<spdlog::logger>(target, r.sinks.begin(), r.sinks.end());
        logger->set_level(r.level_of(target));
    } else {
        auto base = spdlog::default_logger();
        logger = std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
        logger->set_level(base->level());
    }
    r.loggers.emplace(std::move(target), logger);
    return logger;
}
}  // namespace

std::string target_of(std::string_view module) {
    std::string t(k_crate);
    // An empty name adds no separator, so module("") and root() share one logger.
    if (!module.empty()) {
        t += "::";
        t += module;
    }
    return t;
}

std::shared_ptr<spdlog::logger> module(std::string_view name) { return logger_for(target_of(name)); }

std::shared_ptr<spdlog::logger> root() { return logger_for(std::string(k_crate)); }

std::shared_ptr<spdlog::logger> unattributed() { return logger_for(std::string()); }

void install(std::vector<spdlog::sink_ptr> sinks, LevelOf level_of) {
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.sinks = std::move(sinks);
        r.level_of = std::move(level_of);
        r.installed = true;
        // Start-up is single-threaded here, so swapping the sinks of existing loggers is safe.
        for (auto& [target, logger] : r.loggers) {
            logger->sinks() = r.sinks;
            logger->set_level(r.level_of(target));
        }
    }
    // Has to come after the block: unattributed() takes the same non-recursive mutex in
    // logger_for.
    spdlog::set_default_logger(unattributed());
}

}  // namespace voxlane::log
