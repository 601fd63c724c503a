// The canvas's previews and page modes on the offscreen platform: the pixel
// preview shows the document's one-pixel-per-unit image over the tiles and
// leaves no stale tiles behind; the organiser turns presses into clicks,
// gaps and drops, pops up the controller's menu and marks pages over the
// tiles; the separation preview covers its pages; the comparison image is
// dropped with the shown model; the ants timer runs only while needed.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <chrono>
#include <thread>

#include "canvas/fake_pdf_model.h"
#include "canvas/pixel_diff.h"
#include "canvas/view/view_test_support.h"
#include "canvas/view/skia_view.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

// 40.5 x 30 units: a circle and a thin line, so a one-pixel-per-unit image is
// visibly blocky when zoomed in.
const char* kSmall =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40.5 30" width="40.5" height="30">)svg"
    R"svg(<circle cx="15" cy="14" r="9.3" fill="#d02040"/>)svg"
    R"svg(<path d="M2 27 L38 3" stroke="#2040d0" stroke-width="0.7"/></svg>)svg";

std::unique_ptr<gfx::Surface> copyOf(gfx::Surface* s) {
  auto out = gfx::Surface::MakeRaster(s->width(), s->height());
  out->getCanvas()->drawImage(s->makeImageSnapshot(), 0, 0);
  return out;
}

// The frame the pixel preview should show: background, paper, and the
// document drawn at one pixel per unit, scaled with nearest sampling.
std::unique_ptr<gfx::Surface> pixelPreviewReference(VXMSkiaView& v) {
  const VXMCamera& cam = v.camera();
  const int iw = int(std::ceil(cam.ww)), ih = int(std::ceil(cam.wh));
  auto small = gfx::Surface::MakeRaster(iw, ih);
  svgscene::SceneRenderer r(v.scene());
  r.strokeUnit = 1;
  small->getCanvas()->translate(-cam.wx, -cam.wy);
  r.draw(small->getCanvas(), svgscene::Rect{});
  auto s = gfx::Surface::MakeRaster(int(cam.drawableW), int(cam.drawableH));
  gfx::Canvas* c = s->getCanvas();
  c->clear(0xFFFFFFFF);
  c->concat(v.cameraMatrix());
  const gfx::Rect doc = gfx::Rect::XYWH(cam.wx, cam.wy, cam.ww, cam.wh);
  c->drawRect(doc, gfx::Paint(0xFFFFFFFF));
  c->drawImageRect(small->makeImageSnapshot(), gfx::Rect::WH(iw, ih), doc, gfx::SamplingOptions(), nullptr,
                   gfx::SrcRectConstraint::Fast);
  return s;
}

// Frame pixels that match no reference pixel of their 3 x 3 neighbourhood
// (within 8 levels). Nearest sampling of a tile and of the whole frame may put
// an image pixel's edge one device pixel apart where it falls within Cairo's
// fixed-point error of a pixel centre; anything else shows up here.
long blockyMismatches(gfx::Surface* frame, gfx::Surface* ref) {
  if (frame->width() != ref->width() || frame->height() != ref->height()) return -1;
  auto near = [](uint32_t p, uint32_t q) {
    for (int sh = 0; sh < 32; sh += 8)
      if (std::abs(int((p >> sh) & 0xFF) - int((q >> sh) & 0xFF)) > 8) return false;
    return true;
  };
  const VXMSurfacePixels frameAt = vxmSurfacePixels(frame), refAt = vxmSurfacePixels(ref);
  long bad = 0;
  for (int y = 0; y < frame->height(); ++y)
    for (int x = 0; x < frame->width(); ++x) {
      const uint32_t p = frameAt(x, y);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < ref->width() && v < ref->height()) found = near(p, refAt(u, v));
        }
      bad += !found;
    }
  return bad;
}

class PreviewViewTest : public VXMBoundViewTest {
 protected:
  void SetUp() override {
    bindNewView(std::string(kSmall), 500, 400);
    vxmHidePageChrome(*view);
  }
};

TEST_F(PreviewViewTest, PixelPreviewShowsTheOnePixelPerUnitImageAndLeavesNoStaleTiles) {
  vxmSettleAndRender(*view);
  auto normal = copyOf(view->frameSurface());

  view->setPixelPreview(true);
  EXPECT_EQ(view->nonScalingStrokeUnit(), 1);
  vxmSettleAndRender(*view);
  ASSERT_TRUE(view->pixelPreviewImage());
  EXPECT_EQ(view->pixelPreviewImage()->width(), 41);  // ceil(40.5)
  EXPECT_EQ(view->pixelPreviewImage()->height(), 30);
  auto ref = pixelPreviewReference(*view);
  EXPECT_EQ(blockyMismatches(view->frameSurface(), ref.get()), 0) << "pixel preview";
  EXPECT_FALSE(vxmComparePixels(view->frameSurface(), normal.get()).acceptable());

  // A pan by whole pixels reuses tiles; they must hold the preview.
  view->panByViewDelta({-7, 5});
  vxmSettleAndRender(*view);
  ref = pixelPreviewReference(*view);
  EXPECT_EQ(blockyMismatches(view->frameSurface(), ref.get()), 0) << "panned";

  // An edit makes a new image.
  const gfx::ImageRef before = view->pixelPreviewImage();
  ASSERT_TRUE(model->masterCreateShape(std::string("rect"), std::nullopt, 25, 2, 12, 8).has_value());
  vxmDrainMainQueue();
  // The new shape is selected: its edges and handles are chrome, not the preview.
  view->setBoundingBoxHidden(true);
  view->setSelectionEdgesHidden(true);
  vxmSettleAndRender(*view);
  EXPECT_NE(view->pixelPreviewImage(), before);
  ref = pixelPreviewReference(*view);
  EXPECT_EQ(blockyMismatches(view->frameSurface(), ref.get()), 0) << "after edit";

  // Off again: the normal drawing, nothing of the preview left in the tiles.
  view->panByViewDelta({7, -5});
  view->setPixelPreview(false);
  EXPECT_FALSE(view->pixelPreviewImage());
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  vxmSettleAndRender(*view);
  const VXMPixelDiff d = vxmComparePixels(view->frameSurface(), normal.get());
  EXPECT_TRUE(d.acceptable()) << "preview off: " << d.describe();
}

TEST_F(PreviewViewTest, HugePagesGetNoPixelPreviewImageAndAreDrawnLive) {
  ASSERT_TRUE(model->loadMasterSVG(std::string(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32767 32767" width="32767" height="32767">)svg"
      R"svg(<rect width="32767" height="32767" fill="#00ff00"/></svg>)svg")));
  view->setPixelPreview(true);
  vxmSettleAndRender(*view);
  EXPECT_EQ(view->camera().ww, 32767);
  EXPECT_FALSE(view->pixelPreviewImage());
  gfx::Surface* s = view->frameSurface();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getPixel(s->width() / 2, s->height() / 2), 0xFF00FF00u);
}

TEST_F(PreviewViewTest, BackendSwitchRebuildsTheCanvas) {
  view->setPixelPreview(true);
  vxmSettleAndRender(*view);
  ASSERT_TRUE(view->pixelPreviewImage());
  const auto start = std::chrono::system_clock::now();
  const int renders = view->renderCount();
  ASSERT_TRUE(view->fontMgr());  // made with the first backend
  const auto fontMgr = view->fontMgr();
  view->rasterBackendDidChange();
  EXPECT_FALSE(view->pixelPreviewImage());
  EXPECT_EQ(view->frameSurface(), nullptr);
  const auto entries = tolvendi::ALog.retrieve_log_entries(start);
  std::vector<std::string> lines;
  for (const auto& e : entries)
    if (e.message.find("VXM") != std::string::npos) lines.push_back(e.message);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[VXM-1310] drawing backend changed: rebuilding the canvas");
  EXPECT_EQ(lines[1], "[VXM-1310] canvas drawing: CPU (raster)");
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), renders + 1);
  EXPECT_TRUE(view->frameSurface());
  EXPECT_TRUE(view->pixelPreviewImage());
  EXPECT_EQ(view->fontMgr(), fontMgr);  // kept across backends
}

TEST_F(PreviewViewTest, AntsTimerRunsOnlyWhileSomethingMarches) {
  vxmSettleAndRender(*view);
  EXPECT_FALSE(view->antsTimerRunning());
  for (double cycle : {5.0, 8.0}) {
    const float phase = view->antsPhaseForCycle(cycle);
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, view->backingScale() * cycle);
  }
  view->marquee = true;
  view->renderNow();
  EXPECT_TRUE(view->antsTimerRunning());
  const int renders = view->renderCount();
  for (int i = 0; i < 4; ++i) {
    QTest::qWait(60);
    vxmDrainMainQueue();
  }
  EXPECT_GE(view->renderCount(), renders + 2);
  view->marquee = false;
  view->pdfAnnotDrag = true;  // a drag that has not moved does not march
  QTest::qWait(80);
  EXPECT_FALSE(view->antsTimerRunning());
  view->pdfAnnotMoved = true;
  view->renderNow();
  EXPECT_TRUE(view->antsTimerRunning());
  view.reset();  // the timer goes with the view
  QTest::qWait(80);
}

// ---- PDF documents: organiser, separation preview, comparison image ----------

// Three 100 x 150 pages in a row; spreads: pages 0 and 1, then page 2.
class PdfViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxmTestApp();
    pdf = std::make_shared<FakePdfModel>();
    pdf->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 360 150" width="360" height="150"/>)svg"));
    pdf->pageRects = {gfx::Rect::XYWH(0, 0, 100, 150), gfx::Rect::XYWH(110, 0, 100, 150),
                      gfx::Rect::XYWH(260, 0, 100, 150)};
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 600, 300);
    std::vector<VXMPageChromeInput> pages(3);
    for (size_t i = 0; i < 3; ++i) {
      const gfx::Rect& r = pdf->pageRects[i];
      pages[i].x = r.left, pages[i].y = r.top, pages[i].w = r.width(), pages[i].h = r.height();
      pages[i].spreadIndex = i < 2 ? 0 : 1;
    }
    view->setPageChrome(pages);
    view->setZoomPercent(100);
    view->zoomToWorldRect(svgscene::Rect{-10, -10, 370, 160});
    vxmDrainMainQueue();
    vxmSettleAndRender(*view);
  }
  void TearDown() override {
    view.reset();
    vxmDrainMainQueue();
  }
  // The view point of a world point.
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  void mouse(QEvent::Type type, QPointF p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, p, view->mapToGlobal(p), Qt::LeftButton, held, mods);
    QCoreApplication::sendEvent(view.get(), &e);
  }
  std::shared_ptr<FakePdfModel> pdf;
  std::unique_ptr<VXMSkiaView> view;
};

TEST_F(PdfViewTest, OrganiserClicksDragsAndDrops) {
  std::vector<std::string> calls;
  view->onOrganizeClick = [&](int page, uint64_t flags, int count) {
    calls.push_back("click " + std::to_string(page) + " " + std::to_string(flags) + " " + std::to_string(count));
  };
  view->onOrganizeDragGap = [&](int gap) { calls.push_back("gap " + std::to_string(gap)); };
  view->onOrganizeDrop = [&](int page, int gap) {
    calls.push_back("drop " + std::to_string(page) + " " + std::to_string(gap));
  };

  // Outside organize mode the presses are not the organiser's.
  mouse(QEvent::MouseButtonPress, at(150, 50), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at(150, 50), Qt::NoButton);
  EXPECT_TRUE(calls.empty());

  view->setOrganizeMode(true);
  // A press that moves 4 view points is a click; Shift travels in the flags.
  const QPointF p = at(150, 50);
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseMove, p + QPointF(4, 0), Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseButtonRelease, p + QPointF(4, 0), Qt::NoButton, Qt::ShiftModifier);
  // A second press at once counts as a double click.
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  const std::vector<std::string> clicks = {"click 1 " + std::to_string(uint64_t(Qt::ShiftModifier)) + " 1",
                                           "click 1 0 2"};
  EXPECT_EQ(calls, clicks);

  // Page 0 dragged into the right half of page 2: gaps while dragging, then the drop.
  calls.clear();
  mouse(QEvent::MouseButtonPress, at(50, 50), Qt::LeftButton);
  mouse(QEvent::MouseMove, at(130, 50), Qt::LeftButton);
  mouse(QEvent::MouseMove, at(340, 60), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at(340, 60), Qt::NoButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"gap 1", "gap 3", "drop 0 3"}));

  // A drag that ends off the pages withdraws the gap marker.
  calls.clear();
  mouse(QEvent::MouseButtonPress, at(50, 50), Qt::LeftButton);
  mouse(QEvent::MouseMove, at(235, 50), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at(235, 50), Qt::NoButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"gap -1", "gap -1"}));

  // Turning the mode off mid-press and on again starts afresh.
  view->setOrganizeSelection({2, 0}, 1, 2);
  EXPECT_EQ(view->organizeSelection(), (std::vector<int>{0, 2}));
  mouse(QEvent::MouseButtonPress, at(50, 50), Qt::LeftButton);
  EXPECT_TRUE(view->organizeMouse().pressed);
  view->setOrganizeMode(false);
  view->setOrganizeMode(true);
  EXPECT_TRUE(view->organizeSelection().empty());
  EXPECT_EQ(view->organizeFocus(), -1);
  EXPECT_EQ(view->organizeDropGap(), -1);
  EXPECT_FALSE(view->organizeMouse().pressed);
  EXPECT_EQ(view->organizeMouse().pressIndex, -1);
}

TEST_F(PdfViewTest, OrganiserMenuPopsUpForThePageUnderThePointer) {
  QMenu menu;
  menu.addAction("Rotate");
  std::vector<int> asked;
  view->onOrganizeMenu = [&](int page) {
    asked.push_back(page);
    return &menu;
  };
  view->setOrganizeMode(true);
  auto context = [&](QPointF p) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, p.toPoint(), view->mapToGlobal(p.toPoint()));
    e.ignore();
    QCoreApplication::sendEvent(view.get(), &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(context(at(240, 50)));  // between pages: consumed, no menu
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(context(at(300, 50)));
  EXPECT_EQ(asked, std::vector<int>{2});
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  view->onOrganizeMenu = nullptr;
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
  EXPECT_TRUE(view->vxm_organizeShowMenuForEvent(&e));
}

TEST_F(PdfViewTest, OrganiserChromeIsDrawnOverTheTiles) {
  view->setOrganizeMode(true);
  vxmSettleAndRender(*view);
  auto plain = copyOf(view->frameSurface());
  view->setOrganizeSelection({1}, 2, 0);
  vxmSettleAndRender(*view);
  // The plain frame with the marks drawn on it, without anti-aliasing.
  const auto marks = vxmOrganizeChromeMarks(view->pageModel(), {1}, 2, 0, view->organizeAccent(),
                                            view->cameraMatrix(), view->backingScale(), view->camera().drawableW,
                                            view->camera().drawableH);
  ASSERT_EQ(marks.size(), 4u);
  auto want = copyOf(plain.get());
  for (const auto& m : marks) {
    gfx::Paint paint(m.colour);
    if (m.strokeWidth > 0) paint.setStroke(true), paint.setStrokeWidth(m.strokeWidth);
    want->getCanvas()->drawRect(m.rect, paint);
  }
  EXPECT_TRUE(vxmComparePixels(view->frameSurface(), want.get()).exact());
  EXPECT_FALSE(vxmComparePixels(view->frameSurface(), plain.get()).acceptable());
  // The accent colour is on the selected page's outline.
  const gfx::Rect page1 = marks[1].rect;
  EXPECT_EQ(view->frameSurface()->getPixel(int((page1.left + page1.right) / 2), int(page1.top)),
            view->organizeAccent());
  // Cleared again, the frame is the plain one: nothing was kept in the tiles.
  view->setOrganizeSelection({}, -1, -1);
  vxmSettleAndRender(*view);
  EXPECT_TRUE(vxmComparePixels(view->frameSurface(), plain.get()).exact());
}

TEST_F(PdfViewTest, SeparationPreviewCoversItsPages) {
  auto solid = [](uint32_t colour) {
    return gfx::Image::MakeRaster(4, 4, std::vector<uint32_t>(16, colour));
  };
  pdf->separationImage = [&](int page, double) { return solid(page == 2 ? 0xFF0000FF : 0xFF00FF00); };
  vxmSettleAndRender(*view);
  EXPECT_TRUE(pdf->separationAsked.empty());  // inactive: not asked
  pdf->separationActive = true;
  view->separationPreviewChanged();
  vxmDrainMainQueue();
  std::vector<int> pages;
  for (const auto& [page, scale] : pdf->separationAsked) {
    pages.push_back(page);
    EXPECT_DOUBLE_EQ(scale, view->cameraMatrix().a);
  }
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
  auto pixelAt = [&](double x, double y) {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return view->frameSurface()->getPixel(int(d.x), int(d.y));
  };
  EXPECT_EQ(pixelAt(50, 75), 0xFF00FF00u);
  EXPECT_EQ(pixelAt(300, 75), 0xFF0000FFu);
  EXPECT_EQ(pixelAt(105, 75), 0xFFF0F0F0u);  // between pages: the PDF background

  // One spread at a time: only the targeted spread's pages.
  pdf->separationAsked.clear();
  view->setSinglePageMode(true);
  vxmSettleAndRender(*view);
  pages.clear();
  for (const auto& [page, scale] : pdf->separationAsked) pages.push_back(page);
  EXPECT_EQ(pages, (std::vector<int>{0, 1}));
  EXPECT_EQ(pixelAt(300, 75), 0xFFF0F0F0u);
}

TEST_F(PdfViewTest, ComparisonImageIsDroppedWithTheShownModel) {
  pdf->bytes = makeTestPdf({gfx::Rect::WH(100, 150)}, {0xFFFF0000});
  EXPECT_TRUE(view->vxm_pdfKitImageForPage(0, 1, pdf.get()));
  EXPECT_TRUE(view->vxm_pdfKitImageForPage(0, 1.5, pdf.get()));
  EXPECT_EQ(pdf->assembled, 1);
  // Switching the comparison on or off starts afresh.
  const int renders = view->renderCount();
  view->setPdfKitCompareEnabled(true);
  EXPECT_TRUE(view->pdfKitCompareEnabled());
  EXPECT_FALSE(view->pdfKitCompareCache().image);
  vxmDrainMainQueue();
  EXPECT_EQ(view->renderCount(), renders + 1);
  EXPECT_TRUE(view->vxm_pdfKitImageForPage(0, 1, pdf.get()));
  // Another document shown: its pages are not the cached one.
  auto other = std::make_shared<FakePdfModel>(*pdf);
  view->setProxyMasterModel(other);
  EXPECT_FALSE(view->pdfKitCompareCache().image);
  EXPECT_EQ(view->pdfKitCompareCache().page, -1);
  view->setProxyMasterModel(other);  // the same model keeps it
  EXPECT_TRUE(view->vxm_pdfKitImageForPage(0, 1, other.get()));
  view->setProxyMasterModel(other);
  EXPECT_TRUE(view->pdfKitCompareCache().image);
}

}  // namespace
