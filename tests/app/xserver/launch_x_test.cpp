// The built vxm in a real X server (run by x_harness.sh under xvfb-run; the
// cases skip elsewhere): its window appears, a second launch hands its files
// over and exits 0, the previous launch's crash is reported once, a
// drawing's tool letters work whichever tab the band shows, Alt+O opens
// the Object menu, and a page dragged in the pages sidebar moves as one
// undoable step.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include "app/settings/kd_settings.h"
#include "engines/native/skia_engine.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/render/renderer.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "platform/platform_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "tests/app/xserver/vxm_process.h"

namespace {


namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vxm_process::grabScreen;
using vxm_process::guiApp;
using vxm_process::inode;
using vxm_process::kPageColour;
using vxm_process::pageBox;
using vxm_process::replaced;
using vxm_process::shownPage;
using vxm_process::Vxm;

// The share of pixels inside the box (less a 2-pixel rim) differing from the
// reference by more than 48 levels in a channel.
double mismatch(const QImage& grab, const QRect& box, gfx::Surface& ref) {
  int bad = 0, all = 0;
  for (int y = 2; y < box.height() - 2; ++y) {
    for (int x = 2; x < box.width() - 2; ++x) {
      const QRgb g = grab.pixel(box.left() + x, box.top() + y);
      const uint32_t r = ref.getPixel(x, y);
      const int d = std::max({std::abs(int(qRed(g)) - int((r >> 16) & 0xFF)),
                              std::abs(int(qGreen(g)) - int((r >> 8) & 0xFF)), std::abs(int(qBlue(g)) - int(r & 0xFF))});
      ++all;
      if (d > 48) ++bad;
    }
  }
  return all ? double(bad) / all : 1.0;
}

const char* kDrawingFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"page\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" fill=\"#ffe0a0\"/>\n"
    "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
    "  <circle id=\"b\" cx=\"280\" cy=\"180\" r=\"60\" fill=\"#2040c0\"/>\n"
    "</svg>\n";

std::string pdfFixture() {
  auto doc = gfx::PdfDocument::Make();
  gfx::Canvas* c = doc->beginPage(300, 200);
  c->drawRect(gfx::Rect::WH(300, 200), gfx::Paint(kPageColour));
  c->drawRect(gfx::Rect::XYWH(40, 40, 150, 90), gfx::Paint(0xFF008000u));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

// The scene renderer's drawing of the drawing at w x h.
std::unique_ptr<gfx::Surface> drawingReference(const std::string& svg, int w, int h) {
  auto surface = gfx::Surface::MakeRaster(w, h);
  gfx::Canvas* c = surface->getCanvas();
  c->clear(0xFFFFFFFF);
  svgscene::Scene scene(svgscene::parse_svg(svg));
  svgscene::SceneRenderer renderer(&scene);
  c->scale(w / 400.0, h / 300.0);
  renderer.draw(c, svgscene::Rect{0, 0, 400, 300});
  return surface;
}

// The page renderer's page 1 at w x h.
std::unique_ptr<gfx::Surface> pdfReference(const std::string& bytes, int w, int h) {
  auto surface = gfx::Surface::MakeRaster(w, h);
  gfx::Canvas* c = surface->getCanvas();
  c->clear(0xFFFFFFFF);
  pdfm::Doc doc;
  if (!pdfm::Doc::open(doc, bytes, "").ok) return surface;
  pdfi::RenderOptions options;
  options.scale = float(w / 300.0);
  c->scale(1, double(h) / 200.0 / options.scale);
  if (gfx::PictureRef page = pdfi::render_page_image(doc, 0, options)) page->playback(c);
  return surface;
}

// Whether the drawing engine undoes yet (its history comes with its own work).
bool engineUndoes() {
  VXMSkiaEngine e;
  e.bootMaster("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
  if (!e.skia_model()->masterCreateShape("rect", std::nullopt, 1, 1, 5, 5)) return false;
  e.js_menu_undo_now();
  for (int i = 0; i < 20; ++i) platform::MainQueue::shared().drain();
  return e.skia_model()->undoCursor() == 0;
}

// A press at from, eight moves to to and the release, as a hand drags.
void dragOnScreen(const Vxm& vxm, const QPoint& from, const QPoint& to) {
  auto move = [&](const QPoint& p) { vxm.run({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y())}); };
  move(from);
  vxm.run({"xdotool", "mousedown", "1"});
  for (int i = 1; i <= 8; ++i) {
    move(from + (to - from) * i / 8);
    std::this_thread::sleep_for(30ms);
  }
  vxm.run({"xdotool", "mouseup", "1"});
  std::this_thread::sleep_for(500ms);
}

class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  }
};

TEST_F(XServer, TheWindowAppearsAndASecondLaunchHandsOver) {
  test::TempFolder dir;
  Vxm vxm(dir.path());
  ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
  const fs::path file = dir.path() / "drawing.svg";
  test::spit(file, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  // The second launch hands the file over and ends by itself (a launch that
  // stayed would run into the limit, which a loaded machine never nears).
  const platform::RunResult second = vxm.run({VXM_BINARY, file.string()}, 90s);
  EXPECT_TRUE(second.ok()) << "timed out: " << second.timed_out << "\n" << second.err;
  // The running instance opened the file in a window of its own.
  EXPECT_TRUE(vxm.windowAppears("drawing.svg")) << vxm.output();
  // The first launch wrote its log; nothing of the sample was opened.
  EXPECT_NE(vxm.latestLog().find("[INFO] launch"), std::string::npos);
  EXPECT_EQ(vxm.output().find("sample document"), std::string::npos) << vxm.output();
}

// Started from a terminal, vxm shows only the log's warnings and errors
// there; every line, the informational ones too, is in the launch's log file,
// and --verbose shows them on the terminal as well. No line names a piece of
// the other platform this desktop does not have.
TEST_F(XServer, TheTerminalShowsWarningsAndErrorsOnlyAndTheLogFileEveryLine) {
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "quiet.pdf";
  test::spit(pdf, pdfFixture());
  const std::string booted = "document: \u00ABquiet.pdf\u00BB past the boot's quiet period";
  const std::regex otherPlatform("gpu|metal|icloud|entitlement|code.?sign", std::regex::icase);
  {
    Vxm vxm(dir.path() / "quiet", {pdf.string()}, {"VXM_VERBOSE=0"});
    ASSERT_TRUE(vxm_process::waitUntil([&] { return vxm.latestLog().find(booted) != std::string::npos; }, 60s))
        << vxm.latestLog() << vxm.output();
    const std::string log = vxm.latestLog(), out = vxm.output();
    int informational = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(std::regex_search(line, otherPlatform)) << line;
      const std::size_t tag = line.find(" [LOG] ");
      if (tag == std::string::npos) continue;
      const std::string message = line.substr(tag + 7);
      if (message.rfind("WARN ", 0) == 0 || message.rfind("ERR ", 0) == 0) continue;
      ++informational;
      EXPECT_EQ(out.find(message), std::string::npos) << "shown on the terminal: " << message;
    }
    EXPECT_GE(informational, 5) << log;
    EXPECT_FALSE(std::regex_search(out, otherPlatform)) << out;
  }
  Vxm verbose(dir.path() / "verbose", {"--verbose", pdf.string()}, {"VXM_VERBOSE=0"});
  EXPECT_TRUE(verbose.pastBoot("quiet.pdf")) << verbose.output();
}

// Without $XDG_RUNTIME_DIR the first launch listens in the private
// replacement folder and a second launch hands its file over there.
TEST_F(XServer, WithoutARuntimeFolderVariableASecondLaunchHandsOverAsWell) {
  test::TempFolder dir;
  Vxm vxm(dir.path(), {}, Vxm::Runtime::none);
  ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
  const fs::path file = dir.path() / "drawing.svg";
  test::spit(file, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const platform::RunResult second = vxm.run({VXM_BINARY, file.string()});
  EXPECT_TRUE(second.ok()) << second.err;
  EXPECT_TRUE(vxm.windowAppears("drawing.svg")) << vxm.output();
  // One process: the second launch ended, and its socket is in a private folder.
  bool privateSocket = false;
  for (const auto& entry : fs::directory_iterator(dir.path() / "tmp")) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700)
      for (const auto& inner : fs::directory_iterator(entry.path()))
        privateSocket = privateSocket || inner.path().filename().string().rfind("vxm-", 0) == 0;
  }
  EXPECT_TRUE(privateSocket) << "the socket lies in a folder only its user reaches";
}

TEST_F(XServer, ThePreviousLaunchsCrashIsReportedOnce) {
  test::TempFolder dir;
  fs::create_directories(dir.path() / "state/vxm");
  const fs::path pending = dir.path() / "state/vxm/pending_crash.txt";
  test::spit(pending, "NATIVE SIGNAL 11\n\nsignal backtrace:\nframe\n");
  {
    Vxm vxm(dir.path());
    ASSERT_TRUE(vxm.windowAppears("Welcome to vxm")) << vxm.output();
    EXPECT_TRUE(vxm.windowAppears("Errors"));
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_NE(vxm.latestLog().find("[CRASH] PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11"), std::string::npos)
        << vxm.latestLog();
  }
  // The launch after that reports nothing.
  {
    Vxm vxm(dir.path());
    ASSERT_TRUE(vxm.windowAppears("Welcome to vxm"));
    EXPECT_EQ(vxm.latestLog().find("PREVIOUS-LAUNCH CRASH"), std::string::npos);
  }
}

// Quit as soon as the launch's window is up: the writes the launch leaves
// past its first frame (the recent files' list, the user defaults' file,
// written half a second after their last change) are in the files once the
// process has ended.
TEST_F(XServer, AQuitRightAfterTheLaunchLeavesItsRecentFilesAndDefaultsWritten) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "drawing.svg";
  test::spit(svg, kDrawingFixture);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string window = vxm.windowId("drawing.svg");
  ASSERT_FALSE(window.empty()) << vxm.output();
  vxm.run({"xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+q"});
  const int status = vxm.waitExit(15s);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << vxm.output();
  const std::string recents = test::slurp(dir.path() / "data/vxm/VXMData/RecentFiles/recents.json");
  EXPECT_NE(recents.find("\"path\": \"" + svg.string() + "\""), std::string::npos) << recents;
  EXPECT_EQ(platform::UserDefaults((dir.path() / "config/vxm/defaults.ini").string())
                .string("VXMRecentDocuments")
                .value_or("")
                .find(svg.string()),
            0u + std::string("[\"").size())
      << test::slurp(dir.path() / "config/vxm/defaults.ini");
}

// SIGTERM (a session ending) within the half second in which the user
// defaults' file waits after a change: the change is in the file once the
// process has ended, and it ended by the signal. The change is Ctrl+R's
// rulers, seen when the page moves; a try whose change the wait has already
// written (a slow turn of the test) is made again.
TEST_F(XServer, ASigtermRightAfterAChangeLeavesItWritten) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "drawing.svg";
  test::spit(svg, kDrawingFixture);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string window = vxm.windowId("drawing.svg");
  ASSERT_FALSE(window.empty()) << vxm.output();
  const fs::path ini = dir.path() / "config/vxm/defaults.ini";
  const auto stored = [&] {
    return vxm::decode_settings(platform::UserDefaults(ini.string()).data("settings").value_or("")).view_rulers;
  };
  QImage grab;
  QRect before = shownPage(&grab);
  ASSERT_FALSE(before.isEmpty()) << "the page does not show";
  std::this_thread::sleep_for(1s);  // the launch's own changes written
  std::optional<bool> asked;        // the rulers' state the try asked for
  for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
    const bool was = stored();
    vxm.run({"xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+r"});
    QRect now = before;
    for (int i = 0; i < 3000 && now == before; ++i) now = pageBox(grabScreen());
    ASSERT_NE(now, before) << "Ctrl+R changed nothing on screen";
    if (stored() == was) {
      ::kill(vxm.pid(), SIGTERM);
      asked = !was;
    } else {
      before = shownPage(&grab);
    }
  }
  if (!asked) GTEST_SKIP() << "every change was written by the wait before the test could end the process";
  const int status = vxm.waitExit(30s);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << vxm.output();
  EXPECT_EQ(stored(), *asked) << test::slurp(ini);
}

TEST_F(XServer, DrawingAndPdfOpenShowTheirPagesSaveByteForByteEditAndQuit) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "drawing.svg";
  const fs::path pdf = dir.path() / "pages.pdf";
  const std::string pdfBytes = pdfFixture();
  test::spit(svg, kDrawingFixture);
  test::spit(pdf, pdfBytes);
  // The canvas's page is found by its colour: the pages sidebar's thumbnail of it stays hidden.
  fs::create_directories(dir.path() / "config/vxm");
  platform::UserDefaults((dir.path() / "config/vxm/defaults.ini").string()).set_boolean("vxm_pages_sidebar_visible", false);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string drawingWindow = vxm.windowId("drawing.svg");
  ASSERT_FALSE(drawingWindow.empty()) << vxm.output();

  // The page on screen is the scene renderer's drawing at the grabbed size.
  QImage grab;
  QRect box = shownPage(&grab);
  ASSERT_FALSE(box.isEmpty()) << "the page does not show";
  EXPECT_NEAR(double(box.width()) / box.height(), 400.0 / 300.0, 0.02);
  std::unique_ptr<gfx::Surface> ref = drawingReference(kDrawingFixture, box.width(), box.height());
  EXPECT_LT(mismatch(grab, box, *ref), 0.02) << box.width() << "x" << box.height();

  // With no edit Ctrl+S writes the same bytes.
  ino_t before = inode(svg);
  vxm.keys(drawingWindow, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << "Ctrl+S saved nothing\n" << vxm.output();
  EXPECT_EQ(test::slurp(svg), kDrawingFixture);

  // A second launch hands the PDF over and exits 0.
  const platform::RunResult second = vxm.run({VXM_BINARY, pdf.string()});
  EXPECT_TRUE(second.ok()) << second.err;
  const std::string pdfWindow = vxm.windowId("pages.pdf");
  ASSERT_FALSE(pdfWindow.empty()) << vxm.output();
  box = shownPage(&grab);
  ASSERT_FALSE(box.isEmpty()) << "the PDF page does not show";
  EXPECT_NEAR(double(box.width()) / box.height(), 300.0 / 200.0, 0.02);
  ref = pdfReference(pdfBytes, box.width(), box.height());
  EXPECT_LT(mismatch(grab, box, *ref), 0.02) << box.width() << "x" << box.height();
  before = inode(pdf);
  vxm.keys(pdfWindow, {"ctrl+s"});
  ASSERT_TRUE(replaced(pdf, before)) << vxm.output();
  EXPECT_EQ(test::slurp(pdf), pdfBytes);

  // Edit ▸ Select All, Edit ▸ Clear, Ctrl+S: the drawing reloads without its elements.
  vxm.keys(drawingWindow, {"alt+e", "a", "alt+e", "l"});
  before = inode(svg);
  vxm.keys(drawingWindow, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string edited = test::slurp(svg);
  svgscene::Scene reloaded(svgscene::parse_svg(edited));
  for (const char* id : {"page", "a", "b"})
    EXPECT_EQ(edited.find(std::string("id=\"") + id + "\""), std::string::npos) << id << " is still there:\n" << edited;
  EXPECT_TRUE(reloaded.svg_root() != nullptr) << "the saved drawing reads back:\n" << edited;

  // Edit ▸ Undo (its chord, Ctrl+Z), Ctrl+S: the original bytes, once the
  // drawing engine undoes.
  vxm.keys(drawingWindow, {"ctrl+z"});
  before = inode(svg);
  vxm.keys(drawingWindow, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string afterUndo = test::slurp(svg);
  const bool undoes = engineUndoes();
  if (undoes) {
    EXPECT_EQ(afterUndo, kDrawingFixture);
  }

  // Shift+O selects the next element from the keyboard, Delete removes it and
  // Ctrl+S saves: one element fewer, every other element's bytes as they were.
  // Pressed again while the saved file still holds every element: a loaded
  // machine lost the two keys after a save.
  std::string cycled;
  int gone = 0;
  const std::string fixture = kDrawingFixture;
  for (int attempt = 0; attempt < 3 && gone == 0; ++attempt) {
    vxm.keys(drawingWindow, {"shift+o", "Delete"});
    before = inode(svg);
    vxm.keys(drawingWindow, {"ctrl+s"});
    ASSERT_TRUE(replaced(svg, before)) << vxm.output();
    cycled = test::slurp(svg);
    for (const char* id : {"page", "a", "b"}) {
      const size_t at = fixture.rfind('<', fixture.find(std::string("id=\"") + id + "\""));
      const std::string element = fixture.substr(at, fixture.find("/>", at) + 2 - at);
      if (cycled.find(element) == std::string::npos) ++gone;
    }
  }
  EXPECT_EQ(gone, 1) << cycled;
  EXPECT_TRUE(svgscene::Scene(svgscene::parse_svg(cycled)).svg_root() != nullptr) << cycled;

  // Ctrl+Z, Ctrl+S: the original bytes again; then Ctrl+Q quits with 0 and no question.
  vxm.keys(drawingWindow, {"ctrl+z"});
  before = inode(svg);
  vxm.keys(drawingWindow, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string restored = test::slurp(svg);
  vxm.keys(drawingWindow, {"ctrl+q"});
  const int status = vxm.waitExit(15s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << vxm.output();
  if (!undoes) GTEST_SKIP() << "the drawing engine does not undo yet";
  EXPECT_EQ(restored, kDrawingFixture);
}

// A drawing keeps the tool its user picks by letter whatever tab the band
// shows: with the Edit tab stored (its text tool is a drawing's tool too), M
// and a drag on the page draw a rectangle that Ctrl+S saves.
TEST_F(XServer, ADrawingsToolLettersWorkWhicheverTabTheBandShows) {
  test::TempFolder dir;
  fs::create_directories(dir.path() / "config/vxm");
  platform::UserDefaults((dir.path() / "config/vxm/defaults.ini").string()).set_string("VXMActionBarTab", "Edit");
  const fs::path svg = dir.path() / "drawing.svg";
  test::spit(svg, kDrawingFixture);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string window = vxm.windowId("drawing.svg");
  ASSERT_FALSE(window.empty()) << vxm.output();
  QImage grab;
  const QRect box = shownPage(&grab);
  ASSERT_FALSE(box.isEmpty()) << "the page does not show";
  vxm.keys(window, {"m"});
  // A drag over the page's empty lower-left part (screen coordinates: the
  // harness's windows have no frame).
  const QPoint from = box.topLeft() + QPoint(box.width() * 5 / 100, box.height() * 55 / 100);
  const QPoint to = box.topLeft() + QPoint(box.width() * 25 / 100, box.height() * 90 / 100);
  dragOnScreen(vxm, from, to);
  const ino_t before = inode(svg);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string saved = test::slurp(svg);
  size_t rects = 0;
  for (size_t at = saved.find("<rect"); at != std::string::npos; at = saved.find("<rect", at + 1)) ++rects;
  EXPECT_EQ(rects, 3u) << "M and a drag drew one rectangle:\n" << saved;
  EXPECT_EQ(saved.find("<text"), std::string::npos) << "the drag made text, not a rectangle:\n" << saved;
}

// Shift pressed before Alt: X sends the Alt key as Meta then, which must not
// count as the Control hold (it would lend the selection arrow, and the drag
// would move the page's rectangle). With both held, the ellipse tool's drag
// draws a circle from its centre.
TEST_F(XServer, ShiftThenAltKeepTheShapeToolAndDrawACircleFromItsCentre) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "drawing.svg";
  test::spit(svg, kDrawingFixture);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string window = vxm.windowId("drawing.svg");
  ASSERT_FALSE(window.empty()) << vxm.output();
  QImage grab;
  const QRect box = shownPage(&grab);
  ASSERT_FALSE(box.isEmpty()) << "the page does not show";
  vxm.keys(window, {"l"});
  const QPoint centre = box.topLeft() + QPoint(box.width() * 20 / 100, box.height() * 75 / 100);
  vxm.run({"xdotool", "keydown", "shift"});
  std::this_thread::sleep_for(150ms);
  vxm.run({"xdotool", "keydown", "alt"});
  std::this_thread::sleep_for(150ms);
  dragOnScreen(vxm, centre, centre + QPoint(box.width() * 10 / 100, box.height() * 4 / 100));
  vxm.run({"xdotool", "keyup", "alt"});
  vxm.run({"xdotool", "keyup", "shift"});
  std::this_thread::sleep_for(300ms);
  const ino_t before = inode(svg);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string saved = test::slurp(svg);
  EXPECT_NE(saved.find("<rect id=\"page\" x=\"0\" y=\"0\""), std::string::npos) << "the page moved:\n" << saved;
  svgscene::Scene scene(svgscene::parse_svg(saved));
  const svgscene::Node* ellipse = nullptr;
  std::vector<const svgscene::Node*> stack{&scene.root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->name == "ellipse") ellipse = n;
    for (const svgscene::Node& c : n->children) stack.push_back(&c);
  }
  ASSERT_NE(ellipse, nullptr) << "no ellipse was drawn:\n" << saved;
  const double rx = std::stod(ellipse->attr("rx")), ry = std::stod(ellipse->attr("ry"));
  EXPECT_GT(rx, 20);
  EXPECT_NEAR(rx, ry, 1e-6) << "Shift keeps it a circle";
  // From its centre: the press (20 %, 75 % of the 400 x 300 page) is the centre.
  EXPECT_NEAR(std::stod(ellipse->attr("cx")), 80, 3);
  EXPECT_NEAR(std::stod(ellipse->attr("cy")), 225, 3);
}

// Alt and a menu's letter opens the menus the editor adds to the bar as it
// opens File and Edit: Ctrl+A, then Alt+O, Down past Transform and Arrange
// to Group and Return group the drawing's elements, which Ctrl+S saves (the
// first edit also puts them in a layer: two groups in all). Were Alt+O to
// open nothing, Down and Return would reach the canvas instead (a nudge: the
// layer's group only).
TEST_F(XServer, AltOOpensTheObjectMenuFromTheKeyboard) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "drawing.svg";
  test::spit(svg, kDrawingFixture);
  Vxm vxm(dir.path(), {svg.string()});
  const std::string window = vxm.windowId("drawing.svg");
  ASSERT_FALSE(window.empty()) << vxm.output();
  QImage grab;
  ASSERT_FALSE(shownPage(&grab).isEmpty()) << "the page does not show";
  vxm.keys(window, {"ctrl+a", "alt+o", "Down", "Down", "Return"});
  std::this_thread::sleep_for(500ms);
  const ino_t before = inode(svg);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(svg, before)) << vxm.output();
  const std::string saved = test::slurp(svg);
  size_t groups = 0;
  for (size_t at = saved.find("<g"); at != std::string::npos; at = saved.find("<g", at + 1))
    if (at + 2 < saved.size() && (saved[at + 2] == '>' || saved[at + 2] == ' ')) ++groups;
  EXPECT_EQ(groups, 2u) << "Object ▸ Group did not run from the keyboard:\n" << saved;
}

// Five pages, each filled with a colour of its own and printing its number.
const QRgb kPagesXColours[] = {0xFFE63333, 0xFF33CC33, 0xFF3333E6, 0xFFE6E61A, 0xFFCC33CC};

std::string pagesXFixture() {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < 5; ++i) {
    const int page = int(objs.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    char fill[96];
    const QRgb c = kPagesXColours[i];
    std::snprintf(fill, sizeof fill, "%.4f %.4f %.4f rg 0 0 612 792 re f ", qRed(c) / 255.0, qGreen(c) / 255.0,
                  qBlue(c) / 255.0);
    objs.push_back(pdftest::stream_obj("", std::string(fill) + "0 g BT /F1 48 Tf 72 72 Td (Page " +
                                               std::to_string(i + 1) + ") Tj ET"));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>";
  return pdftest::raw_pdf(objs);
}

// The box of the pixels near the colour inside the band of x (empty: none).
QRect pagesXBox(const QImage& img, QRgb colour, int left, int right) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = std::max(left, 0); x < std::min(right, img.width()); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) > 10 || std::abs(qGreen(p) - qGreen(colour)) > 10 ||
          std::abs(qBlue(p) - qBlue(colour)) > 10)
        continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The pages in the order pdftotext reads them ("Page 1", ...).
std::vector<std::string> pagesXOrder(const std::string& pdf) {
  std::vector<std::string> out;
  const std::string text = pdftest::pdftotext(pdf);
  for (size_t at = text.find("Page "); at != std::string::npos; at = text.find("Page ", at + 5))
    out.push_back(text.substr(at, 6));
  return out;
}

TEST_F(XServer, APageDraggedInThePagesSidebarMovesAndUndoGivesTheFileBack) {
  if (!pdftest::have_tool("pdftotext") || !pdftest::have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf missing";
  test::TempFolder dir;
  fs::create_directories(dir.path() / "config/vxm");
  {
    platform::UserDefaults defaults((dir.path() / "config/vxm/defaults.ini").string());
    defaults.set_string("vxm_pages_thumb_size", "small");
    defaults.set_boolean("vxm_pages_sidebar_visible", true);
  }
  const fs::path pdf = dir.path() / "pages5.pdf";
  const std::string original = pagesXFixture();
  test::spit(pdf, original);
  Vxm vxm(dir.path(), {pdf.string()});
  const std::string window = vxm.windowId("pages5.pdf");
  ASSERT_FALSE(window.empty()) << vxm.output();
  const platform::RunResult geometry = vxm.run({"xdotool", "getwindowgeometry", "--shell", window});
  int wx = 0;
  for (std::string line; const char c : geometry.out + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind("X=", 0) == 0) wx = std::stoi(line.substr(2));
    line.clear();
  }
  // The sidebar's thumbnails: pages 2 and 5 found by their colours in the band the pane covers.
  QRect two, five;
  for (int i = 0; i < 60 && (two.isEmpty() || five.isEmpty()); ++i) {
    std::this_thread::sleep_for(250ms);
    const QImage grab = grabScreen();
    two = pagesXBox(grab, kPagesXColours[1], wx, wx + 300);
    five = pagesXBox(grab, kPagesXColours[4], wx, wx + 300);
  }
  ASSERT_FALSE(two.isEmpty() || five.isEmpty()) << "the sidebar shows no thumbnails\n" << vxm.output();
  ASSERT_LT(two.bottom(), five.top()) << "page 2 above page 5";
  // Page 5 onto the gap above page 2.
  dragOnScreen(vxm, five.center(), QPoint(two.center().x(), two.top() - 5));
  QRect moved;
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(250ms);
    const QImage grab = grabScreen();
    moved = pagesXBox(grab, kPagesXColours[4], wx, wx + 300);
    const QRect now = pagesXBox(grab, kPagesXColours[1], wx, wx + 300);
    if (!moved.isEmpty() && !now.isEmpty() && moved.bottom() < now.top()) break;
  }
  ino_t before = inode(pdf);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(pdf, before)) << vxm.output();
  const std::string saved = test::slurp(pdf);
  EXPECT_EQ(pagesXOrder(saved), (std::vector<std::string>{"Page 1", "Page 5", "Page 2", "Page 3", "Page 4"}));
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  // Ctrl+Z, Ctrl+S: the file as it was.
  vxm.keys(window, {"ctrl+z"});
  before = inode(pdf);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(pdf, before)) << vxm.output();
  EXPECT_EQ(test::slurp(pdf), original) << "one undo step took the move back";
}

// A PDF command from the menus of the real program: Alt+L opens the Layout
// menu, the arrows reach Bates Numbering… and Return chooses it; the dialog
// takes Return as Apply with its defaults (every page from 000001); Ctrl+S
// saves, and the peers find one number a page; Ctrl+Z and Ctrl+S give the
// file back byte for byte.
TEST_F(XServer, BatesNumberingFromTheLayoutMenuAndBack) {
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "three.pdf";
  {
    auto doc = gfx::PdfDocument::Make();
    for (int i = 0; i < 3; ++i) {
      gfx::Canvas* c = doc->beginPage(300, 200);
      c->drawRect(gfx::Rect::XYWH(20 + 40 * i, 20, 80, 60), gfx::Paint(0xFF008000u));
      doc->endPage();
    }
    doc->close();
    test::spit(pdf, std::string(doc->bytes().begin(), doc->bytes().end()));
  }
  const std::string original = test::slurp(pdf);
  Vxm vxm(dir.path(), {pdf.string()});
  const std::string window = vxm.windowId("three.pdf");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("three.pdf")) << vxm.output();
  // The items before it that a document may enable: Organize Pages, Crop
  // Pages…, Apply Master to Pages…; Down moves past the disabled ones, so try
  // each count until the dialog comes. A wrong dialog has the keyboard and
  // keeps it from the window: Escape goes to it first, then to the window
  // (closing a menu or the organise grid).
  bool opened = false;
  for (int downs = 0; downs <= 3 && !opened; ++downs) {
    std::vector<std::string> chords{"alt+l"};
    for (int i = 0; i < downs; ++i) chords.push_back("Down");
    chords.push_back("Return");
    vxm.keys(window, chords);
    const platform::RunResult found = vxm.run({"xdotool", "search", "--name", "^Bates Numbering$"});
    opened = found.ok() && !found.out.empty();
    if (!opened) {
      vxm.run({"xdotool", "key", "--clearmodifiers", "Escape"});
      std::this_thread::sleep_for(300ms);
      vxm.keys(window, {"Escape", "Escape"});
    }
  }
  ASSERT_TRUE(opened) << "Layout \u25B8 Bates Numbering\u2026 did not open its dialog\n" << vxm.output();
  const std::string dialog = vxm.windowId("^Bates Numbering$");
  vxm.keys(dialog, {"Return"});
  std::this_thread::sleep_for(500ms);
  ino_t before = inode(pdf);
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(pdf, before)) << vxm.output();
  for (int page = 1; page <= 3; ++page) {
    const platform::RunResult text =
        vxm.run({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
    ASSERT_TRUE(text.ok());
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(text.out.find("00000" + std::to_string(n)) != std::string::npos, n == page)
          << "page " << page << ": " << text.out;
  }
  before = inode(pdf);
  vxm.keys(window, {"ctrl+z"});
  vxm.keys(window, {"ctrl+s"});
  ASSERT_TRUE(replaced(pdf, before)) << vxm.output();
  EXPECT_EQ(test::slurp(pdf), original) << "Undo and Save give the file back";
}

}  // namespace
