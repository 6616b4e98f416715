// A scripted sound system for the audio thread: devices and formats set by the test, streams that
// record their resume/pause calls, blocks pushed by the test into the latest stream, and an optional
// gate that holds stream building until the test opens it, and a hold on pausing a running stream.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/capture_stream.h"

namespace voxlane::test {

class FakeCaptureBackend final : public audio::CaptureBackend {
  public:
    struct StreamRecord {
        std::string device_id;
        audio::StreamFormat format;
        audio::StreamCallbacks callbacks;
        int resumes = 0;
        int pauses = 0;
        bool running = false;
        bool alive = true;
        bool broken = false;  // lost with the server: resume and pause fail
    };

    // The sound server goes away: the latest stream fails (its error callback runs, as on the sound
    // system's thread) and every call fails until `server_up`.
    void server_down(const std::string& error = "Connection terminated") {
        std::shared_ptr<StreamRecord> s;
        {
            std::lock_guard lock(m_mutex);
            m_down = true;
            for (auto& record : m_streams) record->broken = true;
            if (!m_streams.empty() && m_streams.back()->alive) s = m_streams.back();
        }
        if (s && s->callbacks.on_error) s->callbacks.on_error(error);
    }
    // The latest stream stops working without its error callback (a quick server restart).
    void break_silently() {
        std::lock_guard lock(m_mutex);
        if (!m_streams.empty()) m_streams.back()->broken = true;
    }
    void server_up() {
        std::lock_guard lock(m_mutex);
        m_down = false;
    }
    // Calls made while the server was away.
    [[nodiscard]] int calls_while_down() {
        std::lock_guard lock(m_mutex);
        return m_calls_while_down;
    }

    void add_device(std::string id, std::string name, audio::StreamFormat format) {
        std::lock_guard lock(m_mutex);
        m_devices.push_back({std::move(id), std::move(name)});
        m_formats[m_devices.back().id] = format;
    }
    void remove_device(const std::string& id) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_devices, [&](const audio::InputDevice& d) { return d.id == id; });
    }
    void set_default(std::optional<std::string> id) {
        std::lock_guard lock(m_mutex);
        m_default = std::move(id);
    }
    // While closed, open() waits.
    void close_gate() {
        std::lock_guard lock(m_mutex);
        m_gate_open = false;
    }
    void open_gate() {
        {
            std::lock_guard lock(m_mutex);
            m_gate_open = true;
        }
        m_cv.notify_all();
    }
    [[nodiscard]] bool waiting_at_gate() {
        std::lock_guard lock(m_mutex);
        return m_at_gate;
    }
    // While held, pausing a running stream waits (a recording's stop stays in the audio thread).
    void hold_pauses(bool hold) {
        {
            std::lock_guard lock(m_mutex);
            m_pauses_held = hold;
        }
        m_cv.notify_all();
    }
    [[nodiscard]] bool waiting_to_pause() {
        std::lock_guard lock(m_mutex);
        return m_at_pause;
    }
    // A late error report of stream `i`, as the sound system's thread gives it even for a stream
    // that has been dropped meanwhile.
    void report_error(std::size_t i, const std::string& error) {
        audio::StreamCallbacks callbacks;
        {
            std::lock_guard lock(m_mutex);
            callbacks = m_streams.at(i)->callbacks;
        }
        if (callbacks.on_error) callbacks.on_error(error);
    }

    [[nodiscard]] std::size_t opens() {
        std::lock_guard lock(m_mutex);
        return m_streams.size();
    }
    [[nodiscard]] StreamRecord stream(std::size_t i) {
        std::lock_guard lock(m_mutex);
        return *m_streams.at(i);
    }
    // Delivers a block to the latest live stream as the sound system's thread would, while running.
    bool push(const std::vector<float>& block) {
        std::shared_ptr<StreamRecord> s;
        {
            std::lock_guard lock(m_mutex);
            if (m_streams.empty() || !m_streams.back()->alive || !m_streams.back()->running) return false;
            s = m_streams.back();
        }
        s->callbacks.on_data(block);
        return true;
    }

    std::expected<std::vector<audio::InputDevice>, std::string> input_devices() override {
        std::lock_guard lock(m_mutex);
        if (m_down) return ++m_calls_while_down, std::unexpected(std::string("Connection refused"));
        return m_devices;
    }
    std::optional<audio::InputDevice> default_input() override {
        std::lock_guard lock(m_mutex);
        if (m_down) return std::nullopt;
        for (auto& d : m_devices)
            if (m_default && d.id == *m_default) return d;
        return std::nullopt;
    }
    std::expected<audio::StreamFormat, std::string> default_format(const audio::InputDevice& device) override {
        std::lock_guard lock(m_mutex);
        if (m_down) return std::unexpected(std::string("Connection refused"));
        auto it = m_formats.find(device.id);
        if (it == m_formats.end()) return std::unexpected(std::string("no such device"));
        return it->second;
    }
    std::expected<std::unique_ptr<audio::CaptureStream>, std::string> open(const audio::InputDevice& device,
                                                                           audio::StreamFormat format,
                                                                           audio::StreamCallbacks callbacks) override {
        std::unique_lock lock(m_mutex);
        m_at_gate = true;
        m_cv.wait(lock, [&] { return m_gate_open; });
        m_at_gate = false;
        if (m_down) return std::unexpected(std::string("Connection refused"));
        auto record = std::make_shared<StreamRecord>(StreamRecord{device.id, format, std::move(callbacks)});
        m_streams.push_back(record);
        return std::make_unique<Stream>(record, *this);
    }

  private:
    class Stream final : public audio::CaptureStream {
      public:
        Stream(std::shared_ptr<StreamRecord> record, FakeCaptureBackend& owner)
            : m_record(std::move(record)), m_mutex(owner.m_mutex), m_owner(owner) {}
        ~Stream() override {
            std::lock_guard lock(m_mutex);
            m_record->alive = false;
        }
        std::expected<void, std::string> resume() override {
            std::lock_guard lock(m_mutex);
            if (m_record->broken) return std::unexpected(std::string("Bad state"));
            ++m_record->resumes;
            m_record->running = true;
            return {};
        }
        std::expected<void, std::string> pause() override {
            std::unique_lock lock(m_mutex);
            if (m_record->running) {
                m_owner.m_at_pause = true;
                m_owner.m_cv.wait(lock, [&] { return !m_owner.m_pauses_held; });
                m_owner.m_at_pause = false;
            }
            if (m_record->broken) return std::unexpected(std::string("Bad state"));
            ++m_record->pauses;
            m_record->running = false;
            return {};
        }

      private:
        std::shared_ptr<StreamRecord> m_record;
        std::mutex& m_mutex;
        FakeCaptureBackend& m_owner;
    };

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_gate_open = true;
    bool m_at_gate = false;
    bool m_pauses_held = false;
    bool m_at_pause = false;
    std::vector<audio::InputDevice> m_devices;
    std::map<std::string, audio::StreamFormat> m_formats;
    std::optional<std::string> m_default;
    std::vector<std::shared_ptr<StreamRecord>> m_streams;
    bool m_down = false;
    int m_calls_while_down = 0;
};

}  // namespace voxlane::test
