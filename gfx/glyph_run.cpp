#include "gfx/glyph_run.h"

namespace gfx {

// Placeholder until typefaces can give outlines.
Path glyphRunPath(const GlyphRun&) { return Path(); }

}  // namespace gfx
