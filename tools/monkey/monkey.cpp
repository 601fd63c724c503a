// vxm_monkey: a seeded random walk over the real vxm in the X server it runs
// in (tools/monkey/README.md). It starts vxm on copies of the given
// documents in a folder of its own, in a namespace where every other place
// is read-only and there is no network (sandbox.sh beside this file; as
// nobody when the walk runs as root; no namespace, no walk), then sends
// the seed's events through the X test extension to vxm's windows, and after
// each one asks vxm's event loop to answer (the window manager's ping). A
// crash, a sanitizer's report or a Qt warning about a deleted object in
// vxm's output, or an event loop that does not answer within the hang bound
// ends the walk: it prints the seed, the reason and the last 50 events, and
// exits 1. A walk that reaches its time exits 0.
//
//   vxm_monkey --vxm PATH --sandbox SANDBOX_SH [--seconds N] [--seed S]
//              [--hang-seconds H] [--mix standard|menus] [--out FOLDER] DOCUMENT...
// Exits 77 where no namespace can be made.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/monkey/monkey_walk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vxm_monkey::Event;
using vxm_monkey::Kind;

struct Options {
  std::string vxm;
  double seconds = 120;
  uint64_t seed = 0;
  bool seeded = false;
  double hangSeconds = 5;
  vxm_monkey::Mix mix = vxm_monkey::Mix::standard;
  fs::path out;
  std::string sandbox;
  std::vector<fs::path> documents;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "vxm_monkey: " << why
            << "\nusage: vxm_monkey --vxm PATH --sandbox SANDBOX_SH [--seconds N] [--seed S] [--hang-seconds H]"
               " [--mix standard|menus] [--out FOLDER] DOCUMENT...\n";
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--vxm") o.vxm = value();
    else if (a == "--seconds") o.seconds = std::stod(value());
    else if (a == "--seed") o.seed = std::stoull(value()), o.seeded = true;
    else if (a == "--hang-seconds") o.hangSeconds = std::stod(value());
    else if (a == "--out") o.out = value();
    else if (a == "--sandbox") o.sandbox = value();
    else if (a == "--mix") {
      const std::string name = value();
      const auto mix = vxm_monkey::mixNamed(name);
      if (!mix) usage("unknown mix " + name + " (standard, menus)");
      o.mix = *mix;
    }
    else if (!a.empty() && a[0] == '-') usage("unknown option " + a);
    else o.documents.emplace_back(a);
  }
  if (o.vxm.empty()) usage("--vxm is needed");
  if (o.sandbox.empty()) usage("--sandbox is needed");
  o.sandbox = fs::absolute(o.sandbox).string();
  o.vxm = fs::absolute(o.vxm).string();
  if (o.documents.empty()) usage("no document to walk");
  if (!o.seeded) o.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;
  return o;
}

// ---- the X server ---------------------------------------------------------------------------

int g_xErrors = 0;
// Windows come and go between a question and the next: their errors are expected.
int ignoreXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

struct AppWindow {
  Window id = 0;
  std::string title;
  int x = 0, y = 0, w = 0, h = 0;
  bool pingable = false;
};

class X {
 public:
  X() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) {
      std::cerr << "vxm_monkey: no X display\n";
      std::exit(2);
    }
    int ev, er, major, minor;
    if (!XTestQueryExtension(d_, &ev, &er, &major, &minor)) {
      std::cerr << "vxm_monkey: the X server has no test extension\n";
      std::exit(2);
    }
    XSetErrorHandler(ignoreXError);
    root_ = DefaultRootWindow(d_);
    // The ping's answers come to the root window, sent to the clients that
    // follow its structure.
    XSelectInput(d_, root_, StructureNotifyMask);
    pid_ = XInternAtom(d_, "_NET_WM_PID", False);
    name_ = XInternAtom(d_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    state_ = XInternAtom(d_, "WM_STATE", False);
    protocols_ = XInternAtom(d_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(d_, "_NET_WM_PING", False);
  }
  ~X() { XCloseDisplay(d_); }

  // The mapped windows of process pid, bottom to top of the stack.
  std::vector<AppWindow> windows(pid_t pid) {
    std::vector<AppWindow> out;
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, root_, &r, &p, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes top{};
      if (!XGetWindowAttributes(d_, kids[i], &top) || top.map_state != IsViewable) continue;
      const Window client = clientOf(kids[i], 3);
      if (!client || cardinal(client, pid_) != long(pid)) continue;
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d_, client, &a) || a.map_state != IsViewable || a.width < 8 || a.height < 8) continue;
      Window child;
      AppWindow w;
      w.id = client;
      XTranslateCoordinates(d_, client, root_, 0, 0, &w.x, &w.y, &child);
      w.w = a.width, w.h = a.height;
      w.title = title(client);
      w.pingable = hasProtocol(client, ping_);
      out.push_back(w);
    }
    if (kids) XFree(kids);
    return out;
  }

  // Asks the window's event loop to answer; true once it did. `over`, asked
  // every tenth of a second with the seconds since the question, says when
  // to stop waiting (a process that ended answers nothing).
  template <class Over>
  bool ping(Window w, Over over) {
    const long serial = ++serial_;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping_);
    e.xclient.data.l[1] = serial;
    e.xclient.data.l[2] = long(w);
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
    const auto start = Clock::now();
    for (;;) {
      while (XPending(d_)) {
        XEvent got;
        XNextEvent(d_, &got);
        if (got.type == ClientMessage && got.xclient.message_type == protocols_ &&
            got.xclient.data.l[0] == long(ping_) && got.xclient.data.l[1] == serial)
          return true;
      }
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      ::poll(&fd, 1, 100);
      if (over(std::chrono::duration<double>(Clock::now() - start).count())) return false;
    }
  }

  void move(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XFlush(d_);
  }
  void button(int b, bool down) {
    XTestFakeButtonEvent(d_, unsigned(b), down, CurrentTime);
    XFlush(d_);
  }
  // Presses ("ctrl+shift+z", "Return", "a") and lets go, in reverse order.
  bool chord(const std::string& spec) {
    std::vector<std::string> parts;
    std::stringstream in(spec);
    for (std::string part; std::getline(in, part, '+');) parts.push_back(part.empty() ? "plus" : part);
    if (spec.size() > 1 && spec.back() == '+') parts.back() = "plus";
    std::vector<KeyCode> held;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const KeyCode c = modifierCode(parts[i]);
      if (!c) return false;
      held.push_back(c);
    }
    const KeySym sym = XStringToKeysym(parts.back().c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d_, sym);
    if (!code) return false;
    // A symbol on the key's shifted level (uppercase, "colon") needs Shift.
    if (XkbKeycodeToKeysym(d_, code, 0, 0) != sym && XkbKeycodeToKeysym(d_, code, 0, 1) == sym)
      held.push_back(XKeysymToKeycode(d_, XK_Shift_L));
    for (KeyCode c : held) XTestFakeKeyEvent(d_, c, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d_, *it, False, CurrentTime);
    XFlush(d_);
    return true;
  }
  void modifiers(const std::string& name, bool down) {
    if (const KeyCode c = modifierCode(name)) {
      XTestFakeKeyEvent(d_, c, down, CurrentTime);
      XFlush(d_);
    }
  }
  void sync() { XSync(d_, False); }

 private:
  KeyCode modifierCode(const std::string& m) {
    if (m == "ctrl") return XKeysymToKeycode(d_, XK_Control_L);
    if (m == "shift") return XKeysymToKeycode(d_, XK_Shift_L);
    if (m == "alt") return XKeysymToKeycode(d_, XK_Alt_L);
    if (m == "super") return XKeysymToKeycode(d_, XK_Super_L);
    return 0;
  }
  // The window that carries WM_STATE (a managed client) at or below w; an
  // unmanaged window (a menu, a tooltip) is its own.
  Window clientOf(Window w, int depth) {
    if (hasProperty(w, state_) || hasProperty(w, pid_)) return w;
    if (depth == 0) return 0;
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d_, w, &r, &p, &kids, &n))
      for (unsigned i = n; i-- > 0 && !found;) found = clientOf(kids[i], depth - 1);
    if (kids) XFree(kids);
    return found;
  }
  bool hasProperty(Window w, Atom a) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int r = XGetWindowProperty(d_, w, a, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return r == Success && type != None;
  }
  long cardinal(Window w, Atom a) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long v = -1;
    if (XGetWindowProperty(d_, w, a, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
      v = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return v;
  }
  std::string title(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string t;
    if (XGetWindowProperty(d_, w, name_, 0, 256, False, utf8_, &type, &format, &items, &after, &data) == Success &&
        data && format == 8)
      t.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    if (t.empty()) {
      char* plain = nullptr;
      if (XFetchName(d_, w, &plain) && plain) t = plain;
      if (plain) XFree(plain);
    }
    return t;
  }
  bool hasProtocol(Window w, Atom p) {
    Atom* list = nullptr;
    int n = 0;
    bool found = false;
    if (XGetWMProtocols(d_, w, &list, &n))
      for (int i = 0; i < n; ++i) found = found || list[i] == p;
    if (list) XFree(list);
    return found;
  }

  Display* d_ = nullptr;
  Window root_ = 0;
  Atom pid_, name_, utf8_, state_, protocols_, ping_;
  long serial_ = 0;
};

// ---- the walked program ---------------------------------------------------------------------

std::string keysymName(char c) {
  static const std::map<char, std::string> names = {
      {' ', "space"},      {',', "comma"},      {';', "semicolon"},   {':', "colon"},        {'-', "minus"},
      {'+', "plus"},       {'=', "equal"},      {'*', "asterisk"},    {'(', "parenleft"},    {')', "parenright"},
      {'[', "bracketleft"}, {']', "bracketright"}, {'!', "exclam"},  {'?', "question"},     {'#', "numbersign"},
      {'%', "percent"},    {'&', "ampersand"},  {'@', "at"}};
  const auto it = names.find(c);
  return it != names.end() ? it->second : std::string(1, c);
}

// The seconds a thread has spent on a CPU and waiting for one (the
// scheduler's own figures), when the system keeps them, and the major page
// faults it has taken.
struct ThreadTimes {
  double running = 0, waiting = 0;
  bool known = false;
  long majorFaults = 0;
};
ThreadTimes threadTimes(pid_t pid, pid_t tid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  std::ifstream in(dir + "/schedstat");
  unsigned long long running = 0, waiting = 0;
  ThreadTimes t;
  if (in >> running >> waiting) t = {double(running) / 1e9, double(waiting) / 1e9, true};
  // stat: after the name's closing parenthesis, the state, then ppid, pgrp,
  // session, tty_nr, tpgid, flags, minflt, cminflt and majflt.
  std::ifstream stat(dir + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(line.substr(close + 1));
    std::string skip;
    for (int i = 0; i < 9 && fields >> skip; ++i) {
    }
    fields >> t.majorFaults;
  }
  return t;
}

// A thread's state letter and, asleep, the kernel function it sleeps in.
std::pair<char, std::string> threadState(pid_t pid, pid_t tid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  std::ifstream stat(dir + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');  // the name may hold blanks and parentheses
  const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
  std::ifstream wchan(dir + "/wchan");
  std::string in;
  std::getline(wchan, in);
  return {state, in};
}

class Program {
 public:
  Program(const Options& o, fs::path folder) : options_(o), folder_(std::move(folder)) {}

  // The documents' copies, the home and XDG folders, the fresh defaults
  // (the first-launch sample counted as opened, so that only the documents
  // come up; the first window shows the standard workspace with the toolbox).
  void prepare() {
    for (const char* d : {"home", "config/vxm", "data", "state", "cache", "run", "tmp", "documents"})
      fs::create_directories(folder_ / d);
    fs::permissions(folder_ / "run", fs::perms::owner_all);
    std::ofstream(folder_ / "config/vxm/defaults.ini")
        << "[General]\nsettings=\"@ByteArray({\\\"view_rulers\\\":true,\\\"view_wireframes\\\":false,"
           "\\\"pixel_perfect\\\":true,\\\"units\\\":\\\"pt\\\",\\\"sample_document_opened\\\":true})\"\n";
    for (const fs::path& d : options_.documents) {
      const fs::path copy = folder_ / "documents" / d.filename();
      fs::copy_file(d, copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
      copies_.push_back(copy.string());
    }
    // The X server's cookie, where vxm (maybe as nobody) reads it.
    if (const char* cookie = std::getenv("XAUTHORITY"); cookie && fs::exists(cookie)) {
      fs::copy_file(cookie, folder_ / "Xauthority", fs::copy_options::overwrite_existing);
      ::setenv("XAUTHORITY", (folder_ / "Xauthority").c_str(), 1);
    }
    // As root the walk's vxm runs as nobody, who owns the walk's folder and nothing else.
    asNobody_ = ::geteuid() == 0;
    if (asNobody_) {
      ::chown(folder_.c_str(), 65534, 65534);
      for (const auto& e : fs::recursive_directory_iterator(folder_)) ::lchown(e.path().c_str(), 65534, 65534);
    }
  }

  // Whether vxm can run in its namespace here (the walk never runs it unconfined).
  bool canConfine() {
    const std::string probe = "unshare " + std::string(asNobody_ ? "" : "--user --map-root-user ") +
                              "--mount --net '" + options_.sandbox + "' '" + folder_.string() + "' " +
                              (asNobody_ ? "--as-nobody " : "") + "true >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
  }

  pid_t launch() {
    // A document the walk moved, renamed or deleted is put back first: a
    // launch naming a missing file answers with an alert the walk would wait
    // behind for a document window.
    for (size_t i = 0; i < copies_.size() && i < options_.documents.size(); ++i) {
      std::error_code ec;
      if (fs::exists(copies_[i], ec)) continue;
      fs::copy_file(options_.documents[i], copies_[i], fs::copy_options::overwrite_existing, ec);
      fs::permissions(copies_[i], fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    }
    std::vector<std::string> argv = {"unshare"};
    if (!asNobody_) argv.insert(argv.end(), {"--user", "--map-root-user"});
    argv.insert(argv.end(), {"--mount", "--net", options_.sandbox, folder_.string()});
    if (asNobody_) argv.push_back("--as-nobody");
    argv.push_back(options_.vxm);
    argv.insert(argv.end(), copies_.begin(), copies_.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      const std::string f = folder_.string();
      ::setenv("HOME", (f + "/home").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (f + "/config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (f + "/data").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (f + "/state").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (f + "/cache").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (f + "/run").c_str(), 1);
      ::setenv("TMPDIR", (f + "/tmp").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      // No session bus: without an address libdbus would start one through
      // the X server (dbus-launch), which blocks the launch in the namespace.
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + f + "/no-session-bus").c_str(), 1);
      ::unsetenv("SESSION_MANAGER");
      ::unsetenv("WAYLAND_DISPLAY");
      if (::chdir((f + "/documents").c_str()) != 0) ::_exit(127);
      const int out = ::open(log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      std::vector<char*> a;
      for (std::string& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      ::execvp(a[0], a.data());
      ::_exit(127);
    }
    return pid;
  }

  void start() {
    pid_ = launch();
    ++launches_;
  }
  // The documents handed to the running vxm again (a second launch hands
  // them over and ends by itself).
  void reopen() {
    if (const pid_t p = launch(); p > 0) helpers_.push_back(p);
  }
  void reapHelpers() {
    for (auto it = helpers_.begin(); it != helpers_.end();)
      it = ::waitpid(*it, nullptr, WNOHANG) == *it ? helpers_.erase(it) : it + 1;
  }
  // Whether vxm runs; once it ended, its status in `status`.
  bool running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  void stop() {
    for (pid_t p : helpers_) ::kill(-p, SIGKILL), ::waitpid(p, nullptr, 0);
    helpers_.clear();
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 200 && running(); ++i) std::this_thread::sleep_for(100ms);
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
  }

  // The lines vxm wrote since the last call.
  std::vector<std::string> newLines() {
    std::vector<std::string> out;
    std::ifstream in(log(), std::ios::binary);
    in.seekg(std::streamoff(read_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t cut = chunk.rfind('\n');
    if (cut == std::string::npos) return out;
    read_ += cut + 1;
    std::stringstream lines(chunk.substr(0, cut));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }
  std::string tail(size_t n) const {
    std::ifstream in(log());
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
      last.push_back(line);
      if (last.size() > n) last.pop_front();
    }
    std::string out;
    for (const std::string& l : last) out += "    " + l + "\n";
    return out;
  }
  // The previous launch's crash report, as vxm's own handler wrote it.
  std::string pendingCrash() const {
    std::ifstream in(folder_ / "state/vxm/pending_crash.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path log() const { return folder_ / "vxm.log"; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }
  int launches() const { return launches_; }
  bool asNobody() const { return asNobody_; }

 private:
  const Options& options_;
  fs::path folder_;
  std::vector<std::string> copies_;
  std::vector<pid_t> helpers_;
  bool asNobody_ = false;
  pid_t pid_ = -1;
  int status_ = 0;
  int launches_ = 0;
  size_t read_ = 0;
};

// ---- the walk -------------------------------------------------------------------------------

struct Done {
  std::string reason;  // empty: the walk reached its time
};

class Monkey {
 public:
  Monkey(const Options& o, fs::path folder) : options_(o), program_(o, folder), folder_(std::move(folder)) {}

  int run() {
    program_.prepare();
    if (!program_.canConfine()) {
      std::cout << "monkey: no mount and network namespace can be made here: the walk never runs vxm unconfined "
                   "(it deletes and saves through file panels), so it is skipped"
                << std::endl;
      return 77;
    }
    program_.start();
    std::cout << "monkey: seed " << options_.seed << mixNote() << ", " << options_.seconds << " s, hang bound "
              << options_.hangSeconds << " s, vxm in its own namespace" << (program_.asNobody() ? " as nobody" : "")
              << ", folder " << folder_.string() << std::endl;
    start_ = Clock::now();
    Done done = walk();
    program_.stop();
    // What vxm wrote last (a report printed as it ended).
    if (done.reason.empty())
      for (const std::string& line : program_.newLines())
        if (auto fault = vxm_monkey::faultIn(line)) done.reason = *fault;
    const double took = std::chrono::duration<double>(Clock::now() - start_).count();
    if (!done.reason.empty()) {
      report(done.reason, took);
      return 1;
    }
    std::cout << "monkey: seed " << options_.seed << " passed: " << events_ << " events in " << int(took) << " s, "
              << titles_.size() << " kinds of window met, " << program_.launches() << " launch(es), " << reopened_
              << " reopening(s), 0 faults" << std::endl;
    std::cout << "monkey: windows met:";
    for (const std::string& t : titles_) std::cout << " «" << t << "»";
    std::cout << std::endl;
    return 0;
  }

 private:
  bool timeUp() const { return Clock::now() - start_ >= std::chrono::duration<double>(options_.seconds); }

  // Why vxm's end fails the walk, or "" when it quit by itself (a menu's Quit).
  std::string ended() {
    const int s = program_.status();
    if (WIFEXITED(s) && WEXITSTATUS(s) == 0) return {};
    // A sanitizer's report says more than the status it ends with.
    if (auto fault = scan()) return *fault;
    std::string why = WIFSIGNALED(s) ? "crash: vxm ended by signal " + std::to_string(WTERMSIG(s))
                                     : "crash: vxm ended with status " + std::to_string(WEXITSTATUS(s));
    if (const std::string pending = program_.pendingCrash(); !pending.empty())
      why += "\n  its crash report:\n    " + pending.substr(0, 4000);
    return why;
  }

  std::optional<std::string> scan() {
    for (const std::string& line : program_.newLines())
      if (auto fault = vxm_monkey::faultIn(line)) {
        // A sanitizer's report goes on for its stacks and ends the program:
        // it is let finish (symbolising takes a while in a large program).
        if (fault->rfind("sanitizer:", 0) == 0)
          for (int i = 0; i < 3000 && program_.running(); ++i) std::this_thread::sleep_for(100ms);
        return fault;
      }
    return std::nullopt;
  }

  // Waits for vxm's first window (a sanitizer build starts slowly).
  std::optional<std::string> awaitWindows() {
    const auto end = Clock::now() + std::chrono::duration<double>(std::max(180.0, options_.hangSeconds));
    while (Clock::now() < end) {
      if (!program_.running()) return ended().empty() ? "vxm quit before its first window" : ended();
      if (auto f = scan()) return f;
      for (const AppWindow& w : x_.windows(program_.pid()))
        if (w.title.find(" @ ") != std::string::npos) return std::nullopt;
      std::this_thread::sleep_for(200ms);
    }
    backtrace();
    return "hang: no document window in " + std::to_string(int(std::max(180.0, options_.hangSeconds))) + " s";
  }

  Done walk() {
    if (auto f = awaitWindows()) return {*f};
    vxm_monkey::Walk walk(options_.seed, options_.mix);
    int withoutDocument = 0;
    while (!timeUp()) {
      program_.reapHelpers();
      if (!program_.running()) {
        if (std::string why = ended(); !why.empty()) return {why};
        note("vxm quit (a menu's Quit): launched again");
        program_.start();
        if (auto f = awaitWindows()) return {*f};
        continue;
      }
      if (auto f = scan()) return {*f};
      std::vector<AppWindow> windows = x_.windows(program_.pid());
      bool document = false;
      for (const AppWindow& w : windows) {
        titles_.insert(kindOf(w.title));
        document = document || w.title.find(" @ ") != std::string::npos;
      }
      if (!document && ++withoutDocument >= 20) {
        note("no document window: the documents opened again");
        program_.reopen();
        ++reopened_;
        withoutDocument = 0;
      } else if (document) {
        withoutDocument = 0;
      }
      const Event e = walk.next();
      ++events_;
      perform(e, windows);
      if (auto f = answer(windows)) return {*f};
      std::this_thread::sleep_for(std::chrono::milliseconds(10 + int(events_ % 4) * 10));
    }
    return {};
  }

  // Asks vxm's event loop to answer within the hang bound (pastHangBound:
  // the time its main thread waited for a CPU on a loaded machine is not
  // counted). The question goes to vxm's topmost window that answers pings,
  // or, when the event closed them all, to the topmost one before it. A
  // window that went while it was asked answers nothing: the question goes
  // to another window for the whole bound again, and when no window is left
  // to ask, nothing can be measured (vxm shows its windows again, or the
  // walk opens its documents again). Only a window that stays unanswered
  // for the whole bound is a hang.
  std::optional<std::string> answer(const std::vector<AppWindow>& before) {
    std::vector<Window> gone;
    for (int asked = 0; asked < 16; ++asked) {
      const std::vector<AppWindow> now = x_.windows(program_.pid());
      const AppWindow* target = vxm_monkey::windowToAsk(now, gone);
      if (!target && asked == 0) target = vxm_monkey::windowToAsk(before, gone);
      if (!target) return std::nullopt;
      const Window id = target->id;
      const ThreadTimes start = threadTimes(program_.pid(), program_.pid());
      double wall = 0, waited = 0, ran = 0, pagedIn = 0;
      vxm_monkey::ThreadSamples samples;
      const bool answered = x_.ping(id, [&](double seconds) {
        wall = seconds;
        if (!program_.running()) return true;
        const ThreadTimes t = threadTimes(program_.pid(), program_.pid());
        waited = start.known && t.known ? t.waiting - start.waiting : 0;
        ran = start.known && t.known ? t.running - start.running : 0;
        const auto [state, sleepsIn] = threadState(program_.pid(), program_.pid());
        samples.add(state, sleepsIn);
        const long faults = start.known && t.known ? t.majorFaults - start.majorFaults : 0;
        pagedIn = vxm_monkey::pagedInSeconds(wall, samples, faults);
        return vxm_monkey::pastHangBound(wall, waited + pagedIn, options_.hangSeconds, hangCap());
      });
      if (answered) return std::nullopt;
      if (!program_.running()) {
        if (std::string why = ended(); !why.empty()) return why;
        return std::nullopt;
      }
      const std::vector<AppWindow> after = x_.windows(program_.pid());
      if (std::none_of(after.begin(), after.end(), [&](const AppWindow& w) { return w.id == id; })) {
        note("a window went while it was asked: another is asked");
        gone.push_back(id);
        continue;
      }
      backtrace();
      std::ostringstream why;
      why.setf(std::ios::fixed);
      why.precision(1);
      why << "hang: vxm's event loop did not answer for " << wall << " s (bound " << options_.hangSeconds
          << " s; its main thread waited " << waited << " s of it for a CPU, " << pagedIn
          << " s for its own pages back from the disk, and ran " << ran << " s; sampled: " << samples.summary()
          << ")";
      return why.str();
    }
    return std::nullopt;
  }
  std::string mixNote() const { return options_.mix == vxm_monkey::Mix::menus ? " (the menus mix)" : ""; }
  // The wall-clock time a question waits at most, however loaded the machine.
  double hangCap() const { return options_.hangSeconds * 6; }

  // The hung program's threads, when gdb is there to read them.
  void backtrace() {
    if (std::system("command -v gdb >/dev/null 2>&1") != 0) return;
    const fs::path file = folder_ / "hang-backtrace.txt";
    const std::string cmd = "timeout 120 gdb -p " + std::to_string(program_.pid()) +
                            " -batch -ex 'thread apply all bt 40' >'" + file.string() + "' 2>&1";
    if (std::system(cmd.c_str()) == 0) std::cerr << "monkey: the hung threads: " << file.string() << "\n";
  }

  static std::string kindOf(const std::string& title) {
    // "memo.pdf @ 174% — vxm" and "memo.pdf @ 200% — vxm" are one kind of window.
    const size_t at = title.find(" @ ");
    return at == std::string::npos ? title : title.substr(0, at) + " @ …";
  }

  void perform(const Event& given, const std::vector<AppWindow>& windows) {
    Event e = given;
    std::ostringstream what;
    // The file panel's own question before it deletes a file or a whole
    // folder tree ("Delete"): always No. Deleting through the panel is the
    // panel's feature, and a folder tree keeps its event loop as long as the
    // tree is large, which is no hang of vxm's.
    if (!windows.empty() && vxm_monkey::isFilePanelDeleteQuestion(windows.back().title)) {
      e.kind = Kind::key;
      e.keys = {"Escape"};
      what << "(the file panel's Delete question: No) ";
    }
    what << "#" << events_ << " " << vxm_monkey::kindName(e.kind);
    const bool pointer = e.kind == Kind::click || e.kind == Kind::doubleClick || e.kind == Kind::rightClick ||
                         e.kind == Kind::drag || e.kind == Kind::wheel;
    if (pointer) {
      if (windows.empty()) {
        what << " (no window)";
        remember(what.str());
        return;
      }
      const AppWindow& w = e.top ? windows.back() : windows[std::min(windows.size() - 1, size_t(e.window * windows.size()))];
      auto at = [&](double fx, double fy) {
        return std::pair<int, int>{w.x + 2 + int(fx * std::max(1, w.w - 4)), w.y + 2 + int(fy * std::max(1, w.h - 4))};
      };
      const auto [x, y] = at(e.x, e.y);
      what << (e.modifiers.empty() ? "" : " " + e.modifiers) << " at " << x << "," << y << " (" << int(e.x * 100)
           << "%, " << int(e.y * 100) << "% of «" << w.title << "»)";
      if (!e.modifiers.empty()) x_.modifiers(e.modifiers, true);
      x_.move(x, y);
      std::this_thread::sleep_for(15ms);
      switch (e.kind) {
        case Kind::click:
          x_.button(1, true), x_.button(1, false);
          break;
        case Kind::doubleClick:
          x_.button(1, true), x_.button(1, false);
          std::this_thread::sleep_for(60ms);
          x_.button(1, true), x_.button(1, false);
          break;
        case Kind::rightClick:
          x_.button(3, true), x_.button(3, false);
          break;
        case Kind::drag: {
          const auto [x2, y2] = at(e.x2, e.y2);
          what << " to " << x2 << "," << y2;
          x_.button(1, true);
          for (int i = 1; i <= 8; ++i) {
            std::this_thread::sleep_for(15ms);
            x_.move(x + (x2 - x) * i / 8, y + (y2 - y) * i / 8);
          }
          x_.button(1, false);
          break;
        }
        case Kind::wheel:
          what << (e.button == 4 ? " up" : " down");
          for (int i = 0; i < 3; ++i) x_.button(e.button, true), x_.button(e.button, false);
          break;
        default:
          break;
      }
      if (!e.modifiers.empty()) x_.modifiers(e.modifiers, false);
    } else if (e.kind == Kind::type) {
      what << " \"" << e.text << "\"";
      for (char c : e.text) {
        x_.chord(keysymName(c));
        std::this_thread::sleep_for(12ms);
      }
    } else {
      for (size_t i = 0; i < e.keys.size(); ++i) {
        what << (i ? ", " : " ") << e.keys[i];
        x_.chord(e.keys[i]);
        std::this_thread::sleep_for(e.kind == Kind::menu ? 60ms : 25ms);
      }
    }
    x_.sync();
    remember(what.str());
  }

  void remember(const std::string& line) {
    last_.push_back(line);
    if (last_.size() > 50) last_.pop_front();
  }
  void note(const std::string& line) {
    remember("   (" + line + ")");
    std::cout << "monkey: " << line << std::endl;
  }

  void report(const std::string& reason, double took) {
    std::cout << "monkey: FAILED, seed " << options_.seed << ", at event #" << events_ << " (" << int(took)
              << " s in)\n  " << reason << "\n"
              << "monkey: replay: " << (options_.mix == vxm_monkey::Mix::menus ? "MONKEY_MIX=menus " : "")
              << "./dev monkey " << int(options_.seconds) << " " << options_.seed << "\n"
              << "monkey: the last " << last_.size() << " events:\n";
    for (const std::string& l : last_) std::cout << "  " << l << "\n";
    std::cout << "monkey: vxm's last output (" << program_.log().string() << "):\n" << program_.tail(60);
    std::cout << "monkey: the walk's folder is kept: " << folder_.string() << std::endl;
  }

  const Options& options_;
  X x_;
  Program program_;
  fs::path folder_;
  Clock::time_point start_;
  long events_ = 0;
  int reopened_ = 0;
  std::deque<std::string> last_;
  std::set<std::string> titles_;
};

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  fs::path folder = o.out;
  if (folder.empty()) {
    char tmpl[] = "/tmp/vxm-monkey.XXXXXX";
    if (!::mkdtemp(tmpl)) {
      std::perror("vxm_monkey: mkdtemp");
      return 2;
    }
    folder = tmpl;
  }
  fs::create_directories(folder);
  ::signal(SIGPIPE, SIG_IGN);
  Monkey monkey(o, fs::absolute(folder));
  const int status = monkey.run();
  if (status == 0 && o.out.empty()) fs::remove_all(folder);
  return status;
}
