/*
 * Performs one blocking GET with libcurl and returns the final status with the whole body in
 * memory. https_get refuses an address that is not https, sets up the handle and runs it;
 * meanwhile libcurl passes the body piece by piece to on_write, which calls start before it keeps
 * the first piece. All three work on one Transfer on https_get's stack, so the request's callbacks
 * run on the calling thread and are over when it returns. An HTTP error status is a normal result,
 * left for the caller to judge.
 */
#include "framework/plugins/updater/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace voxlane::framework::plugins {

namespace {

struct Transfer {
    const HttpsRequest* request;
    CURL* curl;
    HttpsResponse response;
    bool started = false;
    bool success = false;  // a 2xx answer: only its body counts as progress
    bool too_large = false;
};

// Runs at the first piece of the body, or after the transfer when no body came; `started` turns
// later calls into no-ops. on_start is called for a 2xx answer only: a 404 leaves `success` false,
// so its error page reports no progress.
void start(Transfer& t) {
    if (t.started) return;
    t.started = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.success = status >= 200 && status < 300;
    if (!t.success || !t.request->on_start) return;
    curl_off_t length = -1;
    // libcurl gives -1 when the server announced no length, which becomes nullopt; an announced 0
    // stays 0.
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.request->on_start(length >= 0 ? std::optional<std::uint64_t>(std::uint64_t(length)) : std::nullopt);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body cannot grow past the limit: with max_body 1048576 and
    // 1048000 bytes held, a piece of 1000 bytes is refused.
    if (t.response.body.size() + n > t.request->max_body) {
        t.too_large = true;
        return 0;  // aborts the transfer
    }
    try {
        start(t);
        t.response.body.append(data, n);
        if (t.success && t.request->on_chunk) t.request->on_chunk(n);
    } catch (...) {
        return 0;  // never let an exception through libcurl
    }
    return n;
}

bool is_https(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    bool https = std::string(scheme) == "https";
    curl_free(scheme);
    return https;
}

}  // namespace

std::expected<HttpsResponse, std::string> https_get(const HttpsRequest& request) {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!is_https(request.url)) return std::unexpected(request.url + " is not an https address");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected("the HTTP client could not start");
    Transfer t{&request, curl.get(), {}};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (auto& [name, value] : request.headers) {
        auto* next = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (next == nullptr) return std::unexpected("the HTTP client is out of memory");
        // curl_slist_append returns the same head for a list that already has entries, so the old
        // pointer is released first; reset alone would free the list just extended.
        headers.release();
        headers.reset(next);
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(request.connect_timeout.count()));
    // A stalled transfer ends instead of hanging the update for ever.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    CURLcode rc = curl_easy_perform(c);
    // Tested before rc, because the aborted write also makes libcurl fail, with a text that does
    // not name the limit.
    if (t.too_large)
        return std::unexpected("the answer is larger than " + std::to_string(request.max_body) + " bytes");
    if (rc != CURLE_OK)
        return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
    start(t);  // an empty body still starts (and so announces its zero length)
    return std::move(t.response);
}

}  // namespace voxlane::framework::plugins
