// Launch speed: the built vxm in an X server at 1920 x 1080 (the program runs
// itself under xvfb-run when there is no display), timed from process start
// to its first frame, read from the trace events it echoes with
// VXM_PERF_STDOUT: "document first frame" (its detail: the milliseconds from
// the document's opening, net of start-up) and "launch finished" with no file.
//
//   start-up alone (no file, the welcome window)
//   the 10,000-shape drawing of bench/scene/big_drawing.h
//   page 1 of the 1,000-page vector file of bench/pdf/page_files.h (and the
//   same file behind a newline, whose open reads every object at once)
// and as scale, in the same run: inkscape exporting the same SVG to PNG, net
// of its start-up on a one-shape file, and mutool drawing page 1.
// Goals: page 1 within 100 ms of the document opening and 0.3 s of process
// start; the drawing's first frame (net) below inkscape's net export.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/kd_settings.h"
#include "bench/pdf/page_files.h"
#include "bench/pdf/peer_tools.h"
#include "bench/scene/big_drawing.h"
#include "bench/temp_folder.h"
#include "platform/qt/user_defaults.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using LaunchClock = std::chrono::steady_clock;

// Without a display the program runs itself again under xvfb-run.
const bool kUnderX = [] {
  if (std::getenv("DISPLAY") || std::getenv("VXM_LAUNCH_BENCH_NO_X")) return true;
  setenv("VXM_LAUNCH_BENCH_NO_X", "1", 1);  // no second attempt
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", self};
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  while (std::getline(cmdline, arg, '\0')) {
    if (!first) args.push_back(arg);
    first = false;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp("xvfb-run", argv.data());
  return false;  // no xvfb-run: the launches report an error
}();

const std::string& folder() {
  static const BenchTempFolder f("vxm-launch-bench");
  return f.path();
}

std::string file(const std::string& name, const std::string& bytes) {
  const std::string path = folder() + "/" + name;
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The settings of a home where the sample was opened already, so that only the launch's own window comes up.
std::vector<std::string> private_environment(const std::string& root) {
  for (const char* d : {"home", "config/vxm", "data", "state", "cache", "run"}) fs::create_directories(root + "/" + d);
  fs::permissions(root + "/run", fs::perms::owner_all);
  vxm::KDSettings settings;
  settings.sample_document_opened = true;
  platform::UserDefaults(root + "/config/vxm/defaults.ini").set_string("settings", vxm::encode_settings(settings));
  std::vector<std::string> env = {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/config",
                                  "XDG_DATA_HOME=" + root + "/data", "XDG_STATE_HOME=" + root + "/state",
                                  "XDG_CACHE_HOME=" + root + "/cache", "XDG_RUNTIME_DIR=" + root + "/run",
                                  "QT_QPA_PLATFORM=xcb", "VXM_PERF_STDOUT=1"};
  for (const char* keep : {"DISPLAY", "XAUTHORITY", "PATH"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  return env;
}

struct Launch {
  double seconds = -1;  // process start to the event; -1 when it never came
  double eventMs = 0;   // the event's own milliseconds
  // CPU time spent by the main thread and by every live thread when the
  // event was read (from /proc/<pid>/task/*/schedstat): figures that load
  // stretches far less than the wall clock.
  double mainCpuMs = 0;
  double cpuMs = 0;
};

// A thread's time on a CPU in milliseconds (the first field of its schedstat).
double launch_thread_cpu_ms(const fs::path& task) {
  std::ifstream in(task / "schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e6;
}

// A running vxm in a home of its own, its standard error read as it comes
// (each piece stamped with when it was read); ended and its home removed
// when it goes.
class LaunchProcess {
 public:
  explicit LaunchProcess(const std::vector<std::string>& args) {
    static int run = 0;
    root_ = folder() + "/run" + std::to_string(++run);
    std::vector<std::string> env = private_environment(root_);
    // VXM_LAUNCH_BENCH_BINARY: another build's vxm, for a before and after on one machine.
    const char* other = std::getenv("VXM_LAUNCH_BENCH_BINARY");
    std::vector<std::string> argv = {other && *other ? other : VXM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    start_ = LaunchClock::now();
    const int rc = posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    fd_ = fds[0];
  }
  ~LaunchProcess() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  LaunchProcess(const LaunchProcess&) = delete;
  LaunchProcess& operator=(const LaunchProcess&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  LaunchClock::time_point started() const { return start_; }
  const std::string& text() const { return text_; }
  // Seconds from the start to when the byte at offset was read.
  double readAt(size_t offset) const {
    auto it = std::upper_bound(stamps_.begin(), stamps_.end(), offset,
                               [](size_t o, const std::pair<size_t, double>& s) { return o < s.first; });
    return it == stamps_.begin() ? 0 : std::prev(it)->second;
  }
  // Reads what comes for at most timeout (ms); false once the pipe closed.
  bool readSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[65536];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    stamps_.push_back({text_.size(), std::chrono::duration<double>(LaunchClock::now() - start_).count()});
    text_.append(buf, size_t(n));
    return true;
  }
  // Reads until a whole line holding event stands at or after from, or
  // until seconds from now: the end of that line, or npos.
  size_t waitFor(const std::string& event, size_t from, double seconds) {
    const LaunchClock::time_point until = LaunchClock::now() + std::chrono::duration_cast<LaunchClock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
      const size_t at = text_.find(event, from);
      const size_t end = at == std::string::npos ? at : text_.find('\n', at);
      if (end != std::string::npos) return end;
      if (LaunchClock::now() >= until || !readSome(100)) return std::string::npos;
    }
  }
  // Reads everything that comes for seconds.
  void readFor(double seconds) {
    const LaunchClock::time_point until = LaunchClock::now() + std::chrono::duration_cast<LaunchClock::duration>(std::chrono::duration<double>(seconds));
    while (LaunchClock::now() < until && readSome(20)) {
    }
  }

 private:
  std::string root_;
  pid_t pid_ = 0;
  int fd_ = -1;
  LaunchClock::time_point start_;
  std::string text_;
  std::vector<std::pair<size_t, double>> stamps_;  // (offset, seconds read at)
};

// Starts vxm, waits (at most 60 s) for the trace event on its standard error, then ends it.
Launch launch(const std::vector<std::string>& args, const std::string& event) {
  LaunchProcess vxm(args);
  Launch out;
  if (!vxm.running()) return out;
  const size_t end = vxm.waitFor(event, 0, 60);
  if (end == std::string::npos) return out;
  out.seconds = std::chrono::duration<double>(LaunchClock::now() - vxm.started()).count();
  const fs::path tasks = "/proc/" + std::to_string(vxm.pid()) + "/task";
  out.mainCpuMs = launch_thread_cpu_ms(tasks / std::to_string(vxm.pid()));
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, ec)) out.cpuMs += launch_thread_cpu_ms(task.path());
  // "[perf] %8.2f ms  <name> <detail>"
  const size_t line = vxm.text().rfind("[perf]", end);
  if (line != std::string::npos) out.eventMs = std::atof(vxm.text().c_str() + line + 6);
  return out;
}

double launch_quantile(std::vector<double> v, double q);

// net_ms: the event's own figure (mean); median_ms: the launches' median;
// main_cpu_ms and cpu_ms: the medians of the process's CPU time up to the
// event (main thread, all threads).
void run_launches(benchmark::State& state, const std::vector<std::string>& args, const std::string& event) {
  double net = 0;
  int n = 0;
  std::vector<double> wall, mainCpu, cpu;
  for (auto _ : state) {
    const Launch l = launch(args, event);
    if (l.seconds < 0) {
      state.SkipWithError(("no \"" + event + "\" from vxm").c_str());
      return;
    }
    state.SetIterationTime(l.seconds);
    net += l.eventMs;
    wall.push_back(l.seconds * 1e3);
    mainCpu.push_back(l.mainCpuMs);
    cpu.push_back(l.cpuMs);
    ++n;
  }
  if (n) state.counters["net_ms"] = net / n;
  state.counters["median_ms"] = launch_quantile(wall, 0.5);
  state.counters["main_cpu_ms"] = launch_quantile(mainCpu, 0.5);
  state.counters["cpu_ms"] = launch_quantile(cpu, 0.5);
}

void BM_StartUpAlone(benchmark::State& state) { run_launches(state, {}, "launch finished"); }
void BM_Drawing10000Shapes(benchmark::State& state) {
  run_launches(state, {file("big.svg", big_drawing())}, "document first frame");
}
void BM_PdfPage1Of1000(benchmark::State& state) {
  run_launches(state, {file("pages.pdf", benchpdf::vector_pages_file(1000))}, "document first frame");
}
// The same file behind one newline: the model's open then reads every object
// before page 1 shows, as it did before a sound file's reading was deferred.
void BM_PdfPage1Of1000ReadingTheWholeFile(benchmark::State& state) {
  run_launches(state, {file("pages-whole.pdf", "\n" + benchpdf::vector_pages_file(1000))}, "document first frame");
}

// A program's standard output (xdotool's answers), started without a shell.
std::string launch_output(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

// The value of KEY=value in xdotool's --shell answer; -1 when absent.
int launch_shell_value(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

// The figures of a run of frames: the durations the canvas logged
// ("FRAME"), read from a stretch of its trace.
struct LaunchFrames {
  std::vector<double> ms;     // each frame's own time
  std::vector<double> endAt;  // seconds from the start when its line was read
};

LaunchFrames launch_frames(const LaunchProcess& vxm, size_t from, size_t to) {
  LaunchFrames out;
  const std::string& t = vxm.text();
  for (size_t at = t.find("[perf]", from); at != std::string::npos && at < to; at = t.find("[perf]", at + 6)) {
    const size_t eol = t.find('\n', at);
    const std::string line = t.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    if (line.find(" ms  FRAME") == std::string::npos) continue;
    out.ms.push_back(std::atof(line.c_str() + 6));
    out.endAt.push_back(vxm.readAt(at));
  }
  return out;
}

double launch_quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The real window dragging the whole 10,000-shape drawing: vxm opens it,
// Select All (Ctrl+A), a press in the middle of the canvas (on the
// drawing's shapes), then xdotool moves the pointer by two pixels every
// 16 ms for two seconds. From the frames the canvas logs meanwhile:
// frame_median/p95/worst_ms (each frame's own time), first_frame_ms (the
// drag's first frame's own time), first_ms (from starting the xdotool that
// moves to the end of the first frame read: how long the drag's start holds
// the window, xdotool's own start included; xdotool_ms is a lone move's),
// gap_p95/worst_ms (between the ends of successive frames) and fps;
// release_ms is the frame after the button goes up. Medians over the
// iterations, the frame figures over all their frames; the iteration's
// time is first_ms.
void BM_DragAll10000InWindow(benchmark::State& state) {
  std::vector<double> frameMs, gaps, firsts, firstFrames, releases, toolMs;
  double dragSeconds = 0;
  size_t frames = 0;
  for (auto _ : state) {
    LaunchProcess vxm({file("big.svg", big_drawing())});
    if (!vxm.running() || vxm.waitFor("document first frame", 0, 60) == std::string::npos) {
      state.SkipWithError("vxm showed no first frame of the drawing");
      return;
    }
    const std::string id = launch_output({"xdotool", "search", "--onlyvisible", "--name", "big.svg"});
    const std::string window = id.substr(0, id.find('\n'));
    const std::string geometry = launch_output({"xdotool", "getwindowgeometry", "--shell", window});
    const int x = launch_shell_value(geometry, "X"), y = launch_shell_value(geometry, "Y");
    const int w = launch_shell_value(geometry, "WIDTH"), h = launch_shell_value(geometry, "HEIGHT");
    if (window.empty() || w <= 0 || h <= 0) {
      state.SkipWithError("no window of the drawing (xdotool)");
      return;
    }
    const int cx = x + w / 2, cy = y + h / 2;
    benchpeer::run({"xdotool", "windowfocus", "--sync", window});
    benchpeer::run({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "key", "ctrl+a"});
    vxm.readFor(1.0);
    // xdotool's own time to move the pointer, which first_ms holds too.
    toolMs.push_back(benchpeer::run_timed({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy)}) * 1e3);
    benchpeer::run({"xdotool", "mousedown", "1"});
    vxm.readFor(0.3);
    std::vector<std::string> drag = {"xdotool"};
    constexpr int kSteps = 125;  // 2 s at 16 ms
    for (int i = 1; i <= kSteps; ++i) {
      for (const std::string& a : {std::string("mousemove"), std::to_string(cx + 2 * i), std::to_string(cy + i),
                                   std::string("sleep"), std::string("0.016")})
        drag.push_back(a);
    }
    std::vector<char*> argv;
    for (std::string& a : drag) argv.push_back(a.data());
    argv.push_back(nullptr);
    const size_t from = vxm.text().size();
    const double dragStart = std::chrono::duration<double>(LaunchClock::now() - vxm.started()).count();
    pid_t mover = 0;
    if (posix_spawnp(&mover, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("xdotool is missing");
      return;
    }
    for (int status = 0; waitpid(mover, &status, WNOHANG) == 0;) vxm.readSome(5);
    const double dragEnd = std::chrono::duration<double>(LaunchClock::now() - vxm.started()).count();
    vxm.readFor(0.3);
    const size_t to = vxm.text().size();
    benchpeer::run({"xdotool", "mouseup", "1"});
    vxm.readFor(1.5);
    const LaunchFrames f = launch_frames(vxm, from, to), after = launch_frames(vxm, to, std::string::npos);
    if (f.ms.size() < 2) {
      state.SkipWithError("the drag drew fewer than two frames");
      return;
    }
    const double first = f.endAt.front() - dragStart;
    state.SetIterationTime(std::max(first, 1e-6));
    firsts.push_back(first * 1e3);
    firstFrames.push_back(f.ms.front());
    frameMs.insert(frameMs.end(), f.ms.begin(), f.ms.end());
    for (size_t i = 1; i < f.endAt.size(); ++i) gaps.push_back((f.endAt[i] - f.endAt[i - 1]) * 1e3);
    if (!after.ms.empty()) releases.push_back(after.ms.front());
    frames += f.ms.size();
    dragSeconds += dragEnd - dragStart;
  }
  state.counters["first_ms"] = launch_quantile(firsts, 0.5);
  state.counters["first_frame_ms"] = launch_quantile(firstFrames, 0.5);
  state.counters["xdotool_ms"] = launch_quantile(toolMs, 0.5);
  state.counters["frame_median_ms"] = launch_quantile(frameMs, 0.5);
  state.counters["frame_p95_ms"] = launch_quantile(frameMs, 0.95);
  state.counters["frame_worst_ms"] = launch_quantile(frameMs, 1);
  state.counters["gap_p95_ms"] = launch_quantile(gaps, 0.95);
  state.counters["gap_worst_ms"] = launch_quantile(gaps, 1);
  state.counters["release_ms"] = launch_quantile(releases, 0.5);
  state.counters["fps"] = dragSeconds > 0 ? double(frames) / dragSeconds : 0;
}

// A peer's wall time; skipped when the program is missing.
void run_peer(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const LaunchClock::time_point start = LaunchClock::now();
    if (!benchpeer::run(args)) {
      state.SkipWithError((args[0] + " is missing or failed").c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(LaunchClock::now() - start).count());
  }
}

void BM_InkscapeExportOneShape(benchmark::State& state) {
  const std::string svg = file("one.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                          "<rect width=\"5\" height=\"5\"/></svg>");
  run_peer(state, {"inkscape", "--export-type=png", "--export-filename=" + folder() + "/one.png", svg});
}
void BM_InkscapeExport10000Shapes(benchmark::State& state) {
  run_peer(state, {"inkscape", "--export-type=png", "--export-filename=" + folder() + "/big.png",
                   file("big.svg", big_drawing())});
}
void BM_MutoolDrawPage1Of1000(benchmark::State& state) {
  run_peer(state, {"mutool", "draw", "-q", "-o", folder() + "/page1.png", "-r", "72",
                   file("pages.pdf", benchpdf::vector_pages_file(1000)), "1"});
}

}  // namespace

BENCHMARK(BM_StartUpAlone)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drawing10000Shapes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPage1Of1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPage1Of1000ReadingTheWholeFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragAll10000InWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkscapeExportOneShape)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkscapeExport10000Shapes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolDrawPage1Of1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
