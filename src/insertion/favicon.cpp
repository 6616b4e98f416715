/*
 * Looks up, downloads and stores one small icon file per domain, so that a captured context can
 * carry the icon's path. A cached file fills in the path at once; a miss starts a detached thread
 * whose result shows up only as a file that a later lookup can find. The thread works on its own
 * copies of the domain, folder and base address, so the cache folder is where it and its caller
 * meet. Expected failures travel as empty optionals or error texts and end in the log.
 */
#include "insertion/favicon.h"

#include <curl/curl.h>
#include <glib.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "db/database.h"
#include "db/private_files.h"
#include "framework/http_status.h"
#include "framework/log.h"

namespace voxlane::insertion {

namespace fs = std::filesystem;

namespace {

// Bounds the whole redirect chain, not one request: http_get turns it into a single deadline that
// its hops share.
constexpr long k_timeout_ms = 10'000;
constexpr int k_max_redirects = 10;
constexpr std::size_t k_min_body = 100;
// A 64-pixel icon is a few kilobytes; a larger answer is not one and must not fill the memory.
constexpr std::size_t k_max_body = 5u << 20;

std::shared_ptr<spdlog::logger> log() { return log::module("favicon"); }

struct UrlParts {
    std::string scheme;
    std::string host;
};

// Flags of 0 keep libcurl strict: a text without a scheme, such as "example.com", gives none
// rather than being completed by a guess.
std::optional<UrlParts> parse_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts out;
    char* part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
    out.scheme = part;
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return std::nullopt;
    out.host = part;
    curl_free(part);
    return out;
}

bool is_loopback_host(std::string_view host) {
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// https anywhere; plain http only to this machine.
std::optional<std::string> refused_address(const std::string& url) {
    // The result reads the other way round from a usual check: none lets the address through, a
    // text is the reason for turning it down.
    auto parts = parse_url(url);
    if (!parts) return "not a valid address: " + url;
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "http" && is_loopback_host(parts->host)) return std::nullopt;
    return "refusing to fetch over plain http from " + parts->host;
}

// What on_write collects for one request. The flag is needed because libcurl's error code for a
// short write does not tell an oversized answer from a failed append.
struct Body {
    std::string data;
    bool too_large = false;
};

// libcurl calls this for each received chunk and aborts the transfer when the returned count is
// smaller than the chunk.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    // Checked before the append, so the buffer stays within the limit: with 5,242,000 bytes held,
    // a chunk of 16,384 would make 5,258,384, above the 5,242,880 allowed, and is not added.
    if (body.data.size() + n > k_max_body) {
        body.too_large = true;
        return 0;
    }
    try {
        body.data.append(data, n);
    } catch (...) {
        return 0;  // never let an exception through libcurl
    }
    return n;
}

struct Answer {
    long status = 0;
    std::string body;
};

// One GET, following redirects by hand so that each hop passes the address rule.
std::expected<Answer, std::string> http_get(std::string url) {
    static std::once_flag curl_ready;
    // Several fetch threads can get here together; call_once lets one run libcurl's global set-up
    // while the others wait for it.
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Fixed before the loop so redirects cannot stretch the wait: if the first hop takes 4
    // seconds, the next gets at most the remaining 6.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_timeout_ms);
    for (int hop = 0;; ++hop) {
        if (auto refused = refused_address(url)) return std::unexpected("HTTP request failed: " + *refused);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Must return here rather than pass the value on: CURLOPT_TIMEOUT_MS takes 0 as no
        // time-out at all.
        if (left.count() <= 0) return std::unexpected("HTTP request failed: operation timed out");

        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) return std::unexpected("HTTP request failed: the HTTP client could not start");
        CURL* c = curl.get();
        Body body;
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        const CURLcode rc = curl_easy_perform(c);
        // Tested before rc, because the abort by on_write also makes rc an error, and its general
        // text would hide the reason.
        if (body.too_large)
            return std::unexpected("Failed to read response body: the answer is larger than " +
                                   std::to_string(k_max_body) + " bytes");
        if (rc != CURLE_OK)
            return std::unexpected("HTTP request failed: " +
                                   (error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
        Answer answer;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
        // libcurl gives the redirect target as an absolute address. The string belongs to this
        // hop's handle and is gone once the hop ends, which is why it is copied into url.
        char* next = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
        // A 3xx status without a redirect target, such as 304, goes back as an answer, and
        // fetch_favicon reports it as an HTTP error.
        if (answer.status >= 300 && answer.status < 400 && next != nullptr) {
            // hop counts from 0, so redirects answered on hops 0 to 9 are followed and one on hop
            // 10 fails: at most 11 requests in all.
            if (hop >= k_max_redirects) return std::unexpected("HTTP request failed: too many redirects");
            url = next;
            continue;
        }
        answer.body = std::move(body.data);
        return answer;
    }
}

std::optional<std::string> utf8_path(const fs::path& path) {
    const std::string& text = path.native();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    return text;
}

}  // namespace

FaviconSettings favicon_settings_from_environment() {
    FaviconSettings settings;
    if (const char* value = std::getenv("VOXLANE_FAVICON_URL"); value && *value) settings.base_url = value;
    return settings;
}

std::string favicon_file_name(std::string_view domain) {
    std::string out(domain);
    // Going byte by byte suits UTF-8 too: the bytes of a multi-byte character are 0x80 or above
    // and match none of these. "localhost:8080" becomes "localhost_8080".
    for (char& c : out) switch (c) {
            case ':':
            case '/':
            case '\\':
            case '?':
            case '*':
            case '"':
            case '<':
            case '>':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    return out;
}

std::optional<fs::path> favicon_file_path(const fs::path& cache_dir, std::string_view domain) {
    if (domain.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string name = favicon_file_name(domain) + ".png";
    const fs::path file(name);
    // The separators are replaced by now; this confirms that the finished name is still one
    // component before it is joined to cache_dir.
    if (file.filename() != file || name == "." || name == "..") return std::nullopt;
    return cache_dir / file;
}

std::optional<fs::path> favicon_cache_dir_in(const fs::path& data_dir) {
    const fs::path dir = data_dir / "favicon_cache";
    // The icons tell which sites the user dictates into: private like the history beside them.
    if (auto made = db::make_private_folder(dir); !made) {
        log()->error("Failed to create favicon cache directory: {}", made.error());
        return std::nullopt;
    }
    return dir;
}

std::optional<fs::path> favicon_cache_dir() {
    auto data_dir = db::app_data_folder();
    if (!data_dir) return std::nullopt;
    return favicon_cache_dir_in(*data_dir);
}

std::optional<std::string> get_cached_favicon_in(const fs::path& cache_dir, std::string_view domain) {
    auto file = favicon_file_path(cache_dir, domain);
    if (!file) return std::nullopt;
    std::error_code error;
    (void)fs::status(*file, error);
    if (error || !fs::exists(*file, error)) return std::nullopt;
    return utf8_path(*file);
}

std::optional<std::string> get_cached_favicon(std::string_view domain) {
    // Tested here as well as in favicon_file_path, so that such a domain returns before the folder
    // is created.
    if (domain.find('\0') != std::string_view::npos) return std::nullopt;
    auto dir = favicon_cache_dir();
    if (!dir) return std::nullopt;
    return get_cached_favicon_in(*dir, domain);
}

std::expected<std::string, std::string> fetch_favicon(std::string_view domain, const fs::path& cache_dir,
                                                      std::string_view base_url) {
    // Settled before the request, so a domain that cannot be stored costs no download.
    auto file = favicon_file_path(cache_dir, domain);
    if (!file) return std::unexpected(std::string("Invalid path"));
    std::string base(base_url);
    while (base.ends_with('/')) base.pop_back();
    const std::string url = base + "/s2/favicons?domain=" + std::string(domain) + "&sz=64";
    log()->info("Fetching favicon for {} from {}", domain, url);

    auto answer = http_get(url);
    if (!answer) return std::unexpected(answer.error());
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected("HTTP error: " + http_status_text(answer->status) + " for domain " +
                               std::string(domain));
    if (answer->body.size() < k_min_body)
        return std::unexpected("Favicon too small (" + std::to_string(answer->body.size()) +
                               " bytes), likely a placeholder");

    // Written beside and renamed into place, so a reader never finds half an icon.
    fs::path partial = *file;
    // "example.com.png" is first written as "example.com.png.part" in the same folder, because a
    // rename replaces its target in one step only within one file system.
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(answer->body.data(), static_cast<std::streamsize>(answer->body.size()));
        // Closing flushes what is still buffered, so it has to come before the test: a full disk
        // may show up only now.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return std::unexpected("Failed to write favicon to cache: " +
                                   std::error_code(errno, std::generic_category()).message());
        }
    }
    std::error_code error;
    fs::rename(partial, *file, error);
    if (error) {
        fs::remove(partial, error);
        return std::unexpected("Failed to write favicon to cache: " + error.message());
    }
    log()->info("Successfully cached favicon for {} at {}", domain, file->string());
    auto text = utf8_path(*file);
    if (!text) return std::unexpected(std::string("Invalid path"));
    return *text;
}

void spawn_favicon_fetch(std::string_view domain, framework::App& app) {
    if (get_cached_favicon(domain)) {
        log()->debug("Favicon for {} already cached, skipping fetch", domain);
        return;
    }
    auto dir = favicon_cache_dir();
    if (!dir) {
        log()->warn("Could not get favicon cache directory for {}", domain);
        return;
    }
    if (!favicon_file_path(*dir, domain)) {
        log()->warn("Refusing favicon fetch for an unusable domain name");
        return;
    }
    auto settings = app.states().get<FaviconSettings>();
    std::string base = settings ? settings->base_url : FaviconSettings{}.base_url;
    // The thread can outlive this call, so it owns its data: domain is only a view of the caller's
    // text, and app is not captured.
    std::thread([domain = std::string(domain), dir = *dir, base = std::move(base)] {
        // Linux allows 15 characters plus the ending NUL. This name has exactly 15; a longer one
        // would be refused and not set.
        pthread_setname_np(pthread_self(), "voxlane-favicon");
        try {
            auto fetched = fetch_favicon(domain, dir, base);
            if (!fetched) log()->warn("Failed to fetch favicon for {}: {}", domain, fetched.error());
        } catch (...) {
            // Nothing leaves a thread entry; a failed fetch only means no icon.
        }
    }).detach();
}

AppContext fetch_favicon_async(AppContext context, framework::App& app) {
    // This local hides the favicon logger function of the same name, so these lines appear under
    // app_context.
    auto log = log::module("app_context");
    if (!context.domain) return context;
    if (auto cached = get_cached_favicon(*context.domain)) {
        context.favicon_path = std::move(cached);
        log->debug("Using cached favicon for domain: {}", *context.domain);
        return context;
    }
    log->debug("Starting async favicon fetch for domain: {}", *context.domain);
    spawn_favicon_fetch(*context.domain, app);
    return context;
}

std::string http_status_text(long status) { return framework::http_status_text(status); }

}  // namespace voxlane::insertion
