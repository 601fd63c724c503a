// A PDF document model for canvas tests: a scene to show, pages found by a
// list of world rectangles, gaps by their left edges, bytes to assemble, a
// text layer of glyph boxes laid out in rows, and the annotations, links,
// form fields, signing spots and page objects the page tools ask about.
// Every edit the tools ask for is written to `calls` ("move obj o1 0 0 10 0")
// and answered as the test set it up.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/pdf_document.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "scene/core/scene.h"

// Tests fill in the public fields and read them back. Point lookups over annotations, links, text
// boxes, fields, erasables and objects run through the whole list, so a later entry wins over an
// earlier one; pages go to the first match. Edits write their line before looking at the result
// field, so a refused edit shows up in the log as well.
class FakePdfModel : public VXMPdfCanvasCalls {
 public:
  std::shared_ptr<svgscene::Scene> scene;
  std::vector<gfx::Rect> pageRects;  // world rectangles of the pages, for the lookups
  std::string bytes;
  // Raised by successful text edits and insertions, form answers, object edits and annotation
  // deletions. Moving, resizing or recolouring an annotation and adding markups or drawings leave
  // it as it is.
  int64_t revision = 1;
  int assembled = 0;
  bool textSelected = false;  // reported by hasTextSelection() while no text layer is set
  int caret = -1;             // negative: no caret
  bool separationActive = false;
  // While this is unset the preview answers with a null image, but the request is still recorded
  // in `separationAsked`.
  std::function<gfx::ImageRef(int page, double scale)> separationImage;
  std::vector<std::pair<int, double>> separationAsked;

  std::shared_ptr<svgscene::Scene> masterScene() const override { return scene; }
  // The same scene as masterScene(), without a share in its ownership: the pointer is good only
  // while something still holds the scene.
  void* masterSceneOpaquePtr() const override { return scene.get(); }
  bool hasTextSelection() const override { return textSelected || selA.first >= 0; }
  int textCaretIndex() const override { return caret; }
  bool separationPreviewActive() const override { return separationActive; }
  gfx::ImageRef separationPreviewImageForPageIndex(int page, double scale) override {
    separationAsked.emplace_back(page, scale);
    return separationImage ? separationImage(page, scale) : nullptr;
  }
  // Where rectangles overlap the lower index wins. A point on no page gives -1, which the gap and
  // glyph lookups take as a miss.
  int pageIndexAtWorldX(double x, double y) const override {
    for (size_t i = 0; i < pageRects.size(); ++i)
      if (pageRects[i].contains(gfx::Point{x, y})) return int(i);
    return -1;
  }
  // The gap before the page whose left half holds the point, after it in its right half.
  int organizeGapAtWorldX(double x, double y) const override {
    const int page = pageIndexAtWorldX(x, y);
    if (page < 0) return -1;
    const gfx::Rect& r = pageRects[size_t(page)];
    // For page 1 spanning 100 to 200, x = 149 gives gap 1 and x = 150 gives gap 2, since the exact
    // middle counts as the right half.
    return x < (r.left + r.right) / 2 ? page : page + 1;
  }
  int64_t contentRevision() const override { return revision; }
  std::string assembleDataWithError(std::string* error) override {
    // Counts attempts, including those that end with no bytes and an error text.
    ++assembled;
    if (bytes.empty() && error) *error = "no document";
    return bytes;
  }
  bool applyPendingPageProjection() override { return false; }
  int64_t materializeEpoch() const override { return 0; }
  // Projection requests as (x, y, w, h, neighbours); ensures answer ensureInstalls.
  struct ProjectionCall {
    double x, y, w, h;
    bool neighbors;
  };
  std::vector<ProjectionCall> requests, ensures;
  bool ensureInstalls = false;
  bool thumbnailLock = false;
  // Only records the request. Nothing is projected and no listener is called, so a test that wants
  // the pages to become ready has to call `readyListeners` itself.
  void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool n) override {
    requests.push_back({x, y, w, h, n});
  }
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool n) override {
    ensures.push_back({x, y, w, h, n});
    return ensureInstalls;
  }
  // Every page shares the document's revision, so an edit on one page makes all pages look
  // changed.
  int64_t contentRevisionForPageId(int) const override { return revision; }
  bool thumbnailHoldingDocLock() const override { return thumbnailLock; }
  bool pageProjected(int) const override { return true; }
  // Page ids and page indexes are the same numbers in this model.
  int vxm_pageIdForPageIndex(int index) const override { return index; }
  // Runs the block at once on the calling thread, so its effects are there when the call returns.
  // No lock is taken.
  void vxm_withDocLocked(const std::function<void()>& block) override { block(); }
  // Answers that the ids could not be copied and leaves the vector untouched, so callers go
  // through their fallback.
  bool vxm_tryCopyPageIdsInto(std::vector<int32_t>*) override { return false; }
  int addPageProjectionReadyListener(ProjectionReadyListener listener) override {
    readyListeners.push_back(std::move(listener));
    // The token is the slot's position plus one, which keeps 0 free as a value that names no
    // listener.
    return int(readyListeners.size());
  }
  void removePageProjectionReadyListener(int token) override {
    // The slot is emptied, not erased: erasing would shift the later listeners and make their
    // tokens point at the wrong ones. Tokens out of range are ignored, and code that walks the
    // list meets the emptied slots.
    if (token > 0 && size_t(token) <= readyListeners.size()) readyListeners[size_t(token) - 1] = nullptr;
  }
  int pageCount() const override { return int(pageRects.size()); }
  int64_t glyphCountForPageIndex(int page) const override {
    return page >= 0 && size_t(page) < glyphs.size() ? int64_t(glyphs[size_t(page)].size()) : 0;
  }
  // The annotation tool's calls: answered from `annotations` (the last
  // whose rectangle holds the point), each edit noted in `annotationCalls`.
  std::vector<VXMPdfPointerAnnotation> annotations;
  std::vector<std::string> annotationCalls;
  // All four edges count as inside.
  std::optional<VXMPdfPointerAnnotation> annotationAtWorldX(double x, double y) override {
    std::optional<VXMPdfPointerAnnotation> hit;
    for (const VXMPdfPointerAnnotation& a : annotations)
      if (x >= a.rect.x && x <= a.rect.right() && y >= a.rect.y && y <= a.rect.y + a.rect.height) hit = a;
    return hit;
  }
  // The line goes to both logs before the result is decided. On success the matching entry leaves
  // `erasables`, so the eraser no longer finds it; `annotations` is not changed, so a test that
  // needs it gone there removes it itself.
  bool deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) override {
    annotationCalls.push_back("delete " + std::to_string(pageIndex) + " " + std::to_string(objNum));
    calls.push_back(annotationCalls.back());
    if (!deleteResult) return false;
    std::erase_if(erasables, [&](const Erasable& e) {
      return e.hit.annotation.pageIndex == pageIndex && e.hit.annotation.objNum == objNum;
    });
    ++revision;
    return true;
  }
  // Noted in `annotationCalls` only, not in `calls`, and without the colour's components.
  bool setNoteColorForPageIndex(int64_t pageIndex, int64_t objNum, double, double, double) override {
    annotationCalls.push_back("note colour " + std::to_string(pageIndex) + " " + std::to_string(objNum));
    return setNoteColorResult;
  }

  std::vector<ProjectionReadyListener> readyListeners;

  // ---- What the page tools asked, in order ----
  std::vector<std::string> calls;
  static std::string num(double v) {
    char b[40];
    // "%g" keeps six significant digits, so 0.1 + 0.2 is logged as "0.3". Rounding residue such as
    // -1e-12 is written as "0", which lets tests compare whole lines as text.
    std::snprintf(b, sizeof b, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return b;
  }
  void note(const std::string& line) { calls.push_back(line); }
  int count(const std::string& prefix) const {
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The
    // prefix "move" counts both "move obj" and "move annot" lines.
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

  // ---- Text layer: one glyph box per character of each page's text ----
  struct Glyph {
    gfx::Rect box;
    // Holds one whole UTF-8 character, so glyph indexes count characters and not bytes.
    std::string ch;
  };
  std::vector<std::vector<Glyph>> glyphs;  // per page
  std::vector<gfx::Point> textOrigins;     // where each page's text starts
  double glyphAdvance = 10, glyphHeight = 12;
  // Lays the text out from the origin in rows of glyphs ("\n" starts a row 20 below).
  void setPageText(int page, gfx::Point origin, const std::string& text) {
    // Both lists grow together, because layText() indexes them unchecked. Setting page 2 first
    // leaves pages 0 and 1 with empty rows.
    if (glyphs.size() <= size_t(page)) glyphs.resize(size_t(page) + 1), textOrigins.resize(size_t(page) + 1);
    textOrigins[size_t(page)] = origin;
    layText(page, text);
  }
  // The page must have a text layer already; line feeds come back as they were set.
  std::string pageText(int page) const {
    std::string out;
    for (const Glyph& g : glyphs[size_t(page)]) out += g.ch;
    return out;
  }
  // Rebuilds the page's boxes from its stored origin. From (0, 0), "ab\nc" puts a at x = 0, b at
  // 10, the line feed at 20, and c at (0, 20).
  void layText(int page, const std::string& text) {
    std::vector<Glyph>& row = glyphs[size_t(page)];
    row.clear();
    gfx::Point pen = textOrigins[size_t(page)];
    const double left = pen.x;
    for (size_t i = 0; i < text.size();) {
      size_t n = 1;
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // The first byte tells the character's length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four.
      // So an accented letter takes one box of the usual width, and a stray continuation byte
      // becomes a glyph of its own.
      if (c >= 0xF0) n = 4; else if (c >= 0xE0) n = 3; else if (c >= 0xC0) n = 2;
      // A line feed gets a box at the end of its row before the pen moves on, so it has an index
      // and can be hit like any other glyph.
      row.push_back({gfx::Rect::XYWH(pen.x, pen.y, glyphAdvance, glyphHeight), text.substr(i, n)});
      if (text[i] == '\n') pen = {left, pen.y + 20}; else pen.x += glyphAdvance;
      i += n;
    }
  }
  int pageOf(double x, double y) const { return pageIndexAtWorldX(x, y); }
  const std::vector<Glyph>* pageGlyphs(int64_t page) const {
    return page >= 0 && size_t(page) < glyphs.size() ? &glyphs[size_t(page)] : nullptr;
  }
  static double distTo(const gfx::Rect& r, double x, double y) {
    // Zero inside the box or on its edge. For a box from (0, 0) to (10, 10), the point (13, 14) is
    // 3 off sideways and 4 below, so 5 away.
    const double dx = std::max({r.left - x, 0.0, x - r.right}), dy = std::max({r.top - y, 0.0, y - r.bottom});
    return std::hypot(dx, dy);
  }
  // The glyph nearest the point on its page within `reach` (any distance when negative).
  bool nearestGlyph(double x, double y, double reach, int64_t* page, int64_t* glyph) const {
    const int p = pageOf(x, y);
    const std::vector<Glyph>* row = pageGlyphs(p);
    if (!row || row->empty()) return false;
    size_t best = 0;
    double bestD = INFINITY;
    for (size_t i = 0; i < row->size(); ++i) {
      const double d = distTo((*row)[i].box, x, y);
      // The strict comparison keeps the first of equals: on the edge shared by two neighbouring
      // boxes both are at distance 0, and the left one wins.
      if (d < bestD) bestD = d, best = i;
    }
    // A reach of 0 accepts only a point inside a box or on its edge.
    if (reach >= 0 && bestD > reach) return false;
    if (page) *page = p;
    if (glyph) *glyph = int64_t(best);
    return true;
  }
  // Measured to the glyphs' centres, not their edges: a 10 by 12 box at the origin has its centre
  // at (5, 6), so mx = 4 accepts x from 1 to 9.
  bool hasTextNearWorldX(double x, double y, double mx, double my) const override {
    const std::vector<Glyph>* row = pageGlyphs(pageOf(x, y));
    if (!row) return false;
    for (const Glyph& g : *row)
      if (std::fabs(g.box.center().x - x) <= mx && std::fabs(g.box.center().y - y) <= my) return true;
    return false;
  }
  bool textGlyphAtWorldX(double x, double y, int64_t* page, int64_t* glyph, bool nearest) const override {
    // Without `nearest` the point has to be on a glyph; with it, any point on a page that has text
    // finds one.
    return nearestGlyph(x, y, nearest ? -1 : 0, page, glyph);
  }
  bool textGlyphNearWorldX(double x, double y, int64_t* page, int64_t* glyph) const override {
    return nearestGlyph(x, y, 3, page, glyph);
  }
  bool textCaretNearWorldX(double x, double y, int64_t* page, int64_t* glyph, int64_t* caretOut) const override {
    int64_t p = -1, g = -1;
    if (!nearestGlyph(x, y, 3, &p, &g)) return false;
    // The caret goes before the glyph in its left half and after it from the middle on. For glyph
    // 2 at 20 to 30, x = 24 gives caret 2 and x = 25 gives caret 3. All three outputs are written
    // unchecked, so none may be null.
    const gfx::Rect& b = (*pageGlyphs(p))[size_t(g)].box;
    *page = p, *glyph = g, *caretOut = x < b.center().x ? g : g + 1;
    return true;
  }
  bool textCaretAtWorldX(double x, double y, int64_t* page, int64_t* caretOut) const override {
    // A local stands in for the glyph output, which the shared lookup writes but this caller does
    // not ask for.
    int64_t g = -1;
    return textCaretNearWorldX(x, y, page, &g, caretOut);
  }
  // Neither this nor isBreak() checks its arguments; the range methods test the page and glyph
  // before calling them.
  bool isSpace(int64_t page, int64_t i) const { return (*pageGlyphs(page))[size_t(i)].ch == " "; }
  bool isBreak(int64_t page, int64_t i) const { return (*pageGlyphs(page))[size_t(i)].ch == "\n"; }
  // Grows both ways from the glyph until a space or line feed. In "ab cd", glyph 3 gives location
  // 3, length 2. On a separator, or outside the text, the range is empty.
  VXMGlyphRange wordRangeForPageIndex(int64_t page, int64_t g) const override {
    const std::vector<Glyph>* row = pageGlyphs(page);
    if (!row || g < 0 || g >= int64_t(row->size()) || isSpace(page, g) || isBreak(page, g)) return {};
    int64_t lo = g, hi = g;
    while (lo > 0 && !isSpace(page, lo - 1) && !isBreak(page, lo - 1)) --lo;
    while (hi + 1 < int64_t(row->size()) && !isSpace(page, hi + 1) && !isBreak(page, hi + 1)) ++hi;
    return {uint64_t(lo), uint64_t(hi - lo + 1)};
  }
  // Spaces do not stop this one, only line feeds do: in "a b\nc", glyph 0 gives location 0, length
  // 3.
  VXMGlyphRange paragraphRangeForPageIndex(int64_t page, int64_t g) const override {
    const std::vector<Glyph>* row = pageGlyphs(page);
    if (!row || g < 0 || g >= int64_t(row->size())) return {};
    int64_t lo = g, hi = g;
    while (lo > 0 && !isBreak(page, lo - 1)) --lo;
    while (hi + 1 < int64_t(row->size()) && !isBreak(page, hi + 1)) ++hi;
    return {uint64_t(lo), uint64_t(hi - lo + 1)};
  }
  VXMGlyphRange blockRangeForPageIndex(int64_t page, int64_t g) const override {
    const std::vector<Glyph>* row = pageGlyphs(page);
    if (!row || g < 0 || g >= int64_t(row->size())) return {};
    // The whole page counts as one block, whichever glyph is asked about.
    return {0, uint64_t(row->size())};
  }
  int64_t wordCaretOnPageIndex(int64_t page, int64_t from, int64_t dir) const override {
    const int64_t n = glyphCountForPageIndex(int(page));
    int64_t i = from;
    // Forward skips spaces and then the word, ending after it: in "ab cd" from 0 to 2, then to 5.
    // Backward mirrors this and ends at a word's start: from 5 to 3, then to 0. A `dir` of 0 goes
    // backward.
    if (dir > 0) {
      while (i < n && isSpace(page, i)) ++i;
      while (i < n && !isSpace(page, i)) ++i;
    } else {
      while (i > 0 && isSpace(page, i - 1)) --i;
      while (i > 0 && !isSpace(page, i - 1)) --i;
    }
    return i;
  }
  // The selection between two inclusive glyph positions, ordered.
  std::pair<int64_t, int64_t> selA{-1, -1}, selB{-1, -1};
  int64_t caretPage = -1;
  bool acceptSelections = true;  // false: the model takes no selection
  void setTextSelectionFromPage(int64_t p, int64_t g, int64_t tp, int64_t tg) override {
    if (!acceptSelections) return;
    // Any negative position clears the selection, and with it what hasTextSelection() reports,
    // unless `textSelected` is set.
    if (p < 0 || g < 0 || tp < 0 || tg < 0) {
      selA = selB = {-1, -1};
      return;
    }
    // Pairs compare by page first and glyph second, so a backward drag from page 1, glyph 5 to
    // page 0, glyph 9 is stored starting at (0, 9). The range methods rely on selA not lying after
    // selB.
    selA = std::min(std::pair{p, g}, std::pair{tp, tg});
    selB = std::max(std::pair{p, g}, std::pair{tp, tg});
  }
  void setTextSelectionPageIndex(int64_t p, VXMGlyphRange r) override {
    if (!acceptSelections) return;
    if (r.length == 0) {
      selA = selB = {-1, -1};
      return;
    }
    selA = {p, int64_t(r.location)};
    // Turns location and length into an inclusive end: location 3, length 4 ends at glyph 6. The
    // empty range was dealt with above, as it has no last glyph.
    selB = {p, int64_t(r.location + r.length) - 1};
  }
  int64_t textSelectionFirstPage() const override { return selA.first; }
  int64_t textSelectionLastPage() const override { return selA.first < 0 ? -1 : selB.first; }
  // Answers 0 when nothing is selected, where the first and last page answer -1. The length of the
  // glyph range tells an empty selection from one on page 0.
  int64_t textSelectionPageIndex() const override { return selA.first < 0 ? 0 : selA.first; }
  VXMGlyphRange textSelectionGlyphRange() const override { return textSelectionGlyphRangeForPageIndex(selA.first); }
  VXMGlyphRange textSelectionGlyphRangeForPageIndex(int64_t p) const override {
    if (selA.first < 0 || p < selA.first || p > selB.first) return {};
    // A selection from (0, 3) to (2, 1) covers page 0 from glyph 3 to its end, all of page 1, and
    // glyphs 0 and 1 of page 2. A page without glyphs in between gets hi = -1 and so an empty
    // range.
    const int64_t lo = p == selA.first ? selA.second : 0;
    const int64_t hi = p == selB.first ? selB.second : glyphCountForPageIndex(int(p)) - 1;
    return hi >= lo ? VXMGlyphRange{uint64_t(lo), uint64_t(hi - lo + 1)} : VXMGlyphRange{};
  }
  void setTextCaretPageIndex(int64_t p, int64_t c) override {
    // A negative index removes the caret, and its page is reset with it so that the two agree.
    caretPage = c >= 0 ? p : -1;
    caret = int(c < 0 ? -1 : c);
  }
  int64_t textCaretPageIndex() const override { return caretPage; }
  pdfp::LayoutRect bandRectInWorldForPageIndex(int64_t p) const override {
    if (p < 0 || size_t(p) >= pageRects.size()) return {};
    const gfx::Rect& r = pageRects[size_t(p)];
    return {r.left, r.top, r.width(), r.height()};
  }
  // One rectangle per glyph, not merged into rows, and cut off at the end of the text, so a test
  // can count the highlighted glyphs.
  std::vector<pdfp::LayoutRect> highlightRectsForPageIndex(int64_t p, VXMGlyphRange r) const override {
    std::vector<pdfp::LayoutRect> out;
    const std::vector<Glyph>* row = pageGlyphs(p);
    for (uint64_t i = r.location; row && i < r.location + r.length && i < row->size(); ++i) {
      const gfx::Rect& b = (*row)[i].box;
      out.push_back({b.left, b.top, b.width(), b.height()});
    }
    return out;
  }
  // The union of all glyph boxes on the page; the glyph argument makes no difference.
  pdfp::LayoutRect textFrameRectInWorldForPageIndex(int64_t p, int64_t) const override {
    const std::vector<Glyph>* row = pageGlyphs(p);
    if (!row || row->empty()) return {};
    gfx::Rect u;
    for (const Glyph& g : *row) u.join(g.box);
    return {u.left, u.top, u.width(), u.height()};
  }
  pdfp::LayoutRect textCaretRectInWorld() const override {
    const std::vector<Glyph>* row = pageGlyphs(caretPage);
    if (!row || caret < 0) return {};
    // A caret before a glyph stands at its left edge. Past the last glyph there is none to ask, so
    // it takes the last box's right edge, or the text's origin when the page's row is empty.
    const double x = size_t(caret) < row->size() ? (*row)[size_t(caret)].box.left
                     : row->empty()              ? textOrigins[size_t(caretPage)].x
                                                 : row->back().box.right;
    const double y = row->empty() ? textOrigins[size_t(caretPage)].y : (*row)[0].box.top;
    return {x, y, 1, glyphHeight};
  }
  // Text edits: answered with editResult (1 applied: the page's text changes;
  // 2 refused with editReason and editCharacter).
  int64_t editResult = 1, insertResult = 1;
  std::string editReason, editCharacter;
  bool coalesce = false, anchorsBack = false;
  std::string coalescedLabel;
  int64_t commitTextEditOnPageIndex(int64_t p, VXMGlyphRange r, const std::string& text, std::string* reason,
                                    std::string* character, std::string* = nullptr) override {
    note("edit " + std::to_string(p) + " " + std::to_string(r.location) + " " + std::to_string(r.length) + " '" +
         text + "'" + (coalesce ? " merged" : ""));
    // Both strings are written unchecked on a refusal, so callers must pass them when editResult
    // is 2.
    if (editResult == 2) *reason = editReason, *character = editCharacter;
    if (editResult != 1) return editResult;
    std::string all;
    const std::vector<Glyph>& row = glyphs[size_t(p)];
    // Copies the glyphs outside the range and puts the new text in at its start: "hello" with
    // location 1, length 3 and "ipp" becomes "hippo". Length 0 replaces nothing and only inserts.
    for (size_t i = 0; i < row.size(); ++i) {
      if (i == r.location) all += text;
      if (i < r.location || i >= r.location + r.length) all += row[i].ch;
    }
    // The loop does not reach a location at or past the end, so typing after the last glyph, or on
    // an empty page, is appended here.
    if (r.location >= row.size()) all += text;
    // New boxes are laid from the same origin. The selection and caret keep their old indexes;
    // moving them is left to the caller.
    layText(int(p), all);
    ++revision;
    return 1;
  }
  // Only logs and answers: the page's glyphs stay as they were, so pageText() does not show the
  // inserted text.
  int64_t insertTextOnPageIndex(int64_t p, double x, double y, const std::string& text, double size,
                                std::string* reason, std::string* character) override {
    note("insert " + std::to_string(p) + " " + num(x) + " " + num(y) + " '" + text + "' " + num(size));
    if (insertResult == 2) *reason = editReason, *character = editCharacter;
    if (insertResult == 1) ++revision;
    return insertResult;
  }
  // Stays in force until set again, and adds " merged" to each edit line logged meanwhile.
  void setTextEditCoalescesWithPreviousStep(bool v) override { coalesce = v; }
  void setTextEditCoalescedLabel(const std::string& l) override { coalescedLabel = l; }
  void setTextEditAnchorsBack(bool v) override { anchorsBack = v; }
  int64_t markupResult = 1;
  std::string markupReason;
  int64_t addTextMarkupOverSelectionOfKind(int64_t kind, double r, double g, double b, std::string* reason) override {
    // Only the range on the selection's first page goes into the line, even when the selection
    // runs on to further pages.
    const VXMGlyphRange range = textSelectionGlyphRange();
    note("markup " + std::to_string(kind) + " " + num(r) + " " + num(g) + " " + num(b) + " " +
         std::to_string(textSelectionPageIndex()) + " " + std::to_string(range.location) + " " +
         std::to_string(range.length));
    if (markupResult == 0 && reason) *reason = markupReason;
    return markupResult;
  }

  // ---- Pointer: annotations (above), links, notes, the hover snapshot ----
  std::vector<VXMPdfPointerLink> links;
  bool hoverReady = true;
  int hoverAsked = 0;
  static bool holds(const pdfp::LayoutRect& r, double x, double y) {
    return x >= r.x && x <= r.right() && y >= r.y && y <= r.bottom();
  }
  std::optional<VXMPdfPointerLink> linkAtWorldX(double x, double y) override {
    std::optional<VXMPdfPointerLink> hit;
    for (const VXMPdfPointerLink& l : links)
      if (holds(l.rect, x, y)) hit = l;
    return hit;
  }
  std::optional<VXMPdfPointerSnapshot> hoverSnapshotAtWorldX(double x, double y) override {
    // Counted before the readiness test, so requests made while no snapshot is ready are counted
    // too.
    ++hoverAsked;
    if (!hoverReady) return std::nullopt;
    VXMPdfPointerSnapshot s;
    // Built with the same lookups as the direct calls, so a snapshot and a direct question about
    // one point agree.
    s.annotation = annotationAtWorldX(x, y);
    s.link = linkAtWorldX(x, y);
    return s;
  }
  std::optional<VXMPdfNoteHit> noteAtWorldX(double x, double y) override {
    std::optional<VXMPdfPointerAnnotation> a = annotationAtWorldX(x, y);
    // Only the topmost annotation is looked at: a note lying under another kind of annotation is
    // not found.
    if (!a || a->cls != "note") return std::nullopt;
    return VXMPdfNoteHit{a->pageIndex, a->objNum, a->rect};
  }
  bool annotationResult = true;
  void setPdfSelectedAnnotPage(int64_t p) override { selectedAnnotPage = p; }
  void setPdfSelectedAnnotObj(int64_t o) override { selectedAnnotObj = o; }
  int64_t selectedAnnotPage = 0, selectedAnnotObj = 0;
  // The listed annotation keeps its rectangle; a test sees the move in the log, not through a
  // later lookup.
  bool moveAnnotationOnPageIndex(int64_t p, int64_t o, double dx, double dy) override {
    note("move annot " + std::to_string(p) + " " + std::to_string(o) + " " + num(dx) + " " + num(dy));
    return annotationResult;
  }
  bool resizeAnnotationOnPageIndex(int64_t p, int64_t o, const pdfp::LayoutRect& r) override {
    note("resize annot " + std::to_string(p) + " " + std::to_string(o) + " " + num(r.x) + " " + num(r.y) + " " +
         num(r.width) + " " + num(r.height));
    return annotationResult;
  }
  std::vector<VXMPdfTextBoxInfo> textBoxes;
  std::optional<VXMPdfTextBoxInfo> textBoxAtWorldX(double x, double y) override {
    std::optional<VXMPdfTextBoxInfo> hit;
    for (const VXMPdfTextBoxInfo& b : textBoxes)
      if (holds(b.rect, x, y)) hit = b;
    return hit;
  }
  bool setNoteColorResult = true;

  // ---- Form fields and signing spots ----
  std::vector<VXMPdfFormField> fields;
  std::map<int64_t, std::vector<std::string>> tabOrder;
  bool formResult = true;
  std::string formError;
  std::optional<VXMPdfFormField> formFieldAtWorldX(double x, double y) override {
    std::optional<VXMPdfFormField> hit;
    for (const VXMPdfFormField& f : fields)
      if (holds(f.rect, x, y)) hit = f;
    return hit;
  }
  std::optional<VXMPdfFormField> formFieldNamed(const std::string& name) override {
    for (const VXMPdfFormField& f : fields)
      if (f.name == name) return f;
    return std::nullopt;
  }
  pdfp::LayoutRect formFieldRectInWorldAtWorldX(double x, double y) override {
    const std::optional<VXMPdfFormField> f = formFieldAtWorldX(x, y);
    return f ? f->rect : pdfp::LayoutRect{};
  }
  std::vector<std::string> formTabOrderForPageIndex(int64_t p) override {
    // This is a question, but it is logged as well, so it takes its place among the edits in
    // `calls`.
    note("tab order " + std::to_string(p));
    // Indexing the map adds an empty entry for a page the test did not set up, so such a page has
    // no fields to tab through.
    return tabOrder[p];
  }
  // The common end of the form edits: the line is logged, then either the error is described, if
  // the caller passed one, or the revision goes up.
  bool formAnswer(const std::string& line, VXMPdfModelError* error) {
    note(line);
    if (!formResult && error) error->description = formError;
    if (formResult) ++revision;
    return formResult;
  }
  bool setFormTextValue(const std::optional<std::string>& v, const std::string& name, VXMPdfModelError* e) override {
    // A missing value and an empty one are logged alike, as ''. The field's stored value is not
    // changed.
    return formAnswer("fill " + name + " '" + v.value_or("") + "'", e);
  }
  bool toggleFormCheckboxForField(const std::string& name, VXMPdfModelError* e) override {
    return formAnswer("toggle " + name, e);
  }
  bool chooseFormRadioForField(const std::string& name, int64_t widget, VXMPdfModelError* e) override {
    return formAnswer("radio " + name + " " + std::to_string(widget), e);
  }
  bool selectFormListOptionForField(const std::string& name, double x, double y, bool extend,
                                    VXMPdfModelError* e) override {
    return formAnswer("list " + name + " " + num(x) + " " + num(y) + (extend ? " extend" : ""), e);
  }
  bool pushFormButtonForField(const std::string& name, VXMPdfModelError* e) override {
    return formAnswer("push " + name, e);
  }
  // A choice written here is what the field holds afterwards.
  bool chooseFormComboValueForField(const std::string& name, const std::string& value,
                                    VXMPdfModelError* e) override {
    const bool ok = formAnswer("combo " + name + " '" + value + "'", e);
    for (VXMPdfFormField& f : fields)
      if (ok && f.name == name) {
        f.value = value;
        // Cleared first, so a value that is not among the options is kept as text with nothing
        // selected. With the options "a" and "b", writing "b" selects index 1, and writing "z"
        // selects none.
        f.selected.clear();
        for (size_t i = 0; i < f.optionValues.size(); ++i)
          if (f.optionValues[i] == value) f.selected = {int64_t(i)};
      }
    return ok;
  }
  bool selectFormListOptionsForField(const std::string& name, const std::vector<int64_t>& options,
                                     VXMPdfModelError* e) override {
    std::string line = "options " + name;
    for (int64_t o : options) line += " " + std::to_string(o);
    const bool ok = formAnswer(line, e);
    for (VXMPdfFormField& f : fields)
      if (ok && f.name == name) f.selected = options;
    return ok;
  }
  std::vector<VXMPdfSignatureSpot> spots;
  int spotFetches = 0;
  // The rectangle is ignored and all spots are returned; the counter shows how often a tool asked.
  std::vector<VXMPdfSignatureSpot> signatureSpotsInWorldRect(const pdfp::LayoutRect&) override {
    ++spotFetches;
    return spots;
  }

  // ---- The eraser ----
  struct Erasable {
    VXMPdfErasableHit hit;
    std::vector<std::vector<double>> outline;
  };
  std::vector<Erasable> erasables;
  bool deleteResult = true;
  // Stays -1 until the first lookup, which tells "not asked yet" from a tolerance of 0.
  double lastEraserTolerance = -1;
  int outlinesAsked = 0;
  std::optional<VXMPdfErasableHit> erasableAnnotationAtWorldX(double x, double y, double tolerance) override {
    lastEraserTolerance = tolerance;
    std::optional<VXMPdfErasableHit> hit;
    for (const Erasable& e : erasables) {
      const pdfp::LayoutRect& r = e.hit.annotation.rect;
      // The rectangle grows by the tolerance on each side, hence twice in width and height: from x
      // = 10 with width 20 and tolerance 3, it reaches from 7 to 33.
      if (holds({r.x - tolerance, r.y - tolerance, r.width + 2 * tolerance, r.height + 2 * tolerance}, x, y))
        hit = e.hit;
    }
    return hit;
  }
  // An unknown annotation gives an empty outline, and the question is counted all the same.
  std::vector<std::vector<double>> erasableAnnotationOutlineForPageIndex(int64_t p, int64_t o) override {
    ++outlinesAsked;
    for (const Erasable& e : erasables)
      if (e.hit.annotation.pageIndex == p && e.hit.annotation.objNum == o) return e.outline;
    return {};
  }

  // ---- Page objects: the last listed object holding the point is on top ----
  std::vector<VXMPdfObjectInfo> objects;
  // With `objectAnswersInfo` false an edit succeeds but leaves its output unset, so a test can see
  // how a tool copes without the new object info.
  bool objectResult = true, objectAnswersInfo = true;
  std::string objectRefusal;
  // The starting "-" tells a tool that has set no oid yet from one that has set an empty oid.
  std::string toolOid = "-";
  std::optional<VXMPdfObjectInfo> objectAtWorldX(double x, double y) override {
    std::optional<VXMPdfObjectInfo> hit;
    for (const VXMPdfObjectInfo& o : objects)
      if (holds(o.rect, x, y)) hit = o;
    return hit;
  }
  void setObjectToolOid(const std::string& oid) override { toolOid = oid; }
  // The pointer goes into `objects`, so adding or erasing an object can make it dangle. Use it at
  // once and do not keep it.
  VXMPdfObjectInfo* objectNamed(const std::string& oid) {
    for (VXMPdfObjectInfo& o : objects)
      if (o.oid == oid) return &o;
    return nullptr;
  }
  // The common end of the object edits. The output is filled from the list at this moment, so an
  // edit that changes the object has to do so before calling.
  bool objectAnswer(const std::string& line, const std::string& oid, std::optional<VXMPdfObjectInfo>* out,
                    std::string* refusal) {
    note(line);
    if (!objectResult) {
      if (refusal) *refusal = objectRefusal;
      return false;
    }
    ++revision;
    if (out && objectAnswersInfo && objectNamed(oid)) *out = *objectNamed(oid);
    return true;
  }
  bool moveObjectWithOid(const std::string& oid, int64_t ord, int64_t page, double dx, double dy,
                         std::optional<VXMPdfObjectInfo>* moved, std::string* refusal) override {
    // Shifted before objectAnswer(), which copies the object into `moved`; shifting afterwards
    // would report the old place. A refused move leaves the object where it was.
    if (objectResult)
      if (VXMPdfObjectInfo* o = objectNamed(oid)) o->rect.x += dx, o->rect.y += dy, o->art.x += dx, o->art.y += dy;
    return objectAnswer("move obj " + oid + " " + std::to_string(ord) + " " + std::to_string(page) + " " + num(dx) +
                            " " + num(dy),
                        oid, moved, refusal);
  }
  // Scale and anchor are only logged. The object in the list keeps its size, and that unchanged
  // object is what `resized` receives.
  bool resizeObjectWithOid(const std::string& oid, int64_t ord, int64_t page, double sx, double sy, double ax,
                           double ay, std::optional<VXMPdfObjectInfo>* resized, std::string* refusal) override {
    return objectAnswer("resize obj " + oid + " " + std::to_string(ord) + " " + std::to_string(page) + " " + num(sx) +
                            " " + num(sy) + " " + num(ax) + " " + num(ay),
                        oid, resized, refusal);
  }
  bool deleteObjectWithOid(const std::string& oid, int64_t page, std::string* refusal) override {
    const bool ok = objectAnswer("delete obj " + oid + " " + std::to_string(page), oid, nullptr, refusal);
    // Erased only after the answer, because a refused deletion must leave the object in place.
    if (ok) std::erase_if(objects, [&](const VXMPdfObjectInfo& o) { return o.oid == oid; });
    return ok;
  }
  bool duplicateObjectWithOid(const std::string& oid, int64_t ord, int64_t page, double dx, double dy,
                              std::optional<VXMPdfObjectInfo>* copy, std::string* refusal) override {
    // No output is passed on, since objectAnswer() would fill it with the original; the copy is
    // reported below.
    const bool ok = objectAnswer("duplicate obj " + oid + " " + std::to_string(ord) + " " + std::to_string(page) +
                                     " " + num(dx) + " " + num(dy),
                                 oid, nullptr, refusal);
    if (ok && objectAnswersInfo && objectNamed(oid)) {
      // Taken by value, because push_back may move the list's storage and leave a pointer from
      // objectNamed() dangling.
      VXMPdfObjectInfo c = *objectNamed(oid);
      c.oid += "-copy";
      c.rect.x += dx, c.rect.y += dy;
      // Added at the end, so the copy lies on top and is what objectAtWorldX() finds where the two
      // overlap. A copy of "o1" is named "o1-copy".
      objects.push_back(c);
      if (copy) *copy = c;
    }
    return ok;
  }
  // The order of `objects` is not changed, so lookups find the same topmost object as before.
  bool reorderObjectWithOid(const std::string& oid, int64_t page, const std::string& direction,
                            std::optional<VXMPdfObjectInfo>* out, std::string* refusal) override {
    return objectAnswer("reorder obj " + oid + " " + std::to_string(page) + " " + direction, oid, out, refusal);
  }

  // ---- Drawing markups ----
  int64_t addInkOnPage(int64_t p, const std::vector<std::array<double, 2>>& pts, double r, double g, double b,
                       double w) override {
    // The colour and width come before the points, since the number of points varies: "ink 0 1 0 0
    // 2 5,5 8,9" is a red stroke of width 2 on page 0 through two points.
    std::string line = "ink " + std::to_string(p) + " " + num(r) + " " + num(g) + " " + num(b) + " " + num(w);
    for (const auto& q : pts) line += " " + num(q[0]) + "," + num(q[1]);
    note(line);
    return 1;
  }
  // Lines, squares and circles share this line format: kind, page, the two corners as given,
  // colour, width. The corners are not put in order, so a test sees the drag's direction.
  int64_t twoCorner(const char* kind, int64_t p, double x0, double y0, double x1, double y1, double r, double g,
                    double b, double w) {
    note(std::string(kind) + " " + std::to_string(p) + " " + num(x0) + " " + num(y0) + " " + num(x1) + " " +
         num(y1) + " " + num(r) + " " + num(g) + " " + num(b) + " " + num(w));
    return 1;
  }
  int64_t addLineOnPage(int64_t p, double x0, double y0, double x1, double y1, double r, double g, double b,
                        double w) override {
    return twoCorner("line", p, x0, y0, x1, y1, r, g, b, w);
  }
  int64_t addSquareOnPage(int64_t p, double x0, double y0, double x1, double y1, double r, double g, double b,
                          double w) override {
    return twoCorner("square", p, x0, y0, x1, y1, r, g, b, w);
  }
  int64_t addCircleOnPage(int64_t p, double x0, double y0, double x1, double y1, double r, double g, double b,
                          double w) override {
    return twoCorner("circle", p, x0, y0, x1, y1, r, g, b, w);
  }
};

// A PDF with one page per size, each filled with its colour.
inline std::string makeTestPdf(const std::vector<gfx::Rect>& sizes, const std::vector<uint32_t>& colours) {
  auto doc = gfx::PdfDocument::Make();
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Only width and height are used, not the rectangle's position. Colours repeat in turn: with
    // three pages and two colours the third page takes the first. There must be at least one
    // colour if there are pages, or the remainder divides by zero.
    doc->beginPage(sizes[i].width(), sizes[i].height())
        ->drawRect(gfx::Rect::WH(sizes[i].width(), sizes[i].height()), gfx::Paint(colours[i % colours.size()]));
    doc->endPage();
  }
  // The document is closed before its bytes are read, because a PDF's cross-reference table and
  // trailer come at the end.
  doc->close();
  // Copied by range with its length, so zero bytes inside the PDF do not cut the string short.
  return {doc->bytes().begin(), doc->bytes().end()};
}
