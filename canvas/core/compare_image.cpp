/*
 * Hands out a PDF page drawn as an image, keeping one at a time and reusing it while the model,
 * page, revision and scale bucket match.
 */
#include "canvas/core/compare_image.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/raster/page_image.h"
#include "models/pdf/pdf_canvas_calls.h"

// Counts halvings or doublings that bring the scale into 1 to 2, held within -3 to 6: 5 gives 2,
// and 0.3 gives -2.
int32_t vxmCompareScaleBucket(double scale) {
  double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  int32_t n = 0;
  while (s >= 2 && n < 6) s /= 2, ++n;
  while (s < 1 && n > -3) s *= 2, --n;
  return n;
}

void VXMCompareImageCache::drop() {
  image.reset();
  page = -1;
  revision = -1;
  bucket = 0;
  triedRevision = -1;
  model = nullptr;
}

gfx::ImageRef VXMCompareImageCache::imageForPage(int pageIndex, double scale, VXMPdfCanvasCalls* m) {
  if (pageIndex < 0 || !m) return nullptr;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const int32_t b = vxmCompareScaleBucket(scale);
  const int64_t rev = m->contentRevision();
  // Another document may report the same revision: the model is part of the key.
  const bool sameSource = model == m && page == pageIndex && revision == rev;
  if (image && sameSource && bucket == b) return image;
  // A failed try is not repeated for the same model, page and revision, even at another bucket;
  // drop() allows a new one.
  if (!image && sameSource && triedRevision == rev) return nullptr;
  image.reset();
  page = pageIndex;
  revision = rev;
  bucket = b;
  triedRevision = rev;
  model = m;
  ++attempts;
  std::string error;
  const std::string bytes = m->assembleDataWithError(&error);
  if (bytes.empty()) return nullptr;
  image = vxmDrawPdfPage(bytes, pageIndex, scale, VXMPdfPageOutside::Nothing);
  return image;
}
