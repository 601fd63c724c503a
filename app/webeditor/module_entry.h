// The entry of a module the program opens on first use (cmake: vxm_module;
// platform/core/shared_library.h): a function of that name, taken from the
// running process when the program links the module's code itself (test
// programs and benchmarks link the implementation library, whose entry they
// export), else from the module of that file name, opened now. Null with
// `error` set to what went wrong (the module missing, a symbol it lacks).
// Thread-safe.
#pragma once

#include <string>

namespace vxm {

void* moduleEntry(const std::string& fileName, const char* name, std::string* error = nullptr);

}  // namespace vxm
