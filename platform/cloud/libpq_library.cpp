/*
 * Keeps one process-wide table of libpq's functions in a function-local static, so both entry
 * points share it and C++ builds it once, even when threads race for it.
 */
#include "platform/cloud/libpq_library.h"

#include <string>

#include "platform/core/shared_library.h"

namespace platform {

namespace {

const platform::FunctionTable<LibpqFunctions>& libpq_table() {
  // The library's interface has kept this name since PostgreSQL 8.0.
  static const platform::FunctionTable<LibpqFunctions> table(
      "libpq", "libpq.so.5", [](const platform::SharedLibrary& library, LibpqFunctions& f, std::string* error) {
#define VXM_LIBPQ_TAKE(name) VXM_TAKE_FUNCTION(library, f, error, name, name)
        // Expands once per name of the list, keeping members and look-ups in step.
        VXM_LIBPQ_FUNCTIONS(VXM_LIBPQ_TAKE)
#undef VXM_LIBPQ_TAKE
        return true;
      });
  return table;
}

}  // namespace

const LibpqFunctions& libpq() { return libpq_table().functions(); }

bool libpq_opened(std::string* error) { return libpq_table().opened(error); }

}  // namespace platform
