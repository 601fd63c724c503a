/*
 * Fills one table of SQLite function pointers on first use, and both public calls go through it.
 */
#include "sync/documents/sqlite_library.h"

#include <string>

#include "platform/core/shared_library.h"

namespace vsync {

namespace {

const platform::FunctionTable<SqliteFunctions>& sqlite_table() {
  // The library's interface has kept this name since SQLite 3.0.
  static const platform::FunctionTable<SqliteFunctions> table(
      "libsqlite3", "libsqlite3.so.0", [](const platform::SharedLibrary& library, SqliteFunctions& f, std::string* error) {
// Each listed name is looked up with its "sqlite3_" prefix put back, so bind_blob is taken from
// sqlite3_bind_blob.
#define VXM_SQLITE_TAKE(name) VXM_TAKE_FUNCTION(library, f, error, name, sqlite3_##name)
        VXM_SQLITE_FUNCTIONS(VXM_SQLITE_TAKE)
#undef VXM_SQLITE_TAKE
        return true;
      });
  return table;
}

}  // namespace

const SqliteFunctions& sqlite() { return sqlite_table().functions(); }

bool sqlite_opened(std::string* error) { return sqlite_table().opened(error); }

}  // namespace vsync
