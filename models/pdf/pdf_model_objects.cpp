// The object tool: one content object hit-tested, moved, resized, deleted,
// duplicated or reordered directly through the content editor.
#include <cmath>
#include <optional>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/edit/object_tools.h"
#include "platform/tolvendi/logger.h"

namespace {

// Turns an editor record, whose rectangles are page-local, into the world coordinates callers use.
// Only the page origin is added; width and height pass through, so no scaling happens here. With a
// page at y = 800, a record at y = 50 comes out at 850.
VXMPdfObjectInfo object_info(const pdfw::ObjectRecord& r, int64_t pageIndex, const pdfp::LayoutRect& page) {
  VXMPdfObjectInfo o;
  o.oid = r.oid;
  o.page = pageIndex;
  o.ord = r.ord;
  o.kind = r.kind;
  o.clipped = r.clipped;
  o.rect = {r.rect[0] + page.x, r.rect[1] + page.y, r.rect[2], r.rect[3]};
  o.art = {r.art[0] + page.x, r.art[1] + page.y, r.art[2], r.art[3]};
  o.resizable = r.resizable;
  o.canRaise = r.canRaise;
  o.canLower = r.canLower;
  return o;
}

}  // namespace

// The caller must already hold _hold->mutex, as objectAtWorldX does. Returns an index into _bands,
// or -1 with lx and ly left untouched. All four edges count as inside, so a point on an edge
// shared by two pages goes to the lower index. For a page at (20, 800), world (50, 830) gives
// local (30, 30).
int VXMPdfModel::vxm_pageLocalLocked(double wx, double wy, double* lx, double* ly) const {
  for (size_t i = 0; i < _bands.size(); ++i) {
    const pdfp::LayoutRect& r = _bands[i].page;
    if (wx >= r.x && wx <= r.right() && wy >= r.y && wy <= r.bottom()) {
      if (lx) *lx = wx - r.x;
      if (ly) *ly = wy - r.y;
      return int(i);
    }
  }
  return -1;
}

std::optional<VXMPdfObjectInfo> VXMPdfModel::objectAtWorldX(double x, double y) {
  if (!_doc || !_hold) return std::nullopt;
  // One lock spans the page lookup, the hit test and the conversion, so the index is used under
  // the same lock that found it.
  std::lock_guard<std::mutex> lock(_hold->mutex);
  double lx = 0, ly = 0;
  const int index = vxm_pageLocalLocked(x, y, &lx, &ly);
  if (index < 0) return std::nullopt;
  pdfw::ObjectRecord record;
  // The editor takes the band's page_id, while callers get the band index; the two are not
  // interchangeable.
  if (!pdfw::object_at(*_doc, _bands[size_t(index)].page_id, &record, lx, ly)) return std::nullopt;
  return object_info(record, index, _bands[size_t(index)].page);
}

// Shared path of the five edits below. It supplies the page id and world rectangle to call, which
// runs before this function returns, so the callers' lambdas can capture by reference. Bad
// arguments and refusals both return false, but only a refusal is logged and copied to refusal.
bool VXMPdfModel::vxm_toolEdit(const char* refusalLine, const std::string& oid, int64_t pageIndex,
                               std::optional<VXMPdfObjectInfo>* out, std::string* refusal,
                               const std::function<pdfw::ObjectToolResult(int32_t, const pdfp::LayoutRect&)>& call) {
  if (!_doc || !_hold || oid.empty() || pageIndex < 0 || pageIndex >= int64_t(_bands.size())) return false;
  pdfw::ObjectToolResult r;
  pdfp::LayoutRect page;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const pdfp::PageBand& band = _bands[size_t(pageIndex)];
    // Copied because the rectangle is needed again after the lock is released.
    page = band.page;
    r = call(band.page_id, band.page);
  }
  if (!r.accepted) {
    if (refusal) *refusal = r.refusal;
    tolvendi::ALog.log_warn(refusalLine + r.refusal);
    return false;
  }
  // Runs after the lock's block has closed: std::mutex is not recursive, so a listener calling
  // objectAtWorldX from onModelChanged would otherwise deadlock. The listener fires before *out is
  // filled.
  vxm_completeObjectStep(r.label);
  // An accepted edit without a record still returns true and leaves out empty.
  if (out && r.has_record) *out = object_info(r.record, pageIndex, page);
  return true;
}

namespace {

// Clears what an earlier call left in reused variables, so early returns cannot hand back old
// results. Either pointer may be null.
void reset_outs(std::optional<VXMPdfObjectInfo>* out, std::string* refusal) {
  if (out) out->reset();
  if (refusal) refusal->clear();
}

}  // namespace

bool VXMPdfModel::moveObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double dx,
                                    double dy, std::optional<VXMPdfObjectInfo>* out, std::string* refusal) {
  reset_outs(out, refusal);
  // A move too small on both axes ends here, with no step and no refusal text; dx = 0 with dy = 5
  // still goes through.
  if (std::fabs(dx) < 1e-9 && std::fabs(dy) < 1e-9) return false;
  return vxm_toolEdit("PDF CO-1046: move refused \u2014 ", oid, pageIndex, out, refusal,
                      [&](int32_t row, const pdfp::LayoutRect&) {
                        // An offset is the same in world and page-local coordinates, so dx and dy
                        // need no conversion.
                        return pdfw::tool_move_object(*_doc, row, oid, int32_t(ordinal), dx, dy);
                      });
}

bool VXMPdfModel::resizeObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double scaleX,
                                      double scaleY, double anchorX, double anchorY,
                                      std::optional<VXMPdfObjectInfo>* out, std::string* refusal) {
  reset_outs(out, refusal);
  // Scaling by 1 on both axes is the no-op here; 0.5 by 1 proceeds.
  if (std::fabs(scaleX - 1) < 1e-9 && std::fabs(scaleY - 1) < 1e-9) return false;
  return vxm_toolEdit("PDF CO-1088: resize refused \u2014 ", oid, pageIndex, out, refusal,
                      [&](int32_t row, const pdfp::LayoutRect& page) {
                        // The anchor arrives in world coordinates and is made page-local, the
                        // reverse of object_info: x = 120 on a page starting at 20 becomes 100.
                        return pdfw::tool_resize_object(*_doc, row, oid, int32_t(ordinal), scaleX, scaleY,
                                                        anchorX - page.x, anchorY - page.y);
                      });
}

bool VXMPdfModel::deleteObjectWithOid(const std::string& oid, int64_t pageIndex, std::string* refusal) {
  reset_outs(nullptr, refusal);
  return vxm_toolEdit("PDF CO-1089: delete refused \u2014 ", oid, pageIndex, nullptr, refusal,
                      [&](int32_t row, const pdfp::LayoutRect&) { return pdfw::tool_delete_object(*_doc, row, oid); });
}

// Unlike a move, a zero offset is not filtered out.
bool VXMPdfModel::duplicateObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double dx,
                                         double dy, std::optional<VXMPdfObjectInfo>* out, std::string* refusal) {
  reset_outs(out, refusal);
  return vxm_toolEdit("PDF CO-1089: duplicate refused \u2014 ", oid, pageIndex, out, refusal,
                      [&](int32_t row, const pdfp::LayoutRect&) {
                        return pdfw::tool_duplicate_object(*_doc, row, oid, int32_t(ordinal), dx, dy);
                      });
}

bool VXMPdfModel::reorderObjectWithOid(const std::string& oid, int64_t pageIndex, const std::string& direction,
                                       std::optional<VXMPdfObjectInfo>* out, std::string* refusal) {
  reset_outs(out, refusal);
  // Words must match exactly, case included. Anything else, such as "Front", falls through to the
  // final return false with no log line and no refusal text.
  static const std::pair<const char*, pdfw::ReorderDirection> kDirections[] = {
      {"front", pdfw::ReorderDirection::Front},
      {"forward", pdfw::ReorderDirection::Forward},
      {"backward", pdfw::ReorderDirection::Backward},
      {"back", pdfw::ReorderDirection::Back}};
  for (const auto& [word, dir] : kDirections) {
    if (direction != word) continue;
    // Before C++20 a lambda cannot capture a structured binding, so dir is copied into an ordinary
    // variable first.
    const pdfw::ReorderDirection d = dir;
    return vxm_toolEdit("PDF CO-1089: reorder refused \u2014 ", oid, pageIndex, out, refusal,
                        [&](int32_t row, const pdfp::LayoutRect&) {
                          return pdfw::tool_reorder_object(*_doc, row, oid, d);
                        });
  }
  return false;
}

// The listener comes last so that it sees the model after both the reconciling and the
// invalidation.
void VXMPdfModel::vxm_completeObjectStep(const std::string& label) {
  vxm_reconcileCurrentContentPages();
  vxm_invalidateAfterContentStep();
  if (onModelChanged) onModelChanged(label, false);
}
