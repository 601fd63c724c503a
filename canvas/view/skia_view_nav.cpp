// VXMSkiaView: screen and content conversions, the navigator's rectangles,
// the panel description, guide picking and the keyboard reading of PDF
// documents. The arithmetic lives in canvas/core (navigation, guide_hit).
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>

#include "canvas/core/guide_hit.h"
#include "canvas/core/navigation.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "scene/core/scene.h"
#include "scene/paint/panel_json.h"

// Answers questions about where things lie and moves the view through a PDF by keyboard. Positions
// pass through the camera matrix, which gives device pixels, and are divided by backingScale to
// reach view points. For reading, pdfArrowKeyPressed turns a Qt key into a code,
// vxm_pdfArrowNavigate picks an action, and scrolling collects the metrics, works out a world
// distance and pans by it. The bool results tell the caller whether the request applied, and
// optional outputs may be null.
gfx::Rect VXMSkiaView::screenRectFromWorldRect(const gfx::Rect& world) const {
  const double s = camera_.backingScale;
  QWidget* win = window();
  // Without a native window there is no place on the screen to map to. Writing the test as !(s >
  // 0) also rejects a scale that is not a number, before it is used as a divisor.
  if (!win || !win->windowHandle() || !(s > 0)) return {};
  const gfx::Matrix m = cameraMatrix();
  const gfx::Point a = m.mapPoint({world.left, world.top}), b = m.mapPoint({world.right, world.bottom});
  // Minimum and maximum are taken again at each stage, so the corners stay in order even if a
  // mapping flips an axis.
  const QPointF v0(std::min(a.x, b.x) / s, std::min(a.y, b.y) / s), v1(std::max(a.x, b.x) / s, std::max(a.y, b.y) / s);
  const QPointF g0 = win->mapToGlobal(mapTo(win, v0)), g1 = win->mapToGlobal(mapTo(win, v1));
  return gfx::Rect::LTRB(std::min(g0.x(), g1.x()), std::min(g0.y(), g1.y()), std::max(g0.x(), g1.x()),
                         std::max(g0.y(), g1.y()));
}

bool VXMSkiaView::navigatorPageRect(gfx::Rect* pageRect, gfx::Rect* visibleRect, double* pointsPerUnit) const {
  if (!sceneMode_ || !scene_) return false;
  return vxmNavigatorPageRect(camera_, pageRect, visibleRect, pointsPerUnit);
}

// A failure while the description is built is reported the same way as a missing scene, so no
// exception reaches the caller.
std::optional<std::string> VXMSkiaView::proxySelectedPanelJSON() const {
  if (!scene_) return std::nullopt;
  try {
    return svgscene::selected_panel_json(*scene_, scene_->selection(), false);
  } catch (...) {
    return std::nullopt;
  }
}

// The outputs are written only on a hit and keep their old values otherwise. Locked guides cannot
// be hit.
bool VXMSkiaView::guideHitAtView(VXMViewPoint at, std::string* id, std::string* kind, double* coord) const {
  if (!scene_ || guides_.locked()) return false;
  VXMGuideHit hit;
  if (!vxmGuideHitAtView(*scene_, cameraMatrix(), camera_.backingScale, at, &hit)) return false;
  if (id) *id = hit.id;
  if (kind) *kind = hit.kind;
  if (coord) *coord = hit.coord;
  return true;
}

// ---- Reading a PDF document -----------------------------------------------------

bool VXMSkiaView::vxm_pdfScrollMetricsVisible(gfx::Rect* visible, double* pointsPerUnit, double* contentTop,
                                              double* contentHeight) const {
  if (!pdfModel() || pageModel_.pages.empty()) return false;
  gfx::Rect vis;
  double ppu = 0, top = 0, height = 0;
  if (!navigatorPageRect(nullptr, &vis, &ppu) || !(ppu > 0)) return false;
  if (!vxmPagesVerticalExtent(pageModel_.pages, &top, &height)) return false;
  if (visible) *visible = vis;
  if (pointsPerUnit) *pointsPerUnit = ppu;
  if (contentTop) *contentTop = top;
  if (contentHeight) *contentHeight = height;
  return true;
}

bool VXMSkiaView::vxm_pdfScrollBy(int direction, bool screenful) {
  VXMPdfScrollMetrics m;
  if (!vxm_pdfScrollMetricsVisible(&m.visible, &m.pointsPerUnit, &m.contentTop, &m.contentHeight)) return false;
  const double amount = screenful ? vxmPdfScreenfulAmount(m) : vxmPdfStepAmount(m);
  return vxm_pdfScrollByWorld(vxmPdfScrollDelta(m, direction, amount), m.pointsPerUnit);
}

bool VXMSkiaView::vxm_pdfScrollScreenful(int direction) { return vxm_pdfScrollBy(direction, true); }

bool VXMSkiaView::vxm_pdfScrollStep(int direction) { return vxm_pdfScrollBy(direction, false); }

bool VXMSkiaView::vxm_pdfScrollByWorld(double delta, double pointsPerUnit) {
  if (!vxmPdfDeltaScrolls(delta)) return false;
  // Scrolling forward moves the content up, hence the minus sign: 50 world units at 2 points per
  // unit pan by -100 points.
  panByViewDelta({0, -delta * pointsPerUnit});
  return true;
}

bool VXMSkiaView::vxm_pdfArrowNavigate(int keyCode, bool option, bool shift) {
  if (shift) return false;
  VXMPdfCanvasCalls* pdf = pdfModel();
  // A text selection or a caret needs the arrow keys for itself, so false lets the key go on to
  // other handling.
  if (!pdf || pdf->hasTextSelection() || pdf->textCaretIndex() >= 0) return false;
  gfx::Rect objectRect;
  // The same applies while there is an object rectangle: the arrows are then not used for reading.
  if (vxm_pdfObjectRect(&objectRect)) return false;
  switch (vxmPdfArrowAction(keyCode, option)) {
    case VXMPdfArrowAction::PrevPage:
      if (sendAction) sendAction("x_prev_page");
      return true;
    case VXMPdfArrowAction::NextPage:
      if (sendAction) sendAction("x_next_page");
      return true;
    case VXMPdfArrowAction::StepDown:
      // The result of the scroll is not passed on, so the key counts as handled even when there is
      // nothing left to scroll.
      vxm_pdfScrollStep(1);
      return true;
    case VXMPdfArrowAction::StepUp:
      vxm_pdfScrollStep(-1);
      return true;
    case VXMPdfArrowAction::ScreenDown:
      vxm_pdfScrollScreenful(1);
      return true;
    case VXMPdfArrowAction::ScreenUp:
      vxm_pdfScrollScreenful(-1);
      return true;
    case VXMPdfArrowAction::None:
      break;
  }
  return false;
}

// The codes are the form in which vxm_pdfArrowNavigate takes its key. Any other key returns false
// at once.
bool VXMSkiaView::pdfArrowKeyPressed(const QKeyEvent& e) {
  int code = 0;
  switch (e.key()) {
    case Qt::Key_Left:
      code = 123;
      break;
    case Qt::Key_Right:
      code = 124;
      break;
    case Qt::Key_Down:
      code = 125;
      break;
    case Qt::Key_Up:
      code = 126;
      break;
    default:
      return false;
  }
  return vxm_pdfArrowNavigate(code, e.modifiers() & Qt::AltModifier, e.modifiers() & Qt::ShiftModifier);
}
