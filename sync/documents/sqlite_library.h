// SQLite, opened the first time a document store opens
// (platform/core/shared_library.h): a launch that never syncs never loads it.
// The store calls its functions through the table, by their names without the
// "sqlite3_" prefix.
#pragma once

#include <sqlite3.h>

#include <string>

namespace vsync {

#define VXM_SQLITE_FUNCTIONS(X)                                                                             \
  X(bind_blob) X(bind_double) X(bind_int64) X(bind_null) X(bind_text) X(close_v2) X(column_blob)           \
  X(column_bytes) X(column_double) X(column_int64) X(column_text) X(column_type) X(errmsg) X(exec) X(finalize) \
  X(free) X(open_v2) X(prepare_v2) X(step) X(busy_timeout)

struct SqliteFunctions {
#define VXM_SQLITE_MEMBER(name) decltype(::sqlite3_##name)* name = nullptr;
  VXM_SQLITE_FUNCTIONS(VXM_SQLITE_MEMBER)
#undef VXM_SQLITE_MEMBER
};

// The library's functions, opened on the first call (any thread); throws
// std::runtime_error with the loader's message when it cannot be opened or
// lacks one of them (every later call throws the same).
const SqliteFunctions& sqlite();
// Whether the library opened (opening it on the first call); when not, the
// loader's message in *error. A store asks this before it opens its file, so
// that a machine without the library meets an error of that store.
bool sqlite_opened(std::string* error);

}  // namespace vsync
