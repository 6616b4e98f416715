/*
 * Turns a finished recording into an optional file on disk, the values for its history row and a
 * pending upload. write_audio_locally reads the user's retention, writes the file and claims the
 * upload slot; start_audio_upload later moves the job to the background task. In between, a
 * LocalRecording owns the slot and gives it back when it is destroyed, discarded or overwritten. A
 * failed file write does not stop the upload. The date helpers work on whole seconds plus
 * nanoseconds, so distant expiry dates do not overflow.
 */
#include "audio/audio_persistence.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "audio/audio_retry_queue.h"
#include "audio/audio_upload.h"
#include "db/db_state.h"
#include "db/local_audio.h"
#include "db/settings_store.h"
#include "framework/json_input.h"
#include "framework/log.h"
#include "framework/process_flags.h"

namespace voxlane::audio {

namespace {

constexpr std::uint32_t k_default_days = 14;
constexpr std::int64_t k_seconds_per_day = 86'400;
// 9999-12-31T23:59:59 UTC, the last second RFC 3339's four-digit year can write.
constexpr std::int64_t k_last_writable_second = 253'402'300'799;

std::shared_ptr<spdlog::logger> log() { return log::module("audio_persistence"); }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. Years then start in March and the leap day comes last, so month
    // lengths need no leap-year case.
    z += 719468;
    // Eras are 400-year blocks of 146097 days. The offset for negative values makes the division
    // round down, which keeps doe within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 0 (1970-01-01) gives era 4, doe 135080, yoe 369, doy 306
    // and mp 10, hence January 1; the year, 1969 so far, is raised below because January and
    // February belong to the next civil year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

}  // namespace

std::optional<AudioRetention> parse_audio_retention(std::string_view value) {
    auto json = framework::parse_json_input(value);
    if (!json || !json->is_object()) return std::nullopt;
    auto member = json->find("audio_retention");
    if (member == json->end() || !member->is_string()) return std::nullopt;
    const std::string& s = member->get_ref<const std::string&>();
    // Tested before the digits, which would otherwise read it as a retention of zero days.
    if (s == "0") return AudioRetention{.retention_days = std::nullopt, .privacy_mode = true};
    if (s == "never") return AudioRetention{};
    std::size_t digits = 0;
    std::uint64_t count = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
        count = count * 10 + static_cast<unsigned>(s[digits] - '0');
        // Checked at each digit, so the 64-bit count cannot wrap however long the digit string is.
        if (count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    const std::string_view unit = std::string_view(s).substr(digits);
    // "2w" gives 14 and "3mo" gives 90; another suffix leaves the count as days.
    if (unit == "w")
        count *= 7;
    else if (unit == "mo")
        count *= 30;
    // The multiplier can push a count that passed the digit check over the limit: "700000000w"
    // would be 4,900,000,000 days.
    if (count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return AudioRetention{.retention_days = static_cast<std::uint32_t>(count), .privacy_mode = false};
}

AudioRetention get_audio_retention(framework::App& app, std::string_view user_id) {
    auto state = app.states().get<db::DbState>();
    if (!state) {
        log()->warn("[AudioPersistence] DbState not yet initialized — using default retention");
        return {};
    }
    const std::string key = fmt::format("retention_settings_{}", user_id);
    // Held until the function returns, so the read below runs under the lock; it is released
    // before write_audio_locally goes on to write the file.
    auto lock = state->lock();
    if (!lock) {
        log()->warn("[AudioPersistence] db lock failed: {} — using default retention", lock.error());
        return {};
    }
    auto value = db::read_setting(lock->connection(), key);
    // A failed read and a setting that was never stored both give the default, without a log
    // record.
    if (!value || !*value) return {};
    return parse_audio_retention(**value).value_or(AudioRetention{});
}

namespace {

// Whole seconds and nanoseconds since the epoch, the nanoseconds in [0, 1e9).
struct EpochInstant {
    std::int64_t seconds = 0;
    std::int64_t nanos = 0;
};

EpochInstant epoch_instant(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(at.time_since_epoch());
    EpochInstant out{duration_cast<std::chrono::seconds>(since_epoch).count(), 0};
    out.nanos = (since_epoch - std::chrono::seconds(out.seconds)).count();
    // The cast to seconds truncates toward zero, so instants before 1970 leave a negative
    // remainder. A quarter second before the epoch becomes second -1 with 750,000,000 ns.
    if (out.nanos < 0) {
        out.nanos += 1'000'000'000;
        --out.seconds;
    }
    return out;
}

std::string format_utc(EpochInstant at) {
    // expiry_text can get here: the largest day count lies millions of years ahead. The fraction
    // is dropped along with the excess.
    if (at.seconds > k_last_writable_second) at = {k_last_writable_second, 0};
    std::int64_t day = at.seconds / k_seconds_per_day;
    std::int64_t in_day = at.seconds % k_seconds_per_day;
    // Division truncates here too. Second -1 would be day 0 with -1 s; borrowing a day makes it
    // day -1 at 23:59:59.
    if (in_day < 0) {
        in_day += k_seconds_per_day;
        --day;
    }
    std::int64_t year = 0;
    unsigned month = 0, mday = 0;
    civil_from_days(day, year, month, mday);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, mday, in_day / 3600,
                                   in_day / 60 % 60, in_day % 60);
    // The shortest of the three widths that loses nothing is used, with zeros padded in front:
    // 500,000,000 ns gives ".500", 250,000 gives ".000250" and 1,500 gives ".000001500".
    if (at.nanos != 0) {
        if (at.nanos % 1'000'000 == 0)
            text += fmt::format(".{:03}", at.nanos / 1'000'000);
        else if (at.nanos % 1'000 == 0)
            text += fmt::format(".{:06}", at.nanos / 1'000);
        else
            text += fmt::format(".{:09}", at.nanos);
    }
    return text + "+00:00";
}

}  // namespace

std::string utc_timestamp_text(std::chrono::system_clock::time_point at) { return format_utc(epoch_instant(at)); }

std::string expiry_text(std::chrono::system_clock::time_point now, std::uint32_t days) {
    // Days are added in seconds: a nanosecond time point would overflow long before 2^32 days.
    EpochInstant at = epoch_instant(now);
    // At most about 3.7e14 seconds are added, far inside 64 bits.
    at.seconds += static_cast<std::int64_t>(days) * k_seconds_per_day;
    return format_utc(at);
}

LocalRecording::LocalRecording() = default;
LocalRecording::LocalRecording(PersistedAudio persisted, std::unique_ptr<UploadJob> upload,
                               std::optional<std::string> write_error)
    : m_persisted(std::move(persisted)), m_upload(std::move(upload)), m_write_error(std::move(write_error)) {}
// Moving empties the source's job pointer, so just one of the two objects releases the slot.
LocalRecording::LocalRecording(LocalRecording&&) noexcept = default;
// Written by hand because a defaulted one would drop the old job without releasing its slot. The
// self-check keeps an object from giving up a slot it still holds.
LocalRecording& LocalRecording::operator=(LocalRecording&& other) noexcept {
    if (this != &other) {
        if (m_upload) release_upload_slot(m_upload->transcription_id);
        m_persisted = std::move(other.m_persisted);
        m_upload = std::move(other.m_upload);
        m_write_error = std::move(other.m_write_error);
    }
    return *this;
}
LocalRecording::~LocalRecording() {
    if (m_upload) release_upload_slot(m_upload->transcription_id);
}

void LocalRecording::discard() {
    if (m_persisted.audio_file_path) {
        std::error_code ignored;
        std::filesystem::remove(m_persisted.audio_file_path->substr(std::string_view("local://").size()), ignored);
    }
    m_persisted = {};
    // Released before the reset, since the id lives in the job. Afterwards the pointer is null, so
    // the destructor does not release the slot again.
    if (m_upload) release_upload_slot(m_upload->transcription_id);
    m_upload.reset();
}

LocalRecording write_audio_locally(framework::App& app, std::string transcription_id, std::string user_id,
                                   std::vector<std::uint8_t> pcm, std::uint32_t sample_rate,
                                   std::uint64_t duration_ms) {
    if (user_id.empty()) {
        log()->warn("[AudioPersistence] No user id — skipping persist for {}", transcription_id);
        return {};
    }
    // The tutorial's practice dictations get no history row, so a file or upload of theirs would be
    // one the user never sees and no sweep ever removes.
    if (TUTORIAL_MODE.load()) {
        log()->info("[AudioPersistence] Tutorial mode — skipping persist for {}", transcription_id);
        return {};
    }
    const AudioRetention retention = get_audio_retention(app, user_id);
    PersistedAudio persisted;
    std::optional<std::string> write_error;
    // Privacy mode skips just the file. The job is still created below and carries the retention
    // with it.
    if (!retention.privacy_mode) {
        auto written = db::write_local_audio(app, transcription_id, pcm);
        // After a failed write the path, size and expiry stay absent, but the samples still go to
        // the upload.
        if (!written) {
            log()->error("[AudioPersistence] Failed to save audio locally for {}: {}", transcription_id,
                         written.error());
            write_error = written.error();
        } else {
            persisted.audio_file_path = "local://" + written->string();
            persisted.audio_size_bytes = static_cast<std::int64_t>(pcm.size());
            if (retention.retention_days)
                persisted.audio_expires_at =
                    expiry_text(std::chrono::system_clock::now(), *retention.retention_days);
        }
    }
    // The slot is taken before the transcription's row can exist, so the retry queue never starts a
    // second upload of this recording while the first is still trying.
    if (!claim_upload_slot(transcription_id)) {
        log()->warn("[AudioPersistence] Upload of {} already running — not starting another",
                    transcription_id);
        // The local copy just written stays and is reported; the null job means this object has no
        // slot to release.
        return LocalRecording(std::move(persisted), nullptr, std::move(write_error));
    }
    // The samples and ids are moved only here, after the file write, the claim and the log records
    // have used them. From now on the returned object must release the slot.
    return LocalRecording(std::move(persisted),
                          std::make_unique<UploadJob>(UploadJob{.transcription_id = std::move(transcription_id),
                                                                .user_id = std::move(user_id),
                                                                .pcm = std::move(pcm),
                                                                .retention = retention,
                                                                .duration_ms = duration_ms,
                                                                .sample_rate = sample_rate}),
                          std::move(write_error));
}

void start_audio_upload(framework::App& app, LocalRecording recording) {
    if (!recording.m_upload) return;
    // The slot goes over to the upload task, which releases it when it ends.
    UploadJob job = std::move(*recording.m_upload);
    // Without this the recording's destructor would also release the slot, while the task is using
    // it and with an id that has been moved away.
    recording.m_upload.reset();
    upload_audio_with_retries(app, std::move(job));
}

PersistedAudio persist_audio_locally(framework::App& app, std::string transcription_id, std::string user_id,
                                     std::vector<std::uint8_t> pcm, std::uint32_t sample_rate,
                                     std::uint64_t duration_ms) {
    LocalRecording recording = write_audio_locally(app, std::move(transcription_id), std::move(user_id),
                                                   std::move(pcm), sample_rate, duration_ms);
    // Copied first, because the next call moves the recording away.
    PersistedAudio persisted = recording.persisted();
    start_audio_upload(app, std::move(recording));
    return persisted;
}

}  // namespace voxlane::audio
