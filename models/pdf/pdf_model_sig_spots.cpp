// Places to sign through the model: each page's spots detected once per
// content revision (a layout change keeps them: world rectangles are
// computed at each query), answered with world and page-local rectangles.
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/signature_spots.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Text that is not valid UTF-8 comes back as an empty string, so the strings put into a spot
// answer are either well formed or empty.
std::string model_spots_utf8(const std::string& s) { return tolvendi::utf8::valid(s) ? s : std::string(); }

// The comparisons include equality, so rectangles that share only an edge or a corner meet. With a
// spanning x 0 to 10 and b starting at x 10, the x test passes.
bool model_spots_meets(const pdfp::LayoutRect& a, const pdfp::LayoutRect& b) {
  return a.x <= b.right() && b.x <= a.right() && a.y <= b.bottom() && b.y <= a.bottom();
}

}  // namespace

// The caller holds the document lock, and the returned reference is for use under it: the first
// query after a content change clears the cache it points into. An empty result is cached too, so
// a page without spots is not searched again until the content revision moves on.
const vxm_pdfsig::PageSpots& VXMPdfModel::vxm_sigSpotsLocked(int32_t pageId) {
  static const vxm_pdfsig::PageSpots kNone;
  if (!_doc) return kNone;
  if (_sigSpotCacheRevision == _contentRevision) {
    auto it = _sigSpotCache.find(pageId);
    if (it != _sigSpotCache.end()) return it->second;
  } else {
    // One revision number covers the whole map, so entries of every page go together and refill
    // page by page as they are asked for.
    _sigSpotCache.clear();
    _sigSpotCacheRevision = _contentRevision;
  }
  std::shared_ptr<const pdfform::Form> form = vxm_formsLocked();
  const vxm_pdftext::GlyphTable* table = nullptr;
  // Glyph tables are looked up by page index while spots are keyed by page id, hence the search. A
  // page without a band is still examined, with a null table.
  for (size_t i = 0; i < _bands.size(); ++i)
    if (_bands[i].page_id == pageId) {
      table = vxm_glyphTableLocked(int64_t(i));
      break;
    }
  return _sigSpotCache[pageId] = vxm_pdfsig::detect_signature_spots(*_doc, pageId, form.get(), table);
}

VXMPdfSignatureSpot VXMPdfModel::vxm_sigSpotDict(const vxm_pdfsig::Spot& spot, const pdfp::LayoutRect& world,
                                                 const pdfp::LayoutRect& pageLocal, int64_t pageIndex) {
  VXMPdfSignatureSpot d;
  d.rect = world;
  d.pageRect = pageLocal;
  d.page = pageIndex;
  d.kind = spot.kind == 0 ? "SigField" : "VisualLabel";
  d.anchor = vxm_pdfsig::anchor_name(spot.anchor);
  d.label = model_spots_utf8(spot.label);
  d.note = model_spots_utf8(spot.note);
  d.field = model_spots_utf8(spot.field);
  d.digital = spot.digital;
  d.initials = spot.initials;
  d.score = spot.score;
  d.dateLabel = model_spots_utf8(spot.date_label);
  // The date rectangles need their own conversion. When the index is out of range or the
  // conversion fails, hasDate keeps its default and the rest of the spot is still answered.
  if (spot.has_date && pageIndex >= 0 && pageIndex < int64_t(_bands.size())) {
    pdfp::LayoutRect dateWorld, dateLocal;
    if (vxm_pageRectToWorldLocked(_bands[size_t(pageIndex)].page_id, spot.date_rect, &dateWorld, &dateLocal,
                                  nullptr)) {
      d.hasDate = true;
      d.dateRect = dateWorld;
      d.datePageRect = dateLocal;
    }
  }
  return d;
}

std::vector<VXMPdfSignatureSpot> VXMPdfModel::signatureSpotsInWorldRect(const pdfp::LayoutRect& rect) {
  std::vector<VXMPdfSignatureSpot> out;
  if (!_doc || !_hold) return out;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  for (size_t i = 0; i < _bands.size(); ++i) {
    const pdfp::PageBand& band = _bands[i];
    // The cell test comes first so that pages away from the rectangle cost no detection. The
    // rectangle selects pages: each convertible spot of a page whose cell meets it is returned.
    if (band.page_id < 0 || !model_spots_meets(band.cell, rect)) continue;
    const vxm_pdfsig::PageSpots& spots = vxm_sigSpotsLocked(band.page_id);
    for (const vxm_pdfsig::Spot& s : spots.spots) {
      pdfp::LayoutRect world, local;
      int64_t shown = -1;
      if (!vxm_pageRectToWorldLocked(band.page_id, s.rect, &world, &local, &shown)) continue;
      out.push_back(vxm_sigSpotDict(s, world, local, int64_t(i)));
    }
  }
  return out;
}

std::optional<VXMPdfSignatureSpot> VXMPdfModel::signatureSpotAtWorldX(double x, double y) {
  if (!_doc || !_hold) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  const int32_t band = pdfp::band_at(_bands, x, y);
  if (band < 0 || _bands[size_t(band)].page_id < 0) return std::nullopt;
  const int32_t pageId = _bands[size_t(band)].page_id;
  for (const vxm_pdfsig::Spot& s : vxm_sigSpotsLocked(pageId).spots) {
    pdfp::LayoutRect world, local;
    if (!vxm_pageRectToWorldLocked(pageId, s.rect, &world, &local, nullptr)) continue;
    // Half-open on both axes, so a point on the right or bottom edge misses. Where spots overlap,
    // the first in detection order wins.
    if (x >= world.x && x < world.right() && y >= world.y && y < world.bottom())
      return vxm_sigSpotDict(s, world, local, band);
  }
  return std::nullopt;
}
