// A value, or why there is none: the one shape for expected failures in every
// tier (a code text that does not decode, a character without a byte, a key
// file that cannot be read). What must never happen is an exception instead.
//
//   Result<Text, DecodeFailure> plain = DecodeMessage(...);
//   if (!plain) return Report(plain.error());
//   Use(*plain);
//
// A failure is made with Fail(error), so that T and E may be the same type.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace vlmax {

template <class E>
struct Failed {
  E error;
};

template <class E>
Failed<std::decay_t<E>> Fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  requires std::is_convertible_v<F, E> Result(Failed<F> failed)
      : state_(std::in_place_index<1>, std::move(failed.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// An operation that gives back nothing but may fail.
struct Done {
  friend bool operator==(Done, Done) = default;
};

}  // namespace vlmax
