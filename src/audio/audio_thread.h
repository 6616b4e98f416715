// The audio thread: owns the input stream for the whole run, builds it, resumes it for a recording,
// pauses it afterwards and rebuilds it when the devices change. A stream lost with the sound server
// is rebuilt at once when no recording runs (after it when one does), then again on a bounded
// back-off (`ReconnectBackoff`) until the server is back, so the next recording records.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "audio/capture_shared.h"
#include "audio/capture_stream.h"
#include "audio/channel.h"
#include "audio/chunker.h"
#include "audio/clock.h"

namespace voxlane::audio {

struct CmdWarmup {};
struct CmdStartRecording {};
// Each stop carries its own ticket, so that its caller waits for this stop and not for whatever
// command (a device notice, a lost stream) happened to be queued ahead of it.
struct CmdStopRecording {
    std::uint64_t ticket = 0;
};
struct CmdRebuildStream {};
// The stream failed under us (the sound server went away): sent from the sound system's thread.
struct CmdStreamLost {
    std::string error;
};
struct CmdDeviceChanged {
    std::optional<std::string> name;
    // True when the user chose a device: the stream is rebuilt whatever the device list says.
    bool selection = false;
};
using AudioCommand =
    std::variant<CmdWarmup, CmdStartRecording, CmdStopRecording, CmdRebuildStream, CmdDeviceChanged, CmdStreamLost>;
using AudioCommandChannel = Channel<AudioCommand>;

// Hands out stop tickets and records the latest one the audio thread has handled.
struct StopAck {
    std::mutex mutex;
    std::uint64_t issued = 0;
    std::uint64_t handled = 0;
    std::condition_variable cv;
    std::uint64_t next_ticket() {
        std::lock_guard lock(mutex);
        return ++issued;
    }
    void signal(std::uint64_t ticket) {
        {
            std::lock_guard lock(mutex);
            if (ticket > handled) handled = ticket;
        }
        cv.notify_all();
    }
};

// Waits until the stop with `ticket` has been handled or 500 ms have passed on the clock; false
// (after the warn line) on the time-out.
bool wait_for_stop_ack(StopAck& ack, std::uint64_t ticket, Clock& clock);

struct AudioThreadDeps {
    std::shared_ptr<AudioCommandChannel> commands;
    std::shared_ptr<ChunkerChannel> chunker;
    CaptureShared shared;
    std::shared_ptr<Guarded<std::optional<std::string>>> selected_device;
    std::shared_ptr<StopAck> ack;
    std::shared_ptr<CaptureBackend> backend;
    std::shared_ptr<Clock> clock;
};

// The body of "voxlane-audio-thread": runs until the command channel closes.
void audio_thread_loop(AudioThreadDeps deps);

// The data callback of one built stream: measures the block, folds it to mono, appends it to the
// recording and hands it to the chunker. Never waits on anything but the short field locks.
void on_input_data(const CaptureShared& shared, ChunkerChannel& chunker, Clock& clock, unsigned channels,
                   std::span<const float> block);

}  // namespace voxlane::audio
