/*
 * Gives any exception a numeric code, a domain and a description. The overloads for std::exception
 * sort by dynamic type, while those for exception_ptr deal with null, then rethrow through
 * with_exception to reach the same sorting.
 */
#include "platform/tolvendi/error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tolvendi {

namespace {

std::string type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free; when it fails, the raw type name is
  // returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The pointer must not be null, which callers check first, as rethrowing null is undefined. f
// should return a value, not a reference into e, which may die with the handler.
template <class F>
auto with_exception(const std::exception_ptr& error, F&& f, decltype(f(std::declval<const std::exception&>())) other) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return f(e);
  } catch (...) {
    return other;
  }
}

}  // namespace

TLGenericError TLGenericError::errorWithMessage(std::string message) {
  return TLGenericError(Case::errorWithMessage, std::move(message));
}

TLGenericError TLGenericError::errorWithMessageAndCode(std::string message, long code) {
  TLGenericError e(Case::errorWithMessageAndCode, std::move(message));
  e.message_code_ = code;
  return e;
}

TLGenericError TLGenericError::errorWithNSError(std::error_code error) {
  // The message text is taken now, so what() never has to ask the category.
  TLGenericError e(Case::errorWithNSError, error.message());
  e.wrapped_ = error;
  return e;
}

long code(const std::exception& error) noexcept {
  // For errorWithMessageAndCode("x", 42) this gives the case position, 1; the 42 is read through
  // messageCode().
  if (auto* own = dynamic_cast<const TLError*>(&error)) return own->code();
  if (auto* sys = dynamic_cast<const std::system_error*>(&error)) return sys->code().value();
  return 1;
}

std::string domain(const std::exception& error) {
  if (auto* own = dynamic_cast<const TLError*>(&error)) return own->domain();
  if (auto* sys = dynamic_cast<const std::system_error*>(&error)) return sys->code().category().name();
  // typeid on a polymorphic reference names the thrown type, not std::exception.
  return type_name(typeid(error));
}

long code(const std::exception_ptr& error) noexcept {
  if (!error) return 0;
  // 1L matches the long that the lambda returns, which fixes the type of the other argument.
  return with_exception(error, [](const std::exception& e) { return code(e); }, 1L);
}

std::string domain(const std::exception_ptr& error) {
  if (!error) return {};
  return with_exception(error, [](const std::exception& e) { return domain(e); }, std::string("unknown"));
}

std::string describe(const std::exception_ptr& error) {
  if (!error) return {};
  return with_exception(error, [](const std::exception& e) { return std::string(e.what()); },
                        std::string("unknown error"));
}

}  // namespace tolvendi
