#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace platform::shell {

// Shared values of one application, one per type. A value, once registered,
// stays at the same address until the registry goes away, so references
// handed out remain valid. Safe to use from any thread.
class StateRegistry {
  public:
    // Constructs a T from `args` and registers it. False, and nothing
    // changes, when a T is already registered.
    template <typename T, typename... Args> bool manage(Args&&... args) {
        std::lock_guard lock(m_mutex);
        const auto [it, inserted] = m_values.try_emplace(std::type_index(typeid(T)));
        if (inserted)
            it->second = std::make_shared<T>(std::forward<Args>(args)...);
        return inserted;
    }

    // The registered T, or null.
    template <typename T> T* try_get() const {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(std::type_index(typeid(T)));
        return it == m_values.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // The registered T. Asking for a type that was never registered is a
    // programming error: the process ends.
    template <typename T> T& get() const {
        if (T* value = try_get<T>())
            return *value;
        missing(typeid(T).name());
    }

  private:
    [[noreturn]] static void missing(const char* type_name);

    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

} // namespace platform::shell
