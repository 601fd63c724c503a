// The error model: TLGenericError, the application's general thrown error,
// and the code and domain that every error answers.
//
// Code and domain of an error:
//   - a std::system_error (std::filesystem::filesystem_error included): its
//     error value and its category's name ("generic", "system", ...);
//   - our own error types (TLError): their type name and the position of
//     their case ("TLGenericError", 0 for errorWithMessage);
//   - any other exception: its type name and 1.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tolvendi {

// Base of the package's own error types.
class TLError : public std::exception {
 public:
  virtual const char* domain() const noexcept = 0;
  virtual long code() const noexcept = 0;
};

class TLGenericError final : public TLError {
 public:
  enum class Case : int { errorWithMessage = 0, errorWithMessageAndCode = 1, errorWithNSError = 2 };

  // The description is the message.
  static TLGenericError errorWithMessage(std::string message);
  // The description is the message alone; the code travels beside it.
  static TLGenericError errorWithMessageAndCode(std::string message, long code);
  // Wraps a platform error; the description is the error's own message.
  static TLGenericError errorWithNSError(std::error_code error);

  Case kind() const noexcept { return kind_; }
  // The code given to errorWithMessageAndCode (0 for the other cases).
  long messageCode() const noexcept { return message_code_; }
  // The wrapped platform error (empty for the other cases).
  std::error_code wrapped() const noexcept { return wrapped_; }
  // What the user can do about it; empty when the error gives no advice.
  const std::string& recoverySuggestion() const noexcept { return recovery_; }
  // The same error with that advice.
  TLGenericError withRecoverySuggestion(std::string suggestion) const {
    TLGenericError e = *this;
    e.recovery_ = std::move(suggestion);
    return e;
  }

  const std::string& errorDescription() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }
  const char* domain() const noexcept override { return "TLGenericError"; }
  long code() const noexcept override { return static_cast<long>(kind_); }

 private:
  TLGenericError(Case kind, std::string description) : kind_(kind), description_(std::move(description)) {}

  Case kind_;
  std::string description_;
  long message_code_ = 0;
  std::error_code wrapped_;
  std::string recovery_;
};

// Code and domain of any error, as described above.
long code(const std::exception& error) noexcept;
std::string domain(const std::exception& error);

// The same for a caught error of any type (a non-std exception answers 1 and
// "unknown"); a null pointer answers 0 and the empty text.
long code(const std::exception_ptr& error) noexcept;
std::string domain(const std::exception_ptr& error);

// The description of a caught error: what() of a std::exception, "unknown
// error" for anything else, the empty text for a null pointer.
std::string describe(const std::exception_ptr& error);

}  // namespace tolvendi
