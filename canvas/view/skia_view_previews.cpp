// VXMSkiaView: the comparison image, the separation preview and the page
// organiser's mouse handling and chrome.
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "scene/render/renderer.h"

// ---- Pixel preview ------------------------------------------------------------

void VXMSkiaView::ensureDocPicture() {
  if (!renderer_) return;
  docPic_.ensureCovering(renderer_.get(), svgscene::Rect{}, nonScalingStrokeUnit(), now(), camera_.zoomGestureUntil);
}

void VXMSkiaView::ensurePixelPreviewImage() {
  auto drop = [this] {
    // Tiles go only if an image was there to be drawn into them. Repeated calls for a document
    // that gets no image therefore leave its tiles alone.
    if (pagePreviews_.pixelImage()) tiles_.dropAll();
    pagePreviews_.dropPixelImage();
  };
  if (!scene_ || !renderer_) return drop();
  // Must come before the epoch is read below, or an image of the previous content could pass as
  // current.
  ensureDocPicture();
  // A page size alone can ask for billions of pixels: such documents (and
  // ones without a finite rectangle) get no image and are drawn live.
  const double w = std::max(std::ceil(camera_.ww), 1.0), h = std::max(std::ceil(camera_.wh), 1.0);
  // std::max lets a NaN in its first argument through, and a NaN product is never greater than the
  // limit, so the finite tests are needed as well. They also come before the casts to int, which
  // are undefined for such values.
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(camera_.wx) || !std::isfinite(camera_.wy) ||
      w * h > double(kMaxPixelPreviewPixels))
    return drop();
  if (pagePreviews_.pixelImageHolds(docPic_.epoch, int(w), int(h))) return;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(int(w), int(h));
  if (!surface) return drop();
  gfx::Canvas* c = surface->getCanvas();
  // Puts the document's top left corner on pixel 0,0: with wx = -50, world x = -50 lands in column
  // 0.
  c->translate(-camera_.wx, -camera_.wy);
  if (docPic_.picture)
    c->drawPicture(docPic_.picture);
  else
    renderer_->draw(c, svgscene::Rect{});
  pagePreviews_.keepPixelImage(surface->makeImageSnapshot(), docPic_.epoch, int(w), int(h));
  // Tiles drawn before this point still show the previous image or the live scene.
  tiles_.dropAll();
}

void VXMSkiaView::drawPixelPreviewBase(gfx::Canvas* c, const gfx::Rect& area) {
  // The image is stretched over the document's world rectangle, so the canvas must already map
  // world units. Nearest sampling without antialiasing keeps each pixel a hard-edged block when
  // zoomed in.
  if (const gfx::ImageRef& image = pagePreviews_.pixelImage()) {
    gfx::Paint paint;
    paint.setAntiAlias(false);
    c->drawImageRect(image, gfx::Rect::WH(image->width(), image->height()),
                     gfx::Rect::XYWH(camera_.wx, camera_.wy, camera_.ww, camera_.wh),
                     gfx::SamplingOptions(gfx::FilterMode::Nearest), &paint, gfx::SrcRectConstraint::Fast);
  } else if (renderer_) {
    // Culled to the tile: the same pixels as the whole scene.
    renderer_->draw(c, svgscene::Rect{area.left, area.top, area.right, area.bottom});
  }
}

// ---- Comparison image -----------------------------------------------------------

void VXMSkiaView::setPdfKitCompareEnabled(bool on) {
  if (!pagePreviews_.setCompareShown(on)) return;
  vxm_dropPdfKitCompareCache();
  setNeedsRender();
}

void VXMSkiaView::vxm_dropPdfKitCompareCache() { pagePreviews_.compareCache().drop(); }

gfx::ImageRef VXMSkiaView::vxm_pdfKitImageForPage(int page, double scale, VXMPdfCanvasCalls* model) {
  return pagePreviews_.compareCache().imageForPage(page, scale, model);
}

// ---- Separation preview ---------------------------------------------------------

void VXMSkiaView::drawSeparationPreview(gfx::Canvas* canvas, const gfx::Matrix& M) {
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (pageModel_.pages.empty() || !pdf || !pdf->separationPreviewActive()) return;
  // Scale and translation only, used for the visibility test below. The drawing itself relies on
  // the transform already set on the canvas.
  const gfx::Matrix st{M.a, 0, 0, M.d, M.e, M.f};
  const gfx::Rect drawable = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  const bool single = singlePageActive();
  for (size_t i = 0; i < pageModel_.pages.size(); ++i) {
    const VXMPageChrome& p = pageModel_.pages[i];
    // Written as a negated test so that a NaN size is skipped too.
    if (!(p.w > 0 && p.h > 0)) continue;
    // The test is by spread, not by page, so all pages that share the current spread are drawn.
    if (single && p.spreadIndex != pageModel_.curSpread) continue;
    const gfx::Rect r = gfx::Rect::XYWH(p.x, p.y, p.w, p.h);
    // Comes before the image request, so no separation image is asked for a page that is off
    // screen.
    if (!st.mapRect(r).intersects(drawable)) continue;
    const gfx::ImageRef img = pdf->separationPreviewImageForPageIndex(int(i), M.a);
    if (!img) continue;
    canvas->drawImageRect(img, r, gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::None));
  }
}

// ---- Page organiser -------------------------------------------------------------

VXMPdfCanvasCalls* VXMSkiaView::vxm_organizeModel() const { return display_.organizeMode_ ? pdfModel() : nullptr; }

void VXMSkiaView::drawOrganizeChrome(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!display_.organizeMode_ || pageModel_.pages.empty()) return;
  const auto marks =
      vxmOrganizeChromeMarks(pageModel_, organizer_.selection(), organizer_.focus(), organizer_.dropGap(),
                             organizeAccent(), M, backingScale(), camera_.drawableW, camera_.drawableH);
  for (const VXMOrganizeMark& m : marks) {
    gfx::Paint paint(m.colour);
    paint.setAntiAlias(false);
    // A mark with no stroke width is a filled rectangle; with one, it is an outline.
    if (m.strokeWidth > 0) {
      paint.setStroke(true);
      paint.setStrokeWidth(m.strokeWidth);
    }
    canvas->drawRect(m.rect, paint);
  }
}

int VXMSkiaView::organizeClickCount(QMouseEvent* e) {
  const QStyleHints* hints = QGuiApplication::styleHints();
  // Qt gives the interval in milliseconds while now() counts seconds, so 400 becomes 0.4.
  return organizer_.clicks().press(now(), viewPoint(*e), hints->mouseDoubleClickInterval() / 1000.0,
                               hints->mouseDoubleClickDistance());
}

void VXMSkiaView::vxm_organizeMouseDown(QMouseEvent* e) {
  // Runs for every press, even without a model. The result is not needed here: the stored count is
  // read when the release reports a click.
  organizeClickCount(e);
  VXMPdfCanvasCalls* model = vxm_organizeModel();
  VXMOrganizeMouse::Lookup pageAt;
  if (model)
    pageAt = [this, model](VXMViewPoint v) {
      const gfx::Point w = worldFromView(v);
      return model->pageIndexAtWorldX(w.x, w.y);
    };
  organizer_.mouse().down(viewPoint(*e), pageAt);
}

namespace {

// The lookup holds bare pointers to the view and the model, so it must not outlive the event it is
// built for. Without a model it is empty.
VXMOrganizeMouse::Lookup gapLookup(const VXMSkiaView* view, VXMPdfCanvasCalls* model) {
  if (!model) return {};
  return [view, model](VXMViewPoint v) {
    const gfx::Point w = view->worldFromView(v);
    return model->organizeGapAtWorldX(w.x, w.y);
  };
}

}  // namespace

void VXMSkiaView::vxm_organizeMouseDragged(QMouseEvent* e) {
  // The model is fetched again for each event, so a drag still running when organise mode ends
  // gets an empty lookup.
  const auto report = organizer_.mouse().dragged(viewPoint(*e), gapLookup(this, vxm_organizeModel()));
  if (report.kind == VXMOrganizeMouse::Report::Gap && onOrganizeDragGap) onOrganizeDragGap(report.gap);
}

void VXMSkiaView::vxm_organizeMouseUp(QMouseEvent* e) {
  const auto report = organizer_.mouse().up(viewPoint(*e), gapLookup(this, vxm_organizeModel()));
  switch (report.kind) {
    case VXMOrganizeMouse::Report::Gap:
      if (onOrganizeDragGap) onOrganizeDragGap(report.gap);
      break;
    case VXMOrganizeMouse::Report::Drop:
      if (onOrganizeDrop) onOrganizeDrop(report.page, report.gap);
      break;
    // Clicks are reported on release, with the count taken at the press.
    case VXMOrganizeMouse::Report::Click:
      // The modifier keys only (Qt keeps them in the upper 16 bits).
      if (onOrganizeClick)
        onOrganizeClick(report.page, uint64_t(e->modifiers().toInt()) & 0xFFFF0000u, organizer_.clicks().count);
      break;
    case VXMOrganizeMouse::Report::None:
      break;
  }
}

bool VXMSkiaView::vxm_organizeShowMenuForEvent(QContextMenuEvent* e) {
  VXMPdfCanvasCalls* model = vxm_organizeModel();
  if (model && onOrganizeMenu) {
    // The hit test needs the position within the widget, while the popup below takes the global
    // one. popup() returns at once, so the menu has to outlive this call.
    const gfx::Point w = worldFromView({double(e->pos().x()), double(e->pos().y())});
    const int page = model->pageIndexAtWorldX(w.x, w.y);
    // The controller owns the menu it answers.
    if (page >= 0)
      if (QMenu* menu = onOrganizeMenu(page)) menu->popup(e->globalPos());
  }
  return true;
}

void VXMSkiaView::contextMenuEvent(QContextMenuEvent* e) {
  // Organise mode comes first and accepts the event even when no page was hit, so the canvas menus
  // below cannot open over the organiser.
  if (display_.organizeMode_ && !interactionDisabled) {
    vxm_organizeShowMenuForEvent(e);
    e->accept();
    return;
  }
  // The page-object menu, then the annotation menu of a PDF page.
  if (!interactionDisabled && sceneMode_ && scene_ &&
      (vxm_pdfObjectShowMenuForEvent(e) || vxm_pdfShowAnnotMenuForEvent(e))) {
    e->accept();
    return;
  }
  // Else the canvas's own menu (skia_view_context_menu.cpp).
  if (!interactionDisabled && sceneMode_ && scene_) {
    buildCanvasContextMenu()->popup(e->globalPos());
    e->accept();
    return;
  }
  // Reached when interaction is disabled or there is no scene to act on. QWidget's handler ignores
  // the event, which passes it on to the parent widget.
  QWidget::contextMenuEvent(e);
}

