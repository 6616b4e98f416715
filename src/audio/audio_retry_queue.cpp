/*
 * Uploads recorded audio to the service from background tasks and, on success, points the
 * transcription's database row at the uploaded copy. A fresh recording enters as an `UploadJob`
 * and is passed from attempt to attempt through timers, while a periodic sweep reads rows that
 * still have a local file and starts a single upload for each one it can claim. Both roads share
 * the per-transcription upload slot: it is claimed before the upload task starts and held across
 * waits, so the sweep leaves a recording alone while its first upload is under way. Both also
 * watch for the runtime stopping and then leave the row as it is.
 */
#include "audio/audio_retry_queue.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "audio/audio_upload.h"
#include "db/db_state.h"
#include "db/local_audio.h"
#include "db/transcription_store.h"
#include "framework/log.h"

namespace voxlane::audio {

namespace {

// How long a successful first upload waits for the transcription's row, which is saved while the
// upload runs: without it the row would keep its local path and be uploaded a second time.
constexpr int k_row_wait_tries = 40;
// With 40 tries left at the start, the wait adds up to about 4 seconds (40 x 100 ms) after the
// first update.
constexpr std::chrono::milliseconds k_row_wait{100};

std::shared_ptr<spdlog::logger> retry_log() { return log::module("audio_persistence"); }

// Never returns null: while no settings are registered, callers share one default-constructed
// object.
std::shared_ptr<const AudioUploadSettings> settings_of(framework::App& app) {
    if (auto settings = app.states().get<AudioUploadSettings>()) return settings;
    static const auto none = std::make_shared<const AudioUploadSettings>();
    return none;
}

// A text in the debug notation of an optional value: Some("...") with quotes and backslashes escaped.
std::string some_debug(const std::string& text) {
    std::string out = "Some(\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\")";
}

// Privacy mode overrides the retention period: with privacy on and 30 days set, no day count is
// passed on, and the form then has no retention_days part.
AudioUpload upload_of(const UploadJob& job) {
    return {.user_id = job.user_id,
            .transcription_id = job.transcription_id,
            .duration_ms = job.duration_ms,
            .sample_rate = job.sample_rate,
            .privacy_mode = job.retention.privacy_mode,
            .retention_days = job.retention.privacy_mode ? std::nullopt : job.retention.retention_days};
}

// Points the row at the service's copy. While no row matches yet, tries again a bounded number of
// times, keeping the slot, then releases it.
void apply_first_upload(framework::App& app, std::shared_ptr<const UploadJob> job, AudioUploadResponse reply,
                        int tries_left) {
    // Without a database there is nothing to wait for, so the function falls through to releasing
    // the slot.
    auto state = app.states().get<db::DbState>();
    bool retry = false;
    if (state) {
        auto updated = db::update_audio_metadata(*state, job->user_id, job->transcription_id, reply.file_path,
                                                 reply.file_size_bytes, reply.expires_at);
        // The update has three outcomes. An error is final, true means the row was changed, and
        // only false, no matching row yet, is worth another try.
        retry = updated && !*updated && tries_left > 0;
    }
    // A quitting program waits no more: the row keeps its local path and the next run's retry queue
    // uploads the recording again.
    if (!retry || app.runtime().stopping()) {
        release_upload_slot(job->transcription_id);
        return;
    }
    // The slot stays claimed during this wait, so a sweep that finds the row in the meantime
    // cannot start a second upload of it.
    app.runtime().after(k_row_wait,
                        [&app, job = std::move(job), reply = std::move(reply), tries_left]() mutable {
                            apply_first_upload(app, std::move(job), std::move(reply), tries_left - 1);
                        });
}

// While the program quits, uploads still queued do not start and the running one ends early: the
// rows keep their local copies, which the next run's retry queue uploads.
bool quitting(framework::App& app, const std::string& transcription_id) {
    // More than a test: when it returns true the slot has already been released, so the caller
    // must return at once and not touch the slot again.
    if (!app.runtime().stopping()) return false;
    retry_log()->info("[AudioPersistence] Quitting: upload of {} left for the next start", transcription_id);
    release_upload_slot(transcription_id);
    return true;
}

std::function<bool()> cancelled_by_quit(framework::App& app) {
    return [&app] { return app.runtime().stopping(); };
}

// Runs one attempt as an upload task. A failed attempt hands the same job, slot still claimed, to
// a timer that calls this function with the next number; the chain ends in success, in the last
// failure or in quitting, and the slot is released there.
void attempt_upload(framework::App& app, std::shared_ptr<const UploadJob> job, int attempt) {
    app.runtime().spawn_upload([&app, job = std::move(job), attempt]() mutable {
        if (quitting(app, job->transcription_id)) return;
        const auto settings = settings_of(app);
        auto reply = upload_audio(*settings, upload_of(*job), job->pcm, cancelled_by_quit(app));
        if (reply) {
            const auto size = reply->file_size_bytes;
            // Copied before `job` and `reply` are moved away in the next call, because the log
            // line after it still needs the id and the size.
            const std::string id = job->transcription_id;
            apply_first_upload(app, std::move(job), std::move(*reply), k_row_wait_tries);
            retry_log()->info("[AudioPersistence] Uploaded {} on attempt {} ({} bytes)", id, attempt, size);
            return;
        }
        // An upload cut short by quitting also comes back as an error. Checking here keeps it from
        // being logged and counted as a failed attempt.
        if (quitting(app, job->transcription_id)) return;
        retry_log()->warn("[AudioPersistence] Upload attempt {}/{} failed for {}: {}", attempt,
                          k_max_upload_attempts, job->transcription_id, reply.error());
        if (attempt < k_max_upload_attempts) {
            app.runtime().after(settings->retry_wait * attempt,
                                [&app, job = std::move(job), attempt]() mutable {
                                    attempt_upload(app, std::move(job), attempt + 1);
                                });
            return;
        }
        retry_log()->error(
            "[AudioPersistence] All {} upload attempts failed for {} — leaving local copy for retry queue. "
            "Last error: {}",
            k_max_upload_attempts, job->transcription_id, some_debug(reply.error()));
        // From here on a sweep can claim the recording, whose row still names the local copy.
        release_upload_slot(job->transcription_id);
    });
}

// The whole file, or the errno of the failed open or read.
std::expected<std::vector<std::uint8_t>, std::error_code> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered data; this is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close(), which may overwrite errno.
            const std::error_code error(errno, std::generic_category());
            ::close(fd);
            return std::unexpected(error);
        }
        // Zero means end of file. An empty file therefore yields an empty vector and not an error.
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

// A one-shot timer that arms itself again after the sweep. The first sweep comes one full period
// after the start, and sweeps of this chain do not overlap.
void schedule_sweep(framework::App& app, std::chrono::milliseconds period) {
    app.runtime().after(period, [&app, period] {
        sweep_audio_retry_queue(app);
        schedule_sweep(app, period);
    });
}

}  // namespace

// The job is put behind a shared pointer so that the attempts and timers pass on one copy of the
// audio.
void upload_audio_with_retries(framework::App& app, UploadJob job) {
    attempt_upload(app, std::make_shared<const UploadJob>(std::move(job)), 1);
}

void retry_upload_row(framework::App& app, std::string user_id, std::string transcription_id,
                      std::vector<std::uint8_t> bytes, std::optional<std::int64_t> duration_ms,
                      AudioRetention retention) {
    // A missing, zero or negative duration is sent as 0: -5 gives 0, 1500 stays 1500. The check
    // comes before the cast, which would turn a negative number into a huge unsigned one.
    auto job = std::make_shared<const UploadJob>(UploadJob{
        .transcription_id = std::move(transcription_id),
        .user_id = std::move(user_id),
        .pcm = std::move(bytes),
        .retention = retention,
        .duration_ms = duration_ms && *duration_ms > 0 ? static_cast<std::uint64_t>(*duration_ms) : 0,
        .sample_rate = 16000});
    app.runtime().spawn_upload([&app, job] {
        if (quitting(app, job->transcription_id)) return;
        auto reply = upload_audio(*settings_of(app), upload_of(*job), job->pcm, cancelled_by_quit(app));
        // Only a failed upload is dropped for quitting; one that got through is still written to
        // the row below.
        if (!reply && quitting(app, job->transcription_id)) return;
        if (reply) {
            if (auto state = app.states().get<db::DbState>())
                (void)db::update_audio_metadata(*state, job->user_id, job->transcription_id, reply->file_path,
                                                reply->file_size_bytes, reply->expires_at);
            retry_log()->info("[AudioPersistence] Retry-queue upload succeeded for {}",
                              job->transcription_id);
        } else {
            retry_log()->warn("[AudioPersistence] Retry-queue upload failed for {}: {}",
                              job->transcription_id, reply.error());
        }
        // Released after success and failure alike. After a failure the row still points at its
        // local file, so a later sweep can pick it up.
        release_upload_slot(job->transcription_id);
    });
}

// Claims a slot per row, reads the local file and hands the bytes to `retry_upload_row`, whose
// task then owns the slot. Paths that stop before that hand-over release the slot here.
void sweep_audio_retry_queue(framework::App& app) {
    const auto settings = settings_of(app);
    const std::optional<std::string> user_id = settings->user_id ? settings->user_id() : std::nullopt;
    if (!user_id) return;
    auto state = app.states().get<db::DbState>();
    if (!state) return;
    auto rows = db::get_local_audio_rows(*state, *user_id, k_retry_min_age_seconds, k_retry_rows_per_sweep);
    if (!rows) {
        retry_log()->warn("[AudioPersistence] Retry queue sweep error: {}", rows.error());
        return;
    }
    if (rows->empty()) return;
    retry_log()->info("[AudioPersistence] Retry queue found {} local-only rows for {}", rows->size(),
                      *user_id);
    const AudioRetention retention = get_audio_retention(app, *user_id);
    for (auto& row : *rows) {
        // Claimed before the file is read, so a recording already being uploaded costs no disk
        // access.
        if (!claim_upload_slot(row.id)) continue;
        auto dir = db::get_audio_dir(app);
        if (!dir) {
            retry_log()->warn("[AudioPersistence] Could not resolve audio dir for {}: {}", row.id,
                              dir.error());
            release_upload_slot(row.id);
            continue;
        }
        auto path = db::audio_file_path(*dir, row.id);
        // An id that gives no path is reported as invalid_argument. That differs from a missing
        // file, so the row is kept and not marked deleted.
        auto bytes = path ? read_whole_file(*path)
                          : std::unexpected(std::make_error_code(std::errc::invalid_argument));
        const std::string shown = path ? path->string() : row.id;
        if (!bytes && bytes.error() == std::errc::no_such_file_or_directory) {
            retry_log()->warn("[AudioPersistence] Local audio missing for {} ({}): {} — marking deleted",
                              row.id, shown, bytes.error().message());
            (void)db::mark_audio_deleted(*state, *user_id, row.id);
            release_upload_slot(row.id);
            continue;
        }
        // Only a file that is truly gone loses its row; anything else may pass (a full disk, a
        // permission fixed later), so the row waits for the next sweep.
        if (!bytes) {
            retry_log()->warn(
                "[AudioPersistence] Could not read local audio for {} ({}): {} — keeping row for next sweep",
                row.id, shown, bytes.error().message());
            release_upload_slot(row.id);
            continue;
        }
        // The slot now belongs to the background task and must not be released in this loop.
        retry_upload_row(app, *user_id, row.id, std::move(*bytes), row.duration_ms, retention);
    }
}

void run_audio_retry_queue(framework::App& app) {
    // Read once at the start; the chosen period stays in force for the whole chain of sweeps.
    const auto period = settings_of(app)->queue_period;
    retry_log()->info("[AudioPersistence] Retry queue started (every {}s)",
                      std::chrono::duration_cast<std::chrono::seconds>(period).count());
    schedule_sweep(app, period);
}

}  // namespace voxlane::audio
