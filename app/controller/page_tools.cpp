/*
 * Page-number and grid arithmetic for the page commands, plus the process-wide hook set. The
 * calculations keep no state, and out-of-range page numbers are clamped or give an empty result.
 * Cells fill row by row from the origin, and the grid extent and the drop bar must agree on that
 * layout.
 */
#include "app/controller/page_tools.h"

#include <algorithm>

#include "engines/core/editor_engine.h"

bool vxmEngineHasPageLayout(const VXMEditorEngine* engine) {
  constexpr int kPageLayoutFeature = 38;
  return engine && engine->supportsTool(static_cast<vxm_tool>(kPageLayoutFeature));
}

// Pages 3 to 9 of a 5-page document give 3, 4, 5; 4 to 2 gives none.
std::vector<int64_t> VXMMergePageSelection::pageNumbers(int64_t pageCount) const {
  if (pageCount < 1) return {};
  const int64_t lo = all ? 1 : std::max<int64_t>(from, 1);
  const int64_t hi = all ? pageCount : std::min(to, pageCount);
  std::vector<int64_t> out;
  if (hi < lo) return out;
  out.reserve(size_t(hi - lo + 1));
  for (int64_t n = lo; n <= hi; ++n) out.push_back(n);
  return out;
}

// With 5 pages and anchor 3, before gives 2 and after gives 3; anchor 9 gives 5 either way.
int64_t vxmInsertionIndex(VXMInsertPlacement placement, int64_t anchorPage, int64_t destPageCount) {
  int64_t index = destPageCount;
  if (placement == VXMInsertPlacement::before) index = std::min(destPageCount, anchorPage - 1);
  if (placement == VXMInsertPlacement::after) index = std::min(destPageCount, anchorPage);
  return std::max<int64_t>(index, 0);
}

std::optional<gfx::Rect> vxmOrganizeGridWorld(int64_t pageCount, int64_t columns, double cellW, double cellH) {
  // Written as !(x > 0) so that NaN is rejected too.
  if (pageCount <= 0 || columns <= 0 || !(cellW > 0) || !(cellH > 0)) return std::nullopt;
  // Rounds up: 7 pages in 3 columns make (7 + 2) / 3 = 3 rows.
  const int64_t rows = (pageCount + columns - 1) / columns;
  return gfx::Rect::XYWH(0, 0, cellW * double(std::min(pageCount, columns)), cellH * double(rows));
}

// For a grid 0…1000 seen through -100…300, the shift is 0 - 48 + 100 = 52, which leaves the view
// starting at -48.
double vxmOrganizeFrameShift(double gmin, double gmax, double vmin, double vmax) {
  constexpr double kOvershoot = 48;
  if (gmax - gmin <= vmax - vmin) return (gmin + gmax) / 2 - (vmin + vmax) / 2;
  if (vmin < gmin - kOvershoot) return gmin - kOvershoot - vmin;
  if (gmax + kOvershoot < vmax) return gmax + kOvershoot - vmax;
  return 0;
}

std::optional<gfx::Rect> vxmOrganizeDropBar(int64_t gap, int64_t pageCount, int64_t columns, double cellW,
                                            double cellH, gfx::Point visibleOrigin, double pointsPerUnit) {
  if (columns <= 0 || pageCount <= 0 || gap < 0 || gap > pageCount || !(cellW > 0) || !(cellH > 0) ||
      !(pointsPerUnit > 0))
    return std::nullopt;
  const bool after = gap == pageCount;
  // The last gap borrows the last page's cell and uses its right edge, so the bar does not wrap to
  // a new row: gap 6 of 6 pages in 3 columns sits at the end of row 1.
  const int64_t m = after ? pageCount - 1 : gap;
  const double worldX = cellW * double(m % columns) + (after ? cellW : 0);
  const double height = std::max(cellH * pointsPerUnit, 28.0);
  const double x = (worldX - visibleOrigin.x) * pointsPerUnit - 2;
  // The last term centres a bar raised to the minimum height: a cell 20 high on screen moves it up
  // by 4.
  const double y = (cellH * double(m / columns) - visibleOrigin.y) * pointsPerUnit + (cellH * pointsPerUnit - height) / 2;
  return gfx::Rect::XYWH(x, y, 4, height);
}

VXMPageTools& vxmPageTools() {
  static VXMPageTools tools;
  return tools;
}
