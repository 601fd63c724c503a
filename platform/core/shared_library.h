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

#include <stdexcept>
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

// A table of one library's functions, taken when the library first opens.
// `Functions` is a struct of function pointers; `take(library, functions,
// error)` takes each of them and answers false, with *error set, at the first
// one missing (VXM_TAKE_FUNCTION). `label` starts every message ("libcurl").
// Made once (a function's static), it answers the same ever after.
template <class Functions>
class FunctionTable {
 public:
  template <class Take>
  FunctionTable(std::string label, const char* fileName, Take take) : label_(std::move(label)) {
    if (const SharedLibrary* library = SharedLibrary::open(fileName, &error_))
      if (take(*library, functions_, &error_)) error_.clear();
  }

  // The functions; throws std::runtime_error with the loader's message when
  // the library or one of them is missing.
  const Functions& functions() const {
    if (!error_.empty()) throw std::runtime_error(label_ + ": " + error_);
    return functions_;
  }
  // Whether every function is there; when not, the loader's message in *error.
  bool opened(std::string* error) const {
    if (error_.empty()) return true;
    if (error) *error = label_ + ": " + error_;
    return false;
  }

 private:
  std::string label_;
  Functions functions_{};
  std::string error_;  // empty once every function is there
};

// In a FunctionTable's take: the function `symbol` into functions.member,
// or false from the take when the library lacks it.
#define VXM_TAKE_FUNCTION(library, functions, error, member, symbol)                           \
  if (!((functions).member = (library).template function<decltype(::symbol)>(#symbol, error))) \
    return false;

// Whether the running process already holds a library of that file name
// (opened by anyone, or linked in): lets tests show what launch loads.
bool sharedLibraryLoaded(const std::string& fileName);

}  // namespace platform
