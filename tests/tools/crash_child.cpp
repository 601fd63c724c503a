// A child program for the crash capture tests: installs crash capture with
// hooks that write to files beside the pending crash file, then dies the way
// the first argument says.
//   crash_child segv PATH       a null pointer write (SIGSEGV)
//   crash_child uncaught PATH   a std::runtime_error nobody catches (terminate, then SIGABRT)
//   crash_child handled PATH    a std::runtime_error thrown and caught; exits 0 once it is logged
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "app/shell/crash_capture.h"

namespace {

void append(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = ::write(fd, text.data(), text.size());
  (void)w;
  ::fsync(fd);
  ::close(fd);
}

[[gnu::noinline]] void crash_by_write(volatile int* p) { *p = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1], path = argv[2];
  VXMCrashCaptureHooks hooks;
  hooks.logFile = [path](std::string_view level, std::string_view message) {
    append(path + ".log", "[" + std::string(level) + "] " + std::string(message) + "\n");
  };
  hooks.errorWindowAppend = [path](const std::string& text) { append(path + ".window", text); };
  if (!installCrashCapture(path, hooks)) return 3;
  if (mode == "segv") crash_by_write(nullptr);
  if (mode == "uncaught") throw std::runtime_error("boom from the child");
  if (mode == "handled") {
    try {
      throw std::runtime_error("bad input\nin its second line");
    } catch (const std::exception&) {
    }
    // The recorder's observer logs on another thread: wait for its line.
    for (int i = 0; i < 500; ++i) {
      if (::access((path + ".log").c_str(), F_OK) == 0) return 0;
      ::usleep(10000);
    }
    return 5;
  }
  return 4;
}
