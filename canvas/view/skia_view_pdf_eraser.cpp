// The PDF annotation eraser ("pdferaser"): the erasable annotation under
// the pointer is highlighted in its own shape with a ring at the pointer; a
// press deletes it and a drag deletes every one it passes over, each as its
// own "Delete Annotation" step of the model.
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"

// Hover, press and drag put the same hit test to the model with the same tolerance. Hovering
// stores the answer in pdfEraser_, and the two draw methods work from that stored state without
// asking the model, so a repaint costs no hit test. Pressing and dragging ignore the stored hit
// and test again at their own point. With another tool active the model here is null, which stops
// erasing and makes the next hover update clear the state; the draw methods check the tool
// themselves.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfEraserModel() const {
  return activeTool == "pdferaser" ? pdfModel() : nullptr;
}

// Measures how far 6 view units reach in world x, so the reach shrinks as the view zooms in: at 2x
// it passes 3 world units on. The absolute value keeps it positive if the axis is mirrored.
double VXMSkiaView::vxm_pdfEraserToleranceWorld() const {
  return vxmPdfEraserTolerance(std::fabs(worldFromView({6, 0}).x - worldFromView({0, 0}).x));
}

bool VXMSkiaView::vxm_pdfEraseAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfEraserModel();
  if (!m) return false;
  const std::optional<VXMPdfErasableHit> hit = m->erasableAnnotationAtWorldX(w.x, w.y, vxm_pdfEraserToleranceWorld());
  // Deletion addresses the annotation by object number, and PDF numbers its indirect objects from
  // 1, so a hit below that is left alone.
  if (!hit || hit->annotation.objNum < 1) return false;
  if (!m->deleteAnnotationForPageIndex(hit->annotation.pageIndex, hit->annotation.objNum)) return false;
  setNeedsRender();
  return true;
}

// The press is taken even when it hits nothing, because a drag may start on empty paper and reach
// annotations later.
bool VXMSkiaView::vxm_pdfEraserMouseDown(gfx::Point w) {
  if (!vxm_pdfEraserModel()) return false;
  pdfEraser_.pdfEraserDragging = true;
  vxm_pdfEraseAtWorld(w);
  return true;
}

void VXMSkiaView::vxm_pdfEraserMouseDragged(gfx::Point w) {
  if (pdfEraser_.pdfEraserDragging) vxm_pdfEraseAtWorld(w);
}

void VXMSkiaView::vxm_pdfClearEraserHover() {
  // Returning early here keeps repeated calls from requesting frames when nothing is shown.
  if (!pdfEraser_.pdfEraserHoverValid && !pdfEraser_.pdfEraserHitValid) return;
  pdfEraser_.pdfEraserHoverValid = pdfEraser_.pdfEraserHitValid = false;
  pdfEraser_.pdfEraserHitRect = {};
  pdfEraser_.pdfEraserHitShape.clear();
  pdfEraser_.pdfEraserHitWidth = 0;
  pdfEraser_.pdfEraserHitFilled = false;
  // Page -1 and object 0 are also what the hover update uses for no hit, so the next real hit
  // differs and rebuilds its outline.
  pdfEraser_.pdfEraserHitPage = -1;
  pdfEraser_.pdfEraserHitObj = 0;
  pdfEraser_.pdfEraserHitPath.reset();
  pdfEraser_.pdfEraserHitPathValid = false;
  setNeedsRender();
}

void VXMSkiaView::vxm_pdfUpdateEraserHoverAtView(VXMViewPoint v) {
  VXMPdfCanvasCalls* m = vxm_pdfEraserModel();
  if (!m) return vxm_pdfClearEraserHover();
  pdfEraser_.pdfEraserHoverValid = true;
  pdfEraser_.pdfEraserHoverView = v;
  const gfx::Point w = worldFromView(v);
  const std::optional<VXMPdfErasableHit> hit = m->erasableAnnotationAtWorldX(w.x, w.y, vxm_pdfEraserToleranceWorld());
  const int64_t page = hit ? hit->annotation.pageIndex : -1, obj = hit ? hit->annotation.objNum : 0;
  pdfEraser_.pdfEraserHitValid = hit.has_value();
  pdfEraser_.pdfEraserHitRect = hit ? vxmRectOf(hit->annotation.rect) : gfx::Rect{};
  pdfEraser_.pdfEraserHitShape = hit ? hit->shape : std::string();
  pdfEraser_.pdfEraserHitWidth = hit ? hit->shapeWidth : 0;
  pdfEraser_.pdfEraserHitFilled = hit && hit->shapeFilled;
  // The outline is fetched only when the page or object changes; moving within one annotation
  // keeps the built path. Leaving it also counts as a change and drops the path.
  if (page != pdfEraser_.pdfEraserHitPage || obj != pdfEraser_.pdfEraserHitObj) {
    pdfEraser_.pdfEraserHitPage = page;
    pdfEraser_.pdfEraserHitObj = obj;
    pdfEraser_.pdfEraserHitPath.reset();
    pdfEraser_.pdfEraserHitPathValid = false;
    if (hit) {
      for (const std::vector<double>& run : m->erasableAnnotationOutlineForPageIndex(page, obj)) {
        // A run is a flat list of x, y pairs, so fewer than 4 numbers cannot make a segment.
        if (run.size() < 4) continue;
        pdfEraser_.pdfEraserHitPath.moveTo(run[0], run[1]);
        // The bound drops an unpaired last number: 7 values give three points.
        for (size_t i = 2; i + 1 < run.size(); i += 2) pdfEraser_.pdfEraserHitPath.lineTo(run[i], run[i + 1]);
        if (pdfEraser_.pdfEraserHitShape == "quads") pdfEraser_.pdfEraserHitPath.close();
        pdfEraser_.pdfEraserHitPathValid = true;
      }
    }
  }
  setNeedsRender();
}

void VXMSkiaView::drawPdfEraserHover(gfx::Canvas* c, const gfx::Matrix& M) {
  if (!pdfEraser_.pdfEraserHitValid || activeTool != "pdferaser") return;
  const double u = vxmPdfPixelWorld(M, 1);
  // A hairline or zero width still counts as one pixel, so the glow stays visible at any zoom.
  const double w = std::max(pdfEraser_.pdfEraserHitWidth, u);
  gfx::Paint glow = vxmPdfStroke(0.95, 0.3, 0.25, 0.35, w + 7 * u);
  gfx::Paint core = vxmPdfStroke(0.85, 0.15, 0.12, 0.95, std::max(w, 1.5 * u));
  for (gfx::Paint* p : {&glow, &core}) {
    p->setStrokeCap(gfx::StrokeCap::Round);
    p->setStrokeJoin(gfx::StrokeJoin::Round);
  }
  const gfx::Paint tint = vxmPdfFill(0.95, 0.3, 0.25, 0.18);
  const gfx::Paint thin = vxmPdfStroke(0.85, 0.15, 0.12, 0.95, 1.5 * u);
  const std::string& shape = pdfEraser_.pdfEraserHitShape.empty() ? std::string("rect") : pdfEraser_.pdfEraserHitShape;
  if ((shape == "ink" || shape == "line") && pdfEraser_.pdfEraserHitPathValid) {
    c->drawPath(pdfEraser_.pdfEraserHitPath, glow);
    c->drawPath(pdfEraser_.pdfEraserHitPath, core);
    return;
  }
  if (shape == "quads" && pdfEraser_.pdfEraserHitPathValid) {
    c->drawPath(pdfEraser_.pdfEraserHitPath, tint);
    c->drawPath(pdfEraser_.pdfEraserHitPath, thin);
    return;
  }
  const gfx::Rect& r = pdfEraser_.pdfEraserHitRect;
  if (shape == "square" || shape == "circle") {
    // The outline runs half a stroke width inside the rectangle, so the annotation's own stroke
    // ends at its edge: 100 wide with a width of 4 gives a 96 wide line. If nothing is left after
    // the inset, the rounded box below is drawn instead.
    const double in = std::max(pdfEraser_.pdfEraserHitWidth, 0.0) / 2;
    const gfx::Rect line = r.outset(-in, -in);
    if (vxmHasArea(line)) {
      gfx::Path p;
      if (shape == "circle")
        p.addOval(line);
      else
        p.addRect(line);
      if (pdfEraser_.pdfEraserHitFilled) c->drawPath(p, tint);
      c->drawPath(p, glow);
      c->drawPath(p, core);
      return;
    }
  }
  if (!vxmHasArea(r)) return;
  c->drawRoundRect(r, 4 * u, 4 * u, tint);
  c->drawRoundRect(r, 4 * u, 4 * u, thin);
}

void VXMSkiaView::drawPdfEraserRing(gfx::Canvas* c) {
  if (!pdfEraser_.pdfEraserHoverValid || activeTool != "pdferaser") return;
  const double bs = backingScale();
  // The ring is drawn in device pixels, not world units, so its size ignores zoom: at a backing
  // scale of 2, view point (10, 20) becomes (20, 40) and the radius 14.
  const gfx::Point at{pdfEraser_.pdfEraserHoverView.x * bs, pdfEraser_.pdfEraserHoverView.y * bs};
  gfx::Paint white = vxmPdfStroke(1, 1, 1, 235 / 255.0, 2.5 * bs);
  gfx::Paint black = vxmPdfStroke(0, 0, 0, 200 / 255.0, bs);
  // The wider white goes first, leaving a light rim on both sides of the black line.
  c->drawCircle(at, 7 * bs, white);
  c->drawCircle(at, 7 * bs, black);
}
