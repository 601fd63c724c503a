/*
 * A symbol already visible in the process wins; the module file is opened only when that lookup
 * finds nothing, and `error` is written only when both fail.
 */
#include "app/webeditor/module_entry.h"

#include <dlfcn.h>

#include "platform/core/shared_library.h"

namespace vxm {

void* moduleEntry(const std::string& fileName, const char* name, std::string* error) {
  if (void* own = dlsym(RTLD_DEFAULT, name)) return own;
  std::string why;
  const platform::SharedLibrary* library = platform::SharedLibrary::open(fileName, &why);
  void* entry = library ? library->symbol(name, &why) : nullptr;
  if (!entry && error) *error = why;
  return entry;
}

}  // namespace vxm
