// The exception preprocessor: an interposed __cxa_throw that lets the
// exception-context recorder (platform/core/crash_context.h) describe every
// thrown object, then hands the throw to the C++ runtime's own __cxa_throw
// unchanged. Linked only into the programs that want recording (the
// application, the recorder's tests and benchmarks), which must export it
// (ENABLE_EXPORTS) so that throws made inside shared libraries reach it too.
#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/core/crash_context.h"

namespace {

using ThrowFn = void (*)(void*, std::type_info*, void (*)(void*));

ThrowFn real_throw() {
  static const ThrowFn fn = reinterpret_cast<ThrowFn>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return fn;
}

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* obj, std::type_info* type, void (*destructor)(void*)) {
  vxm_crash_record_throw(obj, type);
  const ThrowFn next = real_throw();
  if (!next) std::abort();
  next(obj, type, destructor);
  std::abort();  // the runtime's throw never returns
}
