// The page chrome the canvas draws around and under the document: spread
// separators, the transparency checkerboard, page shadows, the grid, page
// borders, print-tiling margins with their column lines and page labels.
// Each routine draws in device pixels on a canvas whose matrix is the
// identity; M maps world units to those pixels (a scale and a translation)
// and bs is the backing scale every chrome size is a multiple of. `device`
// is the device rectangle worth drawing (the frame, or one tile of it).
#pragma once

#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx {
class Canvas;
}
class VXMPageModel;

// Positions of lines every `spacing` counted from `origin`: from the first at
// or after lo up to hi + 0.5. Empty for a spacing that is not positive and
// finite, and past kVXMMaxGridLines lines.
inline constexpr size_t kVXMMaxGridLines = 20000;
std::vector<double> vxm_grid_line_positions(double origin, double spacing, double lo, double hi);

// Bands between rows of spreads (device y from top to bottom), each at least
// 4·bs high about its middle; only the rows indexed by `separators` (a row q
// stands for the gap below it), and nothing with fewer than two spreads or rows.
struct VXMDeviceBand {
  double top = 0, bottom = 0;
};
std::vector<VXMDeviceBand> vxm_separator_bands(const VXMPageModel& model, const std::vector<size_t>& separators,
                                               const gfx::Matrix& M, double bs);

struct VXMGridOptions {
  double step = 10;  // world units; 10 when not positive
  int subdivX = 1, subdivY = 1;
  bool originMargin = false;
  double margin = 0;
};

void vxmDrawSpreadSeparators(gfx::Canvas* canvas, const std::vector<VXMDeviceBand>& bands, const gfx::Rect& device,
                             double bs);
// Cells of 8·bs, #CCCCCC where row plus column is even, scrolling with M.
void vxmDrawTransparencyChecker(gfx::Canvas* canvas, const gfx::Matrix& M, double bs, const gfx::Rect& device);
// A 2·bs strip right of and under each page rectangle (world units), #D4D4D4.
void vxmDrawPageShadows(gfx::Canvas* canvas, const std::vector<gfx::Rect>& pages, const gfx::Matrix& M, double bs);
// The grid inside the document rectangle: minor lines at 15 % and major lines
// at 35 % of the accent; nothing when the major spacing is under 2 or over
// 1,000,000 pixels.
void vxmDrawGrid(gfx::Canvas* canvas, const gfx::Rect& document, const VXMGridOptions& grid, const gfx::Matrix& M,
                 double bs, const gfx::Rect& device);
// Each page rectangle stroked black, bs wide.
void vxmDrawPageBorders(gfx::Canvas* canvas, const std::vector<gfx::Rect>& pages, const gfx::Matrix& M, double bs);
// A margin rectangle (world units) dashed black (bs on, 3·bs off) and the
// column lines strictly inside its horizontal extent.
void vxmDrawPageMargin(gfx::Canvas* canvas, const gfx::Rect& margin, const std::vector<double>& columnsX,
                       const gfx::Matrix& M, double bs);
// The dashes of a margin, made once for its place on the device and laid
// each frame (and in each run of rows a frame draws again): a margin many
// screens round has thousands. Those that put no pixel inside `device` are
// left out, as the raster canvas culls a long stroke to its clip, so laying
// the kept path under any clip inside `device` gives the pixels of drawing
// the margin afresh there.
struct VXMPageMarginDash {
  bool valid = false;
  gfx::Rect rect, device;       // the margin and the area culled to, device pixels
  std::vector<double> columns;  // the column lines' device x
  double bs = 0;
  bool culled = false;          // whether the canvas culls strokes
  gfx::Path path;
};
// As above through kept (made again when the margin, the backing scale or
// device changed); drawn as above when the canvas's matrix is not the identity.
void vxmDrawPageMargin(gfx::Canvas* canvas, const gfx::Rect& margin, const std::vector<double>& columnsX,
                       const gfx::Matrix& M, double bs, const gfx::Rect& device, VXMPageMarginDash* kept);

// A page label: centred under the page (world units), its baseline 6·bs plus
// the ascent below the page's lower edge, 11·bs, #6E6E6E. Skipped for pages
// under 48·bs wide on screen or labels outside the device rectangle.
void vxmDrawPageLabel(gfx::Canvas* canvas, const gfx::Rect& page, const std::string& text,
                      const gfx::TypefaceRef& face, const gfx::Matrix& M, double bs, const gfx::Rect& device);
