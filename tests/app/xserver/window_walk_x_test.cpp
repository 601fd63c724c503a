// The window as a new user meets it, walked in the real vxm under an X server
// (run by walk_harness.sh: a session bus with the accessibility bus, which is
// how the walk reads the window's menus and cells; the case skips elsewhere).
// On a fresh home folder vxm opens a drawing and a PDF; in each window the
// walk clicks every cell of the toolbox and every item of every menu that
// the menu's validation enables, as a user does (xdotool), and fails on one
// that shows nothing: no window, dialog or palette opened or closed, no
// change on the screen (the document, the selection, the tool, the view),
// the clipboard or the file, no new line in the launch log. It prints what it
// tried. Dialogs are closed with Escape, windows of other documents with
// Ctrl+W; Close and Quit come last.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/a11y_bus.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace vxm_a11y;

std::map<std::string, double>& walk_phases() { static std::map<std::string, double> m; return m; }
struct WalkPhase {
  std::string n; Clock::time_point t = Clock::now();
  explicit WalkPhase(std::string name) : n(std::move(name)) {}
  ~WalkPhase() { walk_phases()[n] += std::chrono::duration<double>(Clock::now() - t).count(); }
};
// ---- the screen, the clipboard, the files -------------------------------------------------

QImage walk_grab() {
  WalkPhase walkPhase_("grab");
  return vxm_process::grabScreen();
}

std::string walk_stamp(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_nsec);
}

// Three shapes stacked, a text, a locked shape, a group and a guide, so that
// the arrange items, Unlock All, Ungroup and the guide items have something
// to act on.
const char* kWalkDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"back\" x=\"20\" y=\"20\" width=\"200\" height=\"150\" fill=\"#ffe0a0\"/>\n"
    "  <rect id=\"middle\" x=\"60\" y=\"60\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
    "  <circle id=\"front\" cx=\"280\" cy=\"180\" r=\"60\" fill=\"#2040c0\"/>\n"
    "  <text id=\"words\" x=\"40\" y=\"260\" font-size=\"24\">Some words</text>\n"
    "  <rect id=\"locked\" x=\"300\" y=\"20\" width=\"60\" height=\"40\" fill=\"#20a040\" data-vxm-locked=\"true\"/>\n"
    "  <g id=\"pair\"><rect x=\"300\" y=\"240\" width=\"20\" height=\"20\"/><rect x=\"330\" y=\"240\" width=\"20\" "
    "height=\"20\"/></g>\n"
    "  <g id=\"vxm_guides_layer\" data-vxm-locked=\"true\" data-vxm-guides-layer=\"1\" style=\"pointer-events:none\">"
    "<line x1=\"250\" y1=\"-100000\" x2=\"250\" y2=\"100300\"/></g>\n"
    "</svg>\n";

std::string walk_pdf() {
  auto doc = gfx::PdfDocument::Make();
  for (int i = 0; i < 3; ++i) {
    gfx::Canvas* c = doc->beginPage(300, 200);
    c->drawRect(gfx::Rect::WH(300, 200), gfx::Paint(0xFFFFE0A0u));
    c->drawRect(gfx::Rect::XYWH(40 + 20 * i, 40, 150, 90), gfx::Paint(0xFF008000u));
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

// ---- the shards ---------------------------------------------------------------------------

// The walk runs in shards, each a CTest entry with a vxm and an X server of
// its own (VXM_WALK_SHARD="k/n", from tests/CMakeLists.txt, which runs n of
// them): shard k walks the parts its row names, "<file>: Tools" for the
// toolbox of that file's window or "<file>: <menu>" for one of its menus.
// "<file>: *" takes that window's menus no row names, so that a menu added
// later is walked too. Every shard ends with Quit; one also takes Minimize
// and Close. Without the variable one run walks everything.
struct WalkShard {
  std::vector<std::string> parts;
  bool ends;        // Window ▸ Minimize on the drawing and File ▸ Close on the PDF
  int leastEnabled;  // the items its parts enable, at least (a walk that reached its menus)
};

const std::vector<WalkShard>& walk_shards() {
  // Rows of a few minutes each. The PDF's File menu follows the drawing's
  // File and Help as in the whole walk: its Open Recent then lists the files
  // they saved and opened.
  static const std::vector<WalkShard> kShards = {
      {{"drawing.svg: vxm", "drawing.svg: File", "drawing.svg: Layout", "drawing.svg: Help", "pages.pdf: File"},
       true, 30},
      {{"drawing.svg: *"}, false, 40},
      {{"drawing.svg: Tools", "pages.pdf: Tools", "drawing.svg: Edit", "pages.pdf: vxm", "pages.pdf: Object"}, false,
       45},
      {{"pages.pdf: Edit", "pages.pdf: Help"}, false, 15},
      {{"pages.pdf: View", "pages.pdf: Layout"}, false, 25},
      {{"pages.pdf: *"}, false, 25},
      // The drawing's Object menu, with its Transform, Path, Blend and mask
      // submenus, and its Type menu: most of what a drawing's selection enables.
      {{"drawing.svg: Object", "drawing.svg: Type"}, false, 40},
  };
  return kShards;
}

// This run's shard: none when the variable is unset (the whole walk). A
// variable that names another count of shards than the table is refused, so
// that the entries and the table cannot drift apart unseen.
std::optional<size_t> walk_shard(std::string* refusal) {
  const char* v = std::getenv("VXM_WALK_SHARD");
  if (!v || !*v) return std::nullopt;
  unsigned k = 0, n = 0;
  if (std::sscanf(v, "%u/%u", &k, &n) != 2 || n != walk_shards().size() || k >= n)
    *refusal = "VXM_WALK_SHARD=" + std::string(v) + " names no shard of the " +
               std::to_string(walk_shards().size()) + " the walk has";
  return k;
}

// Whether the shard walks that part ("Tools" or a menu's title) of file's window.
bool walk_shard_takes(std::optional<size_t> shard, const std::string& file, const std::string& part) {
  if (!shard) return true;
  auto names = [](const WalkShard& s, const std::string& p) {
    return std::find(s.parts.begin(), s.parts.end(), p) != s.parts.end();
  };
  const std::string exact = file + ": " + part;
  if (names(walk_shards()[*shard], exact)) return true;
  if (part == "Tools" || !names(walk_shards()[*shard], file + ": *")) return false;
  return std::none_of(walk_shards().begin(), walk_shards().end(), [&](const WalkShard& s) { return names(s, exact); });
}

// ---- the walk -----------------------------------------------------------------------------

// What the walk saw of the application at one moment.
struct WalkState {
  QImage screen;
  std::vector<QRect> masks;  // left out of the comparison (menus open when it was taken)
  std::vector<std::string> windows;  // the visible top-level windows' titles, sorted
  int clipboard = 0;
  std::string drawingFile, pdfFile, log;
  std::string undo;      // the walked window's Undo item: a new step names it
  int menuItems = -1;    // how many items the item's menu holds
  bool checked = false;  // the item's check mark
};

// Items that show nothing here for a reason of the walk's own setting.
std::string walk_quiet_reason(const std::string& walked, const std::string& what) {
  struct Quiet {
    const char* ends;
    const char* reason;
  };
  static const Quiet kQuiet[] = {
      {"Window \u25B8 Zoom", "maximising takes a window manager, which the X server of the walk has none of"},
      {"Window \u25B8 Bring All to Front", "the windows are all in front already"},
      {"Help \u25B8 Credits", "the credits file goes to the desktop's opener, outside the application"},
      // The drawing's Object items that act on what the walk's drawing has none of.
      {"Object \u25B8 Transform \u25B8 Transform Again", "no move or transform came before it to repeat"},
      {"Object \u25B8 Show All", "nothing is hidden: the walk undid Hide Selection before it"},
      {"Object \u25B8 Path \u25B8 Join", "the walk's drawing has no open paths to join"},
      {"Object \u25B8 Path \u25B8 Add Anchor Points", "the walk's drawing has no path elements, only shapes"},
      {"Object \u25B8 Compound Paths \u25B8 Release", "the walk's drawing has no compound path"},
  };
  for (const Quiet& q : kQuiet) {
    const std::string end = q.ends;
    if (what.size() >= end.size() && what.compare(what.size() - end.size(), end.size(), end) == 0) return q.reason;
  }
  // Opening again the file of the window in front only keeps it in front.
  const std::string file = walked.substr(0, walked.find(' '));
  if (what.find("Open Recent \u25B8 " + file) != std::string::npos) return "its window is the one in front";
  return {};
}

// A line the application writes when it refuses a command or has it not yet:
// the refusal the user is told of, or the seam of a part still to come.
bool walk_refusal(const std::string& out) {
  for (const char* mark : {"not available in this build yet", " refused", "cannot ", "nothing to ", "no text to "})
    if (out.find(mark) != std::string::npos) return true;
  return false;
}

class WindowWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY") || !std::getenv("VXM_WALK_HARNESS"))
      GTEST_SKIP() << "runs in the walk harness (app_window_walk_*_under_xvfb)";
    vxm_process::guiApp();
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] { ++clipboardChanges_; });
  }

  // Runs xdotool's commands in one process.
  void xdo(std::vector<std::string> args) {
    WalkPhase walkPhase_("xdo");
    args.insert(args.begin(), "xdotool");
    vxm_->run(args, 10s);
  }
  void clickAt(const QRect& r) {
    const QPoint c = r.center();
    xdo({"mousemove", std::to_string(c.x()), std::to_string(c.y()), "click", "1", "mousemove", "1599", "999"});
  }
  void key(const std::string& chord) { xdo({"key", "--clearmodifiers", chord}); }

  // Events of this process (the clipboard's changes) as they come, for a
  // short rest (asleep between them).
  void pump(std::chrono::milliseconds rest) {
    QEventLoop loop;
    QTimer::singleShot(rest, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }

  std::vector<std::pair<std::string, WalkRef>> topWindows() {
    WalkPhase walkPhase_("topWindows");
    std::vector<std::pair<std::string, WalkRef>> out;
    for (const WalkRef& w : a11y_.children(app_))
      if (a11y_.state(w, kWalkStateShowing)) out.emplace_back(a11y_.name(w).toStdString(), w);
    return out;
  }
  std::optional<WalkRef> window(const std::string& prefix) {
    for (const auto& [name, ref] : topWindows())
      if (name.rfind(prefix, 0) == 0) return ref;
    return std::nullopt;
  }

  WalkState state(const std::optional<WalkRef>& item, bool windows) {
    QCoreApplication::processEvents();
    WalkState s;
    s.screen = walk_grab();
    if (windows) {
      for (const auto& [name, ref] : topWindows()) s.windows.push_back(name);
      std::sort(s.windows.begin(), s.windows.end());
    }
    s.clipboard = clipboardChanges_;
    s.drawingFile = walk_stamp(drawing_);
    s.pdfFile = walk_stamp(pdf_);
    s.log = walk_stamp(vxm_->root() / "state/vxm/logs/latest.log");
    s.checked = item && a11y_.state(*item, kWalkStateChecked);
    if (undoItem_.valid()) s.undo = a11y_.name(undoItem_).toStdString();
    if (itemMenu_.valid()) s.menuItems = a11y_.childCount(itemMenu_);
    return s;
  }
  // The Edit menu's Undo item of the window, whose title names the last step.
  WalkRef undoItemOf(const std::string& walked) {
    WalkPhase walkPhase_("undoItemOf");
    const WalkRef bar = menuBar(walked);
    for (int m = 0, n = bar.valid() ? a11y_.childCount(bar) : 0; m < n; ++m) {
      const WalkRef top = a11y_.child(bar, m);
      if (a11y_.name(top) != "Edit") continue;
      const WalkRef popup = popupOf(a11y_, top);
      for (int i = 0, k = a11y_.childCount(popup); i < k; ++i)
        if (a11y_.name(a11y_.child(popup, i)).startsWith("Undo")) return a11y_.child(popup, i);
    }
    return {};
  }
  size_t outputSize() const {
    struct stat st {};
    return ::stat((vxm_->root() / "vxm.out").c_str(), &st) == 0 ? size_t(st.st_size) : 0;
  }
  // The screen once two grabs 40 ms apart agree (a second at most).
  WalkState settled(const std::optional<WalkRef>& item = std::nullopt) {
    WalkPhase walkPhase_("settled");
    WalkState s = state(item, false);
    for (int i = 0; i < 40; ++i) {
      pump(25ms);
      WalkState again = state(item, false);
      const bool same = again.screen == s.screen;
      again.windows = s.windows;
      s = std::move(again);
      if (same) break;
    }
    s.windows.clear();
    for (const auto& [name, ref] : topWindows()) s.windows.push_back(name);
    std::sort(s.windows.begin(), s.windows.end());
    return s;
  }
  // What changed from before, "" for nothing.
  // Whether two grabs differ outside the masks.
  static bool screensDiffer(const QImage& a, const QImage& b, const std::vector<QRect>& masks) {
    if (a.size() != b.size()) return true;
    if (masks.empty()) return a != b;
    for (int y = 0; y < a.height(); ++y) {
      const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      if (std::equal(ra, ra + a.width(), rb)) continue;
      for (int x = 0; x < a.width(); ++x) {
        if (ra[x] == rb[x]) continue;
        if (std::none_of(masks.begin(), masks.end(), [&](const QRect& m) { return m.contains(x, y); })) return true;
      }
    }
    return false;
  }
  static std::string effect(const WalkState& before, const WalkState& now, bool windows) {
    if (now.clipboard != before.clipboard) return "clipboard";
    if (now.drawingFile != before.drawingFile || now.pdfFile != before.pdfFile) return "file";
    if (now.checked != before.checked) return "check mark";
    if (now.undo != before.undo) return "document";
    if (now.menuItems != before.menuItems) return "menu";
    if (screensDiffer(before.screen, now.screen, before.masks)) return "screen";
    if (now.log != before.log) return "log";
    if (windows && now.windows != before.windows) return "windows";
    return {};
  }
  // Polls the cheap signals every 30 ms and the windows every fifth time;
  // a refusal written by the application counts too.
  std::string waitForEffect(const WalkState& before, size_t output, const std::optional<WalkRef>& item,
                            std::chrono::milliseconds limit) {
    WalkPhase walkPhase_("wait");
    const auto end = Clock::now() + limit;
    for (int turn = 0;; ++turn) {
      pump(20ms);
      const bool windows = turn % 5 == 4 || Clock::now() >= end;
      if (std::string e = effect(before, state(item, windows), windows); !e.empty()) return e;
      if (outputSize() != output && walk_refusal(vxm_->output().substr(std::min(output, vxm_->output().size()))))
        return "refusal logged";
      if (Clock::now() >= end) return {};
    }
  }

  // Closes what an item opened: dialogs with Escape, other documents' windows
  // with Ctrl+W (not saving them); brings the walked window back in front.
  void tidy(const std::vector<std::string>& before, const std::string& walked) {
    WalkPhase walkPhase_("tidy");
    for (int round = 0; round < 6; ++round) {
      std::vector<std::string> extra;
      for (const auto& [name, ref] : topWindows())
        if (std::find(before.begin(), before.end(), name) == before.end() && name.rfind(walked, 0) != 0)
          extra.push_back(name);
      if (extra.empty()) break;
      const std::string& name = extra.front();
      if (name.find(" @ ") != std::string::npos) {
        // Anchored with the zoom's " @ ": "drawing" alone also names "drawing.svg @ …".
        xdo({"search", "--onlyvisible", "--name", "^" + name.substr(0, name.find(" @ ") + 3), "windowfocus", "--sync",
             "key", "--clearmodifiers", "ctrl+w"});
        pump(300ms);
        key("alt+d");  // "Don't Save", when asked
      } else if (std::find(palettes_.begin(), palettes_.end(), name) != palettes_.end()) {
        break;  // a palette stays open; the next toggle hides it
      } else {
        key("Escape");
      }
      pump(150ms);
    }
    if (!window(walked)) xdo({"search", "--name", walked, "windowmap", "--sync"});
    focus(walked);
  }

  // The walked window takes the keyboard (there is no window manager to ask)
  // and becomes the application's active window.
  void focus(const std::string& walked) {
    WalkPhase walkPhase_("focus");
    auto active = [&] {
      const std::optional<WalkRef> w = window(walked);
      return w && a11y_.state(*w, kWalkStateActive);
    };
    // Always asked of the X server: the application's active window and the
    // X focus may differ (keys go to the X focus). Without a window manager
    // nothing restacks: the window is raised, then the palettes over it.
    std::string palettes;
    for (const std::string& p : palettes_) palettes += (palettes.empty() ? "" : "|") + p;
    xdo({"search", "--onlyvisible", "--name", "^" + walked, "windowraise", "%@", "windowfocus", "--sync", "%1"});
    for (int i = 0; i < 1500 && !active(); ++i) std::this_thread::sleep_for(20ms);
    // Once the window took the activation (which may raise it once more).
    // The match ignores case: a palette's X name is its whole name, so that
    // "Pages" raises no "pages.pdf".
    xdo({"search", "--onlyvisible", "--name", "^(" + palettes + ")$", "windowraise", "%@"});
  }

  // The baseline an item is tried from: the walked window in front with its
  // canvas's keys, everything selected (or nothing).
  void baseline(const std::string& walked, bool selected) {
    focus(walked);
    xdo({"key", "--clearmodifiers", "Escape", selected ? "ctrl+a" : "ctrl+shift+a"});
  }

  // The menu bar of the walked window.
  WalkRef menuBar(const std::string& walked) {
    const std::optional<WalkRef> w = window(walked);
    if (!w) return {};
    for (const WalkRef& c : a11y_.children(*w))
      if (a11y_.role(c) == kWalkRoleMenuBar) return c;
    return {};
  }
  static WalkRef popupOf(WalkA11y& a, const WalkRef& item) {
    for (const WalkRef& c : a.children(item))
      if (a.role(c) == kWalkRolePopup) return c;
    return {};
  }
  bool waitShowing(const WalkRef& r) {
    for (int i = 0; i < 3000; ++i) {
      if (a11y_.state(r, kWalkStateShowing)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Opens the menus down to path's last item and answers it (none when a
  // menu does not open).
  // keys: typed first, in the same xdotool run (the X server keeps their
  // order with the click). popups: the menus opened, for masks.
  std::optional<WalkRef> open(const WalkRef& bar, const std::vector<int>& path, std::vector<std::string> keys = {},
                              std::vector<WalkRef>* popups = nullptr) {
    WalkRef item = a11y_.child(bar, path[0]);
    for (size_t depth = 0; depth < path.size(); ++depth) {
      if (depth > 0) item = a11y_.child(popupOf(a11y_, item), path[depth]);
      if (depth + 1 == path.size()) return item;
      const QPoint c = a11y_.extents(item).center();
      std::vector<std::string> args;
      if (!keys.empty()) {
        args = {"key", "--clearmodifiers"};
        args.insert(args.end(), keys.begin(), keys.end());
        keys.clear();
      }
      for (const std::string& a : {std::string("mousemove"), std::to_string(c.x()), std::to_string(c.y()),
                                   std::string("click"), std::string("1")})
        args.push_back(a);
      xdo(args);
      const WalkRef popup = popupOf(a11y_, item);
      if (!popup.valid() || !waitShowing(popup)) return std::nullopt;
      if (popups) popups->push_back(popup);
    }
    return std::nullopt;
  }
  // The item at path, read without opening its menus.
  WalkRef itemAt(const WalkRef& bar, const std::vector<int>& path) {
    WalkRef item = a11y_.child(bar, path[0]);
    for (size_t d = 1; d < path.size(); ++d) item = a11y_.child(popupOf(a11y_, item), path[d]);
    return item;
  }
  void closeMenus(size_t depth) {
    std::vector<std::string> keys = {"key", "--clearmodifiers"};
    for (size_t i = 0; i < depth; ++i) keys.push_back("Escape");
    xdo(keys);
  }

  struct Tried {
    std::string what, outcome;
  };

  // Tries one item: from a selection, then (when that showed nothing) from
  // none. Answers its outcome ("disabled", an effect, or "" for nothing).
  // Chooses the item at path from a baseline (everything selected, or
  // nothing): its outcome, "disabled" when its menu shows it disabled.
  // patience, when given, replaces the short wait for the item's effect.
  std::string tryOnce(const std::string& walked, const std::vector<int>& path, bool selected, bool document,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(0)) {
    // The list of the program's windows can miss one for a moment while
    // another closes (the last item's, tidied away): it is asked again for a
    // while before the walked window counts as gone.
    for (int i = 0; i < 100 && !menuBar(walked).valid(); ++i) pump(100ms);
    focus(walked);
    const WalkRef bar = menuBar(walked);
    if (!bar.valid()) return "no window";
    // The baseline's keys, and the selection they make known to the menus.
    xdo({"key", "--clearmodifiers", "Escape", selected ? "ctrl+a" : "ctrl+shift+a"});
    // A fit has nothing to do in a view that fits already (the fit just
    // before it left it so), nor Actual Size in a view at 100% (where the zoom
    // items before it can leave it): the view is zoomed in first (View ▸ Zoom
    // In's chord).
    if (const std::string name = a11y_.name(itemAt(bar, path)).toStdString();
        (name.rfind("Fit ", 0) == 0 && name.size() > 10 && name.compare(name.size() - 10, 10, " in Window") == 0) ||
        name == "Actual Size")
      key("ctrl+plus");
    settled();
    undoItem_ = undoItemOf(walked);
    std::vector<WalkRef> popups;
    const std::optional<WalkRef> item = open(bar, path, {}, &popups);
    itemMenu_ = popups.empty() ? WalkRef{} : popups.back();
    if (!item) {
      closeMenus(path.size());
      return "menu did not open";
    }
    if (!a11y_.state(*item, kWalkStateEnabled) && !a11y_.state(*item, kWalkStateSensitive)) {
      closeMenus(path.size());
      return "disabled";
    }
    // What shows with the menus open, the menus left out; then the item.
    WalkState before = settled(item);
    for (const WalkRef& p : popups) before.masks.push_back(a11y_.extents(p).adjusted(-2, -2, 2, 2));
    before.masks.push_back(a11y_.extents(bar));  // the open menu's title is drawn pressed
    const size_t output = outputSize();
    clickAt(a11y_.extents(*item));
    std::string outcome =
        waitForEffect(before, output, item, patience.count() > 0 ? patience : selected ? 1000ms : 1500ms);
    if (outcome.empty()) lastOutput_ = vxm_->output().substr(std::min(output, vxm_->output().size()));
    tidy(before.windows, walked);
    if (outcome.empty()) {
      itemMenu_ = {};
      return outcome;
    }
    // A step the item made is undone (the walk keeps the document at its
    // opening, where Undo has nothing else to take back, so an item that made
    // none is harmlessly followed by Undo too: Cut shows as the clipboard's
    // change, yet it is a step).
    itemMenu_ = {};
    if (document) {
      focus(walked);
      key("ctrl+z");
      // Until Undo names what it named before the item: a key a loaded
      // machine lost leaves the step in place, and the next item would start
      // from it (a second Send To Back after Send Backward changes nothing).
      // Pressed once more only after eight seconds: a key that was merely
      // slow and is pressed again undoes the next item's step as it is made.
      const auto undone = [&] { return !undoItem_.valid() || a11y_.name(undoItem_).toStdString() == before.undo; };
      for (int i = 0; i < 800 && !undone(); ++i) {
        pump(30ms);
        if (i == 266) {
          focus(walked);
          key("ctrl+z");
        }
      }
      // Until the screen shows what it did before the item, or stops
      // changing for a moment: the screen read with the menus open can hold
      // what no undo brings back (with no window manager the palettes can
      // show another window's document while a menu is open), and the next
      // item waits for a still screen before it reads its own baseline.
      const auto settleScreen = [&] {
        QImage last = walk_grab();
        for (int i = 0, still = 0; i < 500 && still < 20 && screensDiffer(before.screen, last, before.masks); ++i) {
          pump(30ms);
          QImage now = walk_grab();
          still = now == last ? still + 1 : 0;
          last = std::move(now);
        }
      };
      settleScreen();
      // On a loaded machine the screen can show the item's effect before its
      // step is made: Undo, pressed then, took nothing back and the step
      // landed after it. Undo names a new step again: it is taken back now.
      if (!undone()) {
        focus(walked);
        key("ctrl+z");
        for (int i = 0; i < 800 && !undone(); ++i) pump(30ms);
        settleScreen();
      }
    }
    // A switch is put back as it was, for the items after it: clicked again,
    // until its mark turns from what the reopened menu shows. (A switch whose
    // title says what it does next, Hide Rulers and Show Rulers, has its mark
    // cleared by the menu's validation: its mark after the second click is
    // the one the first left, not the one before it.)
    if (outcome == "check mark" && a11y_.state(*item, kWalkStateChecked) != before.checked) {
      if (const std::optional<WalkRef> again = open(menuBar(walked), path, {"Escape"})) {
        const bool shown = a11y_.state(*again, kWalkStateChecked);
        clickAt(a11y_.extents(*again));
        for (int i = 0; i < 500 && a11y_.state(*again, kWalkStateChecked) == shown; ++i) pump(30ms);
      }
      tidy(before.windows, walked);
    }
    return outcome;
  }

  // The items of the menu at path that its validation enables from a baseline.
  std::set<int> enabledItems(const std::string& walked, const std::vector<int>& path, bool selected) {
    WalkPhase walkPhase_("prefetch");
    std::set<int> out;
    focus(walked);
    const WalkRef bar = menuBar(walked);
    std::vector<int> first = path;
    first.push_back(0);
    std::vector<WalkRef> popups;
    if (bar.valid()) {
      xdo({"key", "--clearmodifiers", "Escape", selected ? "ctrl+a" : "ctrl+shift+a"});
      settled();
    }
    if (!bar.valid() || !open(bar, first, {}, &popups) || popups.empty()) {
      closeMenus(path.size());
      return out;
    }
    const WalkRef popup = popups.back();
    for (int i = 0, n = a11y_.childCount(popup); i < n; ++i) {
      const WalkRef c = a11y_.child(popup, i);
      if (a11y_.state(c, kWalkStateEnabled) || a11y_.state(c, kWalkStateSensitive)) out.insert(i);
    }
    closeMenus(path.size());
    return out;
  }

  // Every item of every menu of the walked window, depth first. Each menu's
  // validation is read once from either baseline; an item is chosen from a
  // baseline that enables it (from the other as well when the first showed
  // nothing).
  void walkMenus(const std::string& walked, std::optional<size_t> shard, std::vector<Tried>& tried) {
    const WalkRef bar = menuBar(walked);
    ASSERT_TRUE(bar.valid()) << walked << " has no menu bar";
    const int menus = a11y_.childCount(bar);
    std::function<void(std::vector<int>, const std::string&, bool)> walkMenu = [&](std::vector<int> path,
                                                                                  const std::string& prefix,
                                                                                  bool document) {
      WalkRef item = a11y_.child(menuBar(walked), path[0]);
      for (size_t d = 1; d < path.size(); ++d) item = a11y_.child(popupOf(a11y_, item), path[d]);
      const WalkRef popup = popupOf(a11y_, item);
      const int n = a11y_.childCount(popup);
      const std::set<int> whenSelected = enabledItems(walked, path, true);
      const std::set<int> whenNone = enabledItems(walked, path, false);
      for (int i = 0; i < n; ++i) {
        const WalkRef c = a11y_.child(popupOf(a11y_, item), i);
        const uint role = a11y_.role(c);
        if (!(role == kWalkRoleMenuItem || role == kWalkRoleCheckItem || role == kWalkRoleRadioItem)) continue;
        const std::string name = a11y_.name(c).toStdString();
        std::vector<int> sub = path;
        sub.push_back(i);
        const WalkRef subPopup = popupOf(a11y_, c);
        if (subPopup.valid() && a11y_.childCount(subPopup) > 0) {
          walkMenu(sub, prefix + " \u25B8 " + name, document);
          continue;
        }
        // Minimize, Close and Quit end the walk (below).
        if (name == "Close" || name == "Minimize" || name.rfind("Quit", 0) == 0 || name.empty()) continue;
        const std::string what = prefix + " \u25B8 " + name;
        std::string outcome = "disabled";
        for (bool selected : {true, false}) {
          if (!(selected ? whenSelected : whenNone).count(i)) continue;
          std::string once = tryOnce(walked, sub, selected, document);
          if (once == "disabled" && outcome != "disabled") continue;
          outcome = once;
          if (!outcome.empty() && outcome != "disabled") break;
        }
        // An item that showed nothing in the short wait is tried once more
        // with a long one before it counts as showing nothing: on a loaded
        // machine its effect can come later. Only such items pay for it.
        if (outcome.empty() && walk_quiet_reason(walked, what).empty() &&
            lastOutput_.find("not available in this build yet") == std::string::npos) {
          for (bool selected : {true, false}) {
            if (!(selected ? whenSelected : whenNone).count(i)) continue;
            const std::string once = tryOnce(walked, sub, selected, document, 20000ms);
            if (!once.empty() && once != "disabled") {
              outcome = once;
              break;
            }
          }
        }
        if (outcome.empty()) {
          if (const std::string reason = walk_quiet_reason(walked, what); !reason.empty())
            outcome = "quiet: " + reason;
          else if (lastOutput_.find("not available in this build yet") != std::string::npos)
            outcome = "pending: its part is not built yet";
        }
        tried.push_back({what, outcome});
        std::fprintf(stderr, "walk: %s: %s [%.1f s]\n", what.c_str(), outcome.c_str(),
                     std::chrono::duration<double>(Clock::now() - walkStart_).count());
        if (outcome.empty()) std::fprintf(stderr, "walk:   it wrote: %s\n", lastOutput_.c_str());
      }
    };
    for (int m = 0; m < menus; ++m) {
      const WalkRef top = a11y_.child(bar, m);
      const std::string title = a11y_.name(top).toStdString();
      // The menus whose items edit the document: a step they make is undone after them.
      if (const char* only = std::getenv("VXM_WALK_ONLY"); only && (walked.substr(0, walked.find(' ')) + ": " + title).find(only) == std::string::npos && std::string(only).find(title) == std::string::npos) continue;
      if (!walk_shard_takes(shard, walked.substr(0, walked.find(' ')), title)) continue;
      const bool document =
          title == "Edit" || title == "Object" || title == "Type" || title == "Layout" || title == "File";
      walkMenu({m}, walked.substr(0, walked.find(' ')) + ": " + title, document);
    }
  }

  // Every cell of the toolbox for the walked window's document.
  void walkToolbox(const std::string& walked, int cells, std::vector<Tried>& tried) {
    baseline(walked, false);
    const std::optional<WalkRef> tools = window("Tools");
    ASSERT_TRUE(tools) << "the toolbox shows";
    // The grid: the widget holding the cells, once it shows this document's.
    WalkRef grid;
    std::function<void(const WalkRef&)> find = [&](const WalkRef& r) {
      const int n = a11y_.childCount(r);
      if (n == cells) grid = r;
      for (int i = 0; i < n && i < 8 && !grid.valid(); ++i) find(a11y_.child(r, i));
    };
    for (int i = 0; i < 750 && !grid.valid(); ++i) {
      find(*tools);
      if (!grid.valid()) std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(grid.valid()) << "the toolbox shows the " << cells << " cells of " << walked;
    // The last cell first: the first is the current tool.
    for (int i = a11y_.childCount(grid) - 1; i >= 0; --i) {
      const WalkRef cell = a11y_.child(grid, i);
      const std::string name = a11y_.name(cell).toStdString();
      std::string outcome = "disabled";
      if (a11y_.state(cell, kWalkStateEnabled) || a11y_.state(cell, kWalkStateSensitive)) {
        focus(walked);
        const WalkState before = settled(cell);
        const size_t output = outputSize();
        // The toolbox is raised in the same run as the click: without a
        // window manager nothing keeps a palette above the window it serves.
        clickAt(a11y_.extents(cell));
        outcome = waitForEffect(before, output, cell, 1500ms);
        tidy(before.windows, walked);
      }
      tried.push_back({walked.substr(0, walked.find(' ')) + ": Tools \u25B8 " + name, outcome});
      std::fprintf(stderr, "walk: %s: %s [%.1f s]\n", tried.back().what.c_str(), outcome.c_str(),
                   std::chrono::duration<double>(Clock::now() - walkStart_).count());
    }
  }

  std::unique_ptr<vxm_process::Vxm> vxm_;
  WalkA11y a11y_;
  WalkRef app_;
  fs::path drawing_, pdf_;
  int clipboardChanges_ = 0;
  std::string lastOutput_;  // what the application wrote after an item that showed nothing
  Clock::time_point walkStart_ = Clock::now();
  WalkRef undoItem_, itemMenu_;  // read with every state, when set
  const std::vector<std::string> palettes_ = {"Tools", "Swatches", "Layers", "Align", "Transparency", "Stroke",
                                               "Colors", "Info", "Gradient", "Pattern", "Links", "Scripts",
                                               "Debug", "Text", "Pages", "Separations", "Bookmarks", "Annotations",
                                               "Signatures", "Edit", "Tags", "Document Info", "AI Console",
                                               "Feedback", "Brushes", "Performance", "Character Styles",
                                               "Paragraph Styles", "Object Styles",
                                               "Text Wrap"};
};

TEST_F(WindowWalk, EveryEnabledMenuItemAndEveryToolboxCellDoesSomething) {
  const auto start = Clock::now();
  std::string refusal;
  const std::optional<size_t> shard = walk_shard(&refusal);
  ASSERT_TRUE(refusal.empty()) << refusal;
  test::TempFolder dir;
  drawing_ = dir.path() / "drawing.svg";
  pdf_ = dir.path() / "pages.pdf";
  test::spit(drawing_, kWalkDrawing);
  test::spit(pdf_, walk_pdf());
  vxm_ = std::make_unique<vxm_process::Vxm>(dir.path(), std::vector<std::string>{drawing_.string(), pdf_.string()},
                                      vxm_process::Vxm::Runtime::variable,
                                      std::vector<std::string>{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                                               "DBUS_SESSION_BUS_ADDRESS=" +
                                                                   std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
                                      vxm_process::Vxm::Workspace::firstLaunch);
  ASSERT_TRUE(a11y_.connect()) << "no accessibility bus";
  for (int i = 0; i < 300 && !app_.valid(); ++i) {
    if (std::optional<WalkRef> a = a11y_.application("vxm")) app_ = *a;
    if (!app_.valid()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(app_.valid()) << vxm_->output();
  for (int i = 0; i < 300 && !(window("drawing.svg @") && window("pages.pdf @") && window("Tools")); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(window("drawing.svg @") && window("pages.pdf @")) << vxm_->output();
  ASSERT_TRUE(window("Tools")) << "a first launch shows the toolbox";

  // What the whole walk leaves for the PDF's Edit menu: the drawing's shapes
  // on the clipboard (its Copy), which enable Paste there, and nothing
  // selected in the drawing.
  if (walk_shard_takes(shard, "pages.pdf", "Edit") && !walk_shard_takes(shard, "drawing.svg", "Edit")) {
    baseline("drawing.svg @", true);
    const int copies = clipboardChanges_;
    key("ctrl+c");
    for (int i = 0; i < 1000 && clipboardChanges_ == copies; ++i) pump(30ms);
    ASSERT_NE(clipboardChanges_, copies) << "Copy in the drawing puts its shapes on the clipboard";
    baseline("drawing.svg @", false);
  }

  std::vector<Tried> tried;
  for (const auto& [walked, cells] : {std::pair<const char*, int>{"drawing.svg @", 24}, {"pages.pdf @", 19}}) {
    const char* only = std::getenv("VXM_WALK_ONLY");
    const std::string short_name = std::string(walked).substr(0, std::string(walked).find(' '));
    if ((!only || (short_name + ": Tools").find(only) != std::string::npos) &&
        walk_shard_takes(shard, short_name, "Tools"))
      walkToolbox(walked, cells, tried);
    if (!only || std::string(only).find("Tools") == std::string::npos) walkMenus(walked, shard, tried);
  }
  const bool ends = !shard || walk_shards()[*shard].ends;
  // The items that take a window away come last: Minimize (the drawing comes
  // back when it is opened again, as a second launch does), Close on the
  // PDF's window, Quit.
  // Asked again a few times: on a loaded machine the window's accessible
  // menus can be read while they are being made again (a document window
  // closed just before), or a click can open no menu.
  auto lastItem = [&](const std::string& walked, const std::string& title) -> std::optional<WalkRef> {
    for (int attempt = 0; attempt < 20; ++attempt, pump(500ms)) {
      baseline(walked, false);
      const WalkRef bar = menuBar(walked);
      if (!bar.valid()) continue;
      for (int m = 0, n = a11y_.childCount(bar); m < n; ++m) {
        const WalkRef popup = popupOf(a11y_, a11y_.child(bar, m));
        for (int i = 0, k = a11y_.childCount(popup); i < k; ++i)
          if (a11y_.name(a11y_.child(popup, i)).toStdString().rfind(title, 0) == 0) {
            if (std::optional<WalkRef> item = open(bar, {m, i})) return item;
            closeMenus(1);
          }
      }
    }
    return std::nullopt;
  };
  auto gone = [&](const std::string& walked) {
    for (int i = 0; i < 1000; ++i, std::this_thread::sleep_for(30ms))
      if (!window(walked)) return true;
    return false;
  };
  // Minimize and Close in the shard that takes them (ends).
  if (ends) {
    if (const std::optional<WalkRef> minimize = lastItem("drawing.svg @", "Minimize")) {
      clickAt(a11y_.extents(*minimize));
      const bool hidden = gone("drawing.svg @");
      tried.push_back({"drawing.svg: Window \u25B8 Minimize", hidden ? "windows" : ""});
      EXPECT_TRUE(vxm_->run({VXM_BINARY, drawing_.string()}).ok());
      bool back = false;
      for (int i = 0; i < 1000 && !back; ++i, std::this_thread::sleep_for(30ms)) back = window("drawing.svg @").has_value();
      EXPECT_TRUE(back) << "opening the minimised drawing again brings its window back";
    } else {
      tried.push_back({"drawing.svg: Window \u25B8 Minimize", "menu did not open"});
    }
    if (const std::optional<WalkRef> close = lastItem("pages.pdf @", "Close")) {
      clickAt(a11y_.extents(*close));
      tried.push_back({"pages.pdf: File \u25B8 Close", gone("pages.pdf @") ? "windows" : ""});
    } else {
      tried.push_back({"pages.pdf: File \u25B8 Close", "menu did not open"});
    }
  }
  if (const std::optional<WalkRef> quit = lastItem("drawing.svg @", "Quit")) {
    clickAt(a11y_.extents(*quit));
    // A document the walk left edited is asked about: "Don't Save".
    int status = vxm_->waitExit(30s);
    for (int i = 0; i < 5 && status == -1; ++i) {
      key("alt+d");
      status = vxm_->waitExit(10s);
    }
    tried.push_back({"drawing.svg: vxm \u25B8 Quit vxm", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "exit" : ""});
  } else {
    tried.push_back({"drawing.svg: vxm \u25B8 Quit vxm", "menu did not open"});
  }

  std::ostringstream report;
  int quiet = 0, enabled = 0;
  for (const Tried& t : tried) {
    report << "  " << t.what << ": " << (t.outcome.empty() ? "NOTHING" : t.outcome) << "\n";
    if (t.outcome != "disabled") ++enabled;
    if (t.outcome.empty() || t.outcome == "menu did not open" || t.outcome == "no window") {
      ++quiet;
      ADD_FAILURE() << t.what << ": " << (t.outcome.empty() ? "showed nothing" : t.outcome);
    }
  }
  for (const auto& [k, v] : walk_phases()) std::printf("phase %s: %.1f s\n", k.c_str(), v);
  if (shard) std::printf("Shard %zu of %zu of the walk.\n", *shard + 1, walk_shards().size());
  std::printf("The walk tried %zu items (%d enabled, %d showed nothing) in %.0f s:\n%s", tried.size(), enabled,
              quiet, std::chrono::duration<double>(Clock::now() - start).count(), report.str().c_str());
  EXPECT_GT(enabled, shard ? walk_shards()[*shard].leastEnabled : 150) << "the walk reached the menus and the toolbox";
}

}  // namespace
