// The canvas widget bound to the drawing engine's model, with the wiring the
// document controller will own (here a fixture): keys pressed on the widget
// become engine members, copy and paste go through the system clipboard, and
// undoing through the widget's undo callback brings back the original
// picture and bytes. Offscreen platform.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include "app/pasteboard/qt_pasteboard.h"
#include "canvas/view/view_test_support.h"
#include "engines/clipboard_cases.h"
#include "scene/render/renderer.h"

using namespace enginetest;

namespace {

// What the document controller's canvas callbacks do for a drawing: each
// report starts a task on the main queue that holds the engine weakly and
// calls the engine member with the report's values.
struct Wiring {
  std::shared_ptr<VXMSkiaEngine> engine;
  std::unique_ptr<VXMSkiaView> view;

  Wiring(std::shared_ptr<VXMSkiaEngine> e, int width, int height) : engine(std::move(e)) {
    view = std::make_unique<VXMSkiaView>();
    // The view shares the engine's model for as long as it shows it.
    vxmShowBound(*view, std::shared_ptr<VXMSkiaModel>(engine, engine->skia_model()), width, height);
    std::weak_ptr<VXMSkiaEngine> weak = engine;
    VXMSkiaView* v = view.get();
    auto task = [weak](std::function<void(VXMSkiaEngine&)> work) {
      platform::MainQueue::shared().post([weak, work = std::move(work)] {
        if (std::shared_ptr<VXMSkiaEngine> e = weak.lock()) work(*e);
      });
    };
    view->onEditorAction = [task, v](const std::string& action) {
      if (action == "delete") return task([](VXMSkiaEngine& e) { e.deleteSelected(nullptr); });
      if (action == "duplicate") return task([](VXMSkiaEngine& e) { e.duplicateSelected(nullptr); });
      if (action == "copy") return task([](VXMSkiaEngine& e) { e.copySelection(nullptr); });
      if (action == "cut") return task([](VXMSkiaEngine& e) { e.cutSelection(nullptr); });
      if (action == "paint:switch") return task([](VXMSkiaEngine& e) { e.switchPaint(nullptr); });
      if (action == "paint:default") return task([](VXMSkiaEngine& e) { e.paintDefault(nullptr); });
      if (action == "paint:none") return task([](VXMSkiaEngine& e) { e.setPaintNone(nullptr); });
      if (action == "paste") {
        // The Paste command: the middle of the canvas in document coordinates.
        task([v](VXMSkiaEngine& e) {
          if (!e.pasteboard || !pasteboardSVGText(*e.pasteboard)) return;
          std::optional<VXMPoint> centre;
          if (v->width() > 0 && v->height() > 0) {
            const gfx::Point p = v->contentPointFromViewPoint({v->width() / 2.0, v->height() / 2.0});
            centre = VXMPoint{p.x, p.y};
          }
          e.pasteSVG(centre, nullptr);
        });
      }
    };
    view->onNudge = [task](bool largeStep, int dx, int dy) {
      task([=](VXMSkiaEngine& e) { e.nudgeSelected(largeStep, dx, dy, nullptr); });
    };
    view->onDocumentUndo = [weak] {
      if (std::shared_ptr<VXMSkiaEngine> e = weak.lock()) e->js_menu_undo_now();
    };
    view->onDocumentRedo = [weak] {
      if (std::shared_ptr<VXMSkiaEngine> e = weak.lock()) e->js_menu_redo_now();
    };
  }
};

// The renderer's own picture of a drawing under the view's camera.
std::unique_ptr<gfx::Surface> renderer_picture(VXMSkiaView& v, const std::string& svg) {
  VXMSkiaModel model;
  model.loadMasterSVG(svg);
  const std::shared_ptr<svgscene::Scene> scene = model.masterScene();
  const int w = int(v.camera().drawableW), h = int(v.camera().drawableH);
  auto s = gfx::Surface::MakeRaster(w, h);
  gfx::Canvas* c = s->getCanvas();
  c->clear(0xFFFFFFFF);
  c->concat(v.cameraMatrix());
  const VXMCamera& cam = v.camera();
  c->drawRect(gfx::Rect::XYWH(cam.wx, cam.wy, cam.ww, cam.wh), gfx::Paint(0xFFFFFFFF));
  svgscene::SceneRenderer renderer(scene.get());
  renderer.strokeUnit = v.nonScalingStrokeUnit();
  renderer.draw(c, svgscene::Rect{});
  return s;
}

}  // namespace

TEST(CanvasEngine, KeysCopyPasteAndUndoThroughTheWidget) {
  vxmTestApp();
  Drawing d(engine_fixture("drawing.svg"));
  d.engine->pasteboard = std::make_shared<VXMQtPasteboard>();
  Wiring wiring(d.engine, 640, 420);
  VXMSkiaView& view = *wiring.view;
  // The pictures below compare the drawing alone: the selection's box and
  // edges and the page chrome stay off.
  view.setBoundingBoxHidden(true);
  view.setSelectionEdgesHidden(true);
  vxmHidePageChrome(view);
  view.fitPage();
  vxmDrainMainQueue();
  vxmSettleAndRender(view);
  ASSERT_TRUE(vxmShownVersus(view, renderer_picture(view, d.original).get()).acceptable());

  d.select({"r1"});
  QTest::keyClick(&view, Qt::Key_X);
  EXPECT_EQ(d.model.undoCursor(), 0) << "the key only starts a task";
  vxmDrainMainQueue();
  EXPECT_EQ(d.model.undoLabel(), "Switch fill and stroke");
  QTest::keyClick(&view, Qt::Key_D);
  vxmDrainMainQueue();
  EXPECT_EQ(d.model.undoCursor(), 3) << "stroke and fill: two steps";
  EXPECT_EQ(d.element("r1")->attr("fill"), "#ffffff");
  QTest::keyClick(&view, Qt::Key_Slash);
  vxmDrainMainQueue();
  EXPECT_EQ(d.element("r1")->attr("fill"), "none");
  QTest::keyClick(&view, Qt::Key_Delete);
  vxmDrainMainQueue();
  EXPECT_EQ(d.element("r1"), nullptr);
  EXPECT_EQ(d.model.undoLabel(), "Delete Elements");

  d.select({"e1"});
  view.copy();
  vxmDrainMainQueue();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->hasFormat("com.vexmira.svg-elements"));
  EXPECT_NE(data->text().toStdString().find("id=\"e1\""), std::string::npos);
  view.paste();
  vxmDrainMainQueue();
  EXPECT_EQ(d.model.undoLabel(), "Paste elements");
  const gfx::Point middle = view.contentPointFromViewPoint({320, 210});
  const VXMPoint centre = selection_centre(d);
  EXPECT_NEAR(centre.x, middle.x, 1e-6);
  EXPECT_NEAR(centre.y, middle.y, 1e-6);
  vxmSettleAndRender(view);
  EXPECT_FALSE(vxmShownVersus(view, renderer_picture(view, d.original).get()).acceptable())
      << "the widget shows the edits";

  int undos = 0;
  while (d.model.canUndo() && undos < 20) {
    view.undo();
    vxmDrainMainQueue();
    ++undos;
  }
  EXPECT_EQ(undos, 6);
  EXPECT_EQ(d.saved(), d.original);
  vxmSettleAndRender(view);
  const VXMPixelDiff shown = vxmShownVersus(view, renderer_picture(view, d.original).get());
  EXPECT_TRUE(shown.acceptable()) << shown.describe();
}

TEST(CanvasEngine, ClipboardCasesOnTheSystemClipboard) {
  vxmTestApp();
  run_clipboard_cases(std::make_shared<VXMQtPasteboard>());
}
