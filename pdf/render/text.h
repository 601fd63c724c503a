// Text showing helpers (the interpreter's show_text calls them). Private to
// pdf/render.
#pragma once

#include <string>
#include <vector>

#include "pdf/render/interp.h"

namespace pdfi::detail {

// Fills the builder's glyph lists for one string at (x0, y0) of the run's
// text space; the advance is left in the builder.
void map_glyph_codes(Interp& in, GlyphRunBuilder& b, const std::string& bytes, double x0, double y0);
void draw_glyph_run(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                    const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos);
void clip_glyph_run(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                    const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos);
// False when the run could not be collected whole (a glyph with ink but no outline).
bool collect_glyph_outlines(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                            const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos);
void show_type3_text(Interp& in, const std::string& bytes, const ResScope& scope, int depth);
void run_glyph_procedure(Interp& in, QPDFObjectHandle proc, const FontRef& font, const gfx::Matrix& m,
                         const ResScope& scope, int depth);

}  // namespace pdfi::detail
