// Text boxes and links as model commands: a page-local rectangle clipped to
// the page, one annotation-engine call under the document lock, one step.
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_annot_rules.h"
#include "models/pdf/pdf_link_spec.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/annot/links.h"
#include "pdf/annot/text_box_edit.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/core/doc.h"
#include "pdf/fonts/system_font.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"
#include "platform/tolvendi/logger.h"

namespace {

// Carries out text box and link commands, each as a single undoable step on one page. An editing
// method rejects unusable input first, then takes the document lock, resolves the page index to a
// page id, maps any rectangle to user space and calls the annotation engine. A refusal is logged
// and ends there; a success goes to vxm_finishNoteStep once the lock is released. Edits and
// deletions find their object again by number under that same lock, so a number no longer on the
// page changes nothing.
bool finite_rect(const pdfp::LayoutRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A page-local rectangle (a text box or a link, drawn or given on the page
// as shown) as a user-space rectangle: it covers the same place on the shown
// page, turned or not, whatever the origin of its shown box.
bool shown_user_rect(pdfm::Doc& doc, int32_t pageId, const pdfp::LayoutRect& r, std::array<double, 4>* out) {
  // A page id is the page's row number in the document, so it is checked before the row is read.
  // On false the output rectangle is left unset and must not be used.
  if (pageId < 0 || static_cast<size_t>(pageId) >= doc.rows.size()) return false;
  double w = 0, h = 0;
  pdfm::display_size(doc.rows[static_cast<size_t>(pageId)], &w, &h);
  const pdfc::Matrix m = pdfm::page_display_matrix(doc, pageId);
  *out = vxm_pdfannot::page_local_rect_in_user_space(r.x, r.y, r.width, r.height, w, h,
                                                     {m[0], m[1], m[2], m[3], m[4], m[5]});
  return true;
}

// Adding and editing share this, so an edit supplies the full set of text, size, colours, font and
// alignment, not just what changed.
pdfm::TextBoxSpec text_box_spec(const std::string& text, double sizePt, double red, double green, double blue,
                                bool strokeSet, double strokeRed, double strokeGreen, double strokeBlue,
                                const std::optional<std::string>& fontFamily, int64_t align) {
  pdfm::TextBoxSpec spec;
  spec.text = text;
  spec.stroke = strokeSet;
  spec.family = fontFamily.value_or("");
  // The engine writes any value past 2 as left-aligned.
  spec.align = align >= 0 && align <= 2 ? uint32_t(align) : 3u;
  spec.size = sizePt;
  spec.color = {red, green, blue};
  spec.stroke_color = {strokeRed, strokeGreen, strokeBlue};
  return spec;
}

}  // namespace

// ---- Text boxes ------------------------------------------------------------------------------

int64_t VXMPdfModel::addTextBoxAtPageIndex(int64_t pageIndex, const pdfp::LayoutRect& pageLocalRect,
                                           const std::string& text, double sizePt, double red, double green,
                                           double blue, bool strokeSet, double strokeRed, double strokeGreen,
                                           double strokeBlue, const std::optional<std::string>& fontFamily,
                                           int64_t align, std::string* refusal) {
  // Cleared up front, because several early exits below return 0 without giving a reason; an older
  // message would otherwise be taken for this call's.
  if (refusal) refusal->clear();
  if (!_doc || !_hold || text.empty() || !finite_rect(pageLocalRect)) return 0;
  vxm_install_pdf_font_lookup();
  const pdfm::TextBoxSpec spec = text_box_spec(text, sizePt, red, green, blue, strokeSet, strokeRed, strokeGreen,
                                               strokeBlue, fontFamily, align);
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // The index is resolved under the same lock as the edit, so pages cannot be reordered between
    // the lookup and the change.
    pageId = vxm_pageIdAtIndex(pageIndex);
    std::array<double, 4> rect;
    if (pageId < 0 || !shown_user_rect(*_doc, pageId, pageLocalRect, &rect)) return 0;
    r = pdfm::add_text_box(*_doc, pageId, rect, spec);
  }
  if (!r.ok) {
    if (refusal) *refusal = r.refusal;
    tolvendi::ALog.log_warn("PDF CO-1561: add text box refused \u2014 " + r.refusal);
    return 0;
  }
  // Called after the lock's scope has closed: the mutex is not recursive, so anything in the step
  // that locks the document again would hang inside it.
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

// No rectangle is taken here: the engine gets the box as it now stands on the page, together with
// the new spec.
bool VXMPdfModel::setTextBoxAtPageIndex(int64_t pageIndex, int64_t objNum, const std::string& text, double sizePt,
                                        double red, double green, double blue, bool strokeSet, double strokeRed,
                                        double strokeGreen, double strokeBlue,
                                        const std::optional<std::string>& fontFamily, int64_t align,
                                        std::string* refusal) {
  if (refusal) refusal->clear();
  if (!_doc || !_hold || objNum <= 0 || text.empty()) return false;
  vxm_install_pdf_font_lookup();
  const pdfm::TextBoxSpec spec = text_box_spec(text, sizePt, red, green, blue, strokeSet, strokeRed, strokeGreen,
                                               strokeBlue, fontFamily, align);
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) return false;
    std::optional<pdfm::TextBoxRow> row;
    // The match is copied out, because the list is a temporary that ends with the loop.
    for (const pdfm::TextBoxRow& t : pdfm::read_text_boxes(*_doc, pageId))
      if (t.obj_num == objNum) {
        row = t;
        break;
      }
    if (!row) {
      if (refusal) *refusal = "that text box is no longer on this page";
      return false;
    }
    r = pdfm::edit_text_box(*_doc, pageId, *row, spec);
  }
  if (!r.ok) {
    if (refusal) *refusal = r.refusal;
    tolvendi::ALog.log_warn("PDF CO-1561: edit text box refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

// ---- Links -----------------------------------------------------------------------------------

bool VXMPdfModel::vxm_findLink(int64_t objNum, int32_t pageId, pdfl::LinkRow* into) {
  if (!_doc) return false;
  // The caller holds the document lock. The rows belong to a temporary list, so the match can be
  // moved out instead of copied. A number that exists only on another page counts as not found.
  for (pdfl::LinkRow& row : pdfl::page_links(*_doc, pageId))
    if (row.obj_num == objNum) {
      if (into) *into = std::move(row);
      return true;
    }
  return false;
}

int64_t VXMPdfModel::addLinkAtPageIndex(int64_t pageIndex, const pdfp::LayoutRect& pageLocalRect,
                                        const nlohmann::json* spec) {
  if (!spec || !_doc || !_hold || !finite_rect(pageLocalRect)) return 0;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    std::array<double, 4> rect;
    if (pageId < 0 || !shown_user_rect(*_doc, pageId, pageLocalRect, &rect)) return 0;
    // Parsed under the lock because it needs the live page count, which must be the one that holds
    // when the link is written.
    const pdfl::LinkSpec link = vxm_pdflinks::parse_link_spec(*spec, _doc->live_page_count());
    r = pdfl::add_link(*_doc, pageId, rect.data(), link);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-706: add link refused \u2014 " + r.refusal);
    return 0;
  }
  vxm_finishNoteStep(r.label, pageId);
  return r.obj_num;
}

bool VXMPdfModel::setLinkForPageIndex(int64_t pageIndex, int64_t linkObjNum, const pdfp::LayoutRect& pageLocalRect,
                                      const nlohmann::json* spec) {
  if (!spec || !_doc || !_hold || !finite_rect(pageLocalRect)) return false;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    pdfl::LinkRow row;
    if (pageId < 0 || !vxm_findLink(linkObjNum, pageId, &row)) return false;
    std::optional<std::array<double, 4>> rect;
    // A rectangle without area means that no new place is given: 0 by 0 passes an empty optional
    // to the engine, and only the link spec is supplied. A positive width with zero height counts
    // the same way. The values must still be finite, or the method has already returned.
    if (pageLocalRect.width > 0 && pageLocalRect.height > 0) {
      std::array<double, 4> user;
      // A failed mapping stops the whole edit, so the link's target is not changed without its new
      // place.
      if (!shown_user_rect(*_doc, pageId, pageLocalRect, &user)) return false;
      rect = user;
    }
    const pdfl::LinkSpec link = vxm_pdflinks::parse_link_spec(*spec, _doc->live_page_count());
    r = pdfl::edit_link(*_doc, pageId, row, rect, link);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-706: edit link refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

bool VXMPdfModel::deleteLinkForPageIndex(int64_t pageIndex, int64_t linkObjNum) {
  if (!_doc || !_hold) return false;
  bool ok = false;
  std::string why;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    pdfl::LinkRow row;
    if (pageId < 0 || !vxm_findLink(linkObjNum, pageId, &row)) return false;
    ok = pdfl::delete_link(*_doc, pageId, row, &why);
  }
  if (!ok) {
    tolvendi::ALog.log_warn("PDF CO-706: delete link refused \u2014 " + why);
    return false;
  }
  // The label is written here because delete_link reports only success and a reason, unlike the
  // add and edit calls, which bring a label along.
  vxm_finishNoteStep("Delete Link", pageId);
  return true;
}

std::string VXMPdfModel::linksJSONForPageIndex(int64_t pageIndex) {
  if (!_doc || !_hold) return "[]";
  nlohmann::json list = nlohmann::json::array();
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
    double w = 0, h = 0;
    // This serves as a check that the page can be shown; the links themselves are placed through
    // the display matrix.
    if (pageId < 0 || !pdfi::page_display_size(*_doc, pageId, &w, &h)) return "[]";
    const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
    for (const pdfl::LinkRow& row : pdfl::page_links(*_doc, pageId))
      list.push_back(vxm_pdflinks::link_entry(row, {m[0], m[1], m[2], m[3], m[4], m[5]}));
  }
  // dump throws when a string is not valid UTF-8. The whole list is then given up, so one bad link
  // empties the answer for its page.
  try {
    return list.dump();
  } catch (const std::exception&) {
    return "[]";
  }
}
