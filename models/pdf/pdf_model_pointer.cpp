// What lies under the pointer: per-page snapshots of the annotations and
// links with their world rectangles, answered from a cache so the hover on
// every mouse move never waits for the document lock.
#include <cmath>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/pdf_page_geometry.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/project/display.h"
#include "platform/tolvendi/utf8.h"

namespace {

// A world point is matched to a page band, that page's snapshot is fetched or built, and its
// rectangles are tested against the point. Snapshots are keyed by page id and valid for one
// combination of content revision, page layout and grid columns. The cache mutex and the document
// mutex are never held together: the cache is checked, released, the document read and unlocked,
// and the cache locked again to store. Hover gives up if the document is busy, while the link
// lookup waits. Rectangle edges count as inside.
bool contains(const pdfp::LayoutRect& r, double x, double y) {
  return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

// Drops rectangles that are empty, inverted, infinite or NaN; a comparison with NaN is false, so
// it cannot pass the size tests.
bool usable(const pdfp::LayoutRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && r.width > 0 && r.height > 0 && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// Go-to links with a known page answer "goto" with the page, the view mode
// and what the destination carries; web links with an address "web".
VXMPdfPointerLink pointer_link(const pdfl::LinkRow& row, int64_t index, const pdfp::LayoutRect& rect) {
  VXMPdfPointerLink l;
  l.pageIndex = index;
  l.objNum = row.obj_num;
  l.rect = rect;
  l.summary = tolvendi::utf8::valid(row.summary) ? row.summary : std::string();
  // This stays the answer for a web link without an address or a go-to link whose page is
  // negative, as well as for unlisted actions.
  l.action = "other";
  if (row.action == 2) {
    l.action = "none";
  } else if (row.action == 1 && !row.uri.empty()) {
    l.action = "web";
    l.uri = row.uri;
  } else if (row.action == 0 && row.page >= 0) {
    l.action = "goto";
    l.destPage = row.page;
    static const char* const modes[] = {"XYZ", "Fit", "FitH", "FitV", "FitB", "XYZ"};
    // The range test keeps the lookup inside the six names; a magnification of 7 or -1 reads as
    // XYZ.
    l.mode = row.magnification >= 0 && row.magnification <= 5 ? modes[row.magnification] : "XYZ";
    if (row.has_x) l.x = row.x;
    if (row.has_y) l.y = row.y;
    if (row.has_zoom) l.zoom = row.zoom;
  }
  return l;
}

}  // namespace

// Null means no such page or, without wait, a document lock held elsewhere. The snapshot is shared
// and const, so a caller can keep using it after the cache is cleared.
std::shared_ptr<const VXMPdfPointerPage> VXMPdfModel::vxm_pointerPageAtIndex(int64_t index, bool wait) {
  if (!_doc || !_hold || index < 0 || index >= int64_t(_bands.size())) return nullptr;
  const int32_t pageId = _bands[size_t(index)].page_id;
  const int64_t revision = _contentRevision;
  const int32_t layout = _pageLayout;
  const int64_t grid = _gridColumns;
  {
    std::lock_guard<std::mutex> lock(_pointerSnapMutex);
    if (_pointerSnapRevision == revision && _pointerSnapLayout == layout && _pointerSnapGrid == grid) {
      auto it = _pointerPageSnapshots.find(pageId);
      if (it != _pointerPageSnapshots.end()) return it->second;
    } else {
      // A change in any of the three keys makes all cached rectangles stale, so the whole map is
      // emptied and the new keys recorded before anything is built.
      _pointerPageSnapshots.clear();
      _pointerSnapRevision = revision;
      _pointerSnapLayout = layout;
      _pointerSnapGrid = grid;
    }
  }
  std::unique_lock<std::mutex> doc(_hold->mutex, std::defer_lock);
  if (wait) {
    doc.lock();
  } else if (!doc.try_lock()) {
    // Tells a busy document apart from the other causes of a null page; the hover call resets the
    // flag before each try.
    _mainReadBusy = true;
    return nullptr;
  }
  auto page = std::make_shared<VXMPdfPointerPage>();
  const pdfc::Matrix m = pdfm::page_display_matrix(*_doc, pageId);
  const pdfp::PageBand& band = _bands[size_t(index)];
  for (const pdfm::AnnotRow& row : pdfm::page_annotations(*_doc, pageId)) {
    const pdfp::LayoutRect rect = vxm_pdfgeom::user_rect_to_world(m, band, row.rect);
    if (!usable(rect)) continue;
    VXMPdfPointerAnnotation a;
    a.pageIndex = index;
    a.objNum = row.obj_num;
    a.cls = pdfm::annot_class_name(row.cls);
    a.minted = row.minted;
    a.rect = rect;
    // Text that is not valid UTF-8 is replaced by an empty string, but the annotation itself is
    // kept and can still be hit.
    a.contents = tolvendi::utf8::valid(row.contents) ? row.contents : std::string();
    page->annotations.push_back(std::move(a));
  }
  for (const pdfl::LinkRow& row : pdfl::page_links(*_doc, pageId)) {
    const pdfp::LayoutRect rect = vxm_pdfgeom::user_rect_to_world(m, band, {row.rect[0], row.rect[1], row.rect[2], row.rect[3]});
    if (!usable(rect)) continue;
    page->links.push_back(pointer_link(row, index, rect));
  }
  doc.unlock();
  std::shared_ptr<const VXMPdfPointerPage> snapshot = page;
  std::lock_guard<std::mutex> lock(_pointerSnapMutex);
  // The keys are compared again because another call may have reset the cache during the build. A
  // snapshot built for older keys is still returned to this caller but not stored.
  if (_pointerSnapRevision == revision && _pointerSnapLayout == layout && _pointerSnapGrid == grid)
    _pointerPageSnapshots[pageId] = snapshot;
  return snapshot;
}

std::optional<VXMPdfPointerSnapshot> VXMPdfModel::vxm_pointerSnapshotAtWorldX(double x, double y, bool wait,
                                                                              bool includeTextMarkups) {
  // An empty snapshot means nothing lies under the point, whereas nullopt means the page could not
  // be read.
  VXMPdfPointerSnapshot out;
  if (!_doc || !std::isfinite(x) || !std::isfinite(y)) return out;
  const int32_t band = pdfp::band_at(_bands, x, y);
  if (band < 0) return out;
  std::shared_ptr<const VXMPdfPointerPage> page = vxm_pointerPageAtIndex(band, wait);
  if (!page) return std::nullopt;
  for (const VXMPdfPointerAnnotation& a : page->annotations) {
    if (a.cls == "textMarkup" && !includeTextMarkups) continue;
    // The loop does not stop at a hit, so where annotations overlap the last one in the page's
    // list wins; links follow the same rule.
    if (contains(a.rect, x, y)) out.annotation = a;
  }
  for (const VXMPdfPointerLink& l : page->links)
    if (contains(l.rect, x, y)) out.link = l;
  return out;
}

std::optional<VXMPdfPointerSnapshot> VXMPdfModel::hoverSnapshotAtWorldX(double x, double y) {
  _mainReadBusy = false;
  return vxm_pointerSnapshotAtWorldX(x, y, false, false);
}

std::optional<VXMPdfPointerLink> VXMPdfModel::linkAtWorldX(double x, double y) {
  // Waits for the document lock, so a busy document delays the answer instead of making a link
  // seem absent.
  std::optional<VXMPdfPointerSnapshot> s = vxm_pointerSnapshotAtWorldX(x, y, true, false);
  return s ? s->link : std::nullopt;
}
