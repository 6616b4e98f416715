/*
 * Serves the page's commands to find, fetch and install a new version of the program. handle
 * checks the command and its update id, then runs the work in a blocking task that sends the
 * reply. check asks the configured feeds and files an offered release in m_releases under a new
 * rid; download fetches that release's package and stores it there once its signature holds;
 * install writes the stored package over the executable and drops the entry. Tasks can overlap, so
 * m_releases and m_next_rid are used under m_mutex, which is not held during network or file work.
 * initialize has to run first, as it supplies the endpoints and the key.
 */
#include "framework/plugins/updater/updater_plugin.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/app.h"
#include "framework/json_input.h"
#include "framework/log.h"
#include "framework/plugins/atomic_file.h"
#include "framework/plugins/updater/https_get.h"
#include "framework/plugins/updater/version.h"

namespace voxlane::framework::plugins {

namespace {

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty, since an empty string matches at
// every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Header names are tokens and values single lines: a page cannot smuggle extra headers in.
bool valid_header(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c))) return false;
    // NUL is refused along with line breaks because https_get hands the joined header to libcurl
    // as a C string, which would end there.
    return value.find_first_of("\r\n", 0) == std::string::npos && value.find('\0') == std::string::npos;
}

// Accepts an object of names and values or an array of two-element arrays; the array form can
// repeat a name. A missing or null "headers" gives an empty list, while a single bad entry rejects
// the whole set.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_headers(const Json& args) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!args.contains("headers") || args["headers"].is_null()) return out;
    const auto& h = args["headers"];
    auto add = [&](const Json& name, const Json& value) -> bool {
        if (!name.is_string() || !value.is_string()) return false;
        if (!valid_header(name.get<std::string>(), value.get<std::string>())) return false;
        out.emplace_back(name.get<std::string>(), value.get<std::string>());
        return true;
    };
    // Once `ok` is false the short circuit skips the remaining entries, and the partly filled list
    // is not returned.
    bool ok = true;
    if (h.is_object())
        for (auto& [name, value] : h.items()) ok = ok && add(name, value);
    else if (h.is_array())
        for (auto& pair : h) ok = ok && pair.is_array() && pair.size() == 2 && add(pair[0], pair[1]);
    else
        ok = false;
    if (!ok) return std::unexpected("Invalid update request headers");
    return out;
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(UpdaterOptions options) : m_options(std::move(options)) {}

void UpdaterPlugin::initialize(App& app) {
    m_current_version = app.context().version;
    // OpenSSL's SSL_CERT_FILE names the trust anchors for the service's sockets; libcurl keeps its
    // built-in bundle unless told, so the feed is checked against the same anchors.
    if (!m_options.ca_file)
        if (const char* anchors = std::getenv("SSL_CERT_FILE"); anchors != nullptr && *anchors != '\0')
            m_options.ca_file = anchors;
    const auto& config = app.context().plugin_config;
    // Without an "updater" object in the configuration the settings are empty: no endpoint is
    // added, and target and arch keep the values from the options.
    const Json settings =
        config.is_object() && config.contains("updater") ? config["updater"] : Json::object();
    if (settings.contains("endpoints") && settings["endpoints"].is_array())
        for (auto& e : settings["endpoints"])
            if (e.is_string()) m_endpoints.push_back(e.get<std::string>());
    // The configuration names this platform's words for the feed address; tests may leave them out.
    if (settings.contains("target") && settings["target"].is_string()) m_options.target = settings["target"];
    if (settings.contains("arch") && settings["arch"].is_string()) m_options.arch = settings["arch"];
    // A bad or absent key does not stop the program from starting. The error is kept and returned
    // by download, while check works without a key.
    auto key = parse_minisign_public_key(settings.value("pubkey", std::string()));
    if (key)
        m_key = *key;
    else
        m_key_error = key.error();
}

// Tries the endpoints in order. Only a failed request or a status outside 2xx moves on to the next
// one; a 204, an unusable answer or a version that is not newer ends the search at once. A null
// result means there is no update.
std::expected<Json, std::string> UpdaterPlugin::check(const Json& args) {
    auto headers = read_headers(args);
    if (!headers) return std::unexpected(headers.error());
    if (m_endpoints.empty()) return std::unexpected("No update endpoint is configured");
    auto current = parse_version(m_current_version);
    if (!current)
        return std::unexpected("The running version " + m_current_version + " is not a semantic version");
    headers->emplace_back("User-Agent", "voxlane-updater/" + m_current_version);

    std::string last_error;
    for (const auto& endpoint : m_endpoints) {
        // With target "linux" and arch "x86_64", an endpoint ending in "/{{target}}/{{arch}}" is
        // asked for "/linux/x86_64". Placeholders that do not occur change nothing.
        std::string url = replace_all(endpoint, "{{target}}", m_options.target);
        url = replace_all(url, "{{arch}}", m_options.arch);
        url = replace_all(url, "{{current_version}}", m_current_version);
        auto answer =
            https_get({.url = url, .headers = *headers, .ca_file = m_options.ca_file, .max_body = 1u << 20});
        if (!answer) {
            last_error = "Could not reach the update feed: " + answer.error();
            continue;
        }
        if (answer->status == 204) return Json(nullptr);
        if (answer->status < 200 || answer->status >= 300) {
            last_error = "The update feed answered with status " + std::to_string(answer->status);
            continue;
        }
        const std::string platform = m_options.target + "-" + m_options.arch;
        auto bad = [&](const std::string& why) {
            return std::unexpected("The update feed's answer is not a release: " + why);
        };
        auto parsed = parse_json_input(answer->body);
        if (!parsed) return bad(parsed.error());
        Json raw = std::move(*parsed);
        if (!raw.is_object() || !raw.contains("version") || !raw["version"].is_string())
            return bad("no version");
        // A view into the feed's answer: the answer goes to the page whole, nothing needs a copy.
        const Json* entry = &raw;
        // Two layouts are accepted: url and signature at the top level, or a "platforms" object
        // with an entry per "target-arch" key, such as "linux-x86_64". When "platforms" is present
        // the top-level fields are not used as a fallback.
        if (raw.contains("platforms")) {
            if (!raw["platforms"].is_object() || !raw["platforms"].contains(platform))
                return bad("no package for " + platform);
            entry = &raw["platforms"][platform];
        }
        if (!entry->is_object() || !entry->contains("url") || !(*entry)["url"].is_string() ||
            !entry->contains("signature") || !(*entry)["signature"].is_string())
            return bad("no url and signature");
        auto offered = parse_version(raw["version"].get<std::string>());
        if (!offered) return bad("the version is not a semantic version");
        // An equal or older version counts as no update, so a feed that keeps announcing the
        // running release offers nothing.
        if (compare_versions(*offered, *current) <= 0) return Json(nullptr);

        // The strings are copied out here because `entry` points into `raw`, which is moved into
        // the reply below; `entry` must not be used after that move.
        Release release{raw["version"].get<std::string>(), (*entry)["url"].get<std::string>(),
                        (*entry)["signature"].get<std::string>(), std::nullopt};
        std::lock_guard lock(m_mutex);
        // Each offer gets a fresh id, even when the same version is found again, so an id held by
        // the page keeps naming the release it was given for.
        auto rid = m_next_rid++;
        Json meta{{"rid", rid},
                  {"currentVersion", m_current_version},
                  {"version", release.version},
                  {"date", raw.value("pub_date", Json(nullptr))},
                  {"body", raw.value("notes", Json(nullptr))}};
        meta["rawJson"] = std::move(raw);
        m_releases.emplace(rid, std::move(release));
        return meta;
    }
    // Reached only when every endpoint failed, so this holds the last one's error.
    return std::unexpected(last_error);
}

std::expected<void, std::string> UpdaterPlugin::download(App& app, const Invocation& call,
                                                         std::uint64_t rid) {
    // Without a channel the download runs silently. A channel that is not a string makes value()
    // throw, which the task in handle turns into an error reply.
    std::string channel = call.args.value("channel", std::string());
    if (!channel.empty() && !App::is_valid_event_name(channel))
        return std::unexpected("Invalid channel name");
    Release release;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_releases.find(rid);
        if (it == m_releases.end()) return std::unexpected("Unknown update " + std::to_string(rid));
        // Copied so that the lock is free during the transfer, which may take minutes; other
        // checks and downloads can go on meanwhile.
        release = it->second;
    }
    // Tested before the request, so nothing is fetched that could not be verified afterwards.
    if (!m_key) return std::unexpected(m_key_error);
    auto progress = [&](Json event) {
        if (!channel.empty()) app.emit_to(call.window, channel, event);
    };
    // The headers the page gave to check are not sent here. https_get calls the two callbacks on
    // this task's thread, and only for a 2xx answer, so a failed request emits no "Started".
    auto answer = https_get({.url = release.url,
                             .ca_file = m_options.ca_file,
                             .on_start =
                                 [&](std::optional<std::uint64_t> length) {
                                     Json data = Json::object();
                                     if (length) data["contentLength"] = *length;
                                     progress({{"event", "Started"}, {"data", data}});
                                 },
                             .on_chunk =
                                 [&](std::size_t n) {
                                     progress({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
                                 }});
    if (!answer) return std::unexpected("Could not download the update: " + answer.error());
    if (answer->status < 200 || answer->status >= 300)
        return std::unexpected("Could not download the update: status " + std::to_string(answer->status));
    // "Finished" marks the end of the transfer, not acceptance: the signature is checked next and
    // can still refuse the package. The command's reply carries the outcome.
    progress({{"event", "Finished"}});
    if (auto ok = verify_minisign(*m_key, answer->body, release.signature); !ok) {
        log::module("updater")->warn("[Updater] refused update {}: {}", release.version, ok.error());
        return std::unexpected("The update was not installed: " + ok.error());
    }
    std::lock_guard lock(m_mutex);
    // Storing the package is what marks it as verified, and install relies on that; no unverified
    // body may be put here. The entry is looked up again because another task may have erased it
    // while the lock was free.
    if (auto it = m_releases.find(rid); it != m_releases.end()) it->second.package = std::move(answer->body);
    return {};
}

// Needs a package stored by download. If the write fails the entry stays, so install can be tried
// again without a new download; after success the rid is gone and a second install reports that
// nothing was downloaded.
std::expected<void, std::string> UpdaterPlugin::install(std::uint64_t rid) {
    std::string package;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_releases.find(rid);
        if (it == m_releases.end() || !it->second.package)
            return std::unexpected("The update " + std::to_string(rid) + " has not been downloaded");
        package = *it->second.package;
    }
    std::filesystem::path target;
    if (m_options.install_path) {
        target = *m_options.install_path;
    } else {
        std::error_code ec;
        // On Linux this link names the file the process was started from, whatever the working
        // directory or argv[0].
        target = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::unexpected("Could not find the running executable: " + ec.message());
    }
    // Keep the executable's own mode (0755 for a fresh one).
    mode_t mode = 0755;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755
    // becomes 0755. If stat fails, as for a file that does not exist yet, the default stays.
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (auto ok = write_file_atomically(target, package, mode); !ok)
        return std::unexpected("Could not install the update at " + target.string() + ": " + ok.error());
    log::module("updater")->info("[Updater] installed the update at {}", target.string());
    std::lock_guard lock(m_mutex);
    m_releases.erase(rid);
    return {};
}

// Returns false for a command that is not its own, and true once it has taken charge of the reply,
// including when the reply is an error.
bool UpdaterPlugin::handle(App& app, const Invocation& call, const Reply& reply) {
    const auto& cmd = call.command;
    if (cmd != "check" && cmd != "download" && cmd != "install" && cmd != "download_and_install")
        return false;
    std::uint64_t rid = 0;
    if (cmd != "check") {
        // Only a non-negative JSON integer passes, so -1, 1.5 and "1" are answered here and no
        // task is started.
        if (!call.args.contains("rid") || !call.args["rid"].is_number_unsigned()) {
            reply.err("Invalid update id");
            return true;
        }
        rid = call.args["rid"].get<std::uint64_t>();
    }
    // Network and disk work stays off the main thread; the reply comes from the task.
    app.runtime().spawn_blocking([this, &app, call, reply, rid] {
        try {
            if (call.command == "check") return reply.send(check(call.args));
            // Starts out as success, so "install" skips the download step and goes straight on.
            // "download" stops after the first step, and "download_and_install" goes on to the
            // second only if the first succeeded.
            std::expected<void, std::string> done;
            if (call.command != "install") done = download(app, call, rid);
            if (done && call.command != "download") done = install(rid);
            if (done)
                reply.ok(nullptr);
            else
                reply.err(done.error());
        } catch (const std::exception& e) {
            reply.err(std::string("Update failed: ") + e.what());
        }
    });
    return true;
}

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
    return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace voxlane::framework::plugins
