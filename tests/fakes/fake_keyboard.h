// A keyboard in memory: records the simulated key events, can refuse to start or refuse one event,
// and lets the test press Enter for the observer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace voxlane::test {

// Stands in for the platform keyboard: injectors append to one shared event list, and an
// observer's callback is kept so that press_enter can run it. Injectors and observers refer back
// to the keyboard that made them, so it must outlive them. One mutex guards the event list and the
// callback. The public option fields are read without it, so set them before other threads use the
// keyboard.
class FakeKeyboard final : public platform::Keyboard {
  public:
    struct Event {
        platform::InjectedKey key;
        bool down;
        bool operator==(const Event&) const = default;
    };

    std::optional<std::string> create_error;                         // make_injector fails with it
    std::optional<std::pair<platform::InjectedKey, bool>> refuse;     // this event is refused
    std::optional<std::string> observe_error;                         // observe_enter fails with it
    bool caps = false;

    std::expected<std::unique_ptr<platform::KeyInjector>, std::string> make_injector() override {
        if (create_error) return std::unexpected(*create_error);
        return std::make_unique<Injector>(*this);
    }
    bool caps_lock_on() override { return caps; }
    std::expected<std::unique_ptr<platform::KeyObserver>, std::string> observe_enter(
        std::function<void()> on_enter) override {
        if (observe_error) return std::unexpected(*observe_error);
        std::lock_guard lock(m_mutex);
        // There is one callback slot, so a later observe_enter replaces the callback of an earlier
        // one.
        m_on_enter = std::move(on_enter);
        return std::make_unique<Observer>(*this);
    }

    // Presses Enter as the observer would report it; false when nobody observes.
    bool press_enter() {
        // The callback is copied under the lock and run after it is released. It may therefore
        // call events() or held(), which would deadlock on this non-recursive mutex otherwise.
        std::function<void()> cb;
        {
            std::lock_guard lock(m_mutex);
            cb = m_on_enter;
        }
        if (!cb) return false;
        cb();
        return true;
    }
    std::vector<Event> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Keys down now, after every injector has gone.
    int held() {
        std::lock_guard lock(m_mutex);
        int n = 0;
        // A down counts 1 and an up counts -1, so two downs and one up give 1, and a balanced list
        // gives 0.
        for (auto& e : m_events) n += e.down ? 1 : -1;
        return n;
    }

  private:
    class Injector final : public platform::KeyInjector {
      public:
        explicit Injector(FakeKeyboard& kb) : m_kb(kb) {}
        ~Injector() override {
            // Releases whatever is still down, going straight to record, so a key whose up was
            // refused still gets its up event here.
            for (auto key : m_down) m_kb.record({key, false});
        }
        std::expected<void, std::string> key_down(platform::InjectedKey key) override { return send(key, true); }
        std::expected<void, std::string> key_up(platform::InjectedKey key) override { return send(key, false); }
        bool wait_modifiers_released(std::chrono::milliseconds) override { return true; }

      private:
        std::expected<void, std::string> send(platform::InjectedKey key, bool down) {
            // Key and direction must both match. A refused event is neither recorded nor tracked
            // in m_down, so a refused down needs no release later.
            if (m_kb.refuse && m_kb.refuse->first == key && m_kb.refuse->second == down)
                return std::unexpected("refused by the test");
            m_kb.record({key, down});
            if (down)
                m_down.push_back(key);
            else
                std::erase(m_down, key);
            return {};
        }
        FakeKeyboard& m_kb;
        std::vector<platform::InjectedKey> m_down;
    };
    class Observer final : public platform::KeyObserver {
      public:
        explicit Observer(FakeKeyboard& kb) : m_kb(kb) {}
        ~Observer() override {
            std::lock_guard lock(m_kb.m_mutex);
            m_kb.m_on_enter = nullptr;
        }

      private:
        FakeKeyboard& m_kb;
    };
    void record(Event e) {
        // Takes the mutex itself, so callers must not already hold it.
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
    }

    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::function<void()> m_on_enter;
};

}  // namespace voxlane::test
