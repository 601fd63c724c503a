// The built vxm as a process of the X server tests (run by x_harness.sh under
// xvfb-run): launched with folders of its own below a root, its windows found
// and typed into with xdotool, stopped at the end of its scope; and this
// process's own connection to the display for grabbing the screen.
#pragma once

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include "app/settings/kd_settings.h"
#include "platform/core/run_program.h"
#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"

namespace vxm_process {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A launched vxm with folders of its own; stopped at the end of the scope.
class Vxm {
 public:
  // Without a runtime folder variable the launches meet in the private
  // replacement under the root's own temporary folder.
  enum class Runtime { variable, none };
  // Workspace::stored: a palette's visibility counts as stored (the toolbox
  // hidden, unless the root's settings say otherwise), so that no palette
  // covers the window; Workspace::firstLaunch: none is, and the first window
  // shows the standard workspace.
  enum class Workspace { stored, firstLaunch };
  // env: more "NAME=value" entries of its environment (QT_SCALE_FACTOR, ...).
  explicit Vxm(const fs::path& root, std::vector<std::string> args = {}, const std::vector<std::string>& env = {})
      : Vxm(root, std::move(args), Runtime::variable, env) {}
  Vxm(const fs::path& root, std::vector<std::string> args, Runtime runtime, const std::vector<std::string>& env = {},
      Workspace workspace = Workspace::stored)
      : root_(root) {
    for (const char* d : {"home", "config/vxm", "data", "state/vxm", "cache"}) fs::create_directories(root / d);
    // The sample counts as opened, so that nothing else comes up.
    {
      vxm::KDSettings settings;
      settings.sample_document_opened = true;
      platform::UserDefaults defaults((root / "config/vxm/defaults.ini").string());
      defaults.set_string("settings", vxm::encode_settings(settings));
      if (workspace == Workspace::stored && !defaults.contains("VXMPaletteVisible.Tools"))
        defaults.set_boolean("VXMPaletteVisible.Tools", false);
    }
    env_ = {"HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_HOME=" + (root / "data").string(), "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(), "DISPLAY=" + std::string(std::getenv("DISPLAY")),
            "QT_QPA_PLATFORM=xcb", "PATH=/usr/bin:/bin"};
    if (runtime == Runtime::variable) {
      env_.push_back("XDG_RUNTIME_DIR=" + std::string(std::getenv("XDG_RUNTIME_DIR")));
    } else {
      fs::create_directories(root / "tmp");
      env_.push_back("TMPDIR=" + (root / "tmp").string());
    }
    if (const char* xa = std::getenv("XAUTHORITY")) env_.push_back("XAUTHORITY=" + std::string(xa));
    // Every log line on the terminal too (vxm.out), where the tests wait for
    // them, unless the test says otherwise.
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("VXM_VERBOSE=", 0) == 0; }))
      env_.push_back("VXM_VERBOSE=1");
    // The harness's limit for the programs run beside it (tesseract's threads).
    if (const char* omp = std::getenv("OMP_THREAD_LIMIT")) env_.push_back("OMP_THREAD_LIMIT=" + std::string(omp));
    env_.insert(env_.end(), env.begin(), env.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<std::string> argv = {VXM_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> a, e;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      for (auto& s : env_) e.push_back(s.data());
      e.push_back(nullptr);
      const int out = ::open((root / "vxm.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(VXM_BINARY, a.data(), e.data());
      ::_exit(127);
    }
  }
  ~Vxm() { stop(); }
  // Waits for the program to end by itself; its wait status, or -1 past the limit.
  int waitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return status_;
      }
      std::this_thread::sleep_for(50ms);
    }
    return pid_ > 0 ? -1 : status_;
  }
  // The window whose name holds title ("" when none appears within a minute:
  // a loaded machine only makes the wait longer).
  // A search fails outright when a window it inspects is destroyed under it (the
  // welcome window closing as a document opens), so it is asked again until the limit.
  std::string windowId(const std::string& title) const {
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
      platform::RunResult r = run({"xdotool", "search", "--sync", "--name", title});
      if (r.ok()) return r.out.substr(0, r.out.find('\n'));
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  // Keys to the window, as a user types them.
  void keys(const std::string& window, const std::vector<std::string>& chords) const {
    run({"xdotool", "windowfocus", "--sync", window});
    std::this_thread::sleep_for(200ms);
    for (const std::string& k : chords) {
      run({"xdotool", "key", "--clearmodifiers", k});
      std::this_thread::sleep_for(300ms);
    }
  }
  // Whether the program still runs (asked of the system now).
  bool running() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // Runs another program with the same environment.
  platform::RunResult run(std::vector<std::string> argv, std::chrono::milliseconds limit = 20s) const {
    platform::RunOptions o;
    o.argv = std::move(argv);
    o.environment = env_;
    o.time_limit = limit;
    return platform::run_program(o);
  }
  bool windowAppears(const std::string& title) const { return !windowId(title).empty(); }
  // Waits (up to a minute) until a document whose name begins with name is
  // past its boot's quiet period, after which edits mark its window: the
  // line the document writes then.
  bool pastBoot(const std::string& name) const {
    const std::string start = "document: \u00AB" + name, end = "\u00BB past the boot's quiet period";
    for (int i = 0; i < 600; ++i) {
      std::istringstream lines(output());
      for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0 && line.find(end) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string latestLog() const { return test::slurp(root_ / "state/vxm/logs/latest.log"); }
  std::string output() const { return test::slurp(root_ / "vxm.out"); }
  const fs::path& root() const { return root_; }
  // The running program's process id (-1 once it has ended).
  pid_t pid() const { return pid_; }

 private:
  fs::path root_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// A connection of this process to the harness's X server, for grabs.
inline QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "app_xserver_tests";
  static char* argv[] = {name, nullptr};
  // The program's widget tests may have made the application already.
  static QGuiApplication* app = QCoreApplication::instance()
                                    ? static_cast<QGuiApplication*>(QCoreApplication::instance())
                                    : new QGuiApplication(argc, argv);
  return *app;
}

inline QImage grabScreen() {
  guiApp();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The page's colour in both fixtures: exact wherever the page is drawn.
inline constexpr QRgb kPageColour = 0xFFFFE0A0;

// The box of the pixels of the page colour; empty when there are none.
inline QRect pageBox(const QImage& img) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((row[x] | 0xFF000000u) != kPageColour) continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// Asks pred every 250 ms until it holds or limit has passed; its last answer.
template <class Pred>
bool waitUntil(Pred pred, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(250ms);
  }
  return pred();
}

// The visible windows whose names match the pattern, as xdotool lists them.
inline std::vector<std::string> visibleWindows(const Vxm& vxm, const std::string& name) {
  const platform::RunResult r = vxm.run({"xdotool", "search", "--onlyvisible", "--name", name});
  std::vector<std::string> ids;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) ids.push_back(line);
  return ids;
}

// The window's frame on the screen, as xdotool reads it (empty when it cannot).
inline QRect windowFrame(const Vxm& vxm, const std::string& window) {
  std::istringstream shell(vxm.run({"xdotool", "getwindowgeometry", "--shell", window}).out);
  int x = 0, y = 0, w = 0, h = 0;
  for (std::string line; std::getline(shell, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
  }
  return QRect(x, y, w, h);
}

// The page as it shows: waits (up to a minute) until the page colour is on
// screen and steady.
inline QRect shownPage(QImage* grab) {
  QRect last;
  for (int i = 0; i < 240; ++i) {
    std::this_thread::sleep_for(250ms);
    *grab = grabScreen();
    const QRect box = pageBox(*grab);
    if (!box.isEmpty() && box == last) return box;
    last = box;
  }
  return last;
}

inline ino_t inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits (up to a minute) until the file was replaced (a save writes a new
// file in its place).
inline bool replaced(const fs::path& p, ino_t before) {
  for (int i = 0; i < 600; ++i) {
    const ino_t now = inode(p);
    if (now != 0 && now != before) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace vxm_process
