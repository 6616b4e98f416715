/*
 * Runs two independent warm-ups on detached threads: a clipboard read that ends by setting
 * WARMUP_COMPLETE, and a probe of the default audio input that leaves that flag alone. Both start
 * through one helper, which logs what a body throws. The system warm-up holds a plain pointer to
 * the app and is not joined, so the app must outlive it.
 */
#include "shell/warmup.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "framework/log.h"
#include "framework/plugins/clipboard/clipboard_plugin.h"
#include "framework/process_flags.h"
#include "platform/audio_input_probe.h"
#include "shell/fatal.h"

namespace voxlane::shell {

namespace {
using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated.
std::int64_t elapsed_ms(Clock::time_point start) {
    // The steady clock does not follow changes to the system time, so a duration cannot come out
    // negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

auto logger() { return log::module("warmup"); }

template <class Body>
void spawn_detached(Body body) {
    try {
        // An exception that leaves a thread's function ends the process, so both handlers sit
        // inside the thread and a failed warm-up costs only a log record.
        std::thread([body = std::move(body)]() noexcept {
            try {
                body();
            } catch (const std::exception& e) {
                logger()->error("[Warmup] warm-up thread failed: {}", e.what());
            } catch (...) {
                logger()->error("[Warmup] warm-up thread failed");
            }
        }).detach();
    } catch (const std::exception&) {
        // Reached only when the thread cannot be started; what the body throws stays on the other
        // thread.
        fatal("failed to spawn thread");
    }
}

// Reads the clipboard's text once and waits for the answer; the text and any error are dropped.
void read_clipboard_once(framework::App& app) {
    // The cast gives null both for a missing plug-in and for one of another type. The read is then
    // skipped, and the warm-up still counts as complete.
    if (auto* clipboard = dynamic_cast<framework::plugins::ClipboardPlugin*>(app.plugin("clipboard-manager")))
        (void)clipboard->read_text();
}

void warmup_clipboard(framework::App& app) {
    const auto start = Clock::now();
    read_clipboard_once(app);
    logger()->info("[Warmup] Clipboard initialized ({}ms)", elapsed_ms(start));
}

void run_system_warmup(framework::App& app) {
    const auto start = Clock::now();
    logger()->info("[Warmup] Starting system warmup...");
    warmup_clipboard(app);
    // Set only after the clipboard step has returned. If that step throws, the flag stays unset
    // and a later trigger can try again.
    WARMUP_COMPLETE.exchange(true);
    logger()->info("[Warmup] System warmup complete in {}ms", elapsed_ms(start));
}

void warmup_audio_devices() {
    const auto start = Clock::now();
    const auto device = platform::probe_default_input_device();
    if (device) {
        // An empty device name is still a success and is logged as 'Unknown'.
        const std::string& name = device->empty() ? std::string("Unknown") : *device;
        logger()->info("[Warmup] Audio devices enumerated: '{}' ({}ms)", name, elapsed_ms(start));
        return;
    }
    const std::string failure = device.error().kind == platform::InputProbeError::Kind::NoDevice
                                    ? std::string("No input device found")
                                    : "Failed to get config: " + device.error().detail;
    logger()->warn("[Warmup] Audio device enumeration failed: {} ({}ms)", failure, elapsed_ms(start));
}

void run_permission_warmup() {
    const auto start = Clock::now();
    logger()->info("[Warmup] Starting permission-dependent warmup...");
    logger()->info("[Warmup] Permission check skipped (not macOS)");
    warmup_audio_devices();
    logger()->info("[Warmup] Accessibility API skipped (not macOS)");
    logger()->info("[Warmup] CGEvent skipped (not macOS)");
    logger()->info("[Warmup] Permission-dependent warmup complete in {}ms", elapsed_ms(start));
}
}  // namespace

void spawn_system_warmup(framework::App& app) {
    spawn_detached([app = &app] { run_system_warmup(*app); });
}

void trigger_warmup(framework::App& app) {
    // The flag marks completion, not a start: a call made while the first warm-up is still running
    // starts another.
    if (WARMUP_COMPLETE.load()) {
        logger()->debug("[Warmup] Warmup already complete, skipping");
        return;
    }
    logger()->info("[Warmup] Manual warmup triggered");
    spawn_system_warmup(app);
}

void spawn_permission_warmup() {
    logger()->info("[Warmup] Permission-dependent warmup triggered from frontend");
    spawn_detached([] { run_permission_warmup(); });
}

}  // namespace voxlane::shell
