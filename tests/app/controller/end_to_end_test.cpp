// A drawing through the whole controller: the real engine, model and canvas,
// a fake document, and an Edit menu whose Undo and Redo actions are wired to
// the controller as the menus will wire them. Edits are checked in the
// model, the menu titles, the document's edited mark and the canvas's pixels.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include "controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"

namespace ctltest {
namespace {

// A file that cannot be opened fails the test through EXPECT but does not stop it: the caller gets
// an empty string and carries on.
std::string fixture(const std::string& name) {
  QFile f(QString::fromStdString(std::string(VXM_FIXTURES_DIR) + "/engines/" + name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// The canvas's last frame.
std::vector<uint32_t> frame(VXMSkiaView& canvas) {
  // Asks for a frame at once, so the pixels read below include the edits made up to this call.
  canvas.renderNow();
  gfx::Surface* s = canvas.frameSurface();
  std::vector<uint32_t> px;
  // Without a surface the result is empty. Two empty frames would compare equal, which is why the
  // first test asserts that its frame is not empty.
  if (!s) return px;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) px.push_back(s->getPixel(x, y));
  return px;
}

// A booted document window's parts and the application's Edit menu.
struct Window : Fixture {
  VXMUndoGatedCanvasView canvas;
  QMenuBar bar;
  QAction* undo = nullptr;
  QAction* redo = nullptr;

  explicit Window(const std::string& text) {
    // The text must be in the document before bootNative. With empty text the boot falls back to
    // the blank 612 by 792 template, as a later test checks.
    doc->text = text;
    QMenu* edit = bar.addMenu("&Edit");
    undo = edit->addAction("Undo");
    undo->setObjectName("undo:");
    redo = edit->addAction("Redo");
    redo->setObjectName("redo:");
    // The provider is shared by the whole program and captures this window, so the destructor has
    // to clear it before the menu bar goes.
    VXMDocManager::mainMenuProvider() = [this] { return &bar; };
    // The actions hold the controller weakly. A shared pointer captured here would live as long as
    // the connections, and the closing test would find the controller still alive.
    std::weak_ptr<VXMDocManager> weak = ctl;
    QObject::connect(undo, &QAction::triggered, [weak] {
      if (auto c = weak.lock()) c->documentUndo();
    });
    QObject::connect(redo, &QAction::triggered, [weak] {
      if (auto c = weak.lock()) c->documentRedo();
    });
    canvas.setSceneMode(true);
    // The size comes before the boot because the fitted zoom depends on it.
    canvas.resize(400, 300);
    ctl->bootNative(&canvas);
    drain();
  }
  ~Window() { VXMDocManager::mainMenuProvider() = nullptr; }
  VXMSkiaModel& model() { return *ctl->current_skia_engine()->skia_model(); }
};

TEST(EndToEnd, ADrawingOpensBoundAndFittedWithoutBeingMarkedEdited) {
  Window w(fixture("drawing.svg"));
  EXPECT_EQ(w.canvas.scene(), w.model().masterScene().get());
  EXPECT_NEAR(w.canvas.camera().zoom, 0.9, 1e-9) << "fitted";
  const std::vector<uint32_t> px = frame(w.canvas);
  ASSERT_FALSE(px.empty());
  // If the first pixel's colour filled the whole frame, the count would equal the size; a
  // difference means at least two colours.
  EXPECT_NE(std::count(px.begin(), px.end(), px.front()), std::ptrdiff_t(px.size())) << "the drawing is drawn";
  // The two advances bracket the limit: nothing is reported at 1.999 s, and the report comes at
  // 2.000 s.
  advance(1.999);
  EXPECT_TRUE(w.doc->updates.empty());
  advance(0.001);
  EXPECT_EQ(w.doc->updates, (std::vector<std::string>{"cleared"})) << "an untouched boot ends clean after 2 s";
}

TEST(EndToEnd, ACanvasCommitIsOneStepTitledInTheMenuAndMarksTheDocument) {
  Window w(VXMDocManager::legacySVGTemplate(612, 792));
  const std::vector<uint32_t> before = frame(w.canvas);
  advance(0.5);  // half a second into the settle window
  // The canvas edits the model itself and reports the commit.
  ASSERT_TRUE(w.model().masterCreateShape("rect", std::nullopt, 100, 100, 200, 150));
  w.canvas.onMasterCommit();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 1);
  // The first step after the boot closes the boot window, then marks the document.
  ASSERT_FALSE(w.doc->updates.empty());
  EXPECT_EQ(w.doc->updates.back(), "done") << "an edit during the settle marks the document";
  EXPECT_TRUE(w.doc->isDocumentEdited());
  // A planted text shows that nobody has written the title yet, even if the new title had been the
  // same as the old one.
  w.undo->setText("(stale)");
  advance(0.199);
  EXPECT_EQ(w.undo->text(), "(stale)") << "the titles wait 0.2 s";
  advance(0.001);
  EXPECT_EQ(w.undo->text(), "Undo Create rect");
  EXPECT_EQ(w.redo->text(), "Redo");
  const std::vector<uint32_t> edited = frame(w.canvas);
  EXPECT_NE(edited, before) << "the rectangle is drawn";
  // By now 0.5 + 0.2 + 3 = 3.7 s have passed since the boot, well beyond the 2 s settle time.
  advance(3);
  EXPECT_EQ(w.doc->updates.back(), "done") << "the settle timer changes nothing afterwards";
  w.undo->trigger();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 0);
  EXPECT_EQ(frame(w.canvas), before) << "undo takes the rectangle off the canvas";
  advance(0.2);
  EXPECT_EQ(w.undo->text(), "Undo");
  EXPECT_EQ(w.redo->text(), "Redo Create rect");
  w.redo->trigger();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 1);
  EXPECT_EQ(frame(w.canvas), edited) << "redo brings it back";
}

TEST(EndToEnd, ARectangleDrawnOnTheCanvasIsOneUndoStep) {
  Window w("");
  EXPECT_EQ(w.ctl->bootState().native_boot_svg, VXMDocManager::legacySVGTemplate(612, 792));
  const std::vector<uint32_t> before = frame(w.canvas);
  // Here the canvas only asks for a shape and the controller's command runs on a later turn, so
  // the cursor stays at 0 until drain. In the test before, the model was already changed and only
  // the commit was reported.
  w.canvas.onNativeCreateShape("rect", 100, 100, 200, 150);
  EXPECT_EQ(w.model().undoCursor(), 0) << "the canvas never waits for the command";
  drain();
  EXPECT_EQ(w.model().undoCursor(), 1);
  EXPECT_EQ(w.model().undoLabel(), "Create rect");
  advance(0.2);
  EXPECT_EQ(w.undo->text(), "Undo Create rect");
  EXPECT_EQ(w.redo->text(), "Redo");
  const std::vector<uint32_t> edited = frame(w.canvas);
  EXPECT_NE(edited, before);
  w.undo->trigger();
  drain();
  EXPECT_EQ(w.model().undoCursor(), 0);
  EXPECT_EQ(w.model().serializeMaster()->find("<rect"), std::string::npos) << "the rectangle left the model";
  EXPECT_EQ(frame(w.canvas), before) << "and the canvas";
  w.redo->trigger();
  drain();
  EXPECT_NE(w.model().serializeMaster()->find("<rect"), std::string::npos);
  EXPECT_EQ(frame(w.canvas), edited);
}

TEST(EndToEnd, ClosingFreesTheControllerEngineAndModel) {
  std::weak_ptr<VXMDocManager> controller;
  std::weak_ptr<VXMSkiaEngine> engine;
  {
    Window w(fixture("drawing.svg"));
    controller = w.ctl;
    engine = w.ctl->current_skia_engine();
    w.ctl->releaseController();
    // The fixture's pointer is the last strong one. From here on w.ctl is null, so the test may
    // use only the canvas.
    w.ctl.reset();
    EXPECT_TRUE(controller.expired()) << "nothing else holds the controller";
    EXPECT_FALSE(engine.expired()) << "the canvas still shows the model";
    // A report after the close does nothing.
    w.canvas.onNativeCreateShape("rect", 1, 1, 5, 5);
    w.canvas.onMasterCommit();
    drain();
  }
  EXPECT_TRUE(engine.expired()) << "the window's canvas held the last reference";
  // Runs out the timers started during the boot after their controller, engine and canvas are
  // gone; a callback relying on any of them would show up here.
  advance(3);
}

}  // namespace
}  // namespace ctltest
