/*
 * Binds the listed libcurl functions into one table shared by curl() and curl_opened(); as a
 * function-local static it is built once, even when several threads ask first.
 */
#include "platform/net/curl_library.h"

#include <string>

#include "platform/core/shared_library.h"

namespace vxm {

namespace {

const platform::FunctionTable<CurlFunctions>& curl_table() {
  // The library's interface has kept this name since libcurl 7.16.
  static const platform::FunctionTable<CurlFunctions> table(
      "libcurl", "libcurl.so.4", [](const platform::SharedLibrary& library, CurlFunctions& f, std::string* error) {
#define VXM_CURL_TAKE(name) VXM_TAKE_FUNCTION(library, f, error, name, curl_##name)
        // Expands to one lookup per listed name, so a name added to the list is bound here too.
        VXM_CURL_FUNCTIONS(VXM_CURL_TAKE)
#undef VXM_CURL_TAKE
        return true;
      });
  return table;
}

}  // namespace

const CurlFunctions& curl() { return curl_table().functions(); }

bool curl_opened(std::string* error) { return curl_table().opened(error); }

}  // namespace vxm
