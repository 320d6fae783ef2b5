#pragma once

#include "base/error.h"

#include <optional>
#include <utility>
#include <variant>

namespace platform {

// The error side of a Result, so that a value and an error of the same type
// stay distinguishable: `return fail(Error("..."))`.
template <typename E> struct Failure { E error; };

template <typename E> Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

// A value or an error; never both, never neither.
template <typename T, typename E = Error> class [[nodiscard]] Result {
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Result(Failure<F> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const E& error() const { return std::get<1>(m_state); }
    E&& take_error() { return std::get<1>(std::move(m_state)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, E> m_state;
};

template <typename E> class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    template <typename F> Result(Failure<F> failure) : m_error(std::move(failure.error)) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return *m_error; }

  private:
    std::optional<E> m_error;
};

} // namespace platform
