/*
 * Turns raw 16-bit mono samples into a WAV file, posts it with its details as a multipart form
 * through libcurl, and returns the service's parsed reply or an error text. `upload_audio` blocks
 * its caller and works in a fixed order: token, WAV, form, address check, request, status, reply.
 * A failure in one step returns at once, so nothing is sent unless the steps before the request
 * succeeded. Separately, a process-wide set of transcription ids behind one mutex records which
 * recordings are being uploaded, so that callers can avoid doing the same one twice.
 */
#include "audio/audio_upload.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "framework/http_status.h"
#include "framework/json_input.h"
#include "framework/utf8_text.h"

namespace voxlane::audio {

namespace {

// WAV stores numbers with the low byte first: 0x1234 is written as 34 12. The caller must have
// sized `out` to hold both bytes.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xff);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    // Shifts by 0, 8, 16 and 24 bits, low byte first: 16000 is 0x3E80 and is written as 80 3E 00
    // 00.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xff);
}

// The array type accepts a literal of exactly four characters plus its terminator, which is not
// written.
void put_tag(std::vector<std::uint8_t>& out, std::size_t at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(tag[i]);
}

bool is_loopback_host(std::string host) {
    // An IPv6 host comes in brackets in a URL; [::1] becomes ::1 for the comparison below.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 as curl normalises it: four decimal parts.
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Catches text after the fourth number. For 127.0.0.1.example the scan fills five fields
    // instead of four, so the name is not taken for a loopback address.
    char tail = 0;
    return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 &&
           c < 256 && d < 256;
}

// Plain http would carry the bearer token in the clear: it is only for this machine's own addresses.
std::expected<void, std::string> check_address(const std::string& url) {
    // Parsed with libcurl's own URL parser and not by hand, as libcurl also performs the transfer.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return std::unexpected(std::string("out of memory"));
    if (auto rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
        return std::unexpected(fmt::format("invalid URL: {}", curl_url_strerror(rc)));
    // Returns an empty text when the part is absent. libcurl allocates the value, so it is copied
    // and then freed; curl_free accepts null.
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(parsed.get(), which, &value, 0) == CURLUE_OK && value) text = value;
        curl_free(value);
        return text;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme == "https") return {};
    if (scheme == "http") {
        if (is_loopback_host(part(CURLUPART_HOST))) return {};
        return std::unexpected(std::string("plain http is allowed only for loopback addresses"));
    }
    return std::unexpected(fmt::format("unsupported URL scheme \"{}\"", scheme));
}

// libcurl's progress callback: non-zero ends the transfer.
int abort_when_cancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // `cancelled` is the address of the caller's function object, set as XFERINFODATA in
    // `upload_audio`. A check that throws counts as a cancellation.
    try {
        return (*static_cast<const std::function<bool()>*>(cancelled))() ? 1 : 0;
    } catch (...) {
        return 1;  // never let an exception through libcurl
    }
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    try {
        // The block has no terminating zero, so its length is passed along. A reply can arrive in
        // several blocks, hence the append.
        static_cast<std::string*>(out)->append(data, size * count);
    } catch (...) {
        // Reporting fewer bytes than were delivered makes libcurl end the transfer with a write
        // error.
        return 0;  // never let an exception through libcurl
    }
    return size * count;
}

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// The form's parts, in the order the service reads them.
std::expected<std::unique_ptr<curl_mime, MimeDeleter>, std::string> build_form(
    CURL* curl, const AudioUpload& upload, const std::vector<std::uint8_t>& wav) {
    // Owned from the start, so the early returns below free the parts added so far.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl));
    if (!mime) return std::unexpected(std::string("out of memory"));
    auto text_part = [&](const char* name, const std::string& value) -> std::expected<void, std::string> {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        if (!part) return std::unexpected(std::string("out of memory"));
        if (auto rc = curl_mime_name(part, name); rc != CURLE_OK)
            return std::unexpected(curl_easy_strerror(rc));
        // libcurl copies the bytes, so the temporary strings passed in below may die after the
        // call. The explicit size also keeps zero bytes inside a value.
        if (auto rc = curl_mime_data(part, value.data(), value.size()); rc != CURLE_OK)
            return std::unexpected(curl_easy_strerror(rc));
        return {};
    };
    // `built` carries the first error along: once a part fails, the later ones are skipped and
    // that error is returned.
    std::expected<void, std::string> built = text_part("user_id", upload.user_id);
    if (built) built = text_part("transcription_id", upload.transcription_id);
    if (built) built = text_part("audio_duration_ms", std::to_string(upload.duration_ms));
    if (built) built = text_part("privacy_mode", upload.privacy_mode ? "true" : "false");
    if (built && upload.retention_days)
        built = text_part("retention_days", std::to_string(*upload.retention_days));
    if (!built) return std::unexpected(built.error());
    curl_mimepart* file = curl_mime_addpart(mime.get());
    if (!file) return std::unexpected(std::string("out of memory"));
    CURLcode rc = curl_mime_name(file, "file");
    // Also a copy, so the form does not depend on `wav` staying alive.
    if (rc == CURLE_OK) rc = curl_mime_data(file, reinterpret_cast<const char*>(wav.data()), wav.size());
    // With a file name the part is sent as a file upload and not as a plain form field.
    if (rc == CURLE_OK) rc = curl_mime_filename(file, "recording.wav");
    if (rc == CURLE_OK) rc = curl_mime_type(file, "audio/wav");
    if (rc != CURLE_OK) return std::unexpected(curl_easy_strerror(rc));
    return mime;
}

}  // namespace

// Puts a 44-byte header before the samples, which must already be 16-bit, mono and low byte first,
// as they are copied unchanged. One second at 16000 Hz is 32000 bytes: the file becomes 32044
// bytes long, with 32036 in the RIFF size field and 32000 in the data size field.
std::vector<std::uint8_t> pcm16_to_wav(const std::vector<std::uint8_t>& pcm, std::uint32_t sample_rate) {
    std::vector<std::uint8_t> wav(44 + pcm.size());
    const auto n = static_cast<std::uint32_t>(pcm.size());
    put_tag(wav, 0, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 44 - 8 = 36 plus the samples.
    put_u32(wav, 4, n + 36);
    put_tag(wav, 8, "WAVE");
    put_tag(wav, 12, "fmt ");
    put_u32(wav, 16, 16);
    put_u16(wav, 20, 1);  // integer PCM
    put_u16(wav, 22, 1);  // mono
    put_u32(wav, 24, sample_rate);
    // Bytes per second: one channel of 2 bytes per sample, so 16000 Hz gives 32000.
    put_u32(wav, 28, sample_rate * 2);
    put_u16(wav, 32, 2);
    put_u16(wav, 34, 16);
    put_tag(wav, 36, "data");
    put_u32(wav, 40, n);
    std::copy(pcm.begin(), pcm.end(), wav.begin() + 44);
    return wav;
}

std::expected<AudioUploadResponse, std::string> parse_upload_response(std::string_view body) {
    auto json = framework::parse_json_input(body);
    if (!json) return std::unexpected(json.error());
    if (!json->is_object()) return std::unexpected(std::string("the reply is not a JSON object"));
    const auto& o = *json;
    // Null means the member is absent. A member that holds a JSON null gives a valid pointer, so
    // the two cases can be told apart.
    auto member = [&](const char* name) -> const nlohmann::json* {
        auto it = o.find(name);
        return it == o.end() ? nullptr : &*it;
    };
    auto missing = [](const char* name) { return fmt::format("missing field `{}`", name); };
    auto mistyped = [](const char* name, const char* type) {
        return fmt::format("field `{}` is not {}", name, type);
    };
    AudioUploadResponse out;
    for (auto [name, into] : {std::pair{"id", &out.id}, std::pair{"file_path", &out.file_path}}) {
        const auto* value = member(name);
        if (!value) return std::unexpected(missing(name));
        if (!value->is_string()) return std::unexpected(mistyped(name, "a string"));
        *into = value->get<std::string>();
    }
    const auto* size = member("file_size_bytes");
    if (!size) return std::unexpected(missing("file_size_bytes"));
    // The library calls unsigned numbers integers too, so the first test singles out negative
    // ones. Unsigned values pass up to 9223372036854775807; one more, or a fraction such as 12.5,
    // is refused.
    if (size->is_number_integer() && !size->is_number_unsigned())
        out.file_size_bytes = size->get<std::int64_t>();
    else if (size->is_number_unsigned() &&
             size->get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        out.file_size_bytes = static_cast<std::int64_t>(size->get<std::uint64_t>());
    else
        return std::unexpected(mistyped("file_size_bytes", "an integer within 64 bits"));
    // The one optional member: absent and null both leave `expires_at` unset.
    if (const auto* expires = member("expires_at"); expires && !expires->is_null()) {
        if (!expires->is_string()) return std::unexpected(mistyped("expires_at", "a string or null"));
        out.expires_at = expires->get<std::string>();
    }
    const auto* privacy = member("privacy_mode");
    if (!privacy) return std::unexpected(missing("privacy_mode"));
    if (!privacy->is_boolean()) return std::unexpected(mistyped("privacy_mode", "a bool"));
    out.privacy_mode = privacy->get<bool>();
    return out;
}

std::expected<AudioUploadResponse, std::string> upload_audio(const AudioUploadSettings& settings,
                                                             const AudioUpload& upload,
                                                             const std::vector<std::uint8_t>& pcm,
                                                             const std::function<bool()>& cancelled) {
    static std::once_flag curl_ready;
    // libcurl's global set-up has to come before the first handle. call_once makes parallel
    // uploads wait until it is done.
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // Asked for on each call, so a repeated upload can use a renewed token.
    const std::optional<std::string> token = settings.auth_token ? settings.auth_token() : std::nullopt;
    if (!token) return std::unexpected(std::string("no auth token available"));
    const std::vector<std::uint8_t> wav = pcm16_to_wav(pcm, upload.sample_rate);

    // Declared before the form and the header list, so it is destroyed after them. The form was
    // created for this handle.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::unexpected(std::string("failed to build http client: the HTTP client could not start"));
    CURL* c = curl.get();
    auto form = build_form(c, upload, wav);
    if (!form) return std::unexpected(fmt::format("failed to build mime part: {}", form.error()));

    const std::string url = fmt::format("{}/storage/audio", settings.base_url ? settings.base_url() : "");
    // Checked before the token is put into a header or a connection is opened.
    if (auto allowed = check_address(url); !allowed)
        return std::unexpected(fmt::format("upload request failed: {}", allowed.error()));

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    // "Expect:" without a value removes the header libcurl may add to larger posts, which would
    // make it wait for the server's go-ahead before sending the body.
    for (const std::string& line : {"Authorization: Bearer " + *token, std::string("Expect:")}) {
        // On failure the old list is untouched and still owned by `headers`. On success the result
        // may be the same head as before, so ownership is released first; otherwise reset() would
        // free the list it is about to hold.
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return std::unexpected(std::string("failed to build http client: out of memory"));
        (void)headers.release();
        headers.reset(next);
    }
    std::string body;
    // Empty at first, so an empty buffer after a failure means libcurl gave no details and the
    // general text for the code is used.
    char error[CURL_ERROR_SIZE] = {};
    // No verbose mode and no debug callback: the Authorization header must never reach a log.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to an address `check_address` has not seen. It is not followed, and a
    // 302 ends as a failed upload at the status check.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(settings.request_timeout).count()));
    // Keeps libcurl from using signals for time-outs, as needed when transfers run on several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps only the pointers to the header list and the form, so both must live until the
    // transfer is over.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, form->get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (cancelled) {
        // Asked several times a second while the request runs, also while it waits for the reply.
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &abort_when_cancelled);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled);
        // libcurl calls the progress function only when this option is switched off.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    // CURLE_OK only says that a reply came in; an HTTP error status is handled further down.
    if (const CURLcode rc = curl_easy_perform(c); rc != CURLE_OK) {
        if (rc == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string("upload request failed: cancelled"));
        return std::unexpected(
            fmt::format("upload request failed: {}",
                        error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("upload failed: HTTP {} — {}", framework::http_status_text(status),
                                           framework::sanitise_utf8(body)));
    auto reply = parse_upload_response(body);
    // A 2xx reply that cannot be parsed is still a failure for the caller, who needs the file path
    // from it.
    if (!reply) return std::unexpected(fmt::format("failed to parse upload response: {}", reply.error()));
    return reply;
}

namespace {
std::mutex& slots_mutex() {
    static std::mutex mutex;
    return mutex;
}
// Use only while holding `slots_mutex`; the set has no lock of its own.
std::set<std::string>& slots() {
    static std::set<std::string> ids;
    return ids;
}
}  // namespace

// True only for the caller that added the id; a second claim gets false until the slot is
// released. The set keeps no owner and no count, so only the claimer, or the task it hands the
// slot to, may release it.
bool claim_upload_slot(const std::string& transcription_id) {
    std::lock_guard lock(slots_mutex());
    return slots().insert(transcription_id).second;
}

void release_upload_slot(const std::string& transcription_id) {
    std::lock_guard lock(slots_mutex());
    // Erasing an id that is not in the set does nothing.
    slots().erase(transcription_id);
}

}  // namespace voxlane::audio
