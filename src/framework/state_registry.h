// Managed states: registered once by type during set-up, looked up by type by commands.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace voxlane::framework {

class StateRegistry {
  public:
    // Registers the state of type T. Returns false (and keeps the first) when T is already managed.
    template <class T>
    bool manage(std::shared_ptr<T> state) {
        std::lock_guard lock(m_mutex);
        return m_states.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(state))).second;
    }

    // The state of type T, or null when none was registered.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

  private:
    mutable std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace voxlane::framework
