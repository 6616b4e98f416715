// The retention setting, the local copy and the upload it starts, on a real data folder and against
// the stand-in service.
#include "audio/audio_persistence.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "audio/audio_upload.h"
#include "tools/child_process.h"
#include "upload_fixture.h"

namespace voxlane::audio {
namespace {

namespace fs = std::filesystem;
using testing::UploadTest;
using testing::wait_until;
using namespace std::chrono;

// What "never" stands for: it is no request for endless storage but gives the same fourteen days,
// with privacy mode off.
const AudioRetention k_default{.retention_days = 14, .privacy_mode = false};

AudioRetention days(std::uint32_t n) { return {.retention_days = n, .privacy_mode = false}; }

// Leading digits are the count and what follows is the unit: w multiplies by 7, mo by 30, and d,
// no unit or an unknown one such as the x in 3x by 1. Only the exact text 0 turns privacy mode on;
// 0d and 00 are ordinary retentions of zero days.
TEST(AudioRetentionParse, MapsEveryChoiceAndFallsBackToFourteenDays) {
    // No value means the setting could not be read, which the parser keeps apart from a real
    // fourteen days. The overflow rows sit just past 4294967295: 613566757 weeks are 4294967299
    // days, and 143165577 months are 4294967310. Case matters, a number in place of a string is
    // refused, and so is trailing text after the object.
    const std::pair<std::string, std::optional<AudioRetention>> cases[] = {
        {R"({"audio_retention":"0"})", AudioRetention{.retention_days = std::nullopt, .privacy_mode = true}},
        {R"({"audio_retention":"never","text_retention":"0"})", k_default},
        {R"({"audio_retention":"1d"})", days(1)},
        {R"({"audio_retention":"6d"})", days(6)},
        {R"({"audio_retention":"14d"})", days(14)},
        {R"({"audio_retention":"0d"})", days(0)},
        {R"({"audio_retention":"00"})", days(0)},
        {R"({"audio_retention":"5"})", days(5)},
        {R"({"audio_retention":"3x"})", days(3)},
        {R"({"audio_retention":"1w"})", days(7)},
        {R"({"audio_retention":"2w"})", days(14)},
        {R"({"audio_retention":"3mo"})", days(90)},
        {R"({"audio_retention":"4294967295d"})", days(4294967295u)},
        {R"({"audio_retention":"4294967296d"})", std::nullopt},
        {R"({"audio_retention":"613566757w"})", std::nullopt},  // 7N past 32 bits
        {R"({"audio_retention":"143165577mo"})", std::nullopt},
        {R"({"audio_retention":"x14d"})", std::nullopt},
        {R"({"audio_retention":"NEVER"})", std::nullopt},
        {R"({"audio_retention":""})", std::nullopt},
        {R"({"audio_retention":14})", std::nullopt},
        {R"({"audio_retention":null})", std::nullopt},
        {R"({"text_retention":"1d"})", std::nullopt},
        {R"("14d")", std::nullopt},
        {R"({"audio_retention":"1d"} x)", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(parse_audio_retention(value), expected) << value;
}

// Days are added in UTC. The fraction has 0, 3, 6 or 9 digits, the shortest of these that loses
// nothing, so 1000 ns needs six digits and becomes .000001.
TEST(ExpiryText, WritesUtcWithOffsetAndTheShortestExactFraction) {
    const sys_days day = sys_days(year(2026) / 12 / 16);
    // Builds an instant the given nanoseconds after 01:02:03 on the test day. The cast is needed
    // because the tick of system_clock differs between standard libraries and nanoseconds do not
    // convert implicitly to a coarser one.
    const auto at = [&](nanoseconds ns) {
        return system_clock::time_point(duration_cast<system_clock::duration>(
            day.time_since_epoch() + hours(1) + minutes(2) + seconds(3) + ns));
    };
    // The day counts cross a year end (16 December plus 16 days is 1 January) and reach a leap
    // day. The largest count would run past four-digit years, so the text stops at the last second
    // of 9999 and drops the 5 ms as well.
    const std::tuple<system_clock::time_point, std::uint32_t, std::string> cases[] = {
        {at(0ns), 0, "2026-12-16T01:02:03+00:00"},
        {at(0ns), 14, "2026-12-30T01:02:03+00:00"},
        {at(0ns), 16, "2027-01-01T01:02:03+00:00"},
        {at(120ms), 1, "2026-12-17T01:02:03.120+00:00"},
        {at(123456us), 1, "2026-12-17T01:02:03.123456+00:00"},
        {at(123456789ns), 1, "2026-12-17T01:02:03.123456789+00:00"},
        {at(1000ns), 0, "2026-12-16T01:02:03.000001+00:00"},
        {system_clock::time_point(sys_days(year(2028) / 2 / 28)), 1, "2028-02-29T00:00:00+00:00"},
        {at(5ms), 4294967295u, "9999-12-31T23:59:59+00:00"},
    };
    for (const auto& [now, n, text] : cases) EXPECT_EQ(expiry_text(now, n), text) << n;
}

// Seconds since the epoch of an expiry text (fraction ignored).
std::int64_t seconds_of(const std::string& text) {
    // strptime stops after the seconds, which leaves the fraction and the offset unread. timegm
    // takes the fields as UTC; mktime would shift them by the machine's time zone.
    std::tm tm{};
    EXPECT_NE(strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << text;
    return timegm(&tm);
}

class Persistence : public UploadTest {};

// Each case takes one stored setting through the local file, the returned expiry and the form the
// service receives. Privacy mode writes no file and returns an empty result, yet the recording is
// still uploaded, with privacy_mode true and no retention_days part.
TEST_F(Persistence, FollowsTheRetentionFromFileToForm) {
    struct Case {
        std::optional<std::string> setting;  // none: no settings row
        bool file;
        std::optional<int> expiry_days;
        std::string privacy;
        std::optional<std::string> retention_days;
    };
    // The case without a row has to stay first, since the loop stores settings but has no step
    // that removes one. The last two settings cannot be parsed and behave like a missing row:
    // fourteen days.
    const Case cases[] = {
        {std::nullopt, true, 14, "false", "14"},
        {R"({"audio_retention":"0"})", false, std::nullopt, "true", std::nullopt},
        {R"({"audio_retention":"never"})", true, 14, "false", "14"},
        {R"({"audio_retention":"0d"})", true, 0, "false", "0"},
        {R"({"audio_retention":"2w"})", true, 14, "false", "14"},
        {R"({"audio_retention":"1mo"})", true, 30, "false", "30"},
        {R"({"audio_retention":"3d"})", true, 3, "false", "3"},
        {R"({"audio_retention":14})", true, 14, "false", "14"},
        {R"({"audio_retention":"4294967296d"})", true, 14, "false", "14"},
    };
    token = standin.token("user-1");
    // 32000 bytes are 16000 samples of 16 bits, one second at 16 kHz, which agrees with the 1000
    // ms passed below.
    const auto pcm = pcm_of(32000);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("no row"));
        if (c.setting) set_retention(*c.setting);
        // A new id for each case keeps the parts of earlier uploads out of parts_of(id).
        const std::string id = "rec-" + std::to_string(++n);
        // The expiry is computed from a clock reading inside the call, so it can only be checked
        // against readings taken on both sides of it.
        const auto before = system_clock::now();
        const PersistedAudio got = persist_audio_locally(*app, id, "user-1", pcm, 16000, 1000);
        const auto after = system_clock::now();

        const auto file = audio_dir() / (id + ".pcm");
        EXPECT_EQ(fs::exists(file), c.file);
        if (c.file) {
            std::ifstream in(file, std::ios::binary);
            std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            EXPECT_EQ(stored, pcm);
            EXPECT_EQ(got.audio_file_path, "local://" + file.string());
            EXPECT_EQ(got.audio_size_bytes, 32000);
        } else {
            EXPECT_EQ(got, PersistedAudio{});
        }
        // This has to be an ASSERT, because the optional is dereferenced below.
        ASSERT_EQ(got.audio_expires_at.has_value(), c.expiry_days.has_value());
        if (c.expiry_days) {
            const std::string& text = *got.audio_expires_at;
            EXPECT_TRUE(text.ends_with("+00:00")) << text;
            const auto dot = text.find('.');
            if (dot != std::string::npos) {
                // Counts the digits between the dot and the six characters of +00:00. For
                // 2026-12-17T01:02:03.120+00:00 that is 29 - 6 - 19 - 1 = 3.
                EXPECT_TRUE(std::set<std::size_t>({3, 6, 9}).contains(text.size() - 6 - dot - 1)) << text;
            }
            // Both sides are cut to whole seconds, so a call that starts and ends within one
            // second still meets both bounds.
            const std::int64_t expiry = seconds_of(text), span = *c.expiry_days * 86400;
            EXPECT_GE(expiry, duration_cast<seconds>(before.time_since_epoch()).count() + span);
            EXPECT_LE(expiry, duration_cast<seconds>(after.time_since_epoch()).count() + span);
        }

        // The upload runs in the background after the call has returned. Five parts make up the
        // shortest form, the privacy one without retention_days.
        ASSERT_TRUE(wait_until([&] { return parts_of(id).size() >= 5; }));
        std::vector<std::string> form{"user_id=user-1", "transcription_id=" + id, "audio_duration_ms=1000",
                                      "privacy_mode=" + c.privacy};
        // The comparison covers the order of the parts too, so retention_days must go between
        // privacy_mode and the file.
        if (c.retention_days) form.push_back("retention_days=" + *c.retention_days);
        // The file part is the WAV: 32000 bytes of samples plus the 44-byte header.
        form.push_back("file=32044");
        EXPECT_EQ(parts_of(id), form);
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(entries("violation").empty()) << entries("violation").front().dump();
}

TEST_F(Persistence, SendsAWavThatSoxReadsAsSixteenKilohertzMono) {
    const auto pcm = pcm_of(32000);
    const auto wav = pcm16_to_wav(pcm, 16000);
    ASSERT_EQ(wav.size(), 32044u);
    // Puts a little-endian number together byte by byte, so the check does not depend on the byte
    // order of the machine.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 | std::uint32_t(wav[at + 2]) << 16 |
               std::uint32_t(wav[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 32044 - 8 = 32036.
    EXPECT_EQ(u32(4), 32036u);
    EXPECT_EQ(u32(24), 16000u);
    // Bytes per second: 16000 samples of 2 bytes on one channel.
    EXPECT_EQ(u32(28), 32000u);
    EXPECT_EQ(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()), pcm);
    EXPECT_EQ(pcm16_to_wav(pcm_of(3), 8000).size(), 47u);  // no pad byte for an odd length

    (void)persist_audio_locally(*app, "wav-1", "user-1", pcm, 16000, 1000);
    std::vector<nlohmann::json> files;
    // The list is rebuilt on every poll; otherwise a part seen twice would be added twice.
    ASSERT_TRUE(wait_until([&] {
        files.clear();
        for (auto& p : entries("part"))
            if (p["name"] == "file") files.push_back(p);
        return !files.empty();
    }));
    const std::string saved = files[0]["saved"];
    // An independent reader checks the file as it arrived at the service. The test needs the soxi
    // program from SoX on the machine.
    const auto [rc, out] = voxlane::testing::ChildProcess::run({"soxi", saved});
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("Channels       : 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Sample Rate    : 16000"), std::string::npos) << out;
    EXPECT_NE(out.find("Precision      : 16-bit"), std::string::npos) << out;
    EXPECT_NE(out.find("16000 samples"), std::string::npos) << out;
}

// The result handling writes the copy first and starts the upload once the row is saved: nothing goes
// out before the start, the retry queue cannot take the recording meanwhile, and a recording whose
// upload is never started gives its slot back.
TEST_F(Persistence, AWrittenRecordingUploadsOnlyOnceStarted) {
    {
        // The slot is already taken by the write and belongs to the returned object, whose
        // destruction at the end of this block gives it back.
        LocalRecording dropped = write_audio_locally(*app, "rec-drop", "user-1", pcm_of(640), 16000, 20);
        EXPECT_TRUE(dropped.has_upload());
        EXPECT_FALSE(claim_upload_slot("rec-drop"));
    }
    // A successful claim takes the slot, so the check has to release it again.
    EXPECT_TRUE(claim_upload_slot("rec-drop"));
    release_upload_slot("rec-drop");

    LocalRecording recording = write_audio_locally(*app, "rec-late", "user-1", pcm_of(640), 16000, 20);
    EXPECT_EQ(recording.persisted().audio_size_bytes, 640);
    EXPECT_TRUE(fs::exists(audio_dir() / "rec-late.pcm"));
    EXPECT_FALSE(claim_upload_slot("rec-late"));
    EXPECT_EQ(uploads(), 0u);
    // The row must exist before the start, because a successful upload records the service's path
    // in it.
    add_row("rec-late", 0);
    // The move hands over the recording together with its slot, which from here on is the upload's
    // to release.
    start_audio_upload(*app, std::move(recording));
    EXPECT_TRUE(wait_until([&] { return scalar("SELECT audio_file_path FROM transcriptions WHERE id = 'rec-late'") ==
                                        "audio/user-1/rec-late.wav"; }));
    EXPECT_EQ(uploads(), 1u);
    // The slot may be freed a moment after the row changes, so this polls until a claim succeeds
    // and then gives it straight back.
    EXPECT_TRUE(wait_until([&] {
        if (!claim_upload_slot("rec-late")) return false;
        release_upload_slot("rec-late");
        return true;
    }));
}

TEST_F(Persistence, WithoutAUserIdStoresAndSendsNothing) {
    // The empty id is caught before anything is written, so the result has no path, size or
    // expiry.
    EXPECT_EQ(persist_audio_locally(*app, "rec-x", "", pcm_of(100), 16000, 10), PersistedAudio{});
    EXPECT_EQ(logs.with_message("[AudioPersistence] No user id — skipping persist for rec-x").size(), 1u);
    app.reset();  // every task has ended
    EXPECT_FALSE(fs::exists(audio_dir() / "rec-x.pcm"));
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(Persistence, AFailedLocalWriteStillUploads) {
    fs::create_directories(data_dir());
    // The temporary stream creates a plain file under the folder's name and closes it at the end
    // of the statement, so the recording cannot be stored beneath it.
    std::ofstream(audio_dir()) << "a file where the folder belongs";
    EXPECT_EQ(persist_audio_locally(*app, "rec-y", "user-1", pcm_of(100), 16000, 10), PersistedAudio{});
    bool logged = false;
    // Only the start of the message is compared, because the rest is the error's own text.
    for (auto& r : logs.records())
        logged |= r.level == spdlog::level::err &&
                  r.message.starts_with("[AudioPersistence] Failed to save audio locally for rec-y: ");
    EXPECT_TRUE(logged);
    // Six parts are the full form with retention_days: the failed copy empties the returned result
    // but does not change what is sent.
    EXPECT_TRUE(wait_until([&] { return parts_of("rec-y").size() == 6; }));
}

}  // namespace
}  // namespace voxlane::audio
