/*
 * Opens libraries through dlopen and remembers the outcome per file name, failures included, in
 * one table guarded by one mutex; symbol lookups then use the stored handle without taking that
 * lock. sharedLibraryLoaded ignores the table and asks the dynamic loader which objects the
 * process holds.
 */
#include "platform/core/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct SharedLibraryEntry {
  std::unique_ptr<SharedLibrary> library;
  std::string error;
};

std::mutex& sharedLibraryMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, SharedLibraryEntry>& sharedLibraryTable() {
  static auto* table = new std::map<std::string, SharedLibraryEntry>();  // never destroyed: handles stay open
  return *table;
}

}  // namespace

const SharedLibrary* SharedLibrary::open(const std::string& fileName, std::string* error) {
  std::lock_guard<std::mutex> lock(sharedLibraryMutex());
  auto& table = sharedLibraryTable();
  auto it = table.find(fileName);
  if (it == table.end()) {
    SharedLibraryEntry entry;
    // Clears any older error, so that the message read after a failure belongs to this dlopen.
    dlerror();
    if (void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      entry.library.reset(new SharedLibrary(fileName, handle));
    } else {
      const char* message = dlerror();
      entry.error = message ? message : fileName + ": cannot be opened";
    }
    it = table.emplace(fileName, std::move(entry)).first;
  }
  if (!it->second.library && error) *error = it->second.error;
  // Entries are never erased, so the pointer stays valid after the lock is released.
  return it->second.library.get();
}

void* SharedLibrary::symbol(const char* name, std::string* error) const {
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address && error) {
    const char* message = dlerror();
    *error = message ? message : fileName_ + ": no symbol " + name;
  }
  return address;
}

bool sharedLibraryLoaded(const std::string& fileName) {
  struct Search {
    const std::string* name;
    bool found = false;
  } search{&fileName};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* path = info->dlpi_name ? info->dlpi_name : "";
        const char* base = std::strrchr(path, '/');
        base = base ? base + 1 : path;
        // Compares the last path component exactly: /usr/lib/libx.so.1 gives libx.so.1, which does
        // not match libx.so. The nonzero return on a match ends the walk early.
        if (*s->name == base) s->found = true;
        return s->found ? 1 : 0;
      },
      &search);
  return search.found;
}

}  // namespace platform
