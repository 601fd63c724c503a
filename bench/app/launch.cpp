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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
};

// Starts vxm, waits (at most 60 s) for the trace event on its standard error, then ends it.
Launch launch(const std::vector<std::string>& args, const std::string& event) {
  static int run = 0;
  const std::string root = folder() + "/run" + std::to_string(++run);
  std::vector<std::string> env = private_environment(root);
  std::vector<std::string> argv = {VXM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a, e;
  for (std::string& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (std::string& s : env) e.push_back(s.data());
  e.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const LaunchClock::time_point start = LaunchClock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  Launch out;
  std::string text;
  while (rc == 0 && LaunchClock::now() - start < std::chrono::seconds(60)) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
    const size_t at = text.find(event);
    const size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end == std::string::npos) continue;
    out.seconds = std::chrono::duration<double>(LaunchClock::now() - start).count();
    // "[perf] %8.2f ms  <name> <detail>"
    const size_t line = text.rfind("[perf]", at);
    if (line != std::string::npos) out.eventMs = std::atof(text.c_str() + line + 6);
    break;
  }
  close(fds[0]);
  if (rc == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return out;
}

void run_launches(benchmark::State& state, const std::vector<std::string>& args, const std::string& event) {
  double net = 0;
  int n = 0;
  for (auto _ : state) {
    const Launch l = launch(args, event);
    if (l.seconds < 0) {
      state.SkipWithError(("no \"" + event + "\" from vxm").c_str());
      return;
    }
    state.SetIterationTime(l.seconds);
    net += l.eventMs;
    ++n;
  }
  if (n) state.counters["net_ms"] = net / n;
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
BENCHMARK(BM_InkscapeExportOneShape)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkscapeExport10000Shapes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolDrawPage1Of1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
