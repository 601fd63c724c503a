/*
 * Opens libcurl at run time on first use and hands out its functions, keeping the outcome of that
 * one attempt for two entry points, one that throws and one that answers with a bool.
 */
#include "services/ai/curl_library.h"

#include <stdexcept>
#include <string>

#include "platform/core/shared_library.h"

namespace vxm {

namespace {

struct CurlOpened {
  CurlFunctions functions;
  std::string error;  // empty once every function is there
};

CurlOpened open_curl() {
  CurlOpened out;
  // The library's interface has kept this name since libcurl 7.16.
  const platform::SharedLibrary* library = platform::SharedLibrary::open("libcurl.so.4", &out.error);
  // A non-empty error is how both callers tell failure, so every early return here has to leave
  // one.
  if (!library) return out;
#define VXM_CURL_TAKE(name)                                                                           \
  if (!(out.functions.name = library->function<decltype(::curl_##name)>("curl_" #name, &out.error))) \
    return out;
  VXM_CURL_FUNCTIONS(VXM_CURL_TAKE)
#undef VXM_CURL_TAKE
  out.error.clear();
  return out;
}

const CurlOpened& opened_curl() {
  // Initialised once, even with several threads calling, so a failed open is remembered and not
  // tried again.
  static const CurlOpened opened = open_curl();
  return opened;
}

}  // namespace

const CurlFunctions& curl() {
  const CurlOpened& opened = opened_curl();
  if (!opened.error.empty()) throw std::runtime_error("libcurl: " + opened.error);
  return opened.functions;
}

bool curl_opened(std::string* error) {
  const CurlOpened& opened = opened_curl();
  if (opened.error.empty()) return true;
  if (error) *error = "libcurl: " + opened.error;
  return false;
}

}  // namespace vxm
