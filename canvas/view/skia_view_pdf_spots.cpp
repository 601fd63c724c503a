// PDF form-field hover and signature spots: the field under the pointer is
// outlined, and in fill-and-sign mode with "pdffillselect" the places to
// sign on the visible pages show as chips; a click on one tells the
// controller where to sign. Spots are fetched once per viewport (whole
// units) and content revision.
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"

void VXMSkiaView::vxm_pdfUpdateFormHoverAtView(VXMViewPoint v) {
  VXMPdfCanvasCalls* m = pdfModel();
  const bool pdfSelectTool = vxmToolIsPdfSelection(activeTool);
  // No field is outlined during a text or markup drag. Selection tools get the hover only when
  // vxm_pdfFormFillModel gives a model.
  if (!m || pdfTextDragging || pdfMarkup_.pdfMarkupDragging || (pdfSelectTool && !vxm_pdfFormFillModel()))
    return vxm_pdfClearFormHover();
  const gfx::Point w = worldFromView(v);
  const gfx::Rect r = vxmRectOf(m->formFieldRectInWorldAtWorldX(w.x, w.y));
  // An empty rectangle stands for no field under the pointer.
  const bool valid = !(r == gfx::Rect{});
  // Runs on pointer moves, so a repaint is asked for only when the field or its rectangle differs.
  if (valid != pdfForms_.pdfFormHoverValid || !(r == pdfForms_.pdfFormHoverRect)) {
    pdfForms_.pdfFormHoverValid = valid;
    pdfForms_.pdfFormHoverRect = r;
    setNeedsRender();
  }
}

void VXMSkiaView::vxm_pdfClearFormHover() {
  if (!pdfForms_.pdfFormHoverValid) return;
  pdfForms_.pdfFormHoverValid = false;
  pdfForms_.pdfFormHoverRect = {};
  setNeedsRender();
}

void VXMSkiaView::drawPdfFormHover(gfx::Canvas* c, const gfx::Matrix& M) {
  if (!pdfForms_.pdfFormHoverValid || !pdfModel()) return;
  const double u = vxmPdfPixelWorld(M, 1);
  c->drawRect(pdfForms_.pdfFormHoverRect, vxmPdfFill(0.3, 0.55, 1.0, 0.22));
  c->drawRect(pdfForms_.pdfFormHoverRect, vxmPdfStroke(0.2, 0.48, 0.95, 0.95, 1.5 * u));
}

bool VXMSkiaView::vxm_pdfSigSpotsArmed() const {
  return pdfModel() && pdfFillSignMode && activeTool == "pdffillselect";
}

void VXMSkiaView::vxm_pdfRefreshSigSpots(bool render) {
  VXMPdfCanvasCalls* m = pdfModel();
  const svgscene::Rect vis = visibleWorldRect();
  if (vxm_pdfSigSpotsArmed() && !vis.empty()) {
    const gfx::Rect visible = gfx::Rect::LTRB(vis.xmin, vis.ymin, vis.xmax, vis.ymax);
    const std::string key = vxmPdfSigSpotKey(visible, m->contentRevision());
    // The key is compared, not the list, so an area without any spots is not searched again on
    // each pointer move.
    if (key == pdfSigSpotsKey) return;
    pdfSigSpots = m->signatureSpotsInWorldRect(vxmLayoutOf(visible));
    pdfSigSpotsKey = key;
    // The index pointed into the old list, so it cannot be kept.
    pdfSigSpotHoverIndex = -1;
    if (render) setNeedsRender();
    return;
  }
  // With render set, the full clear also disarms a spot and reports that. Without it only the
  // list, key and hover go; the armed spot stays, and there is neither a repaint nor a callback.
  if (render) return vxm_pdfClearSigSpots();
  pdfSigSpots.clear();
  pdfSigSpotsKey.clear();
  pdfSigSpotHoverIndex = -1;
}

// Where spots overlap, the first in the list wins; -1 means none.
int64_t VXMSkiaView::vxm_pdfSigSpotIndexAtWorld(gfx::Point w) const {
  for (size_t i = 0; i < pdfSigSpots.size(); ++i)
    if (vxmRectOf(pdfSigSpots[i].rect).contains(w)) return int64_t(i);
  return -1;
}

void VXMSkiaView::vxm_pdfClearSigSpots() {
  if (pdfSigSpots.empty() && pdfSigSpotsKey.empty() && pdfSigSpotHoverIndex < 0 && !pdfSigSpotArmed) return;
  // Remembered before the reset, so the callback runs last, with the state already cleared, and
  // only if a spot was armed.
  const bool wasArmed = pdfSigSpotArmed;
  pdfSigSpots.clear();
  pdfSigSpotsKey.clear();
  pdfSigSpotHoverIndex = -1;
  pdfSigSpotArmed = false;
  pdfSigSpotArmedRect = {};
  setNeedsRender();
  if (wasArmed && onNativePdfSignSpotsDisarmed) onNativePdfSignSpotsDisarmed();
}

void VXMSkiaView::vxm_pdfClearSigSpotHover() {
  if (pdfSigSpotHoverIndex < 0) return;
  pdfSigSpotHoverIndex = -1;
  setNeedsRender();
}

void VXMSkiaView::armPdfSigSpotAtWorldRect(const gfx::Rect& r) {
  // Written as a negated comparison so that a NaN side is turned away along with zero and negative
  // ones.
  if (!(r.width() > 0) || !(r.height() > 0)) return;
  pdfSigSpotArmed = true;
  pdfSigSpotArmedRect = r;
  setNeedsRender();
}

// Disarms without calling onNativePdfSignSpotsDisarmed, unlike vxm_pdfClearSigSpots.
void VXMSkiaView::clearPdfSigSpotArm() {
  if (!pdfSigSpotArmed) return;
  pdfSigSpotArmed = false;
  pdfSigSpotArmedRect = {};
  setNeedsRender();
}

void VXMSkiaView::vxm_pdfUpdateSigSpotHoverAtView(VXMViewPoint v) {
  if (!vxm_pdfSigSpotsArmed()) return vxm_pdfClearSigSpots();
  // Must come before the lookup, since it may replace the list that the index refers to.
  vxm_pdfRefreshSigSpots(true);
  const int64_t i = vxm_pdfSigSpotIndexAtWorld(worldFromView(v));
  if (i != pdfSigSpotHoverIndex) {
    pdfSigSpotHoverIndex = i;
    setNeedsRender();
  }
}

bool VXMSkiaView::vxm_pdfSigSpotMouseDownAtWorld(gfx::Point w) {
  if (!vxm_pdfSigSpotsArmed()) return false;
  vxm_pdfRefreshSigSpots(true);
  const int64_t i = vxm_pdfSigSpotIndexAtWorld(w);
  // A press beside the spots, or with nobody listening, is left to the other handlers.
  if (i < 0 || !onNativePdfSignSpotClicked) return false;
  // A copy, because the callback below may cause a refresh that replaces the list.
  const VXMPdfSignatureSpot spot = pdfSigSpots[size_t(i)];
  QVariantMap dict = vxmPdfSpotMap(spot);
  dict["screenRect"] = vxmPdfRectMap(screenRectFromWorldRect(vxmRectOf(spot.rect)));
  // Armed before the callback, so a listener that disarms the spot at once has the last word.
  armPdfSigSpotAtWorldRect(vxmRectOf(spot.rect));
  onNativePdfSignSpotClicked(dict);
  return true;
}

namespace {

// The armed spot is recognised on whole units, so small differences after a new fetch do not
// matter: left edges of 10.2 and 10.4 both become 10.
gfx::Rect integralRect(const gfx::Rect& r) { return r.roundOut(); }

void drawSigSpotChip(gfx::Canvas* c, const gfx::TypefaceRef& face, const gfx::Rect& spot,
                     const VXMPdfSignatureSpot& dict, double u, bool armed) {
  const std::string label = armed ? "Choose a signature" : dict.digital ? "Sign (field)" : "Sign";
  const double size = 11 * u;
  const double w = vxmPdfTextWidth(face, size, label) + 2 * 6 * u, h = size + 2 * 4 * u;
  // The chip sits 5 pixels above the spot, or below it if it would cross the world's top edge.
  // With u = 1 the height is 11 + 8 = 19, so a spot at top 20 gives -4 and the chip moves under
  // it.
  double top = spot.top - 5 * u - h;
  if (top < 0) top = spot.bottom + 5 * u;
  const gfx::Rect chip = gfx::Rect::XYWH(spot.left, top, w, h);
  c->drawRoundRect(chip, 3 * u, 3 * u, vxmPdfFill(0.2, 0.48, 0.95, 0.92));
  gfx::Paint white(0xFFFFFFFF);
  white.setAntiAlias(true);
  // The text is placed by its baseline, taken as 0.8 of the size below the top padding.
  vxmPdfDrawText(c, face, size, label, {spot.left + 6 * u, top + 4 * u + 0.8 * size}, white);
}

}  // namespace

void VXMSkiaView::drawPdfSigSpots(gfx::Canvas* c, const gfx::Matrix& M) {
  if (pdfSigSpots.empty() || !vxm_pdfSigSpotsArmed()) return;
  const double u = vxmPdfPixelWorld(M, 1);
  // Without a font manager the face is null: the outlines are still drawn, only the chips are left
  // out.
  const gfx::TypefaceRef face = fontMgr() ? vxmPdfNamedTypeface("Helvetica", 400, false) : nullptr;
  for (size_t i = 0; i < pdfSigSpots.size(); ++i) {
    const gfx::Rect r = vxmRectOf(pdfSigSpots[i].rect);
    if (!vxmHasArea(r)) continue;
    // Matched by rectangle and not by index, because a new fetch can change the order of the
    // spots.
    const bool armed = pdfSigSpotArmed && integralRect(r) == integralRect(pdfSigSpotArmedRect);
    const bool hovered = int64_t(i) == pdfSigSpotHoverIndex;
    const bool lit = armed || hovered;
    if (lit) c->drawRect(r, vxmPdfFill(0.3, 0.55, 1.0, armed ? 0.24 : 0.16));
    const gfx::Paint line = vxmPdfStroke(0.2, 0.48, 0.95, lit ? 0.95 : 0.7, (armed ? 2.5 : hovered ? 2 : 1.5) * u);
    gfx::Path outline;
    outline.addRect(r);
    if (armed)
      c->drawPath(outline, line);
    else
      vxmPdfStrokeDashed(c, outline, line, 5 * u, 3.5 * u);
    if (lit && face) drawSigSpotChip(c, face, r, pdfSigSpots[i], u, armed);
  }
}
