// The entry of a module the program opens on first use (cmake: vxm_module;
// platform/core/shared_library.h): a function of that name, taken from the
// running process when the program links the module's code itself (test
// programs and benchmarks link the implementation library, whose entry they
// export), else from the module of that file name, opened now. Null with
// `error` set to what went wrong (the module missing, a symbol it lacks).
// Thread-safe.
#pragma once

#include <mutex>
#include <string>

namespace vxm {

void* moduleEntry(const std::string& fileName, const char* name, std::string* error = nullptr);

// The table of functions a module's entry `name` answers (an extern "C"
// function taking nothing and answering `const Table*`), asked for once per
// Table; `first` runs before the module is opened. Null with `error` set to
// the same reason on every call when the module or its entry is missing.
template <class Table>
const Table* moduleTable(const char* fileName, const char* name, std::string* error = nullptr,
                         void (*first)() = nullptr) {
  static std::once_flag once;
  static const Table* table = nullptr;
  static std::string why;
  std::call_once(once, [&] {
    if (first) first();
    using Entry = const Table* (*)();
    if (auto entry = reinterpret_cast<Entry>(moduleEntry(fileName, name, &why))) table = entry();
  });
  if (!table && error) *error = why;
  return table;
}

}  // namespace vxm
