// Drawing and outlining of straight text chunks, and the conversions they share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/path.h"
#include "scene/geometry/path_data.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

// One outline of laid-out text.
struct TextOutlinePiece {
  int32_t chunk = 0;  // index of the chunk
  int32_t run = 0;    // index of the run in its chunk (runs without visible text count)
  PathData outline;   // in the coordinates of the chunks
  std::string fill;     // a colour-font palette colour ("#rrggbb"), empty for the text's own paint
  std::string opacity;  // the palette colour's alpha ("%.3g"), empty when opaque or own paint
};

// The pieces outline_chunks answers, handed to sink one by one as they are
// made (so that a caller converting them keeps only one at a time).
void for_each_outline_piece(TextEngine& engine, const std::vector<TextChunk>& chunks,
                            const std::function<void(TextOutlinePiece&&)>& sink);

// translate(x, y) · scale(h, v) · translate(−x, −y) of the chunk's anchor.
gfx::Matrix chunk_scale_matrix(const TextChunk& chunk, double h, double v);

// Path data of a drawing-layer path: moves, lines, quadratic and cubic
// curves and closes; each conic becomes eight quadratic curves.
PathData path_data_from_skpath(const gfx::Path& path);
// The same for the path mapped by a matrix (no mapped copy of the path is made).
PathData path_data_from_skpath(const gfx::Path& path, const gfx::Matrix& matrix);

}  // namespace svgscene
