/*
 * Builds the set of services the mode runs with and plays its feedback sounds. fn_key_services
 * copies the managed record, if there is one, and fills the nulls in the copy, so the managed one
 * stays as it was. The neighbours can still be null afterwards, when no HotkeyServices is managed.
 */
#include "hotkey/fn_key/fn_key_services.h"

#include "hotkey/fn_key/trigger_parking.h"
#include "hotkey/hotkey_services.h"

namespace voxlane::hotkey::fn_key {

std::uint64_t FnKeyClock::timestamp_ms() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

FnKeyServices fn_key_services(framework::App& app) {
    FnKeyServices services;
    if (auto managed = app.states().get<FnKeyServices>()) services = *managed;
    if (!services.neighbours) {
        if (auto hotkeys = app.states().get<HotkeyServices>()) services.neighbours = hotkeys->neighbours;
    }
    // The struct already starts with a clock, so this matters only for a managed record whose
    // clock is null.
    if (!services.clock) services.clock = std::make_shared<FnKeyClock>();
    if (!services.make_capture) services.make_capture = [] { return platform::make_keyboard_capture(); };
    if (!services.parking) services.parking = [](framework::App& a) { return park_global_shortcuts(a); };
    return services;
}

void play_feedback(framework::App& app, const FnKeyServices& services, audio::SoundType type) {
    if (services.play_sound) {
        services.play_sound(type);
        return;
    }
    if (auto player = app.states().get<audio::AudioPlaybackManager>()) player->play_sound(type);
}

}  // namespace voxlane::hotkey::fn_key
