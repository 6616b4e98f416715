#include "audio/audio_device_listener.h"

#include <memory>
#include <mutex>
#include <thread>

#include "audio/pulse/pulse_device_events.h"
#include "audio/reconnect_backoff.h"
#include "audio/thread_name.h"
#include "framework/log.h"

namespace voxlane::audio {

namespace {
std::once_flag g_slot_once;
// Set once and kept for the rest of the process; never freed, so references stay valid at exit.
const DeviceChangeCallback* g_callback_slot = nullptr;
}  // namespace

const DeviceChangeCallback& install_device_change_callback(DeviceChangeCallback callback) {
    bool stored = false;
    std::call_once(g_slot_once, [&] {
        g_callback_slot = new DeviceChangeCallback(std::move(callback));  // NOLINT: process lifetime
        stored = true;
    });
    if (!stored) {
        callback = nullptr;
        log::module("audio_device_listener")
            ->warn("[AudioDeviceListener] callback already installed; ignoring duplicate");
    }
    return *g_callback_slot;
}

void start_audio_device_listener(DeviceChangeCallback callback) {
    const DeviceChangeCallback& installed = install_device_change_callback(std::move(callback));
    try {
        std::thread([&installed] {
            name_current_thread("voxlane-audio-device-listener");
            // The sound server may restart at any time: the listener follows it back, and the first
            // notice after a reconnection lets the capture stream find its device again.
            ReconnectBackoff backoff;
            bool rejoining = false;
            for (;;) {
                bool subscribed = false;
                try {
                    subscribed = pulse::run_device_notifications(installed, rejoining);
                } catch (const std::exception& e) {
                    log::module("audio_device_listener")->error("[AudioDeviceListener] {}", e.what());
                }
                if (subscribed) backoff.reset();
                rejoining = true;
                const auto wait = backoff.next();
                // Said once per loss; the attempts while the server stays away are not.
                log::module("audio_device_listener")
                    ->log(subscribed ? spdlog::level::info : spdlog::level::debug,
                          "[AudioDeviceListener] PulseAudio: reconnecting in {}ms", wait.count());
                std::this_thread::sleep_for(wait);
            }
        }).detach();
    } catch (const std::system_error&) {
        // No listener: device changes are not followed for this run.
    }
}

}  // namespace voxlane::audio
