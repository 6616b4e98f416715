// Device notices from the PulseAudio server, on a connection and main loop of their own.
#pragma once

#include <pulse/def.h>

#include <functional>

namespace voxlane::audio::pulse {

// A source or sink added or removed, or a server change (a new default device). Property changes
// of a source or sink (volume, mute, suspend, a stream corked) are not device notices.
[[nodiscard]] bool is_device_notice(pa_subscription_event_type_t event);

// Connects, subscribes, then calls `callback` on the calling thread once per notice, for ever; with
// `announce_connect` also once right after subscribing (a reconnection: the devices may have changed
// while the server was away). Returns only when the connection cannot be made or is lost, after an
// error log: true when it had been subscribed.
bool run_device_notifications(const std::function<void()>& callback, bool announce_connect = false);

}  // namespace voxlane::audio::pulse
