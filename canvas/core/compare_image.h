// The comparison image: a PDF page of the shown document as an independent
// renderer (poppler) draws it from the document's current bytes, so the canvas
// can show it over its own drawing. One image is kept, for one page, one
// content revision of one model and one power-of-two scale bucket; a revision
// whose drawing failed is not tried again until the revision moves.
#pragma once

#include <cstdint>

#include "gfx/image.h"

class VXMPdfCanvasCalls;

// The power-of-two exponent of scale, within -3 … 6 (scales that are not
// positive or not finite count as 1).
int32_t vxmCompareScaleBucket(double scale);

class VXMCompareImageCache {
 public:
  gfx::ImageRef image;
  int page = -1;
  int64_t revision = -1;
  int32_t bucket = 0;
  int64_t triedRevision = -1;
  const VXMPdfCanvasCalls* model = nullptr;  // identity only, never dereferenced
  int attempts = 0;                          // drawings tried so far

  // Page pageIndex (from 0) of model at scale; null for a negative page, a null
  // model, or when the document cannot be assembled or drawn.
  gfx::ImageRef imageForPage(int pageIndex, double scale, VXMPdfCanvasCalls* model);
  void drop();
};
