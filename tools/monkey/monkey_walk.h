// The random walk's own rules, apart from the X server (tools/monkey/README.md):
// the events a seed gives, in the same order for the same seed wherever they
// land, and what in the walked program's output counts as a fault. Plain
// C++, header only, so that its test needs nothing of the driver.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm_monkey {

// The walk's random numbers: splitmix64, the same sequence for a seed on
// every machine and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  int below(int n) { return int(next() % uint64_t(n)); }
  // [0, 1).
  double unit() { return double(next() >> 11) / double(uint64_t(1) << 53); }
  template <class T>
  const T& pick(const std::vector<T>& from) { return from[size_t(below(int(from.size())))]; }

 private:
  uint64_t state_;
};

enum class Kind { click, doubleClick, rightClick, drag, wheel, type, key, chord, menu };

// One event as the seed gives it: where it lands is a share of the chosen
// window's width and height, and the window is the topmost one of the
// program when `top` is set, else the one at `window` (a share of the list
// of its visible windows, bottom to top).
struct Event {
  Kind kind = Kind::click;
  bool top = true;
  double window = 0;
  double x = 0.5, y = 0.5, x2 = 0.5, y2 = 0.5;
  int button = 1;             // wheel: 4 (up) or 5 (down)
  std::string modifiers;      // held through a click, drag or wheel: "", "shift", "ctrl", "alt"
  std::vector<std::string> keys;  // key, chord and menu: X key names ("ctrl+o", "Down", "Return")
  std::string text;           // type: printable ASCII only
};

// The keys a user presses alone.
inline const std::vector<std::string>& plainKeys() {
  static const std::vector<std::string> k = {
      "Escape", "Escape", "Return", "Return", "Tab", "shift+Tab", "Up", "Down", "Left", "Right", "Delete",
      "BackSpace", "Home", "End", "Prior", "Next", "space", "shift+Left", "shift+Right", "F1", "F2", "F3", "F4",
      "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "KP_Enter", "Menu"};
  return k;
}

// The shortcuts of the menus and the canvas; never a quit (Ctrl+Q): the walk
// goes on until its time is up. Ctrl+W closes windows, which the walk opens
// again.
inline const std::vector<std::string>& chords() {
  static const std::vector<std::string> k = {
      "ctrl+z", "ctrl+z", "ctrl+shift+z", "ctrl+y", "ctrl+a", "ctrl+shift+a", "ctrl+c", "ctrl+v", "ctrl+x",
      "ctrl+d", "ctrl+g", "ctrl+shift+g", "ctrl+o", "ctrl+n", "ctrl+s", "ctrl+shift+s", "ctrl+alt+s", "ctrl+e",
      "ctrl+shift+e", "ctrl+p", "ctrl+shift+p", "ctrl+f", "ctrl+plus", "ctrl+minus", "ctrl+equal", "ctrl+0",
      "ctrl+1", "ctrl+2", "ctrl+3", "ctrl+comma", "ctrl+w", "ctrl+t", "ctrl+shift+t", "ctrl+k", "ctrl+l",
      "ctrl+j", "ctrl+b", "ctrl+i", "ctrl+u", "ctrl+r", "ctrl+semicolon", "ctrl+apostrophe", "ctrl+bracketleft",
      "ctrl+bracketright", "ctrl+shift+bracketleft", "ctrl+shift+bracketright", "ctrl+alt+l", "ctrl+alt+r",
      "ctrl+alt+i", "ctrl+8", "ctrl+shift+8", "ctrl+7", "ctrl+alt+7", "ctrl+h", "ctrl+shift+h", "ctrl+Return",
      "ctrl+Tab", "ctrl+shift+Tab", "shift+F5", "shift+F6", "shift+F7", "ctrl+F1"};
  return k;
}

// The menus' mnemonics (File, Edit, Layout, Object, View, Window, Help).
inline const std::vector<std::string>& menuKeys() {
  static const std::vector<std::string> k = {"alt+f", "alt+e", "alt+l", "alt+o", "alt+v", "alt+w", "alt+h"};
  return k;
}

// What `type` types: letters (tool keys in the canvas), digits, spaces and
// punctuation that names no folder (no "/", "~" or "."), so that text typed
// into a file panel never leaves the walk's own folder.
inline constexpr std::string_view kTypeable =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      ,;:-+=*()[]!?#%&@";

// The chords that open and close windows, panels and dialogs.
inline const std::vector<std::string>& windowChords() {
  static const std::vector<std::string> k = {"ctrl+w", "ctrl+w", "ctrl+n", "ctrl+o", "ctrl+p", "ctrl+shift+p",
                                             "ctrl+comma", "ctrl+shift+s", "ctrl+e", "ctrl+f", "ctrl+Tab",
                                             "ctrl+shift+h", "F1", "Escape", "Return"};
  return k;
}

// What a walk is made of: every kind of event (`standard`), or the menu bars
// met while windows, menus, popups and palettes come and go (`menus`): the
// mnemonics, often one after the other without choosing, the chords that
// open and close windows, Escape and Return, clicks, little typing.
enum class Mix { standard, menus };

inline std::optional<Mix> mixNamed(std::string_view name) {
  if (name == "standard") return Mix::standard;
  if (name == "menus") return Mix::menus;
  return std::nullopt;
}

class Walk {
 public:
  explicit Walk(uint64_t seed, Mix mix = Mix::standard) : random_(seed), mix_(mix) {}

  Event next() {
    Event e;
    e.top = random_.unit() < 0.65;
    e.window = random_.unit();
    e.x = random_.unit(), e.y = random_.unit(), e.x2 = random_.unit(), e.y2 = random_.unit();
    if (mix_ == Mix::menus) return menusEvent(e);
    const int roll = random_.below(100);
    if (roll < 20) {
      e.kind = Kind::click;
      e.modifiers = modifier();
    } else if (roll < 26) {
      e.kind = Kind::doubleClick;
    } else if (roll < 31) {
      e.kind = Kind::rightClick;
    } else if (roll < 42) {
      e.kind = Kind::drag;
      e.modifiers = modifier();
    } else if (roll < 46) {
      e.kind = Kind::wheel;
      e.button = random_.below(2) ? 4 : 5;
      e.modifiers = random_.below(3) == 0 ? "ctrl" : "";
    } else if (roll < 58) {
      e.kind = Kind::type;
      const int n = 1 + random_.below(8);
      for (int i = 0; i < n; ++i) e.text += kTypeable[size_t(random_.below(int(kTypeable.size())))];
    } else if (roll < 74) {
      e.kind = Kind::key;
      e.keys = {random_.pick(plainKeys())};
    } else if (roll < 88) {
      e.kind = Kind::chord;
      e.keys = {random_.pick(chords())};
    } else {
      // A menu opened by its mnemonic, walked down (and into submenus) and
      // chosen, or left with Escape now and then.
      e.kind = Kind::menu;
      e.keys = {random_.pick(menuKeys())};
      for (int i = random_.below(3); i > 0; --i) e.keys.push_back(random_.below(2) ? "Right" : "Left");
      for (int i = random_.below(16); i > 0; --i) e.keys.push_back("Down");
      if (random_.below(3) == 0) {
        e.keys.push_back("Right");
        for (int i = random_.below(6); i > 0; --i) e.keys.push_back("Down");
      }
      e.keys.push_back(random_.below(8) == 0 ? "Escape" : "Return");
    }
    return e;
  }

 private:
  Event menusEvent(Event e) {
    const int roll = random_.below(100);
    if (roll < 12) {
      e.kind = Kind::click;
    } else if (roll < 17) {
      e.kind = Kind::rightClick;
    } else if (roll < 20) {
      e.kind = Kind::type;
      e.text = std::string(1, kTypeable[size_t(random_.below(int(kTypeable.size())))]);
    } else if (roll < 45) {
      e.kind = Kind::chord;
      e.keys = {random_.pick(windowChords())};
    } else if (roll < 65) {
      // Menus opened by their mnemonics one after the other, the last one
      // left open, walked or closed.
      e.kind = Kind::menu;
      for (int i = 1 + random_.below(4); i > 0; --i) e.keys.push_back(random_.pick(menuKeys()));
      const int end = random_.below(3);
      if (end == 1) e.keys.push_back("Escape");
      if (end == 2) e.keys.insert(e.keys.end(), {"Down", "Right"});
    } else {
      e.kind = Kind::menu;
      e.keys = {random_.pick(menuKeys())};
      for (int i = random_.below(3); i > 0; --i) e.keys.push_back(random_.below(2) ? "Right" : "Left");
      for (int i = random_.below(16); i > 0; --i) e.keys.push_back("Down");
      if (random_.below(3) == 0) {
        e.keys.push_back("Right");
        for (int i = random_.below(6); i > 0; --i) e.keys.push_back("Down");
      }
      e.keys.push_back(random_.below(6) == 0 ? "Escape" : "Return");
      // A mnemonic at once after the choice, while what it does is under way.
      if (random_.below(2)) e.keys.push_back(random_.pick(menuKeys()));
    }
    return e;
  }

  std::string modifier() {
    const int r = random_.below(10);
    return r == 0 ? "shift" : r == 1 ? "ctrl" : r == 2 ? "alt" : "";
  }
  Random random_;
  Mix mix_;
};

inline std::string kindName(Kind k) {
  switch (k) {
    case Kind::click: return "click";
    case Kind::doubleClick: return "double-click";
    case Kind::rightClick: return "right-click";
    case Kind::drag: return "drag";
    case Kind::wheel: return "wheel";
    case Kind::type: return "type";
    case Kind::key: return "key";
    case Kind::chord: return "chord";
    case Kind::menu: return "menu";
  }
  return "?";
}

// What the walked program's main thread did while a question waited, from
// its state sampled every tenth of a second (the kernel's letter: 'R' on a
// CPU or waiting for one, 'S' asleep, 'D' waiting for the disk; and the
// kernel function it sleeps in), for a hang's report: a thread that ran is
// busy with work of its own, one asleep in a futex waits for another thread,
// one in the disk for a file.
class ThreadSamples {
 public:
  void add(char state, const std::string& sleepsIn) {
    ++total_;
    if (state == 'R') return void(++running_);
    if (state == 'D') ++disk_;
    const std::string key = (state == 'D' ? "disk: " : "") + (sleepsIn.empty() || sleepsIn == "0" ? "?" : sleepsIn);
    for (auto& [name, n] : asleep_)
      if (name == key) return void(++n);
    asleep_.emplace_back(key, 1);
  }
  // "running 62%, asleep 38% (futex_wait_queue 30%, do_poll 8%)"; "" before the first sample.
  std::string summary() const {
    if (!total_) return {};
    auto share = [&](int n) { return std::to_string((n * 100 + total_ / 2) / total_) + "%"; };
    std::string out = "running " + share(running_);
    if (running_ == total_) return out;
    std::vector<std::pair<std::string, int>> by = asleep_;
    std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    out += ", asleep " + share(total_ - running_) + " (";
    for (size_t i = 0; i < by.size() && i < 3; ++i) out += (i ? ", " : "") + by[i].first + " " + share(by[i].second);
    return out + (by.size() > 3 ? ", ...)" : ")");
  }
  // The share of the samples asleep waiting for the disk (state D).
  double diskShare() const { return total_ ? double(disk_) / total_ : 0; }

 private:
  int total_ = 0, running_ = 0, disk_ = 0;
  std::vector<std::pair<std::string, int>> asleep_;
};

// Whether a question the walked program has not answered yet has waited
// past the hang bound. A loaded machine only makes the answer slower: the
// time the program's main thread spent waiting for a CPU (`cpuWaitSeconds`
// of the `wallSeconds` since the question) is not counted against it, so
// that the bound is measured on the time it had the machine for, running or
// blocked; past `capSeconds` of the wall clock it has waited too long anyway.
inline bool pastHangBound(double wallSeconds, double cpuWaitSeconds, double boundSeconds, double capSeconds) {
  if (wallSeconds >= capSeconds) return true;
  return wallSeconds - std::max(0.0, cpuWaitSeconds) >= boundSeconds;
}

// The seconds of a question's `wallSeconds` the main thread slept waiting for
// the disk to give back pages of its own that the machine took while memory
// was short (it took `majorFaults` major page faults meanwhile), estimated
// from the samples' share of disk sleep: the machine's doing, not the
// program's, and counted with the CPU wait. Without a major fault none: a
// file read or written on the main thread counts against the bound.
inline double pagedInSeconds(double wallSeconds, const ThreadSamples& samples, long majorFaults) {
  return majorFaults > 0 ? wallSeconds * samples.diskShare() : 0;
}

// The window a question goes to: the topmost of `windows` (bottom to top)
// that answers the window manager's ping and has not gone while it was
// asked (`gone`), or none.
template <class AppWindow, class Id>
const AppWindow* windowToAsk(const std::vector<AppWindow>& windows, const std::vector<Id>& gone) {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (it->pingable && std::find(gone.begin(), gone.end(), it->id) == gone.end()) return &*it;
  return nullptr;
}

// The title of the question Qt's file panel asks before it deletes what is
// selected in it (answered No by the walk).
inline bool isFilePanelDeleteQuestion(const std::string& title) {
  return title == "Delete" || title.rfind("Delete \u2014 ", 0) == 0;
}

namespace detail {

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// "==PID==ERROR: <sanitizer>" anywhere in the line.
inline bool hasSanitizerError(std::string_view line) {
  for (size_t at = line.find("=="); at != std::string_view::npos; at = line.find("==", at + 1)) {
    size_t i = at + 2, digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i, ++digits;
    if (!digits || !startsWith(line.substr(i), "==ERROR: ")) continue;
    const std::string_view name = line.substr(i + 9);
    for (std::string_view s : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "ThreadSanitizer"})
      if (startsWith(name, s)) return true;
  }
  return false;
}

// "runtime error: " at the start of a word.
inline bool hasRuntimeError(std::string_view line) {
  constexpr std::string_view kMark = "runtime error: ";
  for (size_t at = line.find(kMark); at != std::string_view::npos; at = line.find(kMark, at + 1))
    if (at == 0 || !isWordChar(line[at - 1])) return true;
  return false;
}

// A line of Qt's about one of its objects ("QObject::~QObject: ...",
// "QWidget::repaint: ...", "QThread: ...", "QObject (name): ..."), and the
// text after its ": ".
inline std::optional<std::string_view> qtObjectMessage(std::string_view line) {
  static constexpr std::string_view kClasses[] = {
      "QObject", "QWidget", "QCoreApplication", "QApplication", "QGuiApplication", "QThread", "QTimer",
      "QBasicTimer", "QSocketNotifier", "QMetaObject", "QMutex", "QPainter", "QBackingStore", "QWindow",
      "QAction", "QMenu", "QAccessible"};
  bool known = false;
  for (std::string_view c : kClasses) known = known || startsWith(line, c);
  if (!known) return std::nullopt;
  size_t i = 0;
  while (i < line.size() && isLetter(line[i])) ++i;  // the class, or one named after it
  if (startsWith(line.substr(i), "::")) {
    const size_t name = i += 2;
    while (i < line.size() && (isLetter(line[i]) || line[i] == '~' || line[i] == '_')) ++i;
    if (i == name) return std::nullopt;
  }
  if (startsWith(line.substr(i), " (")) {
    const size_t close = line.find(')', i + 2);
    if (close == std::string_view::npos) return std::nullopt;
    i = close + 1;
  }
  if (!startsWith(line.substr(i), ": ")) return std::nullopt;
  return line.substr(i + 2);
}

}  // namespace detail

// Why a line of the walked program's output fails the walk, or nothing: a
// sanitizer's report (ThreadSanitizer's warnings included), or a warning of
// Qt's about an object used after it was deleted or from a thread it does
// not belong to. A scanner, linear in the line (the program's lines carry
// what the walk typed and the documents' names).
inline std::optional<std::string> faultIn(const std::string& text) {
  const std::string_view line = text;
  if (detail::hasSanitizerError(line) || detail::hasRuntimeError(line) ||
      detail::startsWith(line, "SUMMARY: AddressSanitizer") ||
      detail::startsWith(line, "SUMMARY: UndefinedBehaviorSanitizer") ||
      detail::startsWith(line, "SUMMARY: ThreadSanitizer") || detail::startsWith(line, "WARNING: ThreadSanitizer: "))
    return "sanitizer: " + text;
  if (const std::optional<std::string_view> message = detail::qtObjectMessage(line)) {
    for (std::string_view word : {"deleted", "destroyed", "Destroyed", "destroying", "dangling", "null receiver",
                                  "different thread", "another thread", "Recursive repaint", "shared QObject",
                                  "being deleted"})
      if (message->find(word) != std::string_view::npos) return "Qt warning: " + text;
  }
  return std::nullopt;
}

}  // namespace vxm_monkey
