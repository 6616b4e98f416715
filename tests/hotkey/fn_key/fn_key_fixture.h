// The Fn-key mode over fakes: the hotkeys' fake neighbours, a backend that records events from any
// thread, a sound player that writes into the same record, and a hook clock the test sets.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_hotkey_services.h"
#include "fakes/fake_window_system.h"
#include "hotkey/fn_key/fn_key_services.h"

namespace voxlane::test {

// Turns delivered events and played sounds into one ordered list of short lines that a test
// compares whole. FnKeyFakes does the wiring: its constructor installs the backend in the app,
// adds the overlay window, and points the services at the fake neighbours, the manual clock and a
// sound callback that appends to the same list. Time moves only through set, while the timestamp
// stays fixed, so durations come out exact.
class ManualFnKeyClock final : public hotkey::fn_key::FnKeyClock {
  public:
    [[nodiscard]] std::uint64_t now_ms() const override { return m_now.load(); }
    [[nodiscard]] std::uint64_t timestamp_ms() const override { return 1'700'000'000'000; }
    void set(std::uint64_t now) { m_now.store(now); }

  private:
    std::atomic<std::uint64_t> m_now{100'000};
};

// FakeBackend's record, safe for the worker thread: each event becomes one short line, and the
// last payload text of each event is kept as the pages get it.
class TracingBackend final : public FakeBackend {
  public:
    // add takes m_mutex itself and the mutex is not recursive, so it must run before the lock
    // below. A reader can therefore see the new line a moment before last_text returns its
    // payload.
    void deliver_event(const std::string*, std::string_view event, const std::string& payload) override {
        add(describe(std::string(event), framework::Json::parse(payload)));
        std::lock_guard lock(m_mutex);
        m_texts[std::string(event)] = payload;
    }
    std::string last_text(const std::string& event) {
        std::lock_guard lock(m_mutex);
        auto found = m_texts.find(event);
        return found == m_texts.end() ? std::string() : found->second;
    }
    void add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_trace.push_back(std::move(line));
    }
    // Empties the trace only: last_text still answers with payloads delivered before the call.
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        auto out = std::move(m_trace);
        m_trace.clear();
        return out;
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(m_mutex);
        return m_trace;
    }

  private:
    static std::string describe(const std::string& event, const framework::Json& p) {
        if (event == "overlay:recording-state")
            return "state " + p["state"].get<std::string>() + "/" + p["mode"].get<std::string>();
        if (event == "overlay:toast") {
            const auto text = p.contains("message") ? p["message"] : p["messageKey"];
            return "toast " + text.get<std::string>() + " " + std::to_string(p["duration"].get<int>());
        }
        // A hold of 1500 ms with isToggle true gives "notes-hotkey-up 1500 toggle"; without it the
        // line ends at the number.
        if (event == "notes-hotkey-up")
            return event + " " + std::to_string(p["holdDurationMs"].get<std::uint64_t>()) +
                   (p["isToggle"].get<bool>() ? " toggle" : "");
        if (event == "fn-key-locked") return event + " " + p.dump();
        return event;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_trace;
    std::map<std::string, std::string> m_texts;
};

struct FnKeyFakes {
    explicit FnKeyFakes(framework::App& app, TracingBackend& backend) : hotkeys(app) {
        app.set_backend(&backend);
        overlay = &backend.window_system.add(std::make_unique<FakeWindow>("overlay"));
        services.neighbours = hotkeys.neighbours;
        services.clock = clock;
        // Holds the backend by reference, also in copies of services, so the backend must outlive
        // them all.
        services.play_sound = [&backend](audio::SoundType type) {
            backend.add("sound " + std::string(audio::display_name(type)));
        };
    }
    // Waits while another thread holds the audio lock, for instance during a slow start.
    bool microphone_on() {
        std::lock_guard lock(hotkeys.neighbours->audio_mutex);
        return hotkeys.neighbours->recording;
    }

    FakeHotkeyServices hotkeys;
    std::shared_ptr<ManualFnKeyClock> clock = std::make_shared<ManualFnKeyClock>();
    hotkey::fn_key::FnKeyServices services;
    FakeWindow* overlay = nullptr;
};

}  // namespace voxlane::test
