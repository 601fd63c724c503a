// PDF text selection, caret and markup: presses, multi-clicks and drags
// select the page's own glyphs through the model (which holds the selection
// and caret), the markup tools mark what a drag selected, the arrows walk
// the glyphs of a page, and the selection, the caret and the frame of the
// edited block are drawn over the page. Typing runs merge keystrokes that
// follow each other within 2 seconds into one "Typing" step.
#include <QPalette>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "canvas/core/pdf_text_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "gfx/surface.h"
#include "platform/tolvendi/logger.h"

namespace {

// Messages are built in a fixed buffer: snprintf cuts off whatever goes past 319 characters and
// still ends the string. Arguments must match the format exactly, which is why callers cast their
// indices to long for %ld.
void pdfTextLog(const char* fmt, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, fmt, args...);
  tolvendi::ALog.log_info(buf);
}

bool pdfTextSelectTool(const std::string& t) { return t == "text" || vxmToolIsPdfTextMarkup(t); }

// The steady clock does not jump when the wall clock is set, but it has no meaningful zero, so
// only the difference between two readings counts. It serves when pdfTypingClock is not set.
double pdfTextSteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The dash boxes drawn a side at a time into images at whole device pixels
// under M, kept in the memo; false (and nothing kept) where the matrix
// turns or an image would be too large.
bool pdfTextDrawDashSides(VXMPdfToolState::TextFrameMemo& memo, const std::vector<gfx::Rect>& boxes,
                          const gfx::Matrix& M, const gfx::Rect& near, double h, double period,
                          const gfx::Paint& fill) {
  // The memo is invalidated first, so an early return below leaves no half-built frame behind;
  // drawPdfTextFrame then fills the boxes directly.
  memo.sides.clear();
  memo.sidesValid = false;
  if (!M.isScaleTranslate() || !M.isFinite()) return false;
  for (const std::vector<gfx::Rect>& side : vxmPdfDashBoxSides(boxes, memo.outlined, h, period)) {
    if (side.empty()) continue;
    gfx::Rect all = side.front();
    for (const gfx::Rect& b : side) all.join(b);
    const gfx::Rect d = M.mapRect(all);
    // The size test has to come before the casts to int, because converting a double outside the
    // range of int is undefined. The comma expression drops the sides already made and returns
    // false.
    if (!d.isFinite() || d.width() > 16384 || d.height() > 16384) return memo.sides.clear(), false;
    // Bounds grow to whole pixels plus one on each edge, which leaves room for antialiased edges.
    // With d.left = 10.3 and d.right = 20.6, x0 is 9 and w is 22 - 9 = 13.
    const int x0 = int(std::floor(d.left)) - 1, y0 = int(std::floor(d.top)) - 1;
    const int w = int(std::ceil(d.right)) + 1 - x0, hgt = int(std::ceil(d.bottom)) + 1 - y0;
    // The product is taken in double so that it cannot overflow int. The limit is 4194304 pixels:
    // an image 16384 wide may be 256 high, but not 257.
    if (double(w) * hgt > double(4 << 20)) return memo.sides.clear(), false;
    gfx::ImageRef image = gfx::drawnImage(x0, y0, w, hgt, [&](gfx::Canvas* sc) {
      sc->concat(M);
      gfx::Path p;
      // All boxes of a side go into one path with winding fill, so where two overlap, the
      // translucent colour is laid once and no hole appears, as even-odd filling would leave.
      p.setFillType(gfx::FillType::Winding);
      for (const gfx::Rect& b : side) p.addRect(b);
      sc->drawPath(p, fill);
    });
    if (!image) return memo.sides.clear(), false;
    memo.sides.push_back({std::move(image), x0, y0});
  }
  // Set only after all sides succeeded. A list without sides is valid too: it means that no dash
  // lies near the view. The matrix and view rectangle stored here are what drawPdfTextFrame
  // compares before it reuses the images.
  memo.sidesValid = true;
  memo.sidesMatrix = M;
  memo.sidesNear = near;
  return true;
}

}  // namespace

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfTextSelectModel() const {
  return pdfTextSelectTool(activeTool) ? pdfModel() : nullptr;
}

// The text and markup tools get the model wherever the point is. The three selection tools get it
// only when the model reports text near the point, and any other tool gets null.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfTextGestureModelAtWorld(gfx::Point w) const {
  if (VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel()) return m;
  if (activeTool != "select" && activeTool != "pdfannotselect" && activeTool != "pdfreadselect") return nullptr;
  VXMPdfCanvasCalls* m = pdfModel();
  return m && m->hasTextNearWorldX(w.x, w.y, 80, 100) ? m : nullptr;
}

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfTextLiveModel() const { return pdfModel(); }

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfTextMarkupModel() const {
  return vxmToolIsPdfTextMarkup(activeTool) ? pdfModel() : nullptr;
}

// Granularity is what vxm_pdfTextMouseDown chose: 1 for words, 3 for blocks, 4 for paragraphs.
// With 0, a plain drag, nothing is widened here. The model is not told of the new range; that
// takes a call to vxm_pdfTextPushRange.
void VXMSkiaView::vxm_pdfTextExtendByUnitToPage(int64_t page, int64_t glyph) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m || glyph < 0) return;
  VXMGlyphRange unit;
  switch (pdfText.granularity) {
    case 4: unit = m->paragraphRangeForPageIndex(page, glyph); break;
    case 3: unit = m->blockRangeForPageIndex(page, glyph); break;
    case 1: unit = m->wordRangeForPageIndex(page, glyph); break;
    default: return;
  }
  vxmPdfExtendByUnit(pdfText, page, unit.location, unit.length);
}

// Copies the gesture to the model. One negative index among the four is enough to clear the
// selection instead. A range and a caret exclude each other, so the caret is removed with the
// range set, and the tick comes last because it reads both back from the model.
void VXMSkiaView::vxm_pdfTextPushRange() {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return;
  const VXMPdfTextGesture& g = pdfText;
  if (g.page >= 0 && g.anchor >= 0 && g.focusPage >= 0 && g.focus >= 0) {
    m->setTextSelectionFromPage(g.page, g.anchor, g.focusPage, g.focus);
    m->setTextCaretPageIndex(g.page, -1);
  } else {
    m->setTextSelectionFromPage(-1, -1, -1, -1);
  }
  setNeedsRender();
  vxm_pdfEmitTextSelTick(m);
}

void VXMSkiaView::vxm_pdfTextClearSelection() {
  vxm_pdfTextEndTypingRun();
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return;
  // Without an anchor, a later Shift-press has nothing to extend and is handled as an ordinary
  // press.
  pdfText.page = pdfText.anchor = pdfText.focusPage = pdfText.focus = -1;
  pdfTextDragging = false;
  m->setTextSelectionFromPage(-1, -1, -1, -1);
  m->setTextCaretPageIndex(0, -1);
  vxm_pdfEmitTextSelTick(m);
  renderNow();
}

// Reports a change once: the state is compared with the last one reported, and an equal one
// returns silently. The caret is part of the comparison although the callback does not receive it,
// so moving a bare caret from 3 to 4 still calls back, with has = false and an empty range.
void VXMSkiaView::vxm_pdfEmitTextSelTick(VXMPdfCanvasCalls* m) {
  if (!onNativeTextEditSelChanged || !m) return;
  const bool has = m->hasTextSelection();
  const VXMGlyphRange r = has ? m->textSelectionGlyphRange() : VXMGlyphRange{};
  const int64_t caret = m->textCaretIndex();
  const int64_t caretPage = caret >= 0 ? m->textCaretPageIndex() : -1;
  const int64_t a = int64_t(r.location), b = int64_t(r.location + r.length);
  if (pdfSelSigValid && pdfSelSigHas == has && pdfSelSigA == a && pdfSelSigB == b && pdfSelSigCaret == caret &&
      pdfSelSigCaretPage == caretPage)
    return;
  // The new state is stored before the callback runs, so a nested tick with nothing changed
  // returns at the comparison above.
  pdfSelSigValid = true;
  pdfSelSigHas = has, pdfSelSigA = a, pdfSelSigB = b, pdfSelSigCaret = caret, pdfSelSigCaretPage = caretPage;
  onNativeTextEditSelChanged(has, r.length, r.location, r.location + r.length);
}

// Returns whether a markup tool with a model was there to handle the request, not whether anything
// was marked. The selection is cleared in success and failure alike, so the next drag starts
// afresh.
bool VXMSkiaView::vxm_pdfTextMarkupCommitAnnouncingFailure(bool announce) {
  VXMPdfCanvasCalls* m = vxm_pdfTextMarkupModel();
  if (!m) return false;
  const VXMPdfMarkupStyle style = vxmPdfMarkupStyleForTool(activeTool);
  if (m->hasTextSelection()) {
    std::string reason;
    const int64_t done = m->addTextMarkupOverSelectionOfKind(style.kind, style.red, style.green, style.blue, &reason);
    if (done == 0 && announce)
      vxm_presentAlertTitled(vxmPdfCannotMarkTitle(activeTool), reason.empty() ? kVXMPdfCannotMarkFallback : reason);
  } else if (announce) {
    vxm_presentAlertTitled(vxmPdfNoTextHereTitle(activeTool), kVXMPdfNoTextHereMessage);
  }
  vxm_pdfTextClearSelection();
  return true;
}

// Takes a snapshot of the model's selection or caret, lets vxmPdfTextArrow decide the move, and
// writes the result back. A false return means the key was not used and nothing in the model was
// changed.
bool VXMSkiaView::vxm_pdfTextArrowKeyDown(int keyCode, Qt::KeyboardModifiers mods) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m || (mods & (Qt::ControlModifier | Qt::MetaModifier)) || (keyCode != 123 && keyCode != 124)) return false;
  VXMPdfArrowState st;
  st.hasSelection = m->hasTextSelection();
  if (st.hasSelection) {
    st.selPage = m->textSelectionPageIndex();
    const VXMGlyphRange r = m->textSelectionGlyphRange();
    st.selStart = int64_t(r.location);
    st.selEnd = int64_t(r.location + r.length);
  } else {
    st.caret = m->textCaretIndex();
    st.caretPage = st.caret >= 0 ? m->textCaretPageIndex() : -1;
  }
  const int64_t page = st.hasSelection ? st.selPage : st.caretPage;
  st.glyphCount = page >= 0 ? m->glyphCountForPageIndex(int(page)) : 0;
  // The model's range has a start and a length but does not say which end is moving. The anchor
  // and focus of the previous arrow press are therefore kept in the view and handed in again.
  st.navPage = pdfCaretNavPage, st.navAnchor = pdfCaretNavAnchor, st.navFocus = pdfCaretNavFocus;
  const VXMPdfArrowResult r = vxmPdfTextArrow(
      st, keyCode == 124, mods & Qt::ShiftModifier, mods & Qt::AltModifier,
      [m](int64_t p, int64_t from, int64_t dir) { return m->wordCaretOnPageIndex(p, from, dir); });
  if (!r.handled) return false;
  pdfCaretNavPage = r.page, pdfCaretNavAnchor = r.navAnchor, pdfCaretNavFocus = r.navFocus;
  // Exactly one of selection and caret is left set. The range goes over as start and length, so 4
  // to 9 becomes {4, 5}; selEnd must not be below selStart, or the unsigned length would wrap to a
  // huge value.
  if (r.selection) {
    m->setTextCaretPageIndex(r.page, -1);
    m->setTextSelectionPageIndex(r.page, {uint64_t(r.selStart), uint64_t(r.selEnd - r.selStart)});
  } else {
    m->setTextSelectionPageIndex(r.page, {0, 0});
    m->setTextCaretPageIndex(r.page, r.caret);
  }
  // An editing session on this page's text follows the caret or selection.
  if (pdfTextSession && !pdfTextSessionIsNew && pdfTextSessionPage == r.page) {
    pdfTextSessionLoc = r.selection ? r.selStart : r.caret;
    pdfTextSessionLen = r.selection ? r.selEnd - r.selStart : 0;
  }
  vxm_pdfEmitTextSelTick(m);
  renderNow();
  return true;
}

// Call this before an edit is applied, and vxm_pdfTextNoteTypingStepApplied after it. With the
// last step noted at 10.0 s in a live run, an edit at 11.5 s merges into it, while one at 13.0 s
// starts a new step.
void VXMSkiaView::vxm_pdfTextArmTypingCoalescing(VXMPdfCanvasCalls* m) {
  if (!m) return;
  const double t = pdfTypingClock ? pdfTypingClock() : pdfTextSteadySeconds();
  m->setTextEditCoalescesWithPreviousStep(vxmPdfTypingStepMerges(pdfTextTypingRunLive, pdfTextTypingRunLastAt, t));
  m->setTextEditCoalescedLabel(kVXMPdfTypingLabel);
}

void VXMSkiaView::vxm_pdfTextNoteTypingStepApplied() {
  pdfTextTypingRunLive = true;
  // The time must come from the same clock as in vxm_pdfTextArmTypingCoalescing, since the two
  // readings are subtracted from each other.
  pdfTextTypingRunLastAt = pdfTypingClock ? pdfTypingClock() : pdfTextSteadySeconds();
}

// Both halves are needed: the flag makes the next arming start a new step, and the model's switch
// covers an edit made without arming, which would otherwise join the typing before it.
void VXMSkiaView::vxm_pdfTextEndTypingRun() {
  pdfTextTypingRunLive = false;
  if (VXMPdfCanvasCalls* m = pdfModel()) m->setTextEditCoalescesWithPreviousStep(false);
}

// The cases are tried in order and the first that fits ends the press: new text in fill-and-sign
// mode, Shift extending, a multi-click unit, a caret on nearby text, a bare drag anchor, and last
// new text or a cleared selection.
void VXMSkiaView::vxm_pdfTextMouseDown(VXMPdfCanvasCalls* m, gfx::Point w, int clicks, bool shift, bool option) {
  if (pdfTextSession) vxm_pdfTextSessionCommitOrDrop();
  // A caret placed by the pointer stands before the glyph it was put at
  // (End may have left it after the glyph before).
  if (m) m->setTextEditAnchorsBack(false);
  if (pdfFillSignMode && activeTool == "text") {
    if (!vxm_pdfTextBeginNewAtWorld(w)) vxm_pdfTextClearSelection();
    return;
  }
  pdfTextPressWasExact = true;
  pdfTextDidDrag = false;
  // Only the unit state is reset here. Page and anchor must survive until the Shift case below,
  // which extends from them.
  pdfText.granularity = 0;
  pdfText.anchorHi = pdfText.anchorLo = -1;
  pdfTextPressWorld = w;
  pdfTextLog("[pdftext] mouseDown clicks=%ld shift=%d world=(%.2f,%.2f) tool=%s", long(clicks), shift ? 1 : 0, w.x,
             w.y, activeTool.c_str());
  int64_t page = -1, glyph = -1;
  // The anchor stays and only the focus moves. If no glyph is found, the old focus is kept and the
  // same range is pushed again. Granularity is 0 by now, so the drag that follows is not widened
  // to units.
  if (shift && pdfText.page >= 0 && pdfText.anchor >= 0) {
    if (m->textGlyphAtWorldX(w.x, w.y, &page, &glyph, true)) {
      pdfText.focusPage = page;
      pdfText.focus = glyph;
    }
    pdfTextDragging = true;
    vxm_pdfTextPushRange();
    return;
  }
  if (clicks > 1) {
    if (clicks == 2 && !option && !pdfFillSignMode && activeTool == "select" && vxm_pdfEnterTextEditAtWorld(w, m))
      return;
    if (m->textGlyphNearWorldX(w.x, w.y, &page, &glyph)) {
      // Two clicks take a word (1), or with Option a block (3); three or more take a paragraph
      // (4), with or without Option.
      const int64_t gran = clicks >= 3 ? 4 : option ? 3 : 1;
      const VXMGlyphRange unit = gran == 4   ? m->paragraphRangeForPageIndex(page, glyph)
                                 : gran == 3 ? m->blockRangeForPageIndex(page, glyph)
                                             : m->wordRangeForPageIndex(page, glyph);
      // An empty unit arms nothing, and the press goes on to the single-click cases.
      if (unit.length > 0) {
        pdfText.page = pdfText.focusPage = page;
        pdfText.anchor = pdfText.anchorLo = int64_t(unit.location);
        // Anchor and focus are inclusive glyph indices: a unit at 10 with length 5 gives 10 and
        // 14. The same ends go into anchorLo and anchorHi as the unit the drag started from.
        pdfText.focus = pdfText.anchorHi = int64_t(unit.location + unit.length) - 1;
        pdfText.granularity = gran;
        pdfTextDragging = true;
        vxm_pdfTextPushRange();
        pdfTextLog("[pdftext]   multi-click armed page=%ld range=%lu..%lu gran=%ld", long(page),
                   (unsigned long)pdfText.anchorLo, (unsigned long)pdfText.anchorHi, long(gran));
        return;
      }
    }
    tolvendi::ALog.log_info("[pdftext]   multi-click missed every glyph \u2014 falling through");
  }
  int64_t caret = -1;
  if (m->textCaretNearWorldX(w.x, w.y, &page, &glyph, &caret)) {
    pdfText.page = pdfText.focusPage = page;
    // The glyph is armed as both ends of a possible drag but not pushed, so a click without
    // movement shows no selection.
    pdfText.anchor = pdfText.focus = glyph;
    pdfTextDragging = true;
    m->setTextSelectionPageIndex(0, {0, 0});
    // Only the text and markup tools show a caret. The selection tools come here too, through
    // vxm_pdfTextGestureModelAtWorld, and keep just the drag anchor.
    if (vxm_pdfTextSelectModel()) {
      m->setTextCaretPageIndex(page, caret);
      // A caret after the clicked glyph types onto that glyph: its index is
      // also the next glyph's, which may start another line.
      m->setTextEditAnchorsBack(caret > glyph);
    } else {
      m->setTextCaretPageIndex(0, -1);
    }
    vxm_pdfEmitTextSelTick(m);
    renderNow();
    pdfTextLog("[pdftext]   single-click ON TEXT armed page=%ld glyph=%ld caret=%ld", long(page), long(glyph),
               long(caret));
    return;
  }
  if (m->textGlyphAtWorldX(w.x, w.y, &page, &glyph, true)) {
    pdfTextPressWasExact = false;
    pdfText.page = pdfText.focusPage = page;
    pdfText.anchor = pdfText.focus = glyph;
    pdfTextDragging = true;
    m->setTextCaretPageIndex(0, -1);
    vxm_pdfEmitTextSelTick(m);
    renderNow();
    pdfTextLog("[pdftext]   single-click OFF TEXT: no caret, drag anchor only (page=%ld)", long(page));
    return;
  }
  if (!vxm_pdfTextBeginNewAtWorld(w)) {
    if (vxmToolIsPdfTextMarkup(activeTool) && m->pageIndexAtWorldX(w.x, w.y) >= 0)
      vxm_presentAlertTitled(vxmPdfNoTextOnPageTitle(activeTool), kVXMPdfNoTextOnPageMessage);
    vxm_pdfTextClearSelection();
  }
}

// ---- Drawing ------------------------------------------------------------------

void VXMSkiaView::drawPdfTextSelection(gfx::Canvas* c, const gfx::Matrix& M) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m || !m->hasTextSelection()) return;
  const svgscene::Rect vis = visibleWorldRect();
  std::vector<gfx::Rect> rects;
  const int64_t first = m->textSelectionFirstPage(), last = m->textSelectionLastPage();
  // The test p >= 0 ends the loop at once when the model gives a negative first page.
  for (int64_t p = first; p >= 0 && p <= last; ++p) {
    const gfx::Rect band = vxmRectOf(m->bandRectInWorldForPageIndex(p));
    if (band.isEmpty()) continue;
    if (!vis.empty() && (band.bottom < vis.ymin || band.top > vis.ymax || band.right < vis.xmin || band.left > vis.xmax))
      continue;
    // Lines out of view draw nothing: a long selection is mostly out of sight.
    // The margin holds a strike or underline's round caps and a pixel.
    for (const pdfp::LayoutRect& r : m->highlightRectsForPageIndex(p, m->textSelectionGlyphRangeForPageIndex(p))) {
      const gfx::Rect g = vxmRectOf(r);
      const double k = 0.1 * std::fabs(g.height()) + 2 * vxmPdfPixelWorld(M);
      if (vis.empty() || (g.bottom + k >= vis.ymin && g.top - k <= vis.ymax && g.right + k >= vis.xmin &&
                          g.left - k <= vis.xmax))
        rects.push_back(g);
    }
  }
  if (rects.empty()) return;
  if (activeTool == "pdfstrikeout" || activeTool == "pdfunderline") {
    const bool strike = activeTool == "pdfstrikeout";
    for (const gfx::Rect& r : rects) {
      const double h = r.height();
      gfx::Paint line = strike ? vxmPdfStroke(0.85, 0.1, 0.1, 1, std::max(0.055 * h, 0.6))
                               : vxmPdfStroke(0.1, 0.55, 0.15, 1, std::max(0.055 * h, 0.6));
      line.setStrokeCap(gfx::StrokeCap::Round);
      const double y = r.top + (strike ? 0.55 : 0.87) * h;
      c->drawLine({r.left, y}, {r.right, y}, line);
    }
    return;
  }
  if (activeTool == "pdfhighlight") {
    vxmPdfFillRects(c, rects, vxmPdfFill(1, 1, 0, 0.45));
  } else {
    const uint32_t accent = organizeAccent();
    gfx::Paint fill(accent);
    fill.setAlphaf(0.33);
    fill.setAntiAlias(true);
    vxmPdfFillRects(c, rects, fill);
  }
}

void VXMSkiaView::drawPdfTextFrame(gfx::Canvas* c, const gfx::Matrix& M) {
  VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel();
  if (!m) return;
  int64_t page = -1, glyph = -1;
  const VXMGlyphRange sel = m->hasTextSelection() ? m->textSelectionGlyphRange() : VXMGlyphRange{};
  if (sel.length > 0) {
    page = m->textSelectionPageIndex();
    glyph = int64_t(sel.location);
  } else if (m->textCaretIndex() >= 0) {
    page = m->textCaretPageIndex();
    glyph = m->textCaretIndex();
    // After typing the caret follows the glyph before it: its frame is the
    // frame of the line being edited, also at that line's end.
    if (glyph > 0 && m->textEditAnchorsBackSet()) --glyph;
  }
  TextFrameMemo& memo = pdfTextFrameMemo;
  if (page < 0) {
    memo.valid = false;
    return;
  }
  const double u = vxmPdfPixelWorld(M);
  const gfx::Rect band = vxmRectOf(m->bandRectInWorldForPageIndex(page));
  const int64_t revision = m->contentRevision();
  // The frame is reused only while a drag lasts. Glyph, page, band, model or content revision
  // changing makes it stale, since each can move the block or choose another one.
  const bool same = pdfTextDragging && memo.valid && memo.model == m && memo.revision == revision &&
                    memo.page == page && memo.glyph == glyph && memo.band == band;
  if (!same) {
    // Outside a drag the memo stays invalid, so the next draw asks the model again.
    memo.valid = pdfTextDragging;
    memo.model = m;
    memo.revision = revision;
    memo.page = page;
    memo.glyph = glyph;
    memo.band = band;
    memo.frame = vxmRectOf(m->textFrameRectInWorldForPageIndex(page, glyph));
    // A pixel is wider than 0 in world units, so this value differs from u and forces the outline
    // and dashes below to be rebuilt.
    memo.unit = 0;
    memo.sidesValid = false;
  }
  if (memo.frame == gfx::Rect{}) return;
  const gfx::Paint dashPaint = vxmPdfStroke(0.2, 0.48, 0.95, 0.95, 1.5 * u);
  // Outline and dashes depend on the frame and the pixel size alone: scrolling during a drag keeps
  // them, zooming rebuilds them. At scale 2, u is 0.5, so the 3-pixel gap is 1.5 world units.
  if (memo.unit != u) {
    memo.unit = u;
    memo.outlined = memo.frame.outset(3 * u, 3 * u);
    gfx::Path outline;
    outline.addRect(memo.outlined);
    memo.dashed = vxmPdfDashedPath(outline, dashPaint, 5 * u, 3.5 * u);
    memo.dashBoxes = vxmPdfDashBoxes(memo.dashed, 0.75 * u);
  }
  const gfx::Rect r = memo.outlined;
  const svgscene::Rect vis = visibleWorldRect();
  if (memo.dashBoxes.empty()) {
    c->drawPath(memo.dashed, dashPaint);
  } else {
    // The dashes filled as the boxes their stroke covers (one fill of
    // rectangles is far cheaper than stroking each dash), a side at a time,
    // and only those near the view: a block taller than the view has most of
    // them out of sight.
    const gfx::Rect near = vis.empty() ? gfx::Rect::LTRB(-1e300, -1e300, 1e300, 1e300)
                                       : gfx::Rect::LTRB(vis.xmin, vis.ymin, vis.xmax, vis.ymax).outset(2 * u, 2 * u);
    // While a drag lasts they are drawn once into an image a side, at whole
    // device pixels, and those are laid on every frame.
    if (!(memo.valid && memo.sidesValid && memo.sidesMatrix == M && memo.sidesNear == near)) {
      std::vector<gfx::Rect> boxes;
      for (const gfx::Rect& b : memo.dashBoxes)
        if (b.intersects(near)) boxes.push_back(b);
      gfx::Paint fill = dashPaint;
      fill.setStyle(gfx::PaintStyle::Fill);
      // Here 0.75 * u is half the stroke width and 8.5 * u one dash plus one gap (5 + 3.5).
      // Without a drag the first test fails, and no images are built for a single use.
      if (!memo.valid || !pdfTextDrawDashSides(memo, boxes, M, near, 0.75 * u, 8.5 * u, fill)) {
        vxmPdfFillDashBoxes(c, boxes, memo.outlined, 0.75 * u, 8.5 * u, fill);
        memo.sidesValid = false;
      }
    }
    if (memo.valid && memo.sidesValid) {
      c->save();
      // The images already hold device pixels, so M must not apply to them again; their offsets
      // are device coordinates.
      c->resetMatrix();
      for (const TextFrameMemo::Side& side : memo.sides) c->drawImage(side.image, side.x, side.y);
      c->restore();
    }
  }
  const double midY = (r.top + r.bottom) / 2;
  for (const double x : {r.left, r.right}) {
    c->drawCircle({x, midY}, 4.5 * u, vxmPdfFill(1, 1, 1, 1));
    c->drawCircle({x, midY}, 4.5 * u, vxmPdfStroke(0.2, 0.48, 0.95, 1, 1.5 * u));
  }
}

void VXMSkiaView::drawPdfTextCaret(gfx::Canvas* c, const gfx::Matrix& M) {
  VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel();
  if (!m || m->hasTextSelection() || m->textCaretIndex() < 0) return;
  const gfx::Rect r = vxmRectOf(m->textCaretRectInWorld());
  if (r == gfx::Rect{}) return;
  // The bar reaches one pixel to either side of the caret's x, two in all, at whatever zoom. With
  // no usable scale it is one world unit wide.
  const double u = vxmPdfPixelWorld(M, 0.5);
  gfx::Paint bar(0xFFFFFFFF);
  // White in difference mode inverts what lies beneath: the caret is black on white paper and
  // white on black.
  bar.setBlendMode(gfx::BlendMode::Difference);
  bar.setAntiAlias(false);
  c->drawRect(gfx::Rect::LTRB(r.left - u, r.top, r.left + u, r.bottom), bar);
}
