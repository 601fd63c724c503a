// What an asynchronous editor-engine operation hands back.
//
// Every asynchronous operation takes a completion as its last argument and
// calls it exactly once, on the main thread, with a VXMResult: the answer, or
// the error a web editor engine's evaluation threw (the only errors an engine
// passes on). A completion may be empty when the caller does not need the
// answer. See engines/README.md ("Asynchronous operations").
//
// Completions, not coroutines: the controller (Qt), the PDF engine, the
// palettes and the tests all call the same way, and no task type has to be
// shared across the layers.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

template <class T>
class VXMResult {
 public:
  // An answer.
  VXMResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  // The error a web engine threw.
  static VXMResult failure(std::exception_ptr error) {
    VXMResult r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return !error_; }
  // The answer; only when ok().
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  // The answer, or fallback for an error.
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  const std::exception_ptr& error() const { return error_; }

 private:
  VXMResult() = default;
  std::optional<T> value_;
  std::exception_ptr error_;
};

template <>
class VXMResult<void> {
 public:
  VXMResult() = default;
  static VXMResult failure(std::exception_ptr error) {
    VXMResult r;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return !error_; }
  const std::exception_ptr& error() const { return error_; }

 private:
  std::exception_ptr error_;
};

template <class T>
using VXMCompletion = std::function<void(VXMResult<T>)>;
// The completion of an operation without an answer.
using VXMDone = VXMCompletion<void>;

// Calls the completion, when there is one.
template <class T, class R>
inline void vxm_complete(const VXMCompletion<T>& done, R&& result) {
  if (done) done(VXMResult<T>(std::forward<R>(result)));
}
inline void vxm_complete(const VXMDone& done) {
  if (done) done(VXMResult<void>());
}
template <class T>
inline void vxm_fail(const VXMCompletion<T>& done, std::exception_ptr error) {
  if (done) done(VXMResult<T>::failure(std::move(error)));
}
