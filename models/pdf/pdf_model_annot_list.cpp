// The document's annotations as a list, deleting any of them, the one under
// a world point, and moving and resizing by world geometry.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_annot_rules.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/core/doc.h"
#include "pdf/project/display.h"
#include "pdf/render/render.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/utf8.h"

namespace {

// One bad byte discards the whole string, not only the broken part, so the JSON and the structs
// filled here never carry malformed UTF-8.
std::string utf8_or_empty(const std::string& text) { return tolvendi::utf8::valid(text) ? text : std::string(); }

// The page's row with that object number.
std::optional<pdfm::AnnotRow> find_row(pdfm::Doc& doc, int32_t pageId, int64_t objNum) {
  // Rows are looked up afresh by object number for each edit, so callers must already hold the
  // document mutex. The match is returned as a copy and outlives the list being walked.
  for (const pdfm::AnnotRow& row : pdfm::page_annotations(doc, pageId))
    if (row.obj_num == objNum) return row;
  return std::nullopt;
}

}  // namespace

// Components are expected in 0 to 1 and are clamped before scaling. With 1, 0.5 and 0 the bytes
// are 255, 128 (127.5 rounds away from zero) and 0, giving "#FF8000".
std::string VXMPdfModel::hex_rgb(double red, double green, double blue) {
  const auto byte = [](double v) {
    // The negated test is what catches NaN: a plain v < 0 is false for it, and NaN would reach
    // lround, whose result is then unspecified.
    if (!(v >= 0)) v = 0;  // NaN counts as 0
    if (v > 1) v = 1;
    return int(std::lround(v * 255));
  };
  // Exactly enough for '#', six hex digits and the terminator; the clamp keeps each component to
  // two digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
  return buf;
}

std::string VXMPdfModel::annotationsJSON() {
  if (!_doc || !_hold) return "[]";
  // Written directly: the list of a large document is built on every
  // palette refresh, and a tree of JSON values costs several times the walk.
  std::string out = "[";
  // JSON has no NaN or infinity, so those become null. to_chars writes the shortest form that
  // reads back to the same double and ignores the locale, so the decimal mark is always a point.
  const auto number = [&](double v) {
    if (!std::isfinite(v)) {
      out += "null";
      return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  };
  // Starts with a comma, so it may only follow a member already written to the object. The key
  // goes out unescaped and must be a plain literal; only the value is escaped.
  const auto text = [&](const char* key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":";
    append_json_string(utf8_or_empty(value), out);
  };
  {
    // Held for the whole walk, so page order and annotations come from one state of the document.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pages = _doc->live_page_count();
    for (int32_t i = 0; i < pages; ++i) {
      const int32_t pageId = _doc->row_at(i);
      double w = 0, h = 0;
      // A skipped page still uses up its index, so pageIndex stays the position in the live page
      // order and not a count of the pages listed.
      if (pageId < 0 || !pdfi::page_display_size(*_doc, pageId, &w, &h)) continue;
      const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
      for (const pdfm::AnnotRow& a : pdfm::page_annotations(*_doc, pageId)) {
        const std::array<double, 4> r = vxm_pdfannot::shown_page_local_rect(
            {a.rect[0], a.rect[1], a.rect[2], a.rect[3]}, {m[0], m[1], m[2], m[3], m[4], m[5]});
        // The opening bracket is the first character, so a length above 1 means an object is
        // already there. This works across pages, where a loop counter would restart.
        if (out.size() > 1) out += ',';
        out += "{\"pageIndex\":" + std::to_string(i) + ",\"objNum\":" + std::to_string(a.obj_num);
        text("cls", pdfm::annot_class_name(a.cls));
        text("subtype", a.subtype);
        text("author", a.author);
        text("contents", a.contents);
        text("date", a.date);
        out += a.minted ? ",\"minted\":true" : ",\"minted\":false";
        out += ",\"rect\":{\"x\":";
        number(r[0]);
        out += ",\"y\":";
        number(r[1]);
        out += ",\"w\":";
        number(r[2]);
        out += ",\"h\":";
        number(r[3]);
        out += '}';
        // The key is left out when the annotation has no colour, so readers must treat it as
        // optional.
        if (a.has_color) {
          out += ",\"color\":[";
          number(a.color[0]);
          out += ',';
          number(a.color[1]);
          out += ',';
          number(a.color[2]);
          out += ']';
        }
        out += '}';
      }
    }
  }
  out += ']';
  return out;
}

bool VXMPdfModel::deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) {
  if (!_doc || !_hold) return false;
  bool ok = false;
  std::string refusal;
  int32_t pageId = -1;
  {
    // The lock covers only the lookup and the edit. Its scope closes before the refusal is logged
    // or the step is finished.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) return false;
    const std::optional<pdfm::AnnotRow> row = find_row(*_doc, pageId, objNum);
    if (!row) return false;
    ok = pdfm::delete_annotation(*_doc, pageId, *row, &refusal);
  }
  if (!ok) {
    tolvendi::ALog.log_warn("PDF CO-759: delete annotation refused \u2014 " + refusal);
    return false;
  }
  // Reached only after a successful edit; a missing page, a missing row or a refusal returns
  // earlier and finishes no step.
  vxm_finishNoteStep("Delete Annotation", pageId);
  return true;
}

std::optional<VXMPdfPointerAnnotation> VXMPdfModel::vxm_annotationAtWorldX(double x, double y,
                                                                           bool includeTextMarkups) {
  std::optional<VXMPdfPointerSnapshot> s = vxm_pointerSnapshotAtWorldX(x, y, true, includeTextMarkups);
  // Empty in two cases: no snapshot at that point, or a snapshot that holds no annotation.
  return s ? s->annotation : std::nullopt;
}

bool VXMPdfModel::moveAnnotationOnPageIndex(int64_t pageIndex, int64_t objNum, double worldDX, double worldDY) {
  if (!_doc || !_hold || !std::isfinite(worldDX) || !std::isfinite(worldDY)) return false;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    pageId = vxm_pageIdAtIndex(pageIndex);
    if (pageId < 0) return false;
    const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
    const double det = m[0] * m[3] - m[2] * m[1];
    // A matrix that is nearly singular cannot be inverted. Written negated so that a NaN
    // determinant is rejected too.
    if (!(std::fabs(det) >= 1e-9)) return false;
    // Inverse of the matrix's linear part. A displacement ignores the offsets m[4] and m[5]. With
    // m = {2, 0, 0, -2, ...} det is -4, and a world move of (10, 6) becomes (5, -3) on the page.
    const double dx = (m[3] * worldDX - m[2] * worldDY) / det;
    const double dy = (-m[1] * worldDX + m[0] * worldDY) / det;
    const std::optional<pdfm::AnnotRow> row = find_row(*_doc, pageId, objNum);
    if (!row) return false;
    r = pdfm::move_annotation(*_doc, pageId, *row, dx, dy);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-1223: move annotation refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

// Unlike the move, the index here selects an entry of _bands, which supplies both the page id and
// the page's origin in world space.
bool VXMPdfModel::resizeAnnotationOnPageIndex(int64_t bandIndex, int64_t objNum,
                                              const pdfp::LayoutRect& worldRect) {
  if (!_doc || !_hold || bandIndex < 0 || bandIndex >= int64_t(_bands.size())) return false;
  if (!std::isfinite(worldRect.x) || !std::isfinite(worldRect.y) || !std::isfinite(worldRect.width) ||
      !std::isfinite(worldRect.height))
    return false;
  pdfm::AnnotEditResult r;
  int32_t pageId = -1;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const pdfp::PageBand& band = _bands[size_t(bandIndex)];
    pageId = band.page_id;
    const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
    const double det = m[0] * m[3] - m[2] * m[1];
    if (!(std::fabs(det) >= 1e-9)) return false;
    // Points, unlike displacements, need the band origin and the matrix offset removed first. With
    // m = {2, 0, 0, -2, 0, 200} and the page at (50, 100), world (70, 140) gives u = 20, v = -160
    // and so the page point (10, 80).
    const auto user = [&](double X, double Y, double* ux, double* uy) {
      const double u = X - band.page.x - m[4], v = Y - band.page.y - m[5];
      *ux = (m[3] * u - m[2] * v) / det;
      *uy = (-m[1] * u + m[0] * v) / det;
    };
    double x0, y0, x1, y1;
    user(worldRect.x, worldRect.y, &x0, &y0);
    // Only two opposite corners are mapped. A flipping or rotating matrix can swap their order, so
    // x0 <= x1 and y0 <= y1 do not hold in general.
    user(worldRect.x + worldRect.width, worldRect.y + worldRect.height, &x1, &y1);
    const std::optional<pdfm::AnnotRow> row = find_row(*_doc, pageId, objNum);
    if (!row) return false;
    r = pdfm::resize_annotation(*_doc, pageId, *row, x0, y0, x1, y1);
  }
  if (!r.ok) {
    tolvendi::ALog.log_warn("PDF CO-1251: resize annotation refused \u2014 " + r.refusal);
    return false;
  }
  vxm_finishNoteStep(r.label, pageId);
  return true;
}

// ---- Text boxes -------------------------------------------------------------------------------

std::optional<VXMPdfTextBoxStyle> VXMPdfModel::vxm_freeTextStyleForObj(int64_t objNum, int64_t pageIndex) {
  if (!_doc || !_hold) return std::nullopt;
  // Taken here and not recursive, so callers must not already hold it.
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t pageId = vxm_pageIdAtIndex(pageIndex);
  if (pageId < 0) return std::nullopt;
  for (const pdfm::TextBoxRow& row : pdfm::read_text_boxes(*_doc, pageId)) {
    if (row.obj_num != objNum) continue;
    VXMPdfTextBoxStyle style;
    style.sizePt = row.font_size;
    style.fontFamily = utf8_or_empty(row.family);
    style.align = row.align;
    style.fillHex = hex_rgb(row.color[0], row.color[1], row.color[2]);
    // Without a stroke colour strokeHex keeps its default, which is how callers tell the two cases
    // apart.
    if (row.stroke_set) style.strokeHex = hex_rgb(row.stroke_color[0], row.stroke_color[1], row.stroke_color[2]);
    return style;
  }
  // No text box on the page has this number. Callers use the empty result as the test for "not a
  // text box".
  return std::nullopt;
}

std::optional<VXMPdfTextBoxInfo> VXMPdfModel::textBoxAtWorldX(double x, double y) {
  const std::optional<VXMPdfPointerAnnotation> hit = vxm_annotationAtWorldX(x, y, false);
  if (!hit || hit->cls != "textBox") return std::nullopt;
  VXMPdfTextBoxInfo info;
  info.pageIndex = hit->pageIndex;
  info.objNum = hit->objNum;
  info.rect = hit->rect;
  info.text = hit->contents;
  // May be empty while the info is still returned, so users of the result must check style before
  // reading it.
  info.style = vxm_freeTextStyleForObj(hit->objNum, hit->pageIndex);
  return info;
}

bool VXMPdfModel::pdfSelectedAnnotIsTextBox() {
  // The number is checked first, so with nothing selected the page's text boxes are not read.
  return pdfSelectedAnnotObj > 0 && vxm_freeTextStyleForObj(pdfSelectedAnnotObj, pdfSelectedAnnotPage).has_value();
}

std::optional<VXMPdfTextBoxInfo> VXMPdfModel::selectedTextBoxInfo() {
  if (pdfSelectedAnnotObj < 1) return std::nullopt;
  // Fetched before the lock below, since this call takes the same mutex itself. It also proves
  // that the selection is a text box.
  std::optional<VXMPdfTextBoxStyle> style = vxm_freeTextStyleForObj(pdfSelectedAnnotObj, pdfSelectedAnnotPage);
  if (!style) return std::nullopt;
  VXMPdfTextBoxInfo info;
  info.pageIndex = pdfSelectedAnnotPage;
  info.objNum = int32_t(pdfSelectedAnnotObj);
  info.style = std::move(style);
  if (_doc && _hold) {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const int32_t pageId = vxm_pageIdAtIndex(pdfSelectedAnnotPage);
    if (pageId >= 0)
      for (const pdfm::TextBoxRow& row : pdfm::read_text_boxes(*_doc, pageId))
        if (row.obj_num == pdfSelectedAnnotObj) {
          // If no row matches on this second read, the text keeps its default and the info is
          // still returned. The rect is not filled in here.
          info.text = utf8_or_empty(row.contents);
          break;
        }
  }
  return info;
}

std::optional<VXMPdfSelectedTextBox> VXMPdfModel::selectedTextBoxForEngine() {
  std::optional<VXMPdfTextBoxInfo> info = selectedTextBoxInfo();
  if (!info) return std::nullopt;
  VXMPdfSelectedTextBox box;
  box.pageIndex = info->pageIndex;
  box.objNum = info->objNum;
  box.text = info->text;
  if (info->style) {
    box.sizePt = info->style->sizePt;
    // Empty family and fill strings leave the defaults of box in place, whereas the stroke is
    // copied even when empty, so that "no stroke" carries through.
    if (!info->style->fontFamily.empty()) box.fontFamily = info->style->fontFamily;
    box.align = info->style->align;
    if (!info->style->fillHex.empty()) box.fillHex = info->style->fillHex;
    box.strokeHex = info->style->strokeHex;
  }
  return box;
}
