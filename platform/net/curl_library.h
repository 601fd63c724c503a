// libcurl, opened the first time a request or a URL needs it
// (platform/core/shared_library.h): a launch never loads it, nor the TLS,
// SSH, LDAP and HTTP/2 libraries it brings. The callers call its functions
// through the table, by their names without the "curl_" prefix (the library's
// header makes macros of some of the full names).
#pragma once

#include <curl/curl.h>

#include <string>

namespace vxm {

#define VXM_CURL_FUNCTIONS(X)                                                                             \
  X(easy_cleanup) X(easy_getinfo) X(easy_init) X(easy_perform) X(easy_setopt) X(easy_strerror) X(free) \
  X(global_init) X(slist_append) X(slist_free_all) X(url) X(url_cleanup) X(url_get) X(url_set)

struct CurlFunctions {
#define VXM_CURL_MEMBER(name) decltype(::curl_##name)* name = nullptr;
  VXM_CURL_FUNCTIONS(VXM_CURL_MEMBER)
#undef VXM_CURL_MEMBER
};

// The library's functions, opened on the first call (any thread); throws
// std::runtime_error with the loader's message when it cannot be opened or
// lacks one of them (every later call throws the same).
const CurlFunctions& curl();
// Whether the library opened (opening it on the first call); when not, the
// loader's message in *error. Entry points ask this first, so that a
// machine without the library meets an error of that use.
bool curl_opened(std::string* error);

}  // namespace vxm
