// World points and rectangles moved to and from a page's user space.
#include <algorithm>
#include <cmath>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/project/display.h"

namespace {

// The display matrix of the band's page; the identity for a band without one.
pdfc::Matrix band_matrix(const pdfm::Doc* doc, const pdfp::PageBand& band) {
  if (band.page_id < 0 || !doc) return {1, 0, 0, 1, 0, 0};
  return pdfm::page_display_matrix(*doc, band.page_id);
}

}  // namespace

// Inverts the page's display matrix after removing the band's offset. With matrix {1, 0, 0, -1, 0,
// 792} and the page at (10, 20), world point (110, 120) gives dx 100, dy -692 and det -1, hence
// user point (100, 692). The outputs are written on success alone, and each may be null.
bool VXMPdfModel::vxm_worldToPageLocked(double x, double y, int32_t* pageId, double* px, double* py) const {
  const int64_t index = vxm_bandAtWorldLocked(x, y);
  if (index < 0) return false;
  const pdfp::PageBand& band = _bands[size_t(index)];
  const pdfc::Matrix m = band_matrix(_doc.get(), band);
  const double det = m[0] * m[3] - m[2] * m[1];
  // The negated test refuses a NaN determinant as well as one too small to divide by.
  if (!(std::fabs(det) >= 1e-12)) return false;
  const double dx = x - band.page.x - m[4], dy = y - band.page.y - m[5];
  if (pageId) *pageId = band.page_id;
  if (px) *px = (m[3] * dx - m[2] * dy) / det;
  if (py) *py = (m[0] * dy - m[1] * dx) / det;
  return true;
}

// Uses the first band that shows the page, and fails if no band does. The optional outputs may be
// null.
bool VXMPdfModel::vxm_pageRectToWorldLocked(int32_t pageId, const std::array<double, 4>& rect,
                                            pdfp::LayoutRect* world, pdfp::LayoutRect* local,
                                            int64_t* bandIndex) const {
  const auto it = std::find_if(_bands.begin(), _bands.end(),
                               [&](const pdfp::PageBand& b) { return b.page_id == pageId; });
  if (it == _bands.end()) return false;
  const pdfc::Matrix m = band_matrix(_doc.get(), *it);
  const auto map = [&](double ux, double uy, double* dx, double* dy) {
    *dx = m[0] * ux + m[2] * uy + m[4];
    *dy = m[1] * ux + m[3] * uy + m[5];
  };
  double x0, y0, x1, y1;
  map(rect[0], rect[1], &x0, &y0);
  map(rect[2], rect[3], &x1, &y1);
  // A flip or turn can swap the corners, so they are put in order again: under the matrix above, y
  // 692 to 712 maps to 100 and 80, giving y 80 and height 20.
  const pdfp::LayoutRect display{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
  if (local) *local = display;
  if (world) *world = {display.x + it->page.x, display.y + it->page.y, display.width, display.height};
  if (bandIndex) *bandIndex = int64_t(it - _bands.begin());
  return true;
}
