// Drawing markups (squares, circles, lines, ink) from world geometry, their
// list and restyling, recolouring the selected annotation, text markups
// over glyph ranges and the selection (toggled off when already there), and
// the eraser's shape-based hit test.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_erase_shape.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/pdf_page_geometry.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Adds, lists and restyles annotations drawn over pages, toggles text marks and finds what lies
// under the eraser. World points become user-space points and glyph ranges become quads, the
// engine edits the document under the hold's lock, and vxm_finishNoteStep closes the step once
// that lock is released. Methods ending in Locked expect the caller to hold it, so several can run
// in one pass. Marking text that already carries the same kind of mark removes the marks instead,
// and the result is then a negative count.
std::string utf8_or_empty(const std::string& text) { return tolvendi::utf8::valid(text) ? text : std::string(); }

// NaN and infinity are stopped here, before they can reach the coordinate conversion or the
// document.
bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void set_refusal(std::string* out, const std::string& text) {
  if (out) *out = text;
}

// 1 and 2 select strike-out and underline; any other number, 0 included, means highlight.
// toggle_off_label has to follow the same mapping, or the undo label would name the wrong kind of
// mark.
pdfm::TextMarkupKind markup_kind(int64_t kind) {
  if (kind == 1) return pdfm::TextMarkupKind::strike_out;
  if (kind == 2) return pdfm::TextMarkupKind::underline;
  return pdfm::TextMarkupKind::highlight;
}

const char* toggle_off_label(int64_t kind) {
  if (kind == 1) return "Remove Strikeout";
  if (kind == 2) return "Remove Underline";
  return "Remove Highlight";
}

// These names are the "kind" values of the JSON list. Whatever is not ink, circle or line is
// reported as a square.
const char* markup_kind_name(pdfm::MarkupKind kind) {
  switch (kind) {
    case pdfm::MarkupKind::ink: return "ink";
    case pdfm::MarkupKind::circle: return "circle";
    case pdfm::MarkupKind::line: return "line";
    default: return "square";
  }
}

// Only the given page is searched, so a number that belongs to another page gives no result. The
// row is returned by value because the list is gone after the loop.
std::optional<pdfm::AnnotRow> find_annotation(pdfm::Doc& doc, int32_t pageId, int64_t objNum) {
  for (const pdfm::AnnotRow& row : pdfm::page_annotations(doc, pageId))
    if (row.obj_num == objNum) return row;
  return std::nullopt;
}

std::optional<pdfm::MarkupRow> find_markup(pdfm::Doc& doc, int32_t pageId, int64_t objNum) {
  for (const pdfm::MarkupRow& row : pdfm::read_markups(doc, pageId))
    if (row.obj_num == objNum) return row;
  return std::nullopt;
}

}  // namespace

// ---- Drawing markups ---------------------------------------------------------------------------

int64_t VXMPdfModel::vxm_addTwoCornerMarkupOnPage(
    int64_t bandIndex, double x0, double y0, double x1, double y1,
    const std::function<pdfm::AnnotEditResult(int32_t, double, double, double, double)>& fn) {
  // The common frame for square, circle and line: it checks and converts both corners, runs the
  // given engine call, then finishes the step. The result is the new object number, or 0 when
  // nothing was added.
  if (!_doc || !_hold || !finite({x0, y0, x1, y1})) return 0;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (bandIndex < 0 || bandIndex >= int64_t(_bands.size())) return 0;
    pageId = _bands[size_t(bandIndex)].page_id;
    double ux0, uy0, ux1, uy1;
    // Both corners are converted with the same band, and before any edit, so a corner that cannot
    // be mapped leaves the document as it was.
    if (!vxm_worldToUserLocked(bandIndex, x0, y0, &ux0, &uy0) || !vxm_worldToUserLocked(bandIndex, x1, y1, &ux1, &uy1))
      return 0;
    // The callback runs with the document lock held, so it must not take the lock itself or call a
    // method that does.
    r = fn(pageId, ux0, uy0, ux1, uy1);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-704: markup refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

int64_t VXMPdfModel::addSquareOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red,
                                     double green, double blue, double width) {
  return vxm_addTwoCornerMarkupOnPage(bandIndex, x0, y0, x1, y1,
                                      [&](int32_t page, double ux0, double uy0, double ux1, double uy1) {
                                        // The conversion may flip or turn the axes, so the first
                                        // corner need not be the lower left. User corners (50,
                                        // 700) and (120, 640) become the rectangle 50, 640, 120,
                                        // 700.
                                        const pdfm::AnnotRect rect{std::min(ux0, ux1), std::min(uy0, uy1),
                                                                   std::max(ux0, ux1), std::max(uy0, uy1)};
                                        return pdfm::add_square(*_doc, page, rect, {red, green, blue}, width);
                                      });
}

int64_t VXMPdfModel::addCircleOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red,
                                     double green, double blue, double width) {
  return vxm_addTwoCornerMarkupOnPage(bandIndex, x0, y0, x1, y1,
                                      [&](int32_t page, double ux0, double uy0, double ux1, double uy1) {
                                        // The circle is given by its bounding rectangle, ordered
                                        // in the same way as for a square.
                                        const pdfm::AnnotRect rect{std::min(ux0, ux1), std::min(uy0, uy1),
                                                                   std::max(ux0, ux1), std::max(uy0, uy1)};
                                        return pdfm::add_circle(*_doc, page, rect, {red, green, blue}, width);
                                      });
}

int64_t VXMPdfModel::addLineOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red,
                                   double green, double blue, double width) {
  return vxm_addTwoCornerMarkupOnPage(bandIndex, x0, y0, x1, y1,
                                      [&](int32_t page, double ux0, double uy0, double ux1, double uy1) {
                                        // The end points are passed on in the order they were
                                        // drawn, without sorting: taking minimum and maximum here
                                        // would turn a falling line into a rising one.
                                        return pdfm::add_line(*_doc, page, ux0, uy0, ux1, uy1, {red, green, blue},
                                                              width);
                                      });
}

int64_t VXMPdfModel::addInkOnPage(int64_t bandIndex, const std::vector<std::array<double, 2>>& worldPoints,
                                  double red, double green, double blue, double width) {
  // A stroke needs at least two points; a single click adds nothing.
  if (!_doc || !_hold || worldPoints.size() < 2) return 0;
  for (const auto& p : worldPoints)
    if (!finite({p[0], p[1]})) return 0;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (bandIndex < 0 || bandIndex >= int64_t(_bands.size())) return 0;
    pageId = _bands[size_t(bandIndex)].page_id;
    // The engine takes a flat list of alternating x and y, so three points become six numbers.
    std::vector<double> user;
    user.reserve(worldPoints.size() * 2);
    for (const auto& p : worldPoints) {
      double ux, uy;
      // One point that cannot be mapped gives up the whole stroke; the document has not been
      // touched yet.
      if (!vxm_worldToUserLocked(bandIndex, p[0], p[1], &ux, &uy)) return 0;
      user.push_back(ux);
      user.push_back(uy);
    }
    r = pdfm::add_ink(*_doc, pageId, user, {red, green, blue}, width);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-704: ink refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

std::string VXMPdfModel::markupsJSONForPageIndex(int64_t pageIndex) {
  if (!_doc || !_hold) return "[]";
  nlohmann::json list = nlohmann::json::array();
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
    double w = 0, h = 0;
    // The display height is needed below, because the list measures y downwards while the stored
    // rectangles measure it upwards.
    if (pageId < 0 || !pdfi::page_display_size(*_doc, pageId, &w, &h)) return "[]";
    for (const pdfm::MarkupRow& m : pdfm::read_markups(*_doc, pageId)) {
      // The rectangle goes from two corners to origin and size. At a height of 792, the corners
      // 72, 700, 172, 720 give x 72, y 792 - 720 = 72, w 100 and h 20.
      nlohmann::json e = {{"pageIndex", pageIndex},
                          {"objNum", m.obj_num},
                          {"cls", "markup"},
                          {"kind", markup_kind_name(m.kind)},
                          {"subtype", utf8_or_empty(m.subtype)},
                          {"minted", m.minted},
                          {"rect",
                           {{"x", m.rect[0]}, {"y", h - m.rect[3]}, {"w", m.rect[2] - m.rect[0]},
                            {"h", m.rect[3] - m.rect[1]}}},
                          {"color", {m.color[0], m.color[1], m.color[2]}},
                          {"width", m.width},
                          {"opacity", m.opacity},
                          {"dash", m.dash}};
      // The key is present only for a filled markup, so a reader tells "no fill" from its absence.
      if (m.filled) e["interior"] = {m.interior[0], m.interior[1], m.interior[2]};
      list.push_back(std::move(e));
    }
  }
  // Text that is not valid UTF-8 makes dump throw, which is why the subtype was filtered above; if
  // it throws all the same, the answer is an empty list.
  try {
    return list.dump();
  } catch (const std::exception&) {
    return "[]";
  }
}

bool VXMPdfModel::restyleMarkupOnPageIndex(int64_t pageIndex, int64_t objNum,
                                           const std::optional<std::vector<double>>& color,
                                           const std::optional<std::vector<double>>& interior,
                                           std::optional<double> width, std::optional<double> opacity,
                                           const std::optional<std::vector<double>>& dash, std::string* refusal) {
  if (refusal) refusal->clear();
  if (!_doc || !_hold) {
    set_refusal(refusal, "pdf: no document open");
    return false;
  }
  // Each property has a flag that says whether it was given, so an absent optional leaves that
  // property of the markup alone. The component counts are checked before the lock is taken, and a
  // wrong count changes nothing.
  pdfm::MarkupStyle style;
  if (color) {
    if (color->size() != 3) {
      set_refusal(refusal, "pdf: color wants exactly 3 components (r,g,b)");
      return false;
    }
    style.color_given = true;
    style.color = {(*color)[0], (*color)[1], (*color)[2]};
  }
  if (interior) {
    // There are three cases: no value leaves the fill as it is, an empty list removes it, and
    // three components set it. Two or four components are refused.
    if (interior->empty()) {
      style.interior_given = true;
      style.interior_none = true;
    } else if (interior->size() == 3) {
      style.interior_given = true;
      style.interior = {(*interior)[0], (*interior)[1], (*interior)[2]};
    } else {
      set_refusal(refusal, "pdf: interior wants 3 components, or none to remove the fill");
      return false;
    }
  }
  if (width) {
    style.width_given = true;
    style.width = *width;
  }
  if (opacity) {
    style.opacity_given = true;
    style.opacity = *opacity;
  }
  if (dash) {
    // An empty dash list still counts as given; only a missing one leaves the dash alone.
    style.dash_given = true;
    style.dash = *dash;
  }
  bool ok = false;
  std::string why;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) {
      set_refusal(refusal, "pdf: page index out of range");
      return false;
    }
    // The row is read under the same lock that covers the restyle, so the engine works from the
    // markup's present state and not from an older listing.
    const std::optional<pdfm::MarkupRow> row = find_markup(*_doc, pageId, objNum);
    if (!row) {
      set_refusal(refusal, "pdf: no drawing markup with that object number on this page");
      return false;
    }
    ok = pdfm::restyle_markup(*_doc, pageId, *row, style, &why);
  }
  if (!ok) {
    // Cleaned once here, so the log and the caller both get valid text.
    why = utf8_or_empty(why);
    tolvendi::ALog.log_warn("PDF: restyle markup refused \u2014 " + why);
    set_refusal(refusal, why);
    return false;
  }
  vxm_finishNoteStep("Restyle Markup", pageId);
  return true;
}

bool VXMPdfModel::restyleTextMarkupOnPageIndex(int64_t pageIndex, int64_t objNum, double red, double green,
                                               double blue, std::string* refusal) {
  if (refusal) refusal->clear();
  if (!_doc || !_hold) {
    set_refusal(refusal, "pdf: no document open");
    return false;
  }
  bool ok = false;
  std::string why;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) {
      set_refusal(refusal, "pdf: page index out of range");
      return false;
    }
    std::optional<pdfm::TextMarkupRow> row;
    // Text markups have a row type and an engine call of their own, so find_markup cannot serve
    // here. The match is copied because the list ends with the loop.
    for (const pdfm::TextMarkupRow& t : pdfm::read_text_markups(*_doc, pageId))
      if (t.obj_num == objNum) {
        row = t;
        break;
      }
    if (!row) {
      set_refusal(refusal, "pdf: no text markup with that object number on this page");
      return false;
    }
    ok = pdfm::recolour_text_markup(*_doc, pageId, *row, {red, green, blue}, &why);
  }
  if (!ok) {
    why = utf8_or_empty(why);
    tolvendi::ALog.log_warn("PDF CO-1626: recolour text markup refused \u2014 " + why);
    set_refusal(refusal, why);
    return false;
  }
  vxm_finishNoteStep("Recolour Text Markup", pageId);
  return true;
}

bool VXMPdfModel::recolorSelectedAnnotationOnPageIndex(int64_t pageIndex, int64_t objNum, double red,
                                                       double green, double blue, bool fill, std::string* refusal) {
  if (refusal) refusal->clear();
  if (objNum < 1 || !_doc || !_hold) {
    set_refusal(refusal, "pdf: no annotation is selected");
    return false;
  }
  std::optional<pdfm::AnnotRow> row;
  // The lock below covers only the classification. It must be released before the dispatch, since
  // the restyling methods lock the same non-recursive mutex themselves. They look the annotation
  // up again, so one that disappears in between ends in their own refusal.
  bool closed = false;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) {
      set_refusal(refusal, "pdf: page index out of range");
      return false;
    }
    row = find_annotation(*_doc, pageId, objNum);
    if (row && row->cls == pdfm::AnnotClass::markup) {
      const std::optional<pdfm::MarkupRow> markup = find_markup(*_doc, pageId, objNum);
      // Only squares and circles enclose an area that can take a fill.
      closed = markup && (markup->kind == pdfm::MarkupKind::square || markup->kind == pdfm::MarkupKind::circle);
    }
  }
  if (!row) {
    set_refusal(refusal, "pdf: the selected annotation is no longer on this page");
    return false;
  }
  const std::vector<double> rgb{red, green, blue};
  switch (row->cls) {
    case pdfm::AnnotClass::note:
      // The call reports only yes or no, so any failure is given this one explanation.
      if (setNoteColorForPageIndex(pageIndex, objNum, red, green, blue)) return true;
      set_refusal(refusal, "pdf: only a note added in this session can be recoloured (save first, then reopen)");
      return false;
    case pdfm::AnnotClass::stamp:
      set_refusal(refusal, "pdf: a stamp's colour is baked into its picture and cannot be re-authored from a swatch");
      return false;
    case pdfm::AnnotClass::markup:
      // The fill request applies to closed shapes alone. For a line or ink stroke the colour goes
      // to the stroke even when fill is true, and the properties passed as nullopt stay as they
      // are.
      if (fill && closed)
        return restyleMarkupOnPageIndex(pageIndex, objNum, std::nullopt, rgb, std::nullopt, std::nullopt,
                                        std::nullopt, refusal);
      return restyleMarkupOnPageIndex(pageIndex, objNum, rgb, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, refusal);
    case pdfm::AnnotClass::text_markup:
      // A text mark has a single colour, so the fill flag plays no part.
      return restyleTextMarkupOnPageIndex(pageIndex, objNum, red, green, blue, refusal);
    case pdfm::AnnotClass::text_box:
      set_refusal(refusal,
                  "pdf: to recolour a text box, double-click it and use Edit Text Box (its text, size and colour "
                  "are set together)");
      return false;
    default:
      set_refusal(refusal, "pdf: this annotation has no colour a swatch can change");
      return false;
  }
}

// ---- Text markups ------------------------------------------------------------------------------

std::vector<double> VXMPdfModel::vxm_markupQuadsLocked(int64_t bandIndex, VXMGlyphRange glyphRange) {
  std::vector<double> quads;
  // The range is turned into an inclusive end below: location 5 and length 3 ask for glyphs 5 to
  // 7. With length 0 that end would fall before the start.
  if (glyphRange.length == 0) return quads;
  const vxm_pdftext::GlyphTable* table = vxm_glyphTableLocked(bandIndex);
  if (!table || table->glyphs.empty()) return quads;
  for (const std::array<double, 4>& b :
       vxm_pdftext::glyph_highlight_boxes(*table, glyphRange.location, glyphRange.location + glyphRange.length - 1)) {
    // The boxes may come with their corners in either order, so they are sorted before the area
    // test and the quad layout rely on it.
    const double x0 = std::min(b[0], b[2]), y0 = std::min(b[1], b[3]);
    const double x1 = std::max(b[0], b[2]), y1 = std::max(b[1], b[3]);
    // Boxes without width or height are dropped. Written as negated comparisons, the test also
    // drops a box with a NaN in it.
    if (!(x1 > x0) || !(y1 > y0)) continue;
    // Eight numbers per box: the edge with the larger y from left to right, then the other edge
    // from left to right. The box 10, 20, 60, 32 becomes 10, 32, 60, 32, 10, 20, 60, 20.
    quads.insert(quads.end(), {x0, y1, x1, y1, x0, y0, x1, y0});
  }
  return quads;
}

std::vector<int32_t> VXMPdfModel::vxm_textMarkupsCoveringLocked(int64_t kind, int32_t pageId,
                                                                const std::vector<double>& quads) {
  if (!_doc) return {};
  // The kind is part of the question, so a highlight over the same glyphs does not count as an
  // underline.
  return pdfm::text_markups_covering(*_doc, pageId, markup_kind(kind), quads);
}

// Returns how many marks were really deleted, not how many were asked for. Callers hand that
// number to merge_top, which has to match the history entries made here.
uint64_t VXMPdfModel::vxm_deleteTextMarkupsLocked(const std::vector<int32_t>& objNums, int32_t pageId) {
  if (!_doc) return 0;
  uint64_t deleted = 0;
  for (int32_t objNum : objNums) {
    std::optional<pdfm::AnnotRow> row;
    // The annotations are read again for each number, because the previous deletion has changed
    // the page. The class test keeps this from deleting anything but text markups.
    for (const pdfm::AnnotRow& a : pdfm::page_annotations(*_doc, pageId))
      if (a.obj_num == objNum && a.cls == pdfm::AnnotClass::text_markup) {
        row = a;
        break;
      }
    // A mark that is already gone is passed over and not counted; a refused deletion is logged and
    // the rest still go ahead.
    if (!row) continue;
    std::string why;
    if (pdfm::delete_annotation(*_doc, pageId, *row, &why))
      ++deleted;
    else if (!why.empty())
      tolvendi::ALog.log_warn("PDF CO-1351: text markup toggle-off refused \u2014 " + why);
  }
  return deleted;
}

pdfm::AnnotEditResult VXMPdfModel::vxm_authorTextMarkupLocked(int64_t kind, int64_t bandIndex,
                                                              VXMGlyphRange glyphRange, double red, double green,
                                                              double blue, int32_t* touched) {
  // Set to -1 first, so a refused band leaves no page id behind. Once the band is known the page
  // is reported even if the mark is then refused, so callers check ok before using it.
  if (touched) *touched = -1;
  pdfm::AnnotEditResult r;
  if (!_doc || bandIndex < 0 || bandIndex >= int64_t(_bands.size())) {
    r.refusal = "pdf: text markup asked for a page this document does not show";
    return r;
  }
  const int32_t pageId = _bands[size_t(bandIndex)].page_id;
  if (touched) *touched = pageId;
  const std::vector<double> quads = vxm_markupQuadsLocked(bandIndex, glyphRange);
  // Happens when the page has no glyph table or when no glyph in the range has any area; without
  // this check the mark would be added with nothing to draw.
  if (quads.empty()) {
    r.refusal = "pdf: the selected glyphs have no measurable area on the page, so there is nothing to draw the mark "
                "over";
    return r;
  }
  return pdfm::add_text_markup(*_doc, pageId, markup_kind(kind), quads, {red, green, blue});
}

// The sign tells the outcome: a positive result is the new mark's object number, -2 means that two
// marks were taken away, and 0 means nothing changed.
int64_t VXMPdfModel::addTextMarkupOfKind(int64_t kind, int64_t bandIndex, VXMGlyphRange glyphRange, double red,
                                         double green, double blue) {
  if (!_doc || !_hold || glyphRange.length == 0) return 0;
  {
    // A unique_lock, because the toggle-off path has to let go of the document before it finishes
    // the step and returns from the middle of the block.
    std::unique_lock<std::mutex> lock(_hold->mutex);
    if (bandIndex >= 0 && bandIndex < int64_t(_bands.size())) {
      const int32_t pageId = _bands[size_t(bandIndex)].page_id;
      const std::vector<double> quads = vxm_markupQuadsLocked(bandIndex, glyphRange);
      const std::vector<int32_t> covering = vxm_textMarkupsCoveringLocked(kind, pageId, quads);
      if (!covering.empty()) {
        const uint64_t n = vxm_deleteTextMarkupsLocked(covering, pageId);
        // If every deletion was refused, nothing was removed and control falls through to adding a
        // mark.
        if (n > 0) {
          // Each deletion made its own history entry. Merging them under one label lets a single
          // undo bring back all the marks, for example three that together cover the range.
          pdfm::Doc::history(*_doc).merge_top(int32_t(n), toggle_off_label(kind));
          lock.unlock();
          vxm_finishNoteStep(toggle_off_label(kind), pageId);
          return -int64_t(n);
        }
      }
    }
  }
  pdfm::AnnotEditResult r;
  int32_t touched = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    r = vxm_authorTextMarkupLocked(kind, bandIndex, glyphRange, red, green, blue, &touched);
  }
  if (!r.ok) {
    if (!r.refusal.empty()) tolvendi::ALog.log_warn("PDF CO-705: text markup refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, touched);
  return r.obj_num;
}

int64_t VXMPdfModel::addTextMarkupOverSelectionOfKind(int64_t kind, double red, double green, double blue,
                                                      std::string* refusalReason) {
  if (refusalReason) refusalReason->clear();
  if (!_doc || !_hold) {
    set_refusal(refusalReason, "There is no PDF open to mark.");
    return 0;
  }
  // Pages are counted by band index, with both ends included; a negative first page means there is
  // no selection.
  const int64_t first = textSelectionFirstPage(), last = textSelectionLastPage();
  if (first < 0 || last < first) {
    set_refusal(refusalReason, "No text is selected, so there is nothing to mark.");
    return 0;
  }
  struct Entry {
    int64_t band;
    VXMGlyphRange range;
  };
  std::vector<Entry> entries;
  for (int64_t p = first; p <= last; ++p) {
    const VXMGlyphRange range = textSelectionGlyphRangeForPageIndex(p);
    // Pages inside the selection without selected glyphs, such as one that holds only a picture,
    // are left out, so they cannot block the toggle below.
    if (range.length > 0) entries.push_back({p, range});
  }
  if (entries.empty()) {
    set_refusal(refusalReason, "The selection does not cover any of this page's text, so there is nothing to mark.");
    return 0;
  }
  // Collects the touched pages for vxm_finishNoteStep, each once and in order; the -1 that stands
  // for no page is left out.
  const auto add_once = [](std::vector<int32_t>& ids, int32_t id) {
    if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };

  // Everything already marked with the kind: take the marks away.
  {
    std::unique_lock<std::mutex> lock(_hold->mutex);
    std::vector<std::pair<int32_t, std::vector<int32_t>>> covered;
    // This pass only reads. Marks are removed only if every selected page is covered: with pages 2
    // and 3 selected and only page 2 marked, nothing is deleted and the marking pass below runs
    // instead.
    bool all = true;
    for (const Entry& e : entries) {
      if (e.band < 0 || e.band >= int64_t(_bands.size())) {
        all = false;
        break;
      }
      const int32_t pageId = _bands[size_t(e.band)].page_id;
      std::vector<int32_t> covering =
          vxm_textMarkupsCoveringLocked(kind, pageId, vxm_markupQuadsLocked(e.band, e.range));
      if (covering.empty()) {
        all = false;
        break;
      }
      covered.emplace_back(pageId, std::move(covering));
    }
    if (all) {
      uint64_t sum = 0;
      std::vector<int32_t> pages;
      for (const auto& [pageId, objNums] : covered) {
        const uint64_t n = vxm_deleteTextMarkupsLocked(objNums, pageId);
        if (n > 0) add_once(pages, pageId);
        sum += n;
      }
      // The deletions of all pages become one undo step, merged while the lock is still held. When
      // every one was refused the sum is 0 and the method goes on to mark the text.
      if (sum > 0) {
        pdfm::Doc::history(*_doc).merge_top(int32_t(sum), toggle_off_label(kind));
        lock.unlock();
        vxm_finishNoteStep(toggle_off_label(kind), pages);
        return -int64_t(sum);
      }
    }
  }

  // Otherwise mark every page of the selection; a refused page does not
  // undo the pages already marked.
  std::unique_lock<std::mutex> lock(_hold->mutex);
  int64_t count = 0;
  std::string label, kept;
  std::vector<int32_t> pages;
  for (const Entry& e : entries) {
    int32_t touched = -1;
    // The lock is held across the whole loop, so no other locked edit can put a history entry
    // between these marks; merge_top below counts on them being the topmost ones.
    const pdfm::AnnotEditResult r = vxm_authorTextMarkupLocked(kind, e.band, e.range, red, green, blue, &touched);
    if (r.ok) {
      label = r.label;
      ++count;
      add_once(pages, touched);
    } else if (!r.refusal.empty()) {
      tolvendi::ALog.log_warn("PDF CO-705: text markup refused \u2014 " + r.refusal);
      // The first refusal is the one kept for the caller, and it is passed on only if no page
      // could be marked. After partial success the reasons are in the log alone.
      if (kept.empty()) kept = r.refusal;
    }
  }
  if (count == 0) {
    lock.unlock();
    set_refusal(refusalReason, kept.empty() ? std::string("This text cannot be marked.") : kept);
    return 0;
  }
  // One mark is already one step. With three pages marked, the three entries are folded into one,
  // so one undo clears the whole selection.
  if (count > 1) pdfm::Doc::history(*_doc).merge_top(int32_t(count), label);
  lock.unlock();
  vxm_finishNoteStep(label, pages);
  // The number of pages marked, not an object number as in addTextMarkupOfKind.
  return count;
}

// ---- Eraser ------------------------------------------------------------------------------------

std::optional<VXMPdfErasableHit> VXMPdfModel::erasableAnnotationAtWorldX(double x, double y, double tolerance) {
  if (!_doc || !_hold || !finite({x, y, tolerance})) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // A point that lies on no page has nothing to erase.
  const int64_t band = vxm_bandAtWorldLocked(x, y);
  if (band < 0) return std::nullopt;
  const pdfp::PageBand& b = _bands[size_t(band)];
  const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, b.page_id);
  // The square root of the determinant's size is the matrix's length scale: a doubling matrix has
  // determinant 4 and gives 2, a quarter turn gives 1. The absolute value is needed because a
  // mirrored axis makes the determinant negative.
  const double scale = std::sqrt(std::fabs(m[0] * m[3] - m[2] * m[1]));
  // Both lists are read once, ahead of the loop, because erasable_shape needs them for each
  // annotation on the page.
  const std::vector<pdfm::MarkupRow> markups = pdfm::read_markups(*_doc, b.page_id);
  const std::vector<pdfm::TextMarkupRow> textMarkups = pdfm::read_text_markups(*_doc, b.page_id);
  std::optional<VXMPdfErasableHit> hit;
  for (const pdfm::AnnotRow& row : pdfm::page_annotations(*_doc, b.page_id)) {
    const pdfp::LayoutRect r = vxm_pdfgeom::user_rect_to_world(m, b, row.rect);
    // An annotation without area on the page cannot be hit; the negated form skips NaN sizes as
    // well.
    if (!(r.width > 0) || !(r.height > 0)) continue;
    const vxm_pdferase::ErasableShape shape =
        vxm_pdferase::erasable_shape(row, markups, textMarkups, m, b.page.x, b.page.y, scale);
    // The test uses the drawn shape with the tolerance and not just the rectangle, so the empty
    // corner of a diagonal line's box need not count as a hit.
    if (!vxm_pdferase::erasable_hit(shape, {r.x, r.y, r.width, r.height}, x, y, tolerance)) continue;
    VXMPdfErasableHit h;
    h.annotation.pageIndex = band;
    h.annotation.objNum = row.obj_num;
    h.annotation.cls = pdfm::annot_class_name(row.cls);
    h.annotation.minted = row.minted;
    h.annotation.rect = r;
    h.annotation.contents = utf8_or_empty(row.contents);
    h.shape = vxm_pdferase::shape_name(shape.kind);
    h.shapeWidth = shape.width;
    h.shapeFilled = shape.filled;
    // The loop goes on after a match and a later one replaces it, so where annotations overlap the
    // last in the page's list is returned.
    hit = std::move(h);
  }
  return hit;
}

std::vector<std::vector<double>> VXMPdfModel::erasableAnnotationOutlineForPageIndex(int64_t bandIndex,
                                                                                    int64_t objNum) {
  if (objNum < 1 || !_doc || !_hold) return {};
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (bandIndex < 0 || bandIndex >= int64_t(_bands.size())) return {};
  const pdfp::PageBand& b = _bands[size_t(bandIndex)];
  const std::optional<pdfm::AnnotRow> row = find_annotation(*_doc, b.page_id, objNum);
  if (!row) return {};
  const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, b.page_id);
  // Matrix, page origin and scale are formed exactly as in erasableAnnotationAtWorldX, so the
  // outline agrees with the shape that was tested. If one changes, the other has to follow.
  const double scale = std::sqrt(std::fabs(m[0] * m[3] - m[2] * m[1]));
  return vxm_pdferase::erasable_shape(*row, pdfm::read_markups(*_doc, b.page_id),
                                      pdfm::read_text_markups(*_doc, b.page_id), m, b.page.x, b.page.y, scale)
      .polylines;
}
