// A probe of a Qt program's main thread, preloaded into it (LD_PRELOAD) by
// tests and benchmarks that run the real program: a thread of its own asks the
// main thread's event loop to run a small task every 20 ms (one at a time) and
// notes how long each waited before it ran, in wall time and in the main
// thread's own CPU time meanwhile (a wait the main thread spent computing, not
// one a loaded machine gave to other programs). Every quarter second it writes
// the longest of both and the count of tasks to the file named by
// VXM_MAIN_THREAD_PROBE ("wait_ms busy_ms pings held_ms", whole and in
// place); held is the wait less the time the main thread was ready to run but
// waited for a processor (its schedstat): computing or blocked, the machine's
// load left out.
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
  std::string mainStat;  // the main thread's /proc/self/task/<tid>/schedstat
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

  // The main thread's time on a processor and waiting for one, in ms (its
  // schedstat); 0 when the kernel does not say.
  struct Sched {
    double cpu = 0, queued = 0;
  };
  static Sched sched(const std::string& statFile) {
    Sched out;
    if (FILE* f = std::fopen(statFile.c_str(), "r")) {
      unsigned long long cpu = 0, queued = 0;
      if (std::fscanf(f, "%llu %llu", &cpu, &queued) == 2) out = {double(cpu) / 1e6, double(queued) / 1e6};
      std::fclose(f);
    }
    return out;
  }

  void write(double wait, double busy, long pings, double held) const {
    const std::string part = file + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
      std::fprintf(f, "%.1f %.1f %ld %.1f\n", wait, busy, pings, held);
      std::fclose(f);
      std::rename(part.c_str(), file.c_str());
    }
  }

  void run() {
    // The application first; the probe ends before it goes.
    while (!stop && !QCoreApplication::instance()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { qAddPostRoutine(mainThreadProbeEnd); }, Qt::QueuedConnection);
    double longestWait = 0, longestBusy = 0, longestHeld = 0, lastWrite = 0;
    long pings = 0;
    // The task notes when it ran, on the main thread itself (the probe's own
    // thread may notice late on a loaded machine).
    struct Ran {
      std::atomic<bool> done{false};
      double wall = 0, cpu = 0;
      Sched sched;
    };
    while (!stop) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) break;
      auto ran = std::make_shared<Ran>();
      const double postedWall = wallMs(), postedCpu = mainCpuMs();
      const Sched postedSched = sched(mainStat);
      QMetaObject::invokeMethod(
          app,
          [ran, stat = mainStat, clock = mainClock] {
            ran->wall = wallMs();
            timespec t{};
            clock_gettime(clock, &t);
            ran->cpu = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
            ran->sched = sched(stat);
            ran->done.store(true);
          },
          Qt::QueuedConnection);
      // Waits for it, writing what it knows meanwhile (a long block shows
      // while it lasts).
      while (!stop && !ran->done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double now = wallMs();
        if (now - lastWrite > 250) {
          const Sched s = sched(mainStat);
          write(std::max(longestWait, now - postedWall), std::max(longestBusy, mainCpuMs() - postedCpu), pings,
                std::max(longestHeld, now - postedWall - (s.queued - postedSched.queued)));
          lastWrite = now;
        }
      }
      if (!ran->done.load()) break;
      const double wait = ran->wall - postedWall, busy = ran->cpu - postedCpu;
      // The wait less the time the main thread was ready but had no
      // processor: what it spent computing or blocked.
      const double held = wait - (ran->sched.queued - postedSched.queued);
      longestWait = std::max(longestWait, wait);
      longestBusy = std::max(longestBusy, busy);
      longestHeld = std::max(longestHeld, held);
      ++pings;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    write(longestWait, longestBusy, pings, longestHeld);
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
  g_probe->mainStat = "/proc/self/task/" + std::to_string(::gettid()) + "/schedstat";
  g_probe->thread = std::thread([] { g_probe->run(); });
  g_probe->thread.detach();
}

}  // namespace
