// What the Fn-key mode uses of the application: the hotkeys' neighbours (audio, context, overlay
// placement, transcription), the feedback sounds, its clocks, the keyboard capture and the lending of
// the trigger from the dictation hotkey. The shell's set-up leaves it to the defaults; tests manage
// an FnKeyServices of fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/audio_playback.h"
#include "framework/app.h"
#include "hotkey/fn_key/hook_clock.h"
#include "hotkey/fn_key/windows_keyboard_hook.h"
#include "hotkey/hotkey_neighbours.h"
#include "platform/keyboard_capture.h"

namespace voxlane::hotkey::fn_key {

// The hook clock (monotonic milliseconds, which the hook's events carry) and the wall clock of the
// event timestamps.
class FnKeyClock : public HookClock {
  public:
    [[nodiscard]] std::uint64_t now_ms() const override { return m_steady.now_ms(); }
    // Whole milliseconds since the Unix epoch, 0 before it.
    [[nodiscard]] virtual std::uint64_t timestamp_ms() const;

  private:
    SteadyHookClock m_steady;
};

struct FnKeyServices {
    // Null: the neighbours of the hotkey services.
    std::shared_ptr<HotkeyNeighbours> neighbours;
    std::shared_ptr<const FnKeyClock> clock = std::make_shared<FnKeyClock>();
    // Null: play_sound of the managed AudioPlaybackManager, when there is one.
    std::function<void(audio::SoundType)> play_sound;
    // Null: the platform's keyboard capture.
    std::function<std::unique_ptr<platform::KeyboardCapture>()> make_capture;
    // Null: the global-shortcut plug-in's grabs on the trigger.
    std::function<TriggerParking(framework::App&)> parking;
    // How long a stop waits for each of the mode's threads before it lets the thread finish alone.
    std::chrono::milliseconds join_bound{2000};
};

// The managed FnKeyServices with its nulls filled in, or the defaults.
[[nodiscard]] FnKeyServices fn_key_services(framework::App& app);

// Plays the sound through the services' player; nothing without one.
void play_feedback(framework::App& app, const FnKeyServices& services, audio::SoundType type);

}  // namespace voxlane::hotkey::fn_key
