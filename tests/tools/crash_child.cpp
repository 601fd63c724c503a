// A child program for the crash capture tests: installs crash capture with
// hooks that write to files beside the pending crash file, then dies the way
// the first argument says. The faulting functions have external names, so
// that a report's frames name them.
//   crash_child segv PATH       a null pointer write (SIGSEGV) on the main thread
//   crash_child thread PATH     the same write on a thread of its own
//   crash_child call PATH       a call through a pointer to no code (SIGSEGV)
//   crash_child overflow PATH   unbounded recursion on the main thread (SIGSEGV)
//   crash_child uncaught PATH   a std::runtime_error nobody catches (terminate, then SIGABRT)
//   crash_child handled PATH    a std::runtime_error thrown and caught; exits 0 once it is logged
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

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

volatile int g_crash_child_sink = 0;
volatile bool g_crash_child_forever = true;

}  // namespace

[[gnu::noinline]] void vxm_crash_child_write(volatile int* p) {
  *p = 1;
  g_crash_child_sink = g_crash_child_sink + 1;
}

[[gnu::noinline]] void vxm_crash_child_call_through(std::uintptr_t address) {
  reinterpret_cast<void (*)()>(address)();
  g_crash_child_sink = g_crash_child_sink + 1;  // no tail call: the caller's frame stays
}

[[gnu::noinline]] int vxm_crash_child_recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (g_crash_child_forever) return vxm_crash_child_recurse(depth + 1) + pad[0];
  return pad[0];
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1], path = argv[2];
  VXMCrashCaptureHooks hooks;
  hooks.logFile = [path](std::string_view level, std::string_view message) {
    append(path + ".log", "[" + std::string(level) + "] " + std::string(message) + "\n");
  };
  hooks.errorWindowAppend = [path](const std::string& text) { append(path + ".window", text); };
  if (!installCrashCapture(path, hooks)) return 3;
  if (mode == "segv") vxm_crash_child_write(nullptr);
  if (mode == "thread") std::thread([] { vxm_crash_child_write(nullptr); }).join();
  if (mode == "call") vxm_crash_child_call_through(16);
  if (mode == "overflow") return vxm_crash_child_recurse(0);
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
