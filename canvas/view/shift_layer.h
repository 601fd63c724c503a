// Kept pixel layers laid shifted by whole device pixels: a drawing of one
// opaque colour over transparent pixels, kept as the runs of its set pixels
// along the rows of a device rectangle, and laid over a frame moved by an
// offset with the blend Cairo gives that colour drawn onto the frame. The
// path editor's whole-path moves and the move ghost keep their layers so
// (skia_view_preview_layers.cpp, skia_view_ghost.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "canvas/core/box_raster.h"
#include "gfx/geometry.h"

namespace gfx {
class Canvas;
class Surface;
}  // namespace gfx

struct VXMPreviewShiftLayer {
  struct Run {
    int32_t y, x;     // in the region
    uint32_t n, at;   // pixels, and where they start in px
  };
  gfx::Rect region;
  std::vector<Run> runs;
  std::vector<uint32_t> px;
  bool valid = false;
  size_t bytes() const { return px.size() * sizeof(uint32_t) + runs.size() * sizeof(Run); }
};

// A kept layer in blocks of kWidth pixels of a row: a block starts at a set
// pixel and holds the pixels from there on, those past what was set clear
// (laying a clear pixel leaves the frame's as it is), and the next block of
// the row starts at the next set pixel after it. Each block is laid by one
// fixed step (no loop whose end depends on the run), which for the thin
// outlines of a ghost (runs of a few pixels) is most of the cost of laying
// them run by run; the pixels are those of laying the runs.
struct VXMShiftBlocks {
  static constexpr int kWidth = 8;
  struct Block {
    int32_t y, x;  // in the region
  };
  gfx::Rect region;
  std::vector<Block> blocks;
  std::vector<uint32_t> px;  // kWidth a block, in the blocks' order
  bool valid = false;
  size_t bytes() const { return px.size() * sizeof(uint32_t) + blocks.size() * sizeof(Block); }
};

// How far the kept layers reach out of the view at the base: 256 view points
// each way, less where that would make them more than twice the view's pixels.
int previewShiftMargin(int w, int h, double scale);
// Keeps the set pixels of a surface drawn over the region, in at most cap
// bytes with their runs (false, nothing kept, past it); only those inside
// part (surface pixels) when given.
bool previewShiftKeep(gfx::Surface& s, const gfx::Rect& region, size_t cap, VXMPreviewShiftLayer* out,
                      const VXMPixelRect* part = nullptr);
// Lays the kept pixels onto the frame's (w x h, stride pixels a row), moved by (kx, ky).
void previewShiftLay(const VXMPreviewShiftLayer& L, uint32_t* dst, size_t stride, int w, int h, int kx, int ky);
// The same for blocks: keeps the set pixels inside part (surface pixels; the
// whole surface when null), in at most cap bytes (false, nothing kept, past it).
bool previewShiftKeepBlocks(gfx::Surface& s, const gfx::Rect& region, size_t cap, VXMShiftBlocks* out,
                            const VXMPixelRect* part = nullptr);
// Lays the blocks onto the frame's (w x h, stride pixels a row), moved by
// (kx, ky), with previewShiftLay's arithmetic; blocks reaching out of the
// frame are cut to it.
void previewShiftLayBlocks(const VXMShiftBlocks& L, uint32_t* dst, size_t stride, int w, int h, int kx, int ky);
gfx::Rect previewShiftMoved(const gfx::Rect& r, int kx, int ky);
// Draws onto the frame through a surface over area (device pixels), so that
// Cairo meets what it meets drawing into a kept layer of that area.
bool previewShiftDrawThrough(gfx::Surface& frame, const gfx::Rect& area,
                             const std::function<void(gfx::Canvas*)>& draw);
