// Libraries opened while the program runs, the first time a feature needs
// them, so that launching never waits for them.
//
// The program links at launch only what its first window needs. The heavy
// parts used by a few commands (the web engine, the text recogniser, the
// video encoder, the second PDF renderer) stay out of its list of needed
// libraries: their callers open them here on first use, by file name, and
// take their entry points by name. The file name is searched as the dynamic
// loader searches it, including the run path of the program (the build's
// "modules" folder, or lib/vxm beside the installed binary), where the
// project's own modules are put (cmake: vxm_module).
//
// A library is opened once, with every symbol bound at once (a missing one is
// an error now, never a crash later), and stays open for the life of the
// process. Thread-safe.
#pragma once

#include <string>

namespace platform {

class SharedLibrary {
 public:
  // The library of that file name, opened on the first call; nullptr with
  // `error` set to the loader's message when it cannot be opened (kept, so
  // that a second call answers the same without trying again).
  static const SharedLibrary* open(const std::string& fileName, std::string* error = nullptr);

  // The address of the symbol; nullptr with `error` set when it is missing.
  void* symbol(const char* name, std::string* error = nullptr) const;

  // The function of that name, typed as F (a function type, e.g. decltype(::f)).
  template <class F>
  F* function(const char* name, std::string* error = nullptr) const {
    return reinterpret_cast<F*>(symbol(name, error));
  }

  const std::string& fileName() const { return fileName_; }

  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

 private:
  SharedLibrary(std::string fileName, void* handle) : fileName_(std::move(fileName)), handle_(handle) {}
  std::string fileName_;
  void* handle_ = nullptr;
};

// Whether the running process already holds a library of that file name
// (opened by anyone, or linked in): lets tests show what launch loads.
bool sharedLibraryLoaded(const std::string& fileName);

}  // namespace platform
