// Find highlights and the PDF drawing markups: the find hits are tinted over
// the pages; "pdfpencil", "pdfpen", "pdfline", "pdfsquare" and "pdfcircle"
// draw an annotation with one drag (one model step at release), and an armed
// redaction area reports one dragged rectangle to the controller instead.
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/pdf_text_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "platform/qt/user_defaults.h"

// The callback sits in a function-local static, so every view in the process shares one, and
// assigning through the returned reference replaces it for all of them. It is empty until somebody
// sets it, hence the test before it is called.
std::function<void()>& VXMSkiaView::pdfMarkupsChangedNotifier() {
  static std::function<void()> notify;
  return notify;
}

namespace {

// Reads the settings afresh on each call, so a new colour or width shows in the very next preview
// and stroke. A null store means the standard defaults; a missing width goes in as 0 and is left
// to pen_markup_style.
VXMPenMarkupStyle currentPenStyle(platform::UserDefaults* store) {
  platform::UserDefaults& d = store ? *store : platform::UserDefaults::standard();
  return pen_markup_style(d.string("VXMPdfPenColor"), d.real("VXMPdfPenWidth").value_or(0));
}

bool isFreehandMarkupTool(const std::string& t) { return t == "pdfpencil" || t == "pdfpen"; }

}  // namespace

void VXMSkiaView::setPdfFindHighlightsAll(const std::vector<gfx::Rect>& all, const std::vector<gfx::Rect>& current) {
  // Nothing was shown and nothing is to be shown, so no repaint is asked for.
  if (all.empty() && current.empty() && pdfFindHighlightsAll.empty() && pdfFindHighlightsCurrent.empty()) return;
  // Stepping to the next hit keeps the hits: they are not joined again.
  if (all != pdfFindHighlightsAll) {
    pdfFindHighlightsAll = all;
    pdfFindHighlightsJoined = vxmPdfJoinLineRects(all);
  }
  pdfFindHighlightsCurrent = current;
  setNeedsRender();
}

void VXMSkiaView::drawPdfFindHighlights(gfx::Canvas* c, const gfx::Matrix& M) {
  if ((pdfFindHighlightsAll.empty() && pdfFindHighlightsCurrent.empty()) || !pdfModel()) return;
  const double px = vxmPdfPixelWorld(M, 1);
  // The hits out of view are left out.
  if (!pdfFindHighlightsAll.empty()) vxmPdfFillRects(c, pdfFindHighlightsJoined, vxmPdfFill(1.0, 0.86, 0.20, 0.38));
  if (!pdfFindHighlightsCurrent.empty()) {
    // All rectangles of the current hit go into one winding path, so places where they overlap are
    // tinted once. Drawn one by one, the 0.55 alpha would build up there.
    gfx::Path cur;
    cur.setFillType(gfx::FillType::Winding);
    for (const gfx::Rect& r : pdfFindHighlightsCurrent) cur.addRect(r);
    c->drawPath(cur, vxmPdfFill(1.0, 0.62, 0.05, 0.55));
    // The width is multiplied by the world size of one pixel, which keeps the outline at 1.5
    // pixels at any zoom.
    c->drawPath(cur, vxmPdfStroke(0.85, 0.38, 0.0, 0.95, 1.5 * px));
  }
}

// Decides whether the markup handlers take the mouse at all: null sends the press elsewhere. An
// armed redaction area counts under any tool.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfMarkupModel() const {
  const std::string& t = activeTool;
  const bool tool = t == "pdfpencil" || t == "pdfpen" || t == "pdfsquare" || t == "pdfcircle" || t == "pdfline";
  return pdfMarkup_.pdfRedactArmed || tool ? pdfModel() : nullptr;
}

void VXMSkiaView::armPdfRedactArea(bool armed) {
  if (armed == pdfMarkup_.pdfRedactArmed) return;
  pdfMarkup_.pdfRedactArmed = armed;
  // Disarming in the middle of a drag abandons it, so its release reports nothing.
  if (!armed && pdfMarkup_.pdfMarkupDragging) vxm_pdfMarkupClear();
  renderNow();
}

// The anchor and the current point keep their old values; they are read only while a drag runs,
// and the mouse-down sets both before it starts one.
void VXMSkiaView::vxm_pdfMarkupClear() {
  pdfMarkup_.pdfMarkupDragging = false;
  pdfMarkup_.pdfMarkupPage = -1;
  pdfMarkup_.pdfMarkupInk.clear();
  renderNow();
}

bool VXMSkiaView::vxm_pdfMarkupMouseDown(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfMarkupModel();
  if (!m) return false;
  const int page = m->pageIndexAtWorldX(w.x, w.y);
  // A press beside the pages is still consumed, but no drag starts from it.
  if (page < 0) {
    vxm_pdfMarkupClear();
    return true;
  }
  pdfMarkup_.pdfMarkupPage = page;
  pdfMarkup_.pdfMarkupAnchor = pdfMarkup_.pdfMarkupCur = w;
  pdfMarkup_.pdfMarkupInk.assign(1, w);
  pdfMarkup_.pdfMarkupDragging = true;
  renderNow();
  return true;
}

bool VXMSkiaView::vxm_pdfMarkupMouseDragged(gfx::Point w) {
  if (!pdfMarkup_.pdfMarkupDragging) return false;
  pdfMarkup_.pdfMarkupCur = w;
  if (isFreehandMarkupTool(activeTool)) {
    const double dx = pdfMarkup_.pdfMarkupInk.empty() ? 0 : w.x - pdfMarkup_.pdfMarkupInk.back().x;
    const double dy = pdfMarkup_.pdfMarkupInk.empty() ? 0 : w.y - pdfMarkup_.pdfMarkupInk.back().y;
    // Points closer than 1.5 world units to the last stored one are dropped (2.25 is 1.5 squared).
    // From (10, 10), a move to (11, 11) gives 2 and is skipped; (11.2, 11.2) gives 2.88 and is
    // kept.
    if (pdfMarkup_.pdfMarkupInk.empty() || dx * dx + dy * dy >= 2.25) pdfMarkup_.pdfMarkupInk.push_back(w);
  }
  renderNow();
  return true;
}

bool VXMSkiaView::vxm_pdfMarkupMouseUp(gfx::Point w) {
  if (!pdfMarkup_.pdfMarkupDragging) return false;
  VXMPdfCanvasCalls* m = vxm_pdfMarkupModel();
  // What the release needs is copied out first and the drag state reset, so a repaint or callback
  // further down finds no drag running.
  const int64_t page = pdfMarkup_.pdfMarkupPage;
  const std::string tool = activeTool;
  const gfx::Point a = pdfMarkup_.pdfMarkupAnchor;
  std::vector<gfx::Point> ink = pdfMarkup_.pdfMarkupInk;
  pdfMarkup_.pdfMarkupCur = w;
  pdfMarkup_.pdfMarkupDragging = false;
  pdfMarkup_.pdfMarkupInk.clear();
  pdfMarkup_.pdfMarkupPage = -1;
  // Arming lasts for one release, even if the drag was too small to report. This path returns
  // before any annotation is added.
  if (pdfMarkup_.pdfRedactArmed) {
    pdfMarkup_.pdfRedactArmed = false;
    renderNow();
    const double dx = w.x - a.x, dy = w.y - a.y;
    // Both sides must exceed 1 world unit. The drag may run in any direction: from (50, 40) to
    // (20, 10) reports x 20, y 10 and a size of 30 by 30.
    if (page >= 0 && std::fabs(dx) > 1 && std::fabs(dy) > 1 && onPdfRedactArea)
      onPdfRedactArea(int(page), std::min(a.x, w.x), std::min(a.y, w.y), std::fabs(dx), std::fabs(dy));
    return true;
  }
  if (!m || page < 0) {
    renderNow();
    return true;
  }
  const double r = kVXMPdfMarkupRed, g = kVXMPdfMarkupGreen, b = kVXMPdfMarkupBlue, width = kVXMPdfMarkupWidth;
  if (isFreehandMarkupTool(tool)) {
    // The release point ends the stroke unless it is already the last one stored. A plain click
    // holds a single point, which is doubled here so that the stroke has two.
    if (ink.size() <= 1 || !(ink.back().x == w.x && ink.back().y == w.y)) ink.push_back(w);
    if (ink.size() >= 2) {
      std::vector<std::array<double, 2>> points;
      if (tool == "pdfpen") {
        const VXMPenMarkupStyle pen = currentPenStyle(pdfPenDefaults);
        // Only the pen is smoothed and takes the user's colour and width; the preview smooths the
        // same way, so the stroke keeps its shape at release.
        for (const gfx::Point& p : smooth_ink_points(ink)) points.push_back({p.x, p.y});
        m->addInkOnPage(page, points, pen.red, pen.green, pen.blue, pen.width);
      } else {
        for (const gfx::Point& p : ink) points.push_back({p.x, p.y});
        m->addInkOnPage(page, points, r, g, b, width);
      }
    }
  } else if (tool == "pdfline") {
    m->addLineOnPage(page, a.x, a.y, w.x, w.y, r, g, b, width);
  } else if (tool == "pdfcircle") {
    m->addCircleOnPage(page, a.x, a.y, w.x, w.y, r, g, b, width);
  } else {
    // This can only be "pdfsquare": vxm_pdfMarkupModel returned a model, and the other four tools
    // were handled above.
    m->addSquareOnPage(page, a.x, a.y, w.x, w.y, r, g, b, width);
  }
  renderNow();
  if (pdfMarkupsChangedNotifier()) pdfMarkupsChangedNotifier()();
  return true;
}

void VXMSkiaView::drawPdfMarkupPreview(gfx::Canvas* c, const gfx::Matrix&) {
  if (!pdfMarkup_.pdfMarkupDragging) return;
  // Widths here are plain world units with no pixel scaling, so the preview grows with the zoom
  // like the page under it.
  gfx::Paint stroke = vxmPdfStroke(0.85, 0.10, 0.10, 1.0, 2);
  stroke.setStrokeCap(gfx::StrokeCap::Round);
  stroke.setStrokeJoin(gfx::StrokeJoin::Round);
  if (activeTool == "pdfpen") {
    const VXMPenMarkupStyle pen = currentPenStyle(pdfPenDefaults);
    stroke.setColor4f({float(pen.red), float(pen.green), float(pen.blue), 1});
    stroke.setStrokeWidth(pen.width);
  }
  const gfx::Rect box = gfx::Rect::LTRB(pdfMarkup_.pdfMarkupAnchor.x, pdfMarkup_.pdfMarkupAnchor.y,
                                        pdfMarkup_.pdfMarkupCur.x, pdfMarkup_.pdfMarkupCur.y)
                            .sorted();
  // Tested before the tool, as in the mouse-up, so the preview shows a redaction box even when a
  // drawing tool is active.
  if (pdfMarkup_.pdfRedactArmed) {
    c->drawRect(box, vxmPdfFill(0, 0, 0, 0.55));
    gfx::Paint edge = stroke;
    edge.setColor4f({0, 0, 0, 1});
    c->drawRect(box, edge);
    return;
  }
  if (isFreehandMarkupTool(activeTool)) {
    if (pdfMarkup_.pdfMarkupInk.size() < 2) return;
    const std::vector<gfx::Point> pts =
        activeTool == "pdfpen" ? smooth_ink_points(pdfMarkup_.pdfMarkupInk) : pdfMarkup_.pdfMarkupInk;
    gfx::Path line;
    line.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
    c->drawPath(line, stroke);
    return;
  }
  if (activeTool == "pdfline") return c->drawLine(pdfMarkup_.pdfMarkupAnchor, pdfMarkup_.pdfMarkupCur, stroke);
  if (activeTool == "pdfcircle") return c->drawOval(box, stroke);
  c->drawRect(box, stroke);
}
