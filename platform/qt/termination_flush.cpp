/*
 * Carries a termination signal from handler to watcher thread to main thread and back through a
 * pipe and a queued call. The handler does no more than a write, since locks and Qt calls are not
 * allowed there. The watcher blocks on the pipe, waits for the flush, then raises the signal
 * again.
 */
#include "platform/qt/termination_flush.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/qt/user_defaults.h"

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_termination_pipe[2] = {-1, -1};

// Async-signal-safe: one byte, the signal's number; a full pipe means an
// ending is already under way.
void termination_signal_written(int sig) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!::write(g_termination_pipe[1], &byte, 1);
  errno = saved;
}

// The main thread writes the stores; the answer comes at most after the wait.
void termination_flush_stores() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  struct Flushed {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the queued call, which may still run after the wait has timed out and this
  // function has returned.
  auto flushed = std::make_shared<Flushed>();
  QMetaObject::invokeMethod(
      app,
      [flushed] {
        UserDefaults::synchronizeAll();
        std::lock_guard lock(flushed->mutex);
        flushed->done = true;
        flushed->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(flushed->mutex);
  flushed->cv.wait_for(lock, std::chrono::duration<double>(kTerminationFlushWait), [&] { return flushed->done; });
}

[[noreturn]] void termination_watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(g_termination_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    // With SIGTERM as 15 this gives status 143.
    if (n != 1) ::_exit(128 + SIGTERM);  // the pipe is gone: end as the commonest sender asks
    termination_flush_stores();
    const int sig = byte;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // raise targets this thread, so a signal blocked here would stay pending and the _exit below
    // would end the process instead.
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }
}

}  // namespace

bool installTerminationFlush() {
  static const bool installed = [] {
    if (::pipe2(g_termination_pipe, O_CLOEXEC) != 0) return false;
    ::fcntl(g_termination_pipe[1], F_SETFL, O_NONBLOCK);
    // The reader starts before any handler is installed, so a caught signal always has a thread to
    // act on it.
    try {
      std::thread(termination_watch).detach();
    } catch (...) {
      return false;
    }
    for (int sig : kTerminationSignals) {
      struct sigaction sa {};
      sa.sa_handler = termination_signal_written;
      sa.sa_flags = SA_RESTART;
      ::sigemptyset(&sa.sa_mask);
      ::sigaction(sig, &sa, nullptr);
    }
    return true;
  }();
  return installed;
}

}  // namespace platform
