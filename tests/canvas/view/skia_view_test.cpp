// The canvas widget on the offscreen platform: what it shows is what the scene
// renderer draws, through binding, camera moves, edits and the outline view;
// its frame requests coalesce and back off; commits reach it only while it lives.
#include "canvas/view/skia_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/scene/big_drawing.h"
#include "canvas/pixel_diff.h"
#include "canvas/view/view_test_support.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

const char* kFixture =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300" width="400" height="300">)svg"
    R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#e04020"/><stop offset="1" stop-color="#2040e0"/>)svg"
    R"svg(</linearGradient><clipPath id="c"><circle cx="300" cy="200" r="60"/></clipPath></defs>)svg"
    R"svg(<g id="layer1"><title>Layer 1</title>)svg"
    R"svg(<rect id="r1" x="20" y="20" width="160" height="100" rx="12" fill="url(#g)" stroke="#102030" stroke-width="5"/>)svg"
    R"svg(<g opacity="0.5"><circle cx="150" cy="150" r="70" fill="#30a050"/><rect x="120" y="130" width="120" height="60" fill="#d0a020"/></g>)svg"
    R"svg(<g clip-path="url(#c)"><rect x="220" y="120" width="160" height="160" fill="#8020c0"/></g>)svg"
    R"svg(<path d="M20 260 C 80 200 140 300 200 240" fill="none" stroke="#000" stroke-width="3" stroke-dasharray="8 4"/>)svg"
    R"svg(</g></svg>)svg";

// The renderer's own picture of the scene under the view's camera.
std::unique_ptr<gfx::Surface> skia_view_reference(VXMSkiaView& v, bool outline, svgscene::SceneRenderer* warm) {
  const int w = int(v.camera().drawableW), h = int(v.camera().drawableH);
  auto s = gfx::Surface::MakeRaster(w, h);
  gfx::Canvas* c = s->getCanvas();
  c->clear(0xFFFFFFFF);
  const gfx::Matrix m = v.cameraMatrix();
  c->concat(m);
  const VXMCamera& cam = v.camera();
  c->drawRect(gfx::Rect::XYWH(cam.wx, cam.wy, cam.ww, cam.wh), gfx::Paint(0xFFFFFFFF));
  std::unique_ptr<svgscene::SceneRenderer> fresh;
  svgscene::SceneRenderer& r = warm ? *warm : *(fresh = std::make_unique<svgscene::SceneRenderer>(v.scene()));
  r.wireframe = outline;
  r.wireframeWidth = outline ? v.backingScale() / m.a : 1;
  r.strokeUnit = v.nonScalingStrokeUnit();
  r.draw(c, svgscene::Rect{});
  return s;
}

class SkiaViewTest : public VXMBoundViewTest {
 protected:
  void SetUp() override {
    bindNewView(std::string(kFixture), 640, 420);
    vxmHidePageChrome(*view);
  }
  // A settled frame: once a zoom gesture is over, tiles are drawn at the new scale.
  void expectShowsRenderer(const char* step, bool outline = false, svgscene::SceneRenderer* warm = nullptr) {
    while (view->camera().inZoomGesture(vxmMonotonicSeconds()))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    view->renderNow();
    auto ref = skia_view_reference(*view, outline, warm);
    const VXMPixelDiff d = vxmShownVersus(*view, ref.get());
    EXPECT_TRUE(d.acceptable()) << step << ": " << d.describe();
    expectShowsItsFrame(step);
  }
  // Every pixel of the frame is opaque, and what the widget paints is the
  // frame itself, copied over whatever lay there.
  void expectShowsItsFrame(const char* step) {
    const std::vector<uint32_t> frame = vxmFramePixels(*view);
    ASSERT_FALSE(frame.empty()) << step;
    EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return p >> 24 != 0xFF; }), 0) << step;
    QImage shown(int(view->camera().drawableW), int(view->camera().drawableH), QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(view->backingScale());
    shown.fill(0x80FF00FFu);
    view->render(&shown);
    std::vector<uint32_t> px;
    for (int y = 0; y < shown.height(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
      px.insert(px.end(), row, row + shown.width());
    }
    EXPECT_TRUE(px == frame) << step;
  }
};

TEST_F(SkiaViewTest, ShowsWhatTheRendererDraws) {
  EXPECT_EQ(view->renderBackendName(), "CPU (raster)");
  EXPECT_FALSE(view->setupMetal());
  const double scale = view->backingScale();
  EXPECT_EQ(view->camera().drawableW, 640 * scale);
  view->fitPage();
  expectShowsRenderer("fit page");
  view->zoomInStep();
  view->zoomInStep();
  expectShowsRenderer("zoom in");
  view->panByViewDelta({-30, 17});
  expectShowsRenderer("whole pan");
  view->panByViewDelta({0.3, -0.55});
  expectShowsRenderer("fractional pan");
  view->zoomOutStep();
  expectShowsRenderer("zoom out");
  view->resize(500, 380);
  expectShowsRenderer("resize");

  // An edit through the model, then its undo; each is one commit.
  ASSERT_TRUE(model->masterCreateShape(std::string("ellipse"), std::nullopt, 60, 160, 90, 50).has_value());
  vxmDrainMainQueue();
  // The new shape is selected: its edges and handles are chrome, not document.
  view->setBoundingBoxHidden(true);
  view->setSelectionEdgesHidden(true);
  expectShowsRenderer("edit");
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  expectShowsRenderer("undo");

  view->setWireframe(true);
  expectShowsRenderer("wireframe", true);
  view->zoomInStep();
  expectShowsRenderer("wireframe zoomed", true);
  view->setWireframe(false);
  expectShowsRenderer("wireframe off");
  view->setTransparencyVisible(true);
  view->renderNow();
  expectShowsItsFrame("the checkerboard");
  view->setTransparencyVisible(false);
  // Small frames are blended over the window's pixels, large ones copied:
  // either way the widget shows the frame itself.
  view->resize(2600, 1250);
  expectShowsRenderer("a frame of over three million pixels");
  view->resize(640, 420);
  expectShowsRenderer("back to a small frame");
}

TEST_F(SkiaViewTest, OneCommitOneRenderAndRequestsCoalesce) {
  vxmDrainMainQueue();
  const int before = view->renderCount();
  ASSERT_TRUE(model->masterCreateShape(std::string("rect"), std::nullopt, 10, 10, 30, 30).has_value());
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 1);
  for (int i = 0; i < 10; ++i) view->setNeedsRender();
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 2);
}

// A frame drawn at once (as a window's boot draws its first one) takes in
// the render queued before it: the queued turn draws nothing more. A change
// made after that frame is still drawn on that turn, and a frame that could
// not draw (no surface) leaves the queued render to draw it.
TEST_F(SkiaViewTest, AFrameDrawnAtOnceTakesInTheQueuedRenderAndLosesNone) {
  vxmDrainMainQueue();
  int before = view->renderCount();
  view->setNeedsRender();
  view->renderNow();
  EXPECT_FALSE(view->frameLoop().renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 1);

  view->setNeedsRender();
  view->renderNow();
  view->panByViewDelta({-30, 17});
  EXPECT_TRUE(view->frameLoop().renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 3);
  auto ref = skia_view_reference(*view, false, nullptr);
  const VXMPixelDiff moved = vxmShownVersus(*view, ref.get());
  EXPECT_TRUE(moved.acceptable()) << "the pan after the frame: " << moved.describe();

  view->failSurfaceAllocation = [] { return true; };
  view->resize(500, 380);  // a surface of the new size cannot be made
  ASSERT_EQ(view->frameSurface(), nullptr);
  view->setNeedsRender();
  view->renderNow();
  EXPECT_TRUE(view->frameLoop().renderScheduled());
  view->failSurfaceAllocation = nullptr;
  before = view->renderCount();
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 1);
  ASSERT_NE(view->frameSurface(), nullptr) << "the queued render drew the frame";
  ref = skia_view_reference(*view, false, nullptr);
  const VXMPixelDiff drawn = vxmShownVersus(*view, ref.get());
  EXPECT_TRUE(drawn.acceptable()) << drawn.describe();
}

TEST_F(SkiaViewTest, CommitsFromOtherThreadsReachOnlyALiveView) {
  vxmDrainMainQueue();
  const int before = view->renderCount();
  std::thread([&] { model->masterCreateShape(std::string("rect"), std::nullopt, 5, 5, 20, 20); }).join();
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), before + 1);
  std::thread([&] { model->masterCreateShape(std::string("rect"), std::nullopt, 50, 5, 20, 20); }).join();
  view.reset();  // the queued call must find the view gone
  vxmDrainMainQueue();
  SUCCEED();
}

TEST_F(SkiaViewTest, ReloadedSceneIsReboundAndTheOldOneReleased) {
  std::weak_ptr<svgscene::Scene> old = model->masterScene();
  const size_t observers = old.lock()->observers().size();
  view->bindMasterScenePreservingCamera(true);  // same scene: no second registration
  EXPECT_EQ(old.lock()->observers().size(), observers);
  ASSERT_TRUE(model->loadMasterSVG(std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 50 80"/>)svg")));
  EXPECT_FALSE(old.expired());  // the view still holds what it shows
  view->renderNow();
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(view->camera().ww, 50);
  EXPECT_EQ(view->scene(), model->masterScene().get());
  model->discardMaster();
  view->renderNow();
  EXPECT_EQ(view->scene(), nullptr);
}

TEST_F(SkiaViewTest, FailedAllocationsRetryOnlyWhileVisible) {
  view->failSurfaceAllocation = [] { return true; };
  view->resize(300, 200);  // a new size needs a new surface; the resize renders at once
  EXPECT_EQ(view->frameSurface(), nullptr);
  EXPECT_TRUE(view->frameLoop().retryArmed());
  EXPECT_NEAR(view->frameLoop().retryDelay(), 0.033, 1e-12);
  view->failSurfaceAllocation = nullptr;
  view->renderNow();
  EXPECT_NE(view->frameSurface(), nullptr);
  EXPECT_EQ(view->frameLoop().retryCount(), 0);

  VXMSkiaView hidden;
  hidden.resize(100, 100);
  hidden.failSurfaceAllocation = [] { return true; };
  hidden.loadSVGString(kFixture);
  hidden.renderNow();
  EXPECT_FALSE(hidden.frameLoop().retryArmed());
  EXPECT_EQ(hidden.frameLoop().retryCount(), 0);
}

// A view shown with frames held (a document window before its boot binds the
// content) has its first frame's surface made on a worker; the frame drawn
// into it shows what the renderer draws, and a size that changed meanwhile
// gets a surface of its own.
TEST_F(SkiaViewTest, FirstFrameSurfaceMadeAheadWhileFramesAreHeld) {
  for (const bool resizedMeanwhile : {false, true}) {
    SCOPED_TRACE(resizedMeanwhile ? "resized before the first frame" : "same size");
    view.reset();
    view = std::make_unique<VXMSkiaView>();
    view->setHoldsFrames(true);
    EXPECT_FALSE(view->makesFrameSurfaceAhead());  // not on screen yet
    vxmShowBound(*view, model, 640, 420);
    vxmHidePageChrome(*view);
    EXPECT_TRUE(view->makesFrameSurfaceAhead());
    EXPECT_EQ(view->frameSurface(), nullptr);
    if (resizedMeanwhile) view->resize(500, 380);
    view->setHoldsFrames(false);
    view->renderNow();
    EXPECT_FALSE(view->makesFrameSurfaceAhead());
    ASSERT_NE(view->frameSurface(), nullptr);
    EXPECT_EQ(view->frameSurface()->width(), int(view->camera().drawableW));
    EXPECT_EQ(view->frameSurface()->height(), int(view->camera().drawableH));
    expectShowsRenderer("first frame");
  }
  // A view whose allocations fail makes nothing ahead.
  view = std::make_unique<VXMSkiaView>();
  view->failSurfaceAllocation = [] { return true; };
  view->setHoldsFrames(true);
  vxmShowBound(*view, model, 300, 200);
  EXPECT_FALSE(view->makesFrameSurfaceAhead());
}

TEST_F(SkiaViewTest, TextLoadingIsRefusedOnceAModelIsAttached) {
  EXPECT_FALSE(view->loadSVGString(kFixture));
  VXMSkiaView local;
  EXPECT_TRUE(local.loadSVGString(kFixture));
  EXPECT_TRUE(local.hasDocument());
  EXPECT_EQ(local.camera().ww, 400);
  EXPECT_TRUE(local.loadSVGString(""));
  EXPECT_FALSE(local.hasDocument());
}

TEST_F(SkiaViewTest, LargeDrawingAlongAPanAndZoomSequence) {
  ASSERT_TRUE(model->loadMasterSVG(big_drawing()));
  view->renderNow();
  svgscene::SceneRenderer warm(view->scene());  // no edits here: its caches stay right
  expectShowsRenderer("big fit", false, &warm);
  view->zoomInStep();
  view->zoomInStep();
  expectShowsRenderer("big zoom", false, &warm);
  for (int i = 0; i < 3; ++i) {
    view->panByViewDelta({-40, -25});
    expectShowsRenderer("big pan", false, &warm);
  }
  view->zoomToolClickOut(false, {100, 80});
  expectShowsRenderer("big click zoom", false, &warm);
  view->panByViewDelta({7.25, 3.5});
  expectShowsRenderer("big fractional pan", false, &warm);
}

}  // namespace
