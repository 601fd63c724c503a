// A probe of a Qt program's main thread, preloaded into it (LD_PRELOAD) by
// tests and benchmarks that run the real program: a thread of its own asks the
// main thread's event loop to run a small task every 20 ms (one at a time) and
// notes how long each waited before it ran, in wall time and in the main
// thread's own CPU time meanwhile (a wait the main thread spent computing, not
// one a loaded machine gave to other programs). Every quarter second it writes
// the longest of both and the count of tasks to the file named by
// VXM_MAIN_THREAD_PROBE ("wait_ms busy_ms pings", whole and in place).
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

struct MainThreadProbe {
  std::string file;
  clockid_t mainClock{};
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread thread;

  static double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  double mainCpuMs() const {
    timespec t{};
    clock_gettime(mainClock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

  void write(double wait, double busy, long pings) const {
    const std::string part = file + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
      std::fprintf(f, "%.1f %.1f %ld\n", wait, busy, pings);
      std::fclose(f);
      std::rename(part.c_str(), file.c_str());
    }
  }

  void run() {
    // The application first; the probe ends before it goes.
    while (!stop && !QCoreApplication::instance()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { qAddPostRoutine(mainThreadProbeEnd); }, Qt::QueuedConnection);
    double longestWait = 0, longestBusy = 0, lastWrite = 0;
    long pings = 0;
    while (!stop) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) break;
      auto ran = std::make_shared<std::atomic<bool>>(false);
      const double postedWall = wallMs(), postedCpu = mainCpuMs();
      QMetaObject::invokeMethod(app, [ran] { ran->store(true); }, Qt::QueuedConnection);
      // Waits for it, writing what it knows meanwhile (a long block shows
      // while it lasts).
      while (!stop && !ran->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double now = wallMs();
        if (now - lastWrite > 250) {
          write(std::max(longestWait, now - postedWall), std::max(longestBusy, mainCpuMs() - postedCpu), pings);
          lastWrite = now;
        }
      }
      const double wait = wallMs() - postedWall, busy = mainCpuMs() - postedCpu;
      longestWait = std::max(longestWait, wait);
      longestBusy = std::max(longestBusy, busy);
      ++pings;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    write(longestWait, longestBusy, pings);
    ended = true;
  }
  static void mainThreadProbeEnd();
};

MainThreadProbe* g_probe = nullptr;

// As the application goes (on the main thread): the probe stops first.
void MainThreadProbe::mainThreadProbeEnd() {
  if (!g_probe) return;
  g_probe->stop = true;
  for (int i = 0; i < 500 && !g_probe->ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Runs on the main thread, before main().
__attribute__((constructor)) void mainThreadProbeStart() {
  const char* file = std::getenv("VXM_MAIN_THREAD_PROBE");
  if (!file || !*file) return;
  g_probe = new MainThreadProbe;  // lives as long as the process
  g_probe->file = file;
  pthread_getcpuclockid(pthread_self(), &g_probe->mainClock);
  g_probe->thread = std::thread([] { g_probe->run(); });
  g_probe->thread.detach();
}

}  // namespace
