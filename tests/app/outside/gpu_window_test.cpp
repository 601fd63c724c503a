// The second canvas window: opened at boot while gpu_window_open is set,
// one window however often it is asked for, placed 12 points right of the
// document window with the tops level, bound to the drawing's own model so
// edits in either window show in both (pixels), closing clears the setting;
// what its canvas and rulers create, nudge and do land in the document; the
// write-back lines of a seeded canvas; and the page calls of the web route.
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/controller_test_util.h"
#include "app/controller/gpu_window_port.h"
#include "app/document/document_window_util.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/gpu_canvas_window.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace ctltest {
namespace {

// The settings are shared by the whole process, so the old ones are copied before the constructor
// body changes them and put back on leaving. Declare it before the window: the flag is read while
// the document boots, and the window, being destroyed first, may still write to the settings when
// closing.
struct GpuSetting {
  vxm::KDSettings saved = vxm::KDPrefUIObj::shared().settings();
  explicit GpuSetting(bool open) {
    vxm::KDSettings s = saved;
    s.gpu_window_open = open;
    vxm::KDPrefUIObj::shared().setSettings(s);
  }
  ~GpuSetting() { vxm::KDPrefUIObj::shared().setSettings(saved); }
};

// The document keeps the window behind its port type. The cast gives null when no window is open
// or when it is of another type, so callers assert the result before using it.
VXMGPUWindowController* gpuWindowOf(const docwin::OpenWindow& w) {
  return dynamic_cast<VXMGPUWindowController*>(w.doc->doc_gui->gpu_window.get());
}

// Edits can reach the canvases in later turns of the event loop, so the loop is run first; a
// picture taken at once could still show the old state.
QImage gpuPixels(QWidget* canvas) {
  docwin::settle();
  return canvas->grab().toImage();
}

TEST(GpuWindow, OpensAtBootBesideTheDocumentAndShowsItsEdits) {
  GpuSetting on(true);
  const size_t mark = logMark();
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  docwin::settle();
  VXMGPUWindowController* gpu = gpuWindowOf(w);
  ASSERT_TRUE(gpu) << "opened at boot";
  EXPECT_TRUE(gpu->windowVisible());
  EXPECT_EQ(logLinesWith("gpu window (master=skia): binding to shared master", mark), 1);
  EXPECT_EQ(gpu->documentBaseDir, w.dir.path.string());
  const QRect doc = w.doc->windowController()->frameGeometry();
  // The 12 is added to x plus width because QRect's right() is one less than that: a document
  // window at x 100 and 800 wide puts the second at 912.
  EXPECT_EQ(gpu->window()->frameGeometry().topLeft(), QPoint(doc.x() + doc.width() + 12, doc.y()));

  const std::shared_ptr<VXMGPUWindowPort> first = w.doc->doc_gui->gpu_window;
  w.doc->doc_gui->showGpuWindow();
  EXPECT_EQ(w.doc->doc_gui->gpu_window, first) << "one window";

  // An edit in the document window shows in the second window.
  QWidget* gpuCanvas = gpu->skiaView();
  const QImage before = gpuPixels(gpuCanvas);
  VXMSkiaModel& model = *w.doc->doc_gui->current_skia_engine()->skia_model();
  // The shape is made on the model directly, not through either canvas, so the resync that follows
  // is what passes the change on to the windows.
  ASSERT_TRUE(model.masterCreateShape("rect", std::nullopt, 150, 150, 120, 90));
  w.doc->doc_gui->current_skia_engine()->resyncFromMaster("commit", {});
  const QImage afterMain = gpuPixels(gpuCanvas);
  EXPECT_NE(afterMain, before) << "the second canvas drew the new rectangle";

  // An edit the second canvas commits on the shared model shows in the document window.
  QWidget* mainCanvas = w.canvas();
  const QImage mainBefore = gpuPixels(mainCanvas);
  ASSERT_TRUE(model.masterCreateShape("ellipse", std::nullopt, 20, 200, 80, 60));
  // The model is changed directly here too, and the second canvas's commit callback is called by
  // hand in place of a real edit there. That callback is the route by which the document window
  // learns of it.
  ASSERT_TRUE(gpu->skiaView()->onMasterCommit);
  gpu->skiaView()->onMasterCommit();
  EXPECT_NE(gpuPixels(mainCanvas), mainBefore) << "the document canvas drew the ellipse";

  // Closing the window both drops the document's hold on it and turns the setting off, so it does
  // not reopen at the next boot. The guard restores the setting afterwards.
  gpu->window()->close();
  docwin::settle();
  EXPECT_FALSE(w.doc->doc_gui->gpu_window);
  EXPECT_EQ(vxm::KDPrefUIObj::shared().settings().gpu_window_open, false);
}

TEST(GpuWindow, NotOpenedWhileTheSettingIsOff) {
  GpuSetting off(false);
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  EXPECT_FALSE(w.doc->doc_gui->gpu_window);
}

// The drawing's text as a save would take it.
std::string gpuSavedText(const docwin::OpenWindow& w) {
  std::string text;
  // The callback fills a local by reference, so it must run before this call returns. A missing
  // text becomes an empty string.
  w.doc->doc_gui->current_skia_engine()->js_get_svg_string_now(
      [&](VXMOptString t, std::exception_ptr) { text = t.value_or(""); });
  return text;
}

// The x of the drawing's last rect element (NaN without one).
double gpuLastRectX(const std::string& text) {
  // The last rect in the text is taken as the newest. A failed search is passed on as npos to
  // reach NaN, which fails a nearness check instead of passing by chance. The 4 skips the
  // characters of ' x="', and stod stops at the closing quote, so x="300" gives 300.
  const size_t rect = text.rfind("<rect");
  const size_t x = rect == std::string::npos ? rect : text.find(" x=\"", rect);
  return x == std::string::npos ? std::nan("") : std::stod(text.substr(x + 4));
}

// The nid a creation line ended with ("" when none was logged).
std::string gpuCreatedNid(const std::string& start, size_t mark) {
  // Later matches overwrite earlier ones, so the newest creation since the mark wins. A refused
  // creation logs nothing after 'nid=' and therefore also gives an empty string.
  std::string nid;
  const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = mark; i < entries.size(); ++i)
    if (size_t at = entries[i].message.find(start); at != std::string::npos) {
      const std::string& m = entries[i].message;
      nid = m.substr(m.rfind("nid=") + 4);
    }
  return nid;
}

// A left-button drag on the canvas between two world points.
void gpuDrag(VXMSkiaView* canvas, double x0, double y0, double x1, double y1) {
  // Timestamps are in milliseconds and go on from one drag to the next, a second apart, so two
  // presses do not come close enough to look like a double click.
  static quint64 clock = 100000;
  auto at = [canvas](double x, double y) {
    // The camera maps world to device pixels, while mouse events take widget coordinates, hence
    // the division: at a scale of 2, device x 600 is sent as 300.
    const gfx::Point d = canvas->cameraMatrix().mapPoint({x, y});
    return QPointF(d.x / canvas->backingScale(), d.y / canvas->backingScale());
  };
  auto send = [&](QEvent::Type type, QPointF p) {
    // Qt's convention: a move names no button but lists the left one as held, a press does both,
    // and a release names it while it is no longer held.
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    QMouseEvent e(type, p, p, press || release ? Qt::LeftButton : Qt::NoButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    e.setTimestamp(clock += 1000);
    QCoreApplication::sendEvent(canvas, &e);
  };
  send(QEvent::MouseButtonPress, at(x0, y0));
  send(QEvent::MouseMove, at((x0 + x1) / 2, (y0 + y1) / 2));
  send(QEvent::MouseMove, at(x1, y1));
  send(QEvent::MouseButtonRelease, at(x1, y1));
}

TEST(GpuWindow, CreationsInTheSecondWindowLandInTheDocumentSelectedThere) {
  GpuSetting on(true);
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  docwin::settle();
  VXMGPUWindowController* gpu = gpuWindowOf(w);
  ASSERT_TRUE(gpu);
  VXMDocManager& ctl = *w.doc->doc_gui;
  VXMSkiaView* canvas = gpu->skiaView();
  VXMSkiaModel& model = *ctl.current_skia_engine()->skia_model();

  // A rectangle dragged out in the second window: one line with its nid, made in
  // the document, drawn in both windows, selected on the second canvas, and
  // the tool back to selection.
  ctl.current_tool = vxm_tool::tool_rect;
  // The controller and the canvas each hold the active tool. The canvas needs it to turn the drag
  // into a rectangle; the controller's is the one checked for its return to selection.
  canvas->setActiveTool("rect");
  const QImage gpuBefore = gpuPixels(canvas), mainBefore = gpuPixels(w.canvas());
  size_t mark = logMark();
  gpuDrag(canvas, 300, 20, 360, 60);
  docwin::settle();
  const std::string rect = gpuCreatedNid("apply_native_create_shape rect (", mark);
  ASSERT_FALSE(rect.empty());
  EXPECT_EQ(model.masterNodeIdsForNids({rect}).size(), 1u) << "made in the document's model";
  EXPECT_NE(gpuPixels(canvas), gpuBefore);
  EXPECT_NE(gpuPixels(w.canvas()), mainBefore) << "the document window drew it too";
  EXPECT_EQ(canvas->selection(), model.masterNodeIdsForNids({rect})) << "the new element is selected there";
  EXPECT_EQ(ctl.current_tool, vxm_tool::tool_selection);

  const double madeX = gpuLastRectX(gpuSavedText(w));
  EXPECT_NEAR(madeX, 300, 0.01) << "the dragged box";

  // A nudge there with the large step moves the selection ten times, once.
  ASSERT_TRUE(canvas->onNudge);
  canvas->onNudge(true, 1, 0);
  docwin::settle();
  // The nudge is 1 with the large step on, so 10 units. Had both windows applied it, the shape
  // would have moved by 20.
  EXPECT_NEAR(gpuLastRectX(gpuSavedText(w)), madeX + 10, 1e-6);

  // A paint action the native route does not take changes nothing; delete does.
  const std::string nudged = gpuSavedText(w);
  canvas->onEditorAction("paint:none");
  docwin::settle();
  EXPECT_EQ(gpuSavedText(w), nudged) << "paint:none is no native action here";
  canvas->onEditorAction("delete");
  docwin::settle();
  EXPECT_TRUE(model.masterNodeIdsForNids({rect}).empty()) << "deleted from the document";

  // A line keeps its tool; polygon and star come from the native model.
  ctl.current_tool = vxm_tool::tool_line;
  mark = logMark();
  canvas->onNativeCreateLine(10, 10, 90.5, 40);
  docwin::settle();
  const std::string line = gpuCreatedNid("apply_native_create_line (10.0,10.0)-(90.5,40.0) nid=", mark);
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(ctl.current_tool, vxm_tool::tool_line) << "the line tool stays";
  ctl.current_tool = vxm_tool::tool_polygon;
  canvas->onNativeCreatePolygon(200, 200, 30, 0);
  canvas->onNativeCreateStar(100, 220, 25, 15);
  docwin::settle();
  const std::string polygon = gpuCreatedNid("apply_native_create_polygon c=(200.0,200.0) r=30.0 rot=0.0 nid=", mark);
  const std::string star = gpuCreatedNid("apply_native_create_star c=(100.0,220.0) r=25.0 rot=15.0 nid=", mark);
  ASSERT_FALSE(polygon.empty());
  ASSERT_FALSE(star.empty());
  EXPECT_EQ(model.masterNodeIdsForNids({polygon, star}).size(), 2u);
  EXPECT_EQ(canvas->selection(), model.masterNodeIdsForNids({star})) << "the last one made is selected";
  EXPECT_EQ(ctl.current_tool, vxm_tool::tool_selection);
}

TEST(GpuWindow, GuidesFromItsRulersJoinTheDocument) {
  GpuSetting on(true);
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  docwin::settle();
  VXMGPUWindowController* gpu = gpuWindowOf(w);
  ASSERT_TRUE(gpu);
  const std::string before = gpuSavedText(w);
  const QImage gpuBefore = gpuPixels(gpu->skiaView()), mainBefore = gpuPixels(w.canvas());
  ASSERT_TRUE(gpu->rulerContainer()->onGuideCreateContent());
  // The accessor returns the ruler's callback, which the second pair of parentheses calls: a
  // vertical guide at 333, a value easy to find in the saved text.
  gpu->rulerContainer()->onGuideCreateContent()("v", 333);
  docwin::settle();
  const std::string after = gpuSavedText(w);
  EXPECT_NE(after, before) << "the guide is the document's";
  EXPECT_NE(after.find("333"), std::string::npos) << after;
  EXPECT_NE(gpuPixels(gpu->skiaView()), gpuBefore);
  EXPECT_NE(gpuPixels(w.canvas()), mainBefore);

  // On the native model a reported guide move is the canvas's own edit:
  // the controller moves nothing.
  const size_t id = after.find("id=\"", after.find("data-vxm-guide="));
  ASSERT_NE(id, std::string::npos);
  // This takes the text between the quotes: id=" is 4 characters, so with it at 100 and the
  // closing quote at 107, 3 characters are taken from 104.
  const std::string guideId = after.substr(id + 4, after.find('"', id + 4) - id - 4);
  // The canvas is said to have moved the guide, but the model was not changed. If the controller
  // acted on the report as well, the saved text would now differ.
  gpu->skiaView()->onNativeGuideMove(guideId, 12);
  docwin::settle();
  EXPECT_EQ(gpuSavedText(w), after);
}

// The window's canvas blocks and its own closures both reach the write-backs
// (the drawing's engine applies none of these: ok=false).
TEST(GpuWindow, ItsCanvasAndItsClosuresReachTheWriteBacks) {
  GpuSetting on(true);
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  docwin::settle();
  VXMGPUWindowController* gpu = gpuWindowOf(w);
  ASSERT_TRUE(gpu);
  VXMSkiaView* canvas = gpu->skiaView();
  const size_t mark = logMark();
  canvas->onNativePathEdit("5", "0,1", "anchor", 2, 1, 0, false, "Move Anchor");
  canvas->onNativePathOp("5", "1", "retract", 0, 0);
  canvas->onNativeTextEditBegin("6", 3);
  canvas->onNativeTextEditEnd("6");
  // These go through the window's own closures rather than its canvas. They use segment 2 and nid
  // 7 where the canvas calls used 1 and 6, so each expected line can be traced to one route.
  gpu->onNativePathOp("5", "2", "delete", 0, 0);
  gpu->onNativeTextEditEnd("7");
  EXPECT_EQ(logLinesWith("apply_native_", mark), 0) << "applied in a later turn";
  docwin::settle();
  const std::vector<std::string> lines = {
      "apply_native_path_edit nid=5 segs=[0,1] anchor#2 d=(1.0,0.0) linked=false 'Move Anchor' ok=false",
      "apply_native_path_op nid=5 segs=[1] op=retract p=(0.0,0.0) ok=false",
      "apply_native_text_edit_begin nid=6 caret=3 ok=false",
      "apply_native_text_edit_end nid=6 ok=false",
      "apply_native_path_op nid=5 segs=[2] op=delete p=(0.0,0.0) ok=false",
      "apply_native_text_edit_end nid=7 ok=false",
  };
  for (const std::string& line : lines) EXPECT_EQ(logLinesWith(line, mark), 1) << line;
}

// Applies write-backs with a fixed answer; throws while `fails`.
class WriteBackEngine : public RecordingEngine {
 public:
  // The flag is read when an engine method runs. A test may flip it between two controller calls
  // without draining, which works because the controller calls the engine at once and leaves no
  // call waiting to see the later value.
  bool fails = false;
  void answer(const VXMCompletion<bool>& done) {
    // A failure reaches the controller as an exception, not as an answer of false, and still has
    // to end as ok=false in the log.
    if (fails) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("no")));
    vxm_complete(done, true);
  }
  void js_apply_native_move_a(const VXMStrings&, double, double, VXMCompletion<bool> done) override { answer(done); }
  void js_apply_native_resize_a(const VXMStrings&, double, double, double, double, VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_rotate_a(const VXMStrings&, double, VXMCompletion<bool> done) override { answer(done); }
  void js_apply_native_set_attr_a(const VXMStrings&, const std::string&, const std::string&,
                                  VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_text_edit_a(const std::string&, const std::string&, int64_t, VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_path_edit_a(const std::string&, const std::string&, const std::string&, int64_t, double, double,
                                   bool, const std::string&, VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_apply_native_path_op_a(const std::string&, const std::string&, const std::string&, double, double,
                                 VXMCompletion<bool> done) override {
    answer(done);
  }
  void js_gpu_text_edit_begin_a(const std::string&, int64_t, VXMCompletion<bool> done) override { answer(done); }
  void js_gpu_text_edit_end_a(const std::string&, VXMCompletion<bool> done) override { answer(done); }
  void js_create_shape_nid_a(const std::string&, double, double, double, double,
                             VXMCompletion<std::string> done) override {
    if (fails) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("no")));
    vxm_complete(done, std::string("12"));
  }
  void js_create_line_nid_a(double, double, double, double, VXMCompletion<std::string> done) override {
    if (fails) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("no")));
    vxm_complete(done, std::string("13"));
  }
};

TEST(GpuWindow, WriteBackLines) {
  Fixture f;
  auto engine = std::make_shared<WriteBackEngine>();
  f.ctl->current_pdf_engine = engine;
  const size_t mark = logMark();
  f.ctl->applyNativeMove({"1", "2", "3"}, 10, -4);
  engine->fails = true;
  f.ctl->applyNativeMove({"1", "2", "3"}, 10, -4);
  engine->fails = false;
  f.ctl->applyNativeResize({"7"}, 1.5, 2, 0.25, 3);
  f.ctl->applyNativeRotate({"7", "8"}, -90);
  f.ctl->applyNativeSetAttr({"7"}, "fill", "#fff");
  // The accented letter takes two bytes in UTF-8, so the text is 6 bytes long, yet the logged
  // length is 5: characters are counted.
  f.ctl->applyNativeTextEdit("9", "h\u00E9llo", 2);
  f.ctl->applyNativePathEdit("7", "1,2", "ctrl", 3, 2.5, -1, true, "Move Handle");
  f.ctl->applyNativePathOp("7", "0", "corner", 0, 1.5);
  f.ctl->applyNativeTextEditBegin("9", 4);
  f.ctl->applyNativeTextEditEnd("9");
  f.ctl->applyNativeCreateShape("ellipse", 10, 20, 30.5, 40);
  f.ctl->applyNativeCreateLine(0, 0, 5.5, 5);
  // From here on the engine refuses. The same arguments as above are used again, so these lines
  // differ from the earlier ones just in their ending.
  engine->fails = true;
  f.ctl->applyNativePathOp("7", "0", "corner", 0, 1.5);
  f.ctl->applyNativeTextEditEnd("9");
  f.ctl->applyNativeCreateLine(0, 0, 5.5, 5);
  drain();
  const std::vector<std::string> lines = {
      "apply_native_move 3 nid(s) delta=(10.0,-4.0) ok=true",
      "apply_native_move 3 nid(s) delta=(10.0,-4.0) ok=false",
      "apply_native_resize 1 nid(s) s=(1.5,2.0) anchor=(0.25,3.0) ok=true",
      "apply_native_rotate 2 nid(s) angle=-90.0 ok=true",
      "apply_native_set_attr 1 nid(s) fill=#fff ok=true",
      "apply_native_text_edit nid=9 len=5 caret=2 ok=true",
      "apply_native_path_edit nid=7 segs=[1,2] ctrl#3 d=(2.5,-1.0) linked=true 'Move Handle' ok=true",
      "apply_native_path_op nid=7 segs=[0] op=corner p=(0.0,1.5) ok=true",
      "apply_native_text_edit_begin nid=9 caret=4 ok=true",
      "apply_native_text_edit_end nid=9 ok=true",
      "apply_native_create_shape ellipse (10.0,20.0,30.5,40.0) nid=12",
      "apply_native_create_line (0.0,0.0)-(5.5,5.0) nid=13",
      "apply_native_path_op nid=7 segs=[0] op=corner p=(0.0,1.5) ok=false",
      "apply_native_text_edit_end nid=9 ok=false",
  };
  for (const std::string& line : lines) EXPECT_EQ(logLinesWith(line, mark), 1) << line;
  // A refused line ends with an empty nid.
  int emptyLines = 0;
  const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  // Counting lines that contain this text would also count the successful one, which goes on with
  // 13, so the end of the message is compared.
  for (size_t i = mark; i < entries.size(); ++i)
    if (entries[i].message.ends_with("apply_native_create_line (0.0,0.0)-(5.5,5.0) nid=")) ++emptyLines;
  EXPECT_EQ(emptyLines, 1);
  EXPECT_EQ(logLinesWith("h\u00E9llo", mark), 0) << "the text itself is never logged";
}

TEST(GpuWindow, CreationsReturnTheToolToSelectionExceptAfterALine) {
  Fixture f;
  auto engine = std::make_shared<WriteBackEngine>();
  f.ctl->current_pdf_engine = engine;
  engine->available = {vxm_tool::tool_selection, vxm_tool::tool_rect, vxm_tool::tool_line};
  // A shape returns the tool to selection whether it was made or refused; a line keeps the line
  // tool in both cases. Each round starts from the tool that fits its call, so a result left over
  // from the round before cannot pass.
  struct Case {
    const char* name;
    bool fails, line, selectionAfter;
  };
  for (const Case& c : {Case{"shape", false, false, true}, Case{"refused shape", true, false, true},
                        Case{"line", false, true, false}, Case{"refused line", true, true, false}}) {
    f.ctl->current_tool = c.line ? vxm_tool::tool_line : vxm_tool::tool_rect;
    engine->fails = c.fails;
    if (c.line)
      f.ctl->applyNativeCreateLine(1, 2, 3, 4);
    else
      f.ctl->applyNativeCreateShape("rect", 1, 2, 3, 4);
    drain();
    EXPECT_EQ(f.ctl->current_tool == vxm_tool::tool_selection, c.selectionAfter) << c.name;
  }
}

TEST(GpuWindow, APolygonOnAModelWithoutItsDocumentMakesNothingAndTheToolStillReturns) {
  Fixture f;
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  ASSERT_TRUE(engine);
  ASSERT_FALSE(engine->native_model().hasMaster()) << "nothing booted: no document to recover";
  f.ctl->current_tool = vxm_tool::tool_polygon;
  const size_t mark = logMark();
  f.ctl->applyNativeCreatePolygon(50, 60, 20, 0);
  drain();
  int lines = 0;
  const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  // The message has to end at 'nid=', since a created polygon would log the same start followed by
  // its nid.
  for (size_t i = mark; i < entries.size(); ++i)
    if (entries[i].message.ends_with("apply_native_create_polygon c=(50.0,60.0) r=20.0 rot=0.0 nid=")) ++lines;
  EXPECT_EQ(lines, 1) << "logged with an empty nid";
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);
}

// The second window of a drawing the web editor shows: its nudges, actions
// and guide moves become page calls.
TEST(GpuWindow, TheWebRouteWritesPageCalls) {
  Fixture f(vxm::VXMRenderMaster::webview);
  webeditortest::Rig page;
  // The page reports itself ready and is drained before the controller gets the engine, so
  // start-up work is out of the way before calls are counted.
  page.engine->handleDocReady();
  webeditortest::drain();
  f.ctl->current_js_webview = page.engine;
  // An empty string marks an action that makes no page call on this route: copy, cut, paste and an
  // unknown name leave the page alone.
  const std::map<std::string, std::string> actions = {
      {"delete", "main.js_delete_selected()"},   {"duplicate", "main.js_duplicate_selected()"},
      {"paint:switch", "main.js_switch_paint()"}, {"paint:default", "main.js_paint_default()"},
      {"paint:none", "main.js_set_paint_none()"}, {"copy", ""},
      {"cut", ""},                                {"paste", ""},
      {"unknown", ""},
  };
  for (const auto& [action, call] : actions) {
    page.web->scripts.clear();
    f.ctl->gpuEditorAction(action);
    webeditortest::drain();
    EXPECT_EQ(page.web->calls(), call.empty() ? std::vector<std::string>{} : std::vector<std::string>{call}) << action;
  }
  page.web->scripts.clear();
  f.ctl->gpuNudge(true, 1, -1);
  f.ctl->gpuNudge(false, 0, 2);
  f.ctl->gpuGuideMove("guide'7", 42.5);
  webeditortest::drain();
  // The large step is handed to the page as a flag, with the distance left at 1. The quote in the
  // guide's name is escaped, or it would end the script's string early.
  EXPECT_EQ(page.web->calls(), (std::vector<std::string>{"main.js_nudge_selected(1.0, -1.0, true)",
                                                         "main.js_nudge_selected(0.0, 2.0, false)",
                                                         "main.js_set_guide_position('guide\\'7', 42.5)"}));
}

}  // namespace
}  // namespace ctltest
