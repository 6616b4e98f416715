// The player's logic above its output, on a recording fake output, and the permission probes' texts
// over a fake device lookup (the real sound server always reports a format).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_playback.h"
#include "config/asset_table.h"
#include "fakes/log_capture.h"
#include "platform/audio_input_probe.h"

namespace voxlane::audio {
namespace {

// Checks the player and the permission probes through replaceable parts: an opener that returns a
// fake output, and a lookup that returns a fixed device result. Each sound that gets through the
// player's checks lands in a shared list of Played entries with its length and the gain it was
// given, while refusals and failures are recognised by their log records. The list therefore has
// to outlive the player that writes to it.
struct Played {
    std::size_t samples;
    float first_gain;
};

// With fail set, play() returns an error and records nothing, so a failed attempt never counts as
// played. The list is borrowed, not owned.
class RecordingOutput final : public SoundOutput {
  public:
    explicit RecordingOutput(std::vector<Played>* played, bool fail) : m_played(played), m_fail(fail) {}
    std::expected<void, std::string> play(const SoundBuffer& sound, float gain) override {
        if (m_fail) return std::unexpected("Connection refused");
        m_played->push_back({sound.samples.size(), gain});
        return {};
    }

  private:
    std::vector<Played>* m_played;
    bool m_fail;
};

struct Files {
    std::vector<std::string> bytes;
    std::vector<SoundFile> files;
    // The embedded sounds, with the one at `broken` replaced by bytes that are no WAV file.
    explicit Files(int broken = -1) {
        // Walking k_sound_types keeps bytes[i] and k_sound_types[i] on the same sound, which the
        // second loop relies on. The default of -1 is meant to match no type, leaving the sounds
        // intact.
        for (auto type : k_sound_types) {
            bytes.push_back(static_cast<int>(type) == broken
                                ? std::string("not a wav")
                                : config::k_embedded_assets.get("/sounds/" + std::string(command_name(type)) + ".wav").value());
        }
        // The views are taken only after bytes has stopped growing. A reallocation moves the
        // strings, and a short one such as "not a wav" may keep its characters inside the string
        // object, so an earlier view would dangle. Copying a Files would likewise leave the views
        // on the source's strings.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            files.push_back({k_sound_types[i], {reinterpret_cast<const unsigned char*>(bytes[i].data()), bytes[i].size()}});
    }
};

TEST(AudioPlaybackManager, OpensOnceDecodesWhatItCanAndSilencesTheRest) {
    test::LogCapture logs;
    // An opener that fails makes create() itself fail, with the opener's text behind a fixed
    // prefix.
    EXPECT_EQ(AudioPlaybackManager::create(Files().files, [] {
                  return std::expected<std::unique_ptr<SoundOutput>, std::string>(std::unexpected("Connection refused"));
              }).error(),
              "Failed to open audio output device: Connection refused");

    std::vector<Played> played;
    Files files(static_cast<int>(SoundType::Error));
    auto player = AudioPlaybackManager::create(files.files, [&] {
        return std::expected<std::unique_ptr<SoundOutput>, std::string>(std::make_unique<RecordingOutput>(&played, false));
    });
    ASSERT_TRUE(player.has_value());
    // One undecodable file costs only its own sound: five types less Error leave four, and
    // creation still succeeds.
    EXPECT_EQ((*player)->sound_count(), 4u);
    EXPECT_EQ(logs.with_message("[AudioPlayback] Failed to decode Error: Failed to decode WAV: not a RIFF/WAVE file").size(), 1u);
    EXPECT_EQ(logs.with_message("[AudioPlayback] Initialized with 4 sounds, volume=0.5").size(), 1u);

    struct Step {
        const char* what;
        bool enabled;
        float volume;
        SoundType sound;
        std::size_t plays_after;
        std::string line;  // the record the play writes, "" for none
    };
    // The steps share one player and one list, so plays_after is a running total: it reaches 2
    // with the second step and stays there.
    const Step steps[] = {
        {"plays at the volume read", true, 0.5f, SoundType::Start, 1, "[AudioPlayback] Playing Start (volume=0.5)"},
        {"clamped above 1", true, 1.7f, SoundType::Stop, 2, "[AudioPlayback] Playing Stop (volume=1)"},
        {"the sound that did not decode", true, 1.0f, SoundType::Error, 2, "[AudioPlayback] No buffer for Error"},
        {"off", false, 1.0f, SoundType::Start, 2, ""},
        {"volume 0", true, 0.0f, SoundType::Start, 2, ""},
        {"volume below 0", true, -3.0f, SoundType::Start, 2, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared before the setters, so a step with an empty line also proves that changing the
        // switch or the volume logs nothing.
        logs.clear();
        (*player)->set_enabled(s.enabled);
        (void)(*player)->set_volume(s.volume);
        (*player)->play_sound(s.sound);
        EXPECT_EQ(played.size(), s.plays_after);
        if (s.line.empty()) {
            EXPECT_TRUE(logs.records().empty());
        } else {
            EXPECT_EQ(logs.with_message(s.line).size(), 1u);
        }
    }
    // This is the length of the embedded start sound; replacing that asset changes the number.
    EXPECT_EQ(played[0].samples, 15904u);
    EXPECT_EQ(played[0].first_gain, 0.5f);
    // The volume of 1.7 reached the output as 1, so the clamp applies to the gain and not just to
    // the log text.
    EXPECT_EQ(played[1].first_gain, 1.0f);

    // The temporary Files lives until create() returns, yet the sound is played later, so the
    // player must have its decoded samples by then. Here the opener succeeds and the output fails,
    // which shows up only as a log record when playing.
    auto failing = AudioPlaybackManager::create(Files().files, [&] {
        return std::expected<std::unique_ptr<SoundOutput>, std::string>(std::make_unique<RecordingOutput>(&played, true));
    });
    logs.clear();
    (*failing)->play_sound(SoundType::Start);
    EXPECT_EQ(logs.with_message("[AudioPlayback] Failed to create sink: Connection refused").size(), 1u);
}

// Another case, a leading blank or an empty name gives no type; nothing is trimmed or folded.
TEST(AudioPlaybackManager, SoundNamesAreExactAndLowerCase) {
    const std::pair<const char*, std::optional<SoundType>> cases[] = {
        {"start", SoundType::Start}, {"stop", SoundType::Stop}, {"error", SoundType::Error},
        {"success", SoundType::Success}, {"notification", SoundType::Notification}, {"Start", std::nullopt},
        {"START", std::nullopt}, {" start", std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, type] : cases) EXPECT_EQ(sound_type_from_name(name), type) << name;
}

TEST(MicrophoneProbes, AnswerFalseWithTheirWarningWhenNoDeviceOrNoFormat) {
    using platform::InputProbeError;
    struct Case {
        const char* what;
        std::expected<platform::DefaultInput, InputProbeError> lookup;
        const char* check_warn;    // "" for none
        const char* request_warn;  // "" for none
    };
    const Case cases[] = {
        {"no device", std::unexpected(InputProbeError{InputProbeError::Kind::NoDevice, {}}),
         "No default audio input device found", "No default audio input device found"},
        {"no format", std::unexpected(InputProbeError{InputProbeError::Kind::ConfigUnreadable, "Invalid argument"}),
         "Microphone device found but config failed: Invalid argument", "Failed to get default input config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture logs;
        // Both probes get the same stored result, so their differing texts come from the probes
        // themselves.
        const auto lookup = [&] { return c.lookup; };
        EXPECT_FALSE(platform::check_microphone_permission(lookup));
        EXPECT_EQ(logs.with_message(c.check_warn).size(), 1u);
        EXPECT_FALSE(platform::open_microphone_for_permission(lookup));
        const auto warned = logs.with_message(c.request_warn);
        // The capture holds the records of both calls. Without a device the two texts are equal,
        // giving 2; without a format they differ, giving 1. The std::string makes this compare
        // text, not pointers.
        ASSERT_EQ(warned.size(), c.check_warn == std::string(c.request_warn) ? 2u : 1u);
        // The last match belongs to the second probe, since it ran after the check.
        EXPECT_EQ(warned.back().level, spdlog::level::warn);
        EXPECT_EQ(warned.back().target, "voxlane_desktop_lib::text_insertion");
    }
}

}  // namespace
}  // namespace voxlane::audio
