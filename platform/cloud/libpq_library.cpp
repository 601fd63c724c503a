#include "platform/cloud/libpq_library.h"

#include <stdexcept>
#include <string>

#include "platform/core/shared_library.h"

namespace platform {

namespace {

struct LibpqOpened {
  LibpqFunctions functions;
  std::string error;  // empty once every function is there
};

LibpqOpened open_libpq() {
  LibpqOpened out;
  // The library's interface has kept this name since PostgreSQL 8.0.
  const SharedLibrary* library = SharedLibrary::open("libpq.so.5", &out.error);
  if (!library) return out;
#define VXM_LIBPQ_TAKE(name) \
  if (!(out.functions.name = library->function<decltype(::name)>(#name, &out.error))) return out;
  VXM_LIBPQ_FUNCTIONS(VXM_LIBPQ_TAKE)
#undef VXM_LIBPQ_TAKE
  out.error.clear();
  return out;
}

const LibpqOpened& opened_libpq() {
  static const LibpqOpened opened = open_libpq();
  return opened;
}

}  // namespace

const LibpqFunctions& libpq() {
  const LibpqOpened& opened = opened_libpq();
  if (!opened.error.empty()) throw std::runtime_error("libpq: " + opened.error);
  return opened.functions;
}

bool libpq_opened(std::string* error) {
  const LibpqOpened& opened = opened_libpq();
  if (opened.error.empty()) return true;
  if (error) *error = "libpq: " + opened.error;
  return false;
}

}  // namespace platform
