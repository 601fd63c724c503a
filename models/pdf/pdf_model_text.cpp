// The text layer of the PDF document model: cached glyph tables, hit tests,
// ranges, the caret and the text selection, page text as strings and the
// text attributes of the selection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_page_geometry.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/project/display.h"
#include "pdf/text/extract.h"
#include "pdf/text/face_info.h"
#include "pdf/text/text_queries.h"
#include "platform/core/global_queue.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"

namespace {

// Spans name their last glyph, ranges carry a length: a span of 3 to 7 becomes location 3, length
// 5. A span of one glyph therefore has length 1, and length 0 is left to mean "nothing".
VXMGlyphRange range_of(const vxm_pdftext::GlyphSpan& s)
{
  return {s.first, s.second - s.first + 1};
}

// All four edges count as inside, so a point on the border between two touching cells lies in
// both.
bool contains(const pdfp::LayoutRect& r, double x, double y)
{
  return x >= r.x && x <= r.right() && y >= r.y && y <= r.bottom();
}

// Zero inside the interval, otherwise the gap to the nearer end. For 10 to 20, a value of 4 gives
// 6, 15 gives 0 and 23 gives 3.
double axis_distance(double v, double lo, double hi)
{
  return v < lo ? lo - v : v > hi ? v - hi : 0;
}

// Counts the glyphs with empty text in the half-open stretch from first up to end, cut off at the
// table's size.
int64_t undecoded_between(const vxm_pdftext::GlyphTable& t, uint64_t first, uint64_t end)
{
  int64_t n = 0;
  for (uint64_t i = first; i < end && i < t.glyphs.size(); ++i) n += t.glyphs[i].text.empty();
  return n;
}

}  // namespace

// ---- Glyph tables ----------------------------------------------------------------------

void VXMPdfModel::vxm_glyphTableTouch(int32_t pageId) const
{
  // The list runs from least to most recently used and holds a page once. The old entry must go
  // before the page is appended, or a stale duplicate at the front would let the trim drop a table
  // still in use.
  auto it = std::find(_glyphTablesOrder.begin(), _glyphTablesOrder.end(), pageId);
  if (it != _glyphTablesOrder.end()) _glyphTablesOrder.erase(it);
  _glyphTablesOrder.push_back(pageId);
}

// The caller holds the document lock. Tables are stored by page id, so they survive a page
// changing its index. The pointer is for use under that lock: a later trim or a drop of the text
// state can erase the table. Null means there is no document or no such band; a page without text
// gives a table with no glyphs.
const vxm_pdftext::GlyphTable* VXMPdfModel::vxm_glyphTableLocked(int64_t pageIndex) const
{
  if (pageIndex < 0 || !_hold || !_hold->doc || pageIndex >= static_cast<int64_t>(_bands.size())) return nullptr;
  const int32_t page = _bands[static_cast<size_t>(pageIndex)].page_id;
  auto it = _glyphTables.find(page);
  if (it != _glyphTables.end()) {
    vxm_glyphTableTouch(page);
    return &it->second;
  }
  const uint64_t start = vxm_perf_now();
  vxm_pdftext::GlyphTable table = vxm_pdftext::build_glyph_table(*_hold->doc, page);
  char detail[48];
  std::snprintf(detail, sizeof detail, "page %ld, %zu glyphs", static_cast<long>(pageIndex), table.glyphs.size());
  vxm_perf_end(start, "glyph table (lock held)", detail);
  auto inserted = _glyphTables.insert_or_assign(page, std::move(table)).first;
  // The kept highlight boxes were worked out from an earlier table of this page and must not
  // outlive it.
  _highlightBoxesKept.erase(page);
  // Touching comes before trimming, so the new page stands at the back of the list and is the last
  // one the trim would reach.
  vxm_glyphTableTouch(page);
  vxm_glyphTablesTrimLocked(page);
  return &inserted->second;
}

// Beyond the 32 most recently used tables the oldest go, never `keep`.
void VXMPdfModel::vxm_glyphTablesTrimLocked(int32_t keep) const
{
  while (_glyphTablesOrder.size() > kGlyphTablesKept) {
    const int32_t oldest = _glyphTablesOrder.front();
    _glyphTablesOrder.pop_front();
    // The boxes go with their table, so the two caches cover the same pages after a trim.
    if (oldest != keep) _glyphTables.erase(oldest), _highlightBoxesKept.erase(oldest);
  }
}

size_t VXMPdfModel::glyphTableCount() const
{
  if (!_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return _glyphTables.size();
}

// Returns at once and builds the missing tables on a background queue. The first pass under the
// lock avoids queuing a task when every table is already there. Must be called without the
// document lock, which it takes itself.
void VXMPdfModel::vxm_prewarmGlyphTables(const std::vector<int32_t>& pages)
{
  if (!_hold || pages.empty()) return;
  std::vector<int32_t> missing;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (!_hold->doc) return;
    for (int32_t p : pages)
      if (!_glyphTables.count(p)) missing.push_back(p);
  }
  if (missing.empty()) return;
  // The task keeps the hold, not the model: a task that held the last
  // reference would destroy the model, its document and its parse queue on
  // the pool's thread, after the owner let go — at the end of a process while
  // the libraries' statics are being torn down. The model is alive while the
  // hold still names a document: its destructor clears that under the lock
  // before any member goes.
  VXMPdfModel* self = this;
  std::shared_ptr<VXMPdfDocHold> hold = _hold;
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([self, hold, missing] {
    for (int32_t page : missing) {
      // Taken anew for each page, so other users of the document wait for one table at most and
      // can get in between pages.
      std::lock_guard<std::mutex> lock(hold->mutex);
      // The check is repeated for every page since the document may have gone while the lock was
      // free. Nothing of self may be touched before it passes.
      if (!hold->doc) return;
      // A hit test may have built this table since the list was made; building it again would
      // waste the work and replace a table already in use.
      if (self->_glyphTables.count(page)) continue;
      // The ids were collected earlier, so they are checked against the rows the document has now.
      if (page < 0 || page >= static_cast<int32_t>(hold->doc->rows.size())) continue;
      const uint64_t start = vxm_perf_now();
      vxm_pdftext::GlyphTable table = vxm_pdftext::build_glyph_table(*hold->doc, page);
      char detail[48];
      std::snprintf(detail, sizeof detail, "page id %d, %zu glyphs (bg)", page, table.glyphs.size());
      vxm_perf_end(start, "glyph table prewarm", detail);
      self->_glyphTables.insert_or_assign(page, std::move(table));
      self->_highlightBoxesKept.erase(page);
      self->vxm_glyphTableTouch(page);
      // Paging on prewarms the pages ahead: the tables of pages passed go.
      self->vxm_glyphTablesTrimLocked(page);
    }
  });
}

// An empty list means every page, not none, so a caller with nothing to drop must not call this.
// The caller holds the lock.
void VXMPdfModel::vxm_dropTextStateLocked(const std::vector<int32_t>& pageIds)
{
  if (pageIds.empty()) {
    _glyphTables.clear();
    _glyphTablesOrder.clear();
    _highlightBoxesKept.clear();
  } else {
    for (int32_t p : pageIds) {
      _glyphTables.erase(p);
      _highlightBoxesKept.erase(p);
      auto it = std::find(_glyphTablesOrder.begin(), _glyphTablesOrder.end(), p);
      if (it != _glyphTablesOrder.end()) _glyphTablesOrder.erase(it);
    }
  }
  // Selection and caret are stored as glyph indices, which need not name the same glyphs in a
  // rebuilt table. They are cleared whichever pages were named.
  _selAPage = _selBPage = -1;
  _textCaretIndex = -1;
}

// Takes the document lock, so code that already holds it must go through vxm_glyphTableLocked
// instead. The count may cost a table build on the first request for a page.
int64_t VXMPdfModel::glyphCountForPageIndex(int pageIndex) const
{
  if (!_hold) return 0;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  return t ? static_cast<int64_t>(t->glyphs.size()) : 0;
}

// ---- Coordinates -----------------------------------------------------------------------

bool VXMPdfModel::vxm_worldToUserLocked(int64_t pageIndex, double worldX, double worldY, double* ux,
                                        double* uy) const
{
  if (pageIndex < 0 || pageIndex >= static_cast<int64_t>(_bands.size()) || !_hold || !_hold->doc) return false;
  const pdfp::PageBand& band = _bands[static_cast<size_t>(pageIndex)];
  // The matrix takes page space to display space, with x' = m0·x + m2·y + m4 and y' = m1·x + m3·y
  // + m5. The code below solves these two equations for x and y. For a matrix 2, 0, 0, -2, 0, 400
  // and a page at 10, 10, the world point 30, 210 gives dx 20, dy -200 and det -4, hence the user
  // point 10, 100.
  const pdfc::Matrix m = pdfm::page_display_matrix(*_hold->doc, band.page_id);
  const double det = m[0] * m[3] - m[2] * m[1];
  // Written as a negated comparison so that a NaN determinant is refused along with one too close
  // to zero to divide by. On false the outputs are left unset.
  if (!(std::fabs(det) >= 1e-12)) return false;
  const double dx = worldX - band.page.x - m[4], dy = worldY - band.page.y - m[5];
  *ux = (m[3] * dx - m[2] * dy) / det;
  *uy = (m[0] * dy - m[1] * dx) / det;
  return true;
}

// Checks neither the index nor the document. Callers reach it after vxm_glyphTableLocked has
// returned a table for the same index, which proves both.
pdfp::LayoutRect VXMPdfModel::vxm_userRectToWorldLocked(int64_t pageIndex, const std::array<double, 4>& box) const
{
  const pdfp::PageBand& band = _bands[static_cast<size_t>(pageIndex)];
  return vxm_pdfgeom::user_rect_to_world(pdfm::page_display_matrix(*_hold->doc, band.page_id), band, box);
}

// Tests the cells, not the page rectangles, so a point in the margin around a page still finds its
// band. On a shared border the earlier band wins, as both contain the point. Gives -1 when no cell
// holds it.
int64_t VXMPdfModel::vxm_bandAtWorldLocked(double x, double y) const
{
  for (size_t i = 0; i < _bands.size(); ++i)
    if (contains(_bands[i].cell, x, y)) return static_cast<int64_t>(i);
  return -1;
}

pdfp::LayoutRect VXMPdfModel::bandRectInWorldForPageIndex(int64_t pageIndex) const
{
  if (!_hold) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (pageIndex < 0 || pageIndex >= static_cast<int64_t>(_bands.size())) return {};
  return _bands[static_cast<size_t>(pageIndex)].cell;
}

// ---- Hit tests -------------------------------------------------------------------------

bool VXMPdfModel::textGlyphAtWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex, bool nearest) const
{
  if (!_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_hold->doc) return false;
  int64_t band = vxm_bandAtWorldLocked(x, y);
  // Only a nearest query may leave the cells; an exact one fails here when no band holds the
  // point.
  if (band < 0 && nearest) {
    double best = 0;
    for (size_t i = 0; i < _bands.size(); ++i) {
      const pdfp::LayoutRect& r = _bands[i].cell;
      // Vertical distance weighs a thousand times the horizontal, so the band closest in height
      // wins unless the sideways gap is huge. A band 2 units away vertically scores 2000; one 1
      // unit away vertically and 500 sideways scores 1500 and is taken. Equal scores keep the
      // earlier band.
      const double d = 1000 * axis_distance(y, r.y, r.bottom()) + axis_distance(x, r.x, r.right());
      if (band < 0 || d < best) band = static_cast<int64_t>(i), best = d;
    }
  }
  double ux, uy;
  if (band < 0 || !vxm_worldToUserLocked(band, x, y, &ux, &uy)) return false;
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(band);
  if (!t || t->glyphs.empty()) return false;
  const int64_t g = vxm_pdftext::glyph_at_point(*t, nearest, ux, uy);
  if (g < 0) return false;
  *pageIndex = band;
  *glyphIndex = g;
  return true;
}

// The common start of the caret and proximity queries: finds the band, converts the point into
// user space and fetches the table. A null result covers a miss, a page that cannot be inverted
// and a page without glyphs, so callers test one pointer. Then band may be -1 and ux and uy unset,
// and none of them may be read.
const vxm_pdftext::GlyphTable* VXMPdfModel::vxm_tableAtWorldLocked(double x, double y, int64_t* band, double* ux,
                                                                    double* uy) const
{
  *band = vxm_bandAtWorldLocked(x, y);
  if (*band < 0 || !vxm_worldToUserLocked(*band, x, y, ux, uy)) return nullptr;
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(*band);
  return t && !t->glyphs.empty() ? t : nullptr;
}

// Unlike a nearest query of textGlyphAtWorldX, this does not look for another band when the point
// lies outside every cell. The outputs are written only on success.
bool VXMPdfModel::textGlyphNearWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex) const
{
  if (!_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  int64_t band;
  double ux, uy;
  const vxm_pdftext::GlyphTable* t = vxm_tableAtWorldLocked(x, y, &band, &ux, &uy);
  const int64_t g = t ? vxm_pdftext::glyph_near_point(*t, ux, uy) : -1;
  if (g < 0) return false;
  *pageIndex = band;
  *glyphIndex = g;
  return true;
}

bool VXMPdfModel::textCaretAtWorldX(double x, double y, int64_t* pageIndex, int64_t* caretIndex) const
{
  if (!_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  int64_t band;
  double ux, uy;
  const vxm_pdftext::GlyphTable* t = vxm_tableAtWorldLocked(x, y, &band, &ux, &uy);
  // Asks for the nearest glyph, so a click in the blank part of a page still finds a place for the
  // caret. The same point then goes to caret_from_glyph, which turns the glyph into a caret index.
  const int64_t g = t ? vxm_pdftext::glyph_at_point(*t, true, ux, uy) : -1;
  if (g < 0) return false;
  *pageIndex = band;
  *caretIndex = vxm_pdftext::caret_from_glyph(*t, g, ux, uy);
  return true;
}

// Differs from textCaretAtWorldX in taking the glyph from glyph_near_point, which can decline a
// point, and in returning that glyph beside the caret index.
bool VXMPdfModel::textCaretNearWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex,
                                      int64_t* caretIndex) const
{
  if (!_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  int64_t band;
  double ux, uy;
  const vxm_pdftext::GlyphTable* t = vxm_tableAtWorldLocked(x, y, &band, &ux, &uy);
  const int64_t g = t ? vxm_pdftext::glyph_near_point(*t, ux, uy) : -1;
  if (g < 0) return false;
  *pageIndex = band;
  *glyphIndex = g;
  *caretIndex = vxm_pdftext::caret_from_glyph(*t, g, ux, uy);
  return true;
}

bool VXMPdfModel::hasTextNearWorldX(double x, double y, double marginX, double marginY) const
{
  if (!_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  int64_t band;
  double ux, uy;
  const vxm_pdftext::GlyphTable* t = vxm_tableAtWorldLocked(x, y, &band, &ux, &uy);
  // The point has been converted to user space, while the margins are handed on just as the caller
  // gave them.
  return t && vxm_pdftext::has_text_near(*t, ux, uy, marginX, marginY);
}

// ---- Ranges ----------------------------------------------------------------------------

namespace {

// Wraps the range queries: takes the lock, fetches the table and returns an empty range when there
// is nothing to ask. The lock is held while f runs, so f must work on the table alone; a public
// model method that locks would try to take the same non-recursive mutex twice.
template <class F>
VXMGlyphRange range_query(const VXMPdfModel& m, const std::shared_ptr<VXMPdfDocHold>& hold, int64_t pageIndex,
                          int64_t glyphIndex, F f)
{
  if (!hold || glyphIndex < 0) return {};
  std::lock_guard<std::mutex> lock(hold->mutex);
  const vxm_pdftext::GlyphTable* t = m.vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return {};
  return f(*t, static_cast<uint64_t>(glyphIndex));
}

}  // namespace

VXMGlyphRange VXMPdfModel::wordRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  return range_query(*this, _hold, pageIndex, glyphIndex, [](const auto& t, uint64_t g) {
    return range_of(vxm_pdftext::word_range_of_glyph(t, g));
  });
}

VXMGlyphRange VXMPdfModel::lineRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  return range_query(*this, _hold, pageIndex, glyphIndex, [](const auto& t, uint64_t g) {
    return range_of(vxm_pdftext::line_range_of_glyph(t, g));
  });
}

VXMGlyphRange VXMPdfModel::paragraphRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  return range_query(*this, _hold, pageIndex, glyphIndex, [](const auto& t, uint64_t g) {
    return range_of(vxm_pdftext::paragraph_range_of_glyph(t, g));
  });
}

VXMGlyphRange VXMPdfModel::blockRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  return range_query(*this, _hold, pageIndex, glyphIndex, [](const auto& t, uint64_t g) {
    return range_of(vxm_pdftext::block_range_of_glyph(t, g));
  });
}

VXMGlyphRange VXMPdfModel::textFrameGlyphRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  return range_query(*this, _hold, pageIndex, glyphIndex, [](const auto& t, uint64_t g) {
    const vxm_pdftext::TextFrame f = vxm_pdftext::text_frame_of_glyph(t, g);
    // A glyph outside any frame gives an empty range. The found flag must be tested first, as
    // range_of would turn even unset ends into a range of some length.
    return f.found ? range_of({f.first, f.last}) : VXMGlyphRange{};
  });
}

int64_t VXMPdfModel::wordCaretOnPageIndex(int64_t pageIndex, int64_t from, int64_t direction) const
{
  // Failure answers the position passed in, so a caret move on a page without text leaves the
  // caret where it was.
  if (!_hold) return from;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return from;
  return vxm_pdftext::word_caret(*t, from, direction);
}

VXMGlyphRange VXMPdfModel::vxm_wordRangeAtCaret() const
{
  // A negative caret index means there is no caret. The page index needs no check here because
  // vxm_glyphTableLocked refuses a bad one.
  if (!_hold || _textCaretIndex < 0) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(_textCaretPage);
  if (!t || t->glyphs.empty()) return {};
  return range_of(vxm_pdftext::word_at_caret(*t, _textCaretIndex));
}

// ---- Rectangles ------------------------------------------------------------------------

std::vector<pdfp::LayoutRect> VXMPdfModel::highlightRectsForPageIndex(int64_t pageIndex,
                                                                      VXMGlyphRange glyphRange) const
{
  std::vector<pdfp::LayoutRect> out;
  // An empty range has to stop here: the last glyph is computed below as location + length - 1,
  // which for 0 and 0 would wrap around to the largest unsigned value.
  if (!_hold || glyphRange.length == 0) return out;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return out;
  // Answered from the boxes of the range asked before on this page.
  vxm_pdftext::HighlightBoxes& kept = _highlightBoxesKept[_bands[static_cast<size_t>(pageIndex)].page_id];
  // The end is inclusive, so location 10 with length 5 asks for glyphs 10 to 14. The kept boxes
  // are passed in to be reused and updated, which is why they are stored per page and erased
  // whenever the table is replaced.
  const auto& boxes = vxm_pdftext::glyph_highlight_boxes_from(*t, glyphRange.location,
                                                              glyphRange.location + glyphRange.length - 1, kept);
  out.reserve(boxes.size());
  for (const auto& box : boxes) out.push_back(vxm_userRectToWorldLocked(pageIndex, box));
  return out;
}

pdfp::LayoutRect VXMPdfModel::textFrameRectInWorldForPageIndex(int64_t pageIndex, int64_t glyphIndex) const
{
  if (!_hold || glyphIndex < 0) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return {};
  const vxm_pdftext::TextFrame f = vxm_pdftext::text_frame_of_glyph(*t, static_cast<uint64_t>(glyphIndex));
  // The frame's box is in user space and is converted under the same lock that guards the table it
  // came from.
  return f.found ? vxm_userRectToWorldLocked(pageIndex, f.box) : pdfp::LayoutRect{};
}

pdfp::LayoutRect VXMPdfModel::textCaretRectInWorld() const
{
  if (!_hold || _textCaretIndex < 0) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(_textCaretPage);
  double x, y0, y1;
  if (!t) return {};
  // The bounds keep the index of the glyph before the caret valid. At caret 0, or at the end of
  // the table, the normal caret line is used even in this mode.
  if (textEditAnchorsBack && _textCaretIndex > 0 && _textCaretIndex < int64_t(t->glyphs.size())) {
    // Typing goes onto the glyph before the caret, so the caret shows after
    // it: at the end of a line its index is the next line's first glyph.
    const std::array<double, 4> box = vxm_pdftext::glyph_page_box(t->glyphs[size_t(_textCaretIndex - 1)]);
    // The caret stands at the box's second x and spans its two y values; caret_line fills the same
    // three variables in the other case.
    x = box[2], y0 = box[1], y1 = box[3];
  } else if (!vxm_pdftext::caret_line(*t, _textCaretIndex, &x, &y0, &y1)) {
    return {};
  }
  // The two ends are converted separately as rectangles without extent. The display matrix can
  // flip the y axis, so either end may come out on top: with y values of 300 and 288 the caret
  // starts at 288 and is 12 high. The width is always 0.
  const pdfp::LayoutRect a = vxm_userRectToWorldLocked(_textCaretPage, {x, y0, x, y0});
  const pdfp::LayoutRect b = vxm_userRectToWorldLocked(_textCaretPage, {x, y1, x, y1});
  return {std::min(a.x, b.x), std::min(a.y, b.y), 0, std::fabs(b.y - a.y)};
}

// ---- Caret and selection ---------------------------------------------------------------

void VXMPdfModel::setTextCaretPageIndex(int64_t pageIndex, int64_t caretIndex)
{
  // Both values are stored unchecked. A negative caret index is how the caret is removed, and the
  // readers test for it; an index beyond the text is left for them to handle.
  _textCaretPage = pageIndex;
  _textCaretIndex = caretIndex;
}

void VXMPdfModel::setTextSelectionFromPage(int64_t page, int64_t glyph, int64_t toPage, int64_t toGlyph)
{
  // One negative argument is enough to clear the selection. Readers look at _selAPage, where -1
  // means nothing is selected.
  if (page < 0 || glyph < 0 || toPage < 0 || toGlyph < 0) {
    _selAPage = _selBPage = -1;
    _selAGlyph = _selBGlyph = 0;
    return;
  }
  // Stores the ends in document order whichever way the user dragged: from page 2, glyph 5 to page
  // 1, glyph 9 becomes A = (1, 9) and B = (2, 5). The page loop and the per-page ranges rely on A
  // not coming after B.
  if (toPage < page || (toPage == page && toGlyph < glyph)) {
    std::swap(page, toPage);
    std::swap(glyph, toGlyph);
  }
  _selAPage = page;
  _selAGlyph = glyph;
  _selBPage = toPage;
  _selBGlyph = toGlyph;
}

void VXMPdfModel::setTextSelectionPageIndex(int64_t pageIndex, VXMGlyphRange r)
{
  if (r.length == 0) {
    _selAPage = _selBPage = -1;
    return;
  }
  // The selection's end is inclusive, so location 3 with length 4 is stored as glyphs 3 to 6. The
  // zero length was turned away above because it has no last glyph.
  setTextSelectionFromPage(pageIndex, static_cast<int64_t>(r.location), pageIndex,
                           static_cast<int64_t>(r.location + r.length - 1));
}

VXMGlyphRange VXMPdfModel::textSelectionGlyphRangeForPageIndex(int64_t p) const
{
  // Without a selection _selAPage is -1, so every page gets an empty range. For a selection from
  // page 1, glyph 5 to page 3, glyph 2, page 1 runs from glyph 5 to its end, page 2 is whole and
  // page 3 yields location 0, length 3.
  if (_selAPage < 0 || p < _selAPage || p > _selBPage) return {};
  const int64_t start = p == _selAPage ? _selAGlyph : 0;
  int64_t end = _selBGlyph;
  if (p != _selBPage) {
    // Takes the document lock and may build the page's table, so this method must not be called
    // with the lock held. The last page skips the count, since its end is already known.
    const int64_t n = glyphCountForPageIndex(static_cast<int>(p));
    // A page without glyphs inside the selection has no last glyph to name and contributes
    // nothing.
    if (n == 0) return {};
    end = n - 1;
  }
  if (end < start) return {};
  return {static_cast<uint64_t>(start), static_cast<uint64_t>(end - start + 1)};
}

// ---- Text as strings -------------------------------------------------------------------

std::optional<std::string> VXMPdfModel::vxm_textForPages(const std::vector<int32_t>* pageIds,
                                                         const std::set<std::string>* oids, int64_t* undecodedGlyphs)
{
  if (!_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_hold->doc) return std::nullopt;
  int64_t count = 0;
  // Null pointers become empty lists for the extractor. The undecoded count is requested only when
  // the caller wants it, and it is reported even if the text turns out empty and the result is
  // nullopt.
  const std::string text = vxm_pdftext::text_of_pages(*_hold->doc, pageIds ? *pageIds : std::vector<int32_t>{},
                                                      oids ? *oids : std::set<std::string>{},
                                                      undecodedGlyphs ? &count : nullptr);
  if (undecodedGlyphs) *undecodedGlyphs = count;
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> VXMPdfModel::textForPageIndex(int64_t pageIndex, int64_t* undecodedGlyphs)
{
  // Cleared before any early return, so the caller reads a defined count even when no text comes
  // back.
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  if (!_hold) return std::nullopt;
  // From the page's cached table (the one hit tests and edits read), built
  // when missing: reading a page's text after each edit builds it once.
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_hold->doc) return std::nullopt;
  const vxm_pdftext::GlyphTable* table = vxm_glyphTableLocked(pageIndex);
  if (!table) return std::nullopt;
  int64_t count = 0;
  std::string text;
  vxm_pdftext::append_table_text(*table, {}, undecodedGlyphs ? &count : nullptr, text);
  if (undecodedGlyphs) *undecodedGlyphs = count;
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> VXMPdfModel::textForPageIndexGlyphRange(int64_t pageIndex, VXMGlyphRange r,
                                                                   int64_t* undecodedGlyphs)
{
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  if (!_hold || r.length == 0) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return std::nullopt;
  const uint64_t n = t->glyphs.size();
  // The count covers only the part of the range that exists: location 3, length 4 on a page of 5
  // glyphs looks at glyphs 3 and 4. A range starting past the end leaves the count at zero.
  if (undecodedGlyphs && r.location < n)
    *undecodedGlyphs = undecoded_between(*t, r.location, std::min<uint64_t>(r.location + r.length, n));
  const std::string text = vxm_pdftext::range_text(*t, r.location, r.location + r.length - 1);
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<std::string> VXMPdfModel::perGlyphTextForPageIndex(int64_t pageIndex)
{
  std::vector<std::string> out;
  if (!_hold) return out;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t) return out;
  out.reserve(t->glyphs.size());
  // One entry for each glyph, empty ones included, so that position i in the result stays glyph i
  // of the page.
  for (uint64_t i = 0; i < t->glyphs.size(); ++i) out.push_back(vxm_pdftext::glyph_own_text(*t, i));
  return out;
}

std::vector<std::string> VXMPdfModel::glyphTextsForPageIndex(int64_t pageIndex, std::vector<char>* separators)
{
  std::vector<std::string> out;
  // Emptied first, so a reused vector does not keep the separators of another page when this call
  // finds no table.
  if (separators) separators->clear();
  if (!_hold) return out;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t) return out;
  out.reserve(t->glyphs.size());
  for (const vxm_pdftext::Glyph& g : t->glyphs) out.push_back(g.text);
  if (separators) {
    separators->reserve(t->glyphs.size());
    // Kept the same length as the texts: entry i is the separator that belongs to glyph i.
    for (uint64_t i = 0; i < t->glyphs.size(); ++i) separators->push_back(vxm_pdftext::glyph_separator(*t, i));
  }
  return out;
}

std::optional<std::string> VXMPdfModel::textForObjectIds(const std::vector<std::string>& objectIds,
                                                         int64_t* undecodedGlyphs)
{
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  if (objectIds.empty()) return std::nullopt;
  std::set<std::string> keys;
  std::set<int32_t> pages;
  for (const std::string& key : objectIds) {
    // Keys of another shape are passed over without failing the call. "p12/4" is accepted; "x/1"
    // lacks the leading p and "p12" lacks the slash.
    if (key.size() < 3 || key[0] != 'p' || key.find('/') == std::string::npos) continue;
    keys.insert(key);
    // A set, so a page holding several of the objects is extracted once. The pages go to the
    // extractor in ascending id order, not in the order of the keys.
    pages.insert(vxm_pdftext::page_of_key(key));
  }
  if (pages.empty()) return std::nullopt;
  const std::vector<int32_t> list(pages.begin(), pages.end());
  return vxm_textForPages(&list, &keys, undecodedGlyphs);
}

std::optional<std::string> VXMPdfModel::selectedTextWithUndecodedGlyphs(int64_t* undecodedGlyphs)
{
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  if (!_hold || !_scene) return std::nullopt;
  std::vector<std::string> oids;
  {
    // The lock is confined to collecting the ids. textForObjectIds takes the same mutex further
    // down, so calling it inside this block would lock it twice.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (!_hold->doc) return std::nullopt;
    for (uint64_t nid : _scene->selection()) {
      const svgscene::Node* node = _scene->find(nid);
      // The selection may name nodes that are no longer in the scene or are not elements. They are
      // skipped, as are elements without a PDF object id.
      if (!node || !node->is_element()) continue;
      const std::string& oid = node->attr("data-pdf-oid");
      if (!oid.empty()) oids.push_back(oid);
    }
  }
  if (oids.empty()) return std::nullopt;
  return textForObjectIds(oids, undecodedGlyphs);
}

std::optional<std::string> VXMPdfModel::textSelectionTextWithUndecodedGlyphs(int64_t* undecodedGlyphs)
{
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  if (_selAPage < 0) return std::nullopt;
  std::string out;
  // Takes no lock here, because both calls in the loop lock for themselves. The lock is therefore
  // free between pages.
  for (int64_t p = _selAPage; p <= _selBPage; ++p) {
    const VXMGlyphRange r = textSelectionGlyphRangeForPageIndex(p);
    if (r.length == 0) continue;
    int64_t count = 0;
    const std::optional<std::string> t = textForPageIndexGlyphRange(p, r, &count);
    // Added before the empty-text test, so a page whose glyphs are all undecoded still shows in
    // the total though it adds no text.
    if (undecodedGlyphs) *undecodedGlyphs += count;
    if (!t || t->empty()) continue;
    // The line feed goes between texts only, so pages without text leave no blank lines.
    if (!out.empty()) out += '\n';
    out += *t;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> VXMPdfModel::textSelectionTextForPasteboardWithUndecodedGlyphs(int64_t* undecodedGlyphs)
{
  std::optional<std::string> t = textSelectionTextWithUndecodedGlyphs(undecodedGlyphs);
  if (!t || t->empty()) return t;
  // Runs on the joined text of all pages, so a line end at a page break is seen like any other.
  return vxm_pdftext::join_hyphenated_lines(*t);
}

// ---- Attributes ------------------------------------------------------------------------

std::optional<VXMPdfTextAttributes> VXMPdfModel::textSelectionAttributes()
{
  if (!_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_hold->doc) return std::nullopt;
  int64_t band, first, last;
  if (_selAPage >= 0) {
    band = _selAPage;
    first = _selAGlyph;
    // A selection that runs over several pages is described by its first glyph alone. With first
    // and last equal, neither mixed flag can be set.
    last = _selBPage == _selAPage ? _selBGlyph : _selAGlyph;
  } else {
    if (_textCaretIndex < 0 || _textCaretPage < 0) return std::nullopt;
    band = _textCaretPage;
    first = last = _textCaretIndex;
  }
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(band);
  if (!t || t->glyphs.empty()) return std::nullopt;
  const int64_t n = static_cast<int64_t>(t->glyphs.size());
  // A caret may stand after the last glyph. With 5 glyphs and the caret at 5, i becomes 4 and end
  // 5, so the attributes come from the glyph before it. The stretch from i up to end then always
  // holds at least one glyph.
  const int64_t i = std::clamp<int64_t>(first, 0, n - 1);
  int64_t end = std::min(last + 1, n);
  if (end <= i) end = i + 1;
  const vxm_pdftext::Glyph& g = t->glyphs[static_cast<size_t>(i)];
  static const vxm_pdftext::Face kDefault;
  // A face index that is negative or beyond the table falls back to an empty default face. That
  // one is static because a reference to it is returned.
  auto face_of = [&](const vxm_pdftext::Glyph& x) -> const vxm_pdftext::Face& {
    return x.face >= 0 && static_cast<size_t>(x.face) < t->faces.size() ? t->faces[static_cast<size_t>(x.face)]
                                                                         : kDefault;
  };
  const vxm_pdftext::Face& F = face_of(g);
  // Names are compared without their subset tag, so glyphs from two subsets of one font do not
  // count as different families.
  const std::string N = vxm_pdftext::strip_subset_tag(F.font_name);
  VXMPdfTextAttributes a;
  for (int64_t k = i + 1; k < end; ++k) {
    const vxm_pdftext::Glyph& h = t->glyphs[static_cast<size_t>(k)];
    // Each glyph is compared with the first one, not with its neighbour, so a slow drift in size
    // is noticed. The tolerance absorbs rounding: 12 and 12.04 count as equal, 12 and 12.1 as
    // mixed.
    a.sizeMixed = a.sizeMixed || std::fabs(h.size - g.size) > 0.05;
    a.familyMixed = a.familyMixed || vxm_pdftext::strip_subset_tag(face_of(h).font_name) != N;
  }
  vxm_pdftext::FontInfo info = vxm_pdftext::font_info_for_name(N);
  // Either source is enough: the name can say bold, or the face's own weight can, from 600 up.
  a.bold = info.bold || F.weight > 599;
  a.italic = info.italic || F.italic;
  // For a font that is not installed, the style may be missing or merely "Regular" while the face
  // is bold or italic; the name is then rebuilt from the two flags. A more specific style, or that
  // of an installed font, is kept.
  if (!info.installed && (info.style.empty() || info.style == "Regular"))
    info.style = a.bold && a.italic ? "Bold Italic" : a.bold ? "Bold" : a.italic ? "Italic" : "Regular";
  a.fontFamily = info.family;
  a.fontPostScriptName = info.postscript_name;
  a.fontStyleName = info.style;
  a.fontInstalled = info.installed;
  // Rounded to a tenth for display, so 11.96 shows as 12. The mixed test above used the exact
  // sizes.
  a.size = std::round(g.size * 10) / 10;
  // A colour is given only for a plain fill whose component count fits its kind; a single
  // component is repeated for red, green and blue. With a named colour space, a pattern or any
  // other kind, fillRGB stays unset rather than showing a wrong colour.
  if (F.fill_space.empty() && F.fill_pattern.empty()) {
    if (F.fill_kind == 0 && F.fill.size() == 1)
      a.fillRGB = std::array<double, 3>{F.fill[0], F.fill[0], F.fill[0]};
    else if (F.fill_kind == 1 && F.fill.size() == 3)
      a.fillRGB = std::array<double, 3>{F.fill[0], F.fill[1], F.fill[2]};
  }
  return a;
}

std::optional<VXMPdfEditingFace> VXMPdfModel::editingFaceForPageIndex(int64_t pageIndex, int64_t glyphIndex)
{
  if (!_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_hold->doc) return std::nullopt;
  const vxm_pdftext::GlyphTable* t = vxm_glyphTableLocked(pageIndex);
  if (!t || t->glyphs.empty()) return std::nullopt;
  // The index is clamped, so the position after the last glyph answers with the last glyph's face.
  // On a page without glyphs there is nothing to clamp to, hence the return above.
  const int64_t i = std::clamp<int64_t>(glyphIndex, 0, static_cast<int64_t>(t->glyphs.size()) - 1);
  const vxm_pdftext::Glyph& g = t->glyphs[static_cast<size_t>(i)];
  static const vxm_pdftext::Face kDefault;
  const vxm_pdftext::Face& F =
      g.face >= 0 && static_cast<size_t>(g.face) < t->faces.size() ? t->faces[static_cast<size_t>(g.face)] : kDefault;
  VXMPdfEditingFace out;
  // The key is set only if the embedded program is usable and both parts of the key exist;
  // otherwise registryKey keeps its default. The token is part of the key, so equal font keys
  // under different tokens can be told apart.
  if (F.program_usable && !F.font_key.empty() && _objToken != 0)
    out.registryKey = pdfw::pdf_face_name(_objToken, F.font_key);
  // Drops a six-character subset tag and its plus sign: "ABCDEF+Serif" becomes "Serif". The length
  // test asks for at least one character after the plus, so "ABCDEF+" stays whole instead of
  // becoming empty.
  out.baseFont = F.font_name.size() >= 8 && F.font_name[6] == '+' ? F.font_name.substr(7) : F.font_name;
  out.weight = F.weight;
  out.italic = F.italic;
  // Passed on unrounded, unlike the size in textSelectionAttributes.
  out.sizeWorld = g.size;
  return out;
}
