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

AudioDeviceListener::AudioDeviceListener(std::shared_ptr<pulse::ListenerStop> stop, std::thread thread)
    : m_stop(std::move(stop)), m_thread(std::move(thread)) {}

AudioDeviceListener::~AudioDeviceListener() { stop(); }

void AudioDeviceListener::stop() {
    m_stop->request();
    if (m_thread.joinable()) m_thread.join();
}

std::unique_ptr<AudioDeviceListener> start_audio_device_listener(DeviceChangeCallback callback) {
    const DeviceChangeCallback& installed = install_device_change_callback(std::move(callback));
    auto stop = std::make_shared<pulse::ListenerStop>();
    try {
        std::thread thread([&installed, stop] {
            name_current_thread("voxlane-audio-device-listener");
            // The sound server may restart at any time: the listener follows it back, and the first
            // notice after a reconnection lets the capture stream find its device again.
            ReconnectBackoff backoff;
            bool rejoining = false;
            while (!stop->is_requested()) {
                bool subscribed = false;
                try {
                    subscribed = pulse::run_device_notifications(installed, *stop, rejoining);
                } catch (const std::exception& e) {
                    log::module("audio_device_listener")->error("[AudioDeviceListener] {}", e.what());
                }
                if (stop->is_requested()) break;
                if (subscribed) backoff.reset();
                rejoining = true;
                const auto wait = backoff.next();
                // Said once per loss; the attempts while the server stays away are not.
                log::module("audio_device_listener")
                    ->log(subscribed ? spdlog::level::info : spdlog::level::debug,
                          "[AudioDeviceListener] PulseAudio: reconnecting in {}ms", wait.count());
                if (stop->wait_for(wait)) break;
            }
        });
        return std::make_unique<AudioDeviceListener>(std::move(stop), std::move(thread));
    } catch (const std::system_error&) {
        // No listener: device changes are not followed for this run.
        return nullptr;
    }
}

}  // namespace voxlane::audio
