#include "sync/documents/sqlite_library.h"

#include <stdexcept>
#include <string>

#include "platform/core/shared_library.h"

namespace vsync {

namespace {

struct SqliteOpened {
  SqliteFunctions functions;
  std::string error;  // empty once every function is there
};

SqliteOpened open_sqlite() {
  SqliteOpened out;
  // The library's interface has kept this name since SQLite 3.0.
  const platform::SharedLibrary* library = platform::SharedLibrary::open("libsqlite3.so.0", &out.error);
  if (!library) return out;
#define VXM_SQLITE_TAKE(name)                                                                                \
  if (!(out.functions.name = library->function<decltype(::sqlite3_##name)>("sqlite3_" #name, &out.error))) \
    return out;
  VXM_SQLITE_FUNCTIONS(VXM_SQLITE_TAKE)
#undef VXM_SQLITE_TAKE
  out.error.clear();
  return out;
}

const SqliteOpened& opened_sqlite() {
  static const SqliteOpened opened = open_sqlite();
  return opened;
}

}  // namespace

const SqliteFunctions& sqlite() {
  const SqliteOpened& opened = opened_sqlite();
  if (!opened.error.empty()) throw std::runtime_error("libsqlite3: " + opened.error);
  return opened.functions;
}

bool sqlite_opened(std::string* error) {
  const SqliteOpened& opened = opened_sqlite();
  if (opened.error.empty()) return true;
  if (error) *error = "libsqlite3: " + opened.error;
  return false;
}

}  // namespace vsync
