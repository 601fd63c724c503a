// Text showing: codes to glyph runs, Type 3 glyph procedures, text clips and
// outlines.
#include <cmath>
#include <stdexcept>

#include "gfx/glyph_run.h"
#include "gfx/typeface.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/fonts.h"
#include "pdf/render/interp.h"
#include "pdf/render/text.h"
#include "pdf/text/to_unicode.h"

namespace pdfi::detail {

namespace {

// Glyph ids and positions are copied, so the run does not depend on the caller's vectors. The two
// lists are sized separately, so callers must pass one position for each glyph.
gfx::GlyphRun make_run(const gfx::TypefaceRef& tf, double size, bool bold, const std::vector<uint16_t>& glyphs,
                       const std::vector<GlyphPos>& pos)
{
    gfx::GlyphRun run;
    run.typeface = tf;
    run.size = size;
    run.fakeBold = bold;
    run.glyphs.assign(glyphs.begin(), glyphs.end());
    run.positions.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i)
        run.positions[i] = {pos[i].x, pos[i].y};
    return run;
}

// The stand-in's glyph for a CID through its collection's text map; 0 when
// the map has no single character for it.
uint16_t text_collection_glyph(const pdft::ToUnicodeMap& map, const gfx::Typeface& tf, uint32_t cid)
{
    const auto [found, text] = map.lookup(cid);
    // A CID missing from the map, or one whose text is not a single character, becomes -1. Testing
    // for more than 0 also turns U+0000 into glyph 0 and keeps the cast below from seeing a
    // negative number.
    const int64_t u = found ? pdft::single_code_point(text) : -1;
    return u > 0 ? tf.charToGlyph(static_cast<uint32_t>(u)) : 0;
}

}  // namespace

// Splits the string into codes and sorts the visible ones into the builder's program, substitute
// and .notdef lists, while adding up the advance. Positions start at (x0, y0) in unscaled text
// units: horizontal scaling and rise come later through the caller's matrix. The advance is worked
// out for invisible text too, because show_string moves the text matrix by it.
void map_glyph_codes(Interp& in, GlyphRunBuilder& b, const std::string& bytes, double x0, double y0)
{
    const FontRef& f = *b.font;
    const GraphicsState& gs = in.gs;
    const double size = gs.font_size;
    // Only the advance is reset. Glyphs are appended to whatever lists the builder holds, so it
    // should arrive fresh, as it does from show_string.
    b.advance = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    // A glyph of the font program wins over a substitute, and a code with neither is counted as
    // unmapped unless the caller says not to. Invisible text leaves at once, so it reaches neither
    // the lists nor the statistics.
    auto push = [&](uint16_t glyph, uint16_t sub, bool count_missing, bool cff, double dx, double dy) {
        if (b.invisible)
            return;
        const GlyphPos p{static_cast<float>(x0 + dx), static_cast<float>(y0 + dy)};
        if (glyph) {
            b.glyphs.push_back(glyph);
            b.positions.push_back(p);
            in.stats.glyphs_drawn++;
            if (cff)
                in.stats.glyphs_cff_encoded++;
        } else if (sub) {
            b.sub_glyphs.push_back(sub);
            b.sub_positions.push_back(p);
            in.stats.glyphs_substituted++;
        } else {
            if (count_missing)
                in.stats.glyphs_unmapped++;
            // These places are kept only while outlines are being collected; show_string then
            // takes glyph 0 of the program at each of them.
            if (in.outline && f.has_program)
                b.notdef_positions.push_back(p);
        }
    };
    if (!f.composite) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = s[i];
            // A simple font with a program never falls back to its substitute for a single missing
            // code, unlike the composite branch below. The substitute table is read only when
            // there is no program at all.
            push(f.has_program ? f.glyph[c] : 0, f.has_program ? 0 : f.substitute_glyph[c], !f.no_count[c],
                 f.cff_encoded[c], b.advance, 0);
            // Widths are thousandths of the font size: width 500 at size 12 with character spacing
            // 0.5 advances 6.5. Code 32 adds word spacing on top.
            b.advance += f.width[c] / 1000.0 * size + gs.char_spacing + (c == 32 ? gs.word_spacing : 0);
        }
        return;
    }
    // The stand-in's .notdef (glyph 0) for a code it has no glyph for.
    auto push_notdef = [&](double dx, double dy) {
        if (b.invisible)
            return;
        b.sub_glyphs.push_back(0);
        b.sub_positions.push_back({static_cast<float>(x0 + dx), static_cast<float>(y0 + dy)});
        in.stats.glyphs_substituted++;
    };
    // Substitute glyphs are remembered per font and per code, across strings, so repeated text
    // skips the Unicode lookups.
    auto& memo = in.substitute_memo[&f];
    // The index moves at the bottom by the number of bytes the code took, so every path must reach
    // that line with a length of at least 1.
    for (size_t i = 0; i < n;) {
        uint32_t code = 0;
        int len = 2;
        if (f.cmap) {
            len = f.cmap->next_code(s, i, n, &code);
        } else if (i + 1 < n) {
            // Without a CMap a code is two bytes, high byte first: 0x01 0x41 gives 0x0141, which
            // then serves as the CID as well.
            code = static_cast<uint32_t>(s[i]) << 8 | s[i + 1];
        } else {
            // An odd last byte forms a code of its own. Its length of 1 matters below, where word
            // spacing goes only to a one-byte code 32, not to the two-byte code 0x0020.
            code = s[i];
            len = 1;
        }
        const uint32_t cid = f.cmap ? f.cmap->cid_of(code) : code;
        uint16_t glyph = 0, sub = 0;
        // Unicode sources are tried in order: the font's own ToUnicode entry, then the code taken
        // as Unicode, then the collection's map, which goes by CID. The first that applies
        // decides, so an entry whose character has no glyph gives 0 without trying the next one.
        // That 0 is remembered too.
        auto substitute_of = [&]() -> uint16_t {
            if (!f.substitute)
                return 0;
            auto it = memo.find(code);
            if (it != memo.end())
                return it->second;
            uint16_t g = 0;
            auto u = f.to_unicode.find(code);
            if (u != f.to_unicode.end())
                g = f.substitute->charToGlyph(u->second);
            else if (f.unicode_identity)
                g = f.substitute->charToGlyph(code);
            else if (f.collection_unicode)
                g = text_collection_glyph(*f.collection_unicode, *f.substitute, cid);
            // Caps the memo for each font, since codes can be wider than 16 bits. Once it is full,
            // new codes are still looked up, just not stored.
            if (memo.size() < 65536)
                memo.emplace(code, g);
            return g;
        };
        bool notdef = false;
        if (f.has_program) {
            glyph = f.composite_glyph(cid);
            // The substitute fills single gaps in an embedded composite program, so one string can
            // yield both a program run and a substitute run.
            if (!glyph)
                sub = substitute_of();
        } else {
            sub = substitute_of();
            notdef = !sub && f.notdef_stands_in;
        }
        const double w = f.composite_width(cid);
        if (f.vertical) {
            // Vertical writing: the glyph hangs from its vertical origin
            // (by default half its width left, dw2_y above; /W2 may say
            // otherwise) and advances downward. Character and word spacing
            // are added to the (upward) displacement, so they close the gap.
            double w1 = f.dw2_w, vx = w / 2, vy = f.dw2_y;
            // Entries for single CIDs replace all three defaults together. With vx 500, vy 880 and
            // size 10 the glyph moves 5 to the left and 8.8 down from the pen, because y grows
            // downward in a run.
            if (!f.vertical_metrics.empty()) {
                auto m = f.vertical_metrics.find(cid);
                if (m != f.vertical_metrics.end()) {
                    w1 = m->second.w1;
                    vx = m->second.vx;
                    vy = m->second.vy;
                }
            }
            if (notdef)
                push_notdef(-vx / 1000.0 * size, b.advance + vy / 1000.0 * size);
            else
                push(glyph, sub, true, false, -vx / 1000.0 * size, b.advance + vy / 1000.0 * size);
            // Here a positive advance means downward, while w1 is normally negative: w1 = -1000 at
            // size 10 with character spacing 1 gives 10 - 1 = 9.
            b.advance += -w1 / 1000.0 * size - gs.char_spacing - (len == 1 && code == 32 ? gs.word_spacing : 0);
        } else {
            if (notdef)
                push_notdef(b.advance, 0);
            else
                push(glyph, sub, true, false, b.advance, 0);
            b.advance += w / 1000.0 * size + gs.char_spacing + (len == 1 && code == 32 ? gs.word_spacing : 0);
        }
        i += static_cast<size_t>(len);
    }
}

// Appends each glyph's outline to in.outline->path, with the CTM included through blob_matrix. A
// missing typeface counts as success with nothing to add. Needs in.outline to be set.
bool collect_glyph_outlines(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                            const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos)
{
    if (!tf)
        return true;
    const double size = ctx.size;
    const double embolden = bold ? gfx::fakeBoldEmbolden(size) : 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        std::shared_ptr<const gfx::Path> o = tf->glyphOutline(glyphs[i], embolden);
        if (o && !o->isEmpty()) {
            // Read from right to left: scale to the font size, move to the glyph's place, then
            // apply the run matrix. At size 12 and position (20, 0), the outline point (0.5, 0)
            // becomes (26, 0) before blob_matrix.
            const gfx::Matrix m = ctx.blob_matrix * gfx::Matrix::Translate(pos[i].x, pos[i].y) *
                                  gfx::Matrix::Scale(size, size);
            in.outline->path.addPath(*o, m);
        } else if (!tf->glyphBounds(glyphs[i], size).isEmpty()) {
            // No outline but non-empty bounds means the glyph has a visible shape that a path
            // cannot give, so the collection is marked failed. A blank glyph such as a space has
            // empty bounds and is simply passed over.
            in.outline->fail("text-outline");
            return false;
        }
    }
    return true;
}

// Adds the run's outlines to the clip path being gathered in in.text_clip. The CTM is applied now,
// so strings shown under different matrices can share one path.
void clip_glyph_run(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                    const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos)
{
    if (!tf || glyphs.empty())
        return;
    gfx::Path p = gfx::glyphRunPath(make_run(tf, ctx.size, bold, glyphs, pos));
    in.text_clip.addPath(p, in.gs.ctm * ctx.outline_matrix);
}

// Paints one run that uses a single typeface: first the fill, through the caller's sink, a pattern
// region or the canvas, then the stroke over it. Hidden optional content and a missing canvas or
// typeface end it before anything is counted.
void draw_glyph_run(Interp& in, const RunContext& ctx, const gfx::TypefaceRef& tf, bool bold,
                    const std::vector<uint16_t>& glyphs, const std::vector<GlyphPos>& pos)
{
    if (glyphs.empty() || !tf || in.oc_hidden > 0 || !in.canvas)
        return;
    GraphicsState& gs = in.gs;
    const double size = ctx.size;
    if (bold)
        in.stats.glyphs_synth_bold += glyphs.size();
    // ctx.mode is the render mode modulo 4, so the clipping modes 4, 5 and 6 paint like 0, 1 and
    // 2. The mask test below needs the raw gs.render_mode instead, as mode 4 would look like a
    // plain fill here.
    const bool fill = ctx.mode == 0 || ctx.mode == 2;
    const bool stroke = ctx.mode == 1 || ctx.mode == 2;
    gfx::GlyphRun run = make_run(tf, size, bold, glyphs, pos);
    // Plain filled text may be drawn from cached glyph masks (placed to a
    // quarter pixel) when the caller asks. Text that also strokes or clips
    // fills its outlines where they lie, so the fill meets the stroke and the
    // clip exactly; so does text inside a Type 3 glyph procedure.
    run.maskCacheable = in.options.glyph_masks && gs.render_mode == 0 && !in.in_glyph_proc;
    if (fill && !in.paint_draws_nothing(gs.fill, gs.fill_alpha)) {
        bool taken = false;
        if (in.options.glyph_run_sink) {
            // The sink is offered only a plain solid fill under a simple clip. The tests form one
            // chain, so a run refused for several reasons is counted under the first alone.
            const char* refused = nullptr;
            if (ctx.mode == 2) {
                in.stats.fast_refused_fill_stroke++;
                refused = "mode";
            } else if (bold) {
                in.stats.fast_refused_synth_bold++;
                refused = "bold";
            } else if (in.in_glyph_proc) {
                in.stats.fast_refused_glyph_proc++;
                refused = "proc";
            } else if (gs.fill.pattern) {
                in.stats.fast_refused_pattern++;
                refused = "pattern";
            } else if (in.paint_blend() != gfx::BlendMode::SrcOver) {
                in.stats.fast_refused_blend++;
                refused = "blend";
            } else if (gs.clipped) {
                in.stats.fast_refused_clip_level++;
                refused = "clip";
            } else if (!in.canvas->isClipRect()) {
                in.stats.fast_refused_clip_shape++;
                refused = "shape";
            }
            if (!refused) {
                GlyphRun r;
                r.typeface = tf;
                r.size = static_cast<float>(size);
                // The sink borrows the caller's arrays. They last only for the call, so a sink
                // that keeps the run must copy them.
                r.glyphs = glyphs.data();
                r.positions = pos.data();
                r.count = static_cast<int>(glyphs.size());
                r.matrix = in.base * ctx.blob_matrix;
                r.color[0] = gs.fill.rgb.r;
                r.color[1] = gs.fill.rgb.g;
                r.color[2] = gs.fill.rgb.b;
                r.color[3] = static_cast<float>(clamp_unit(gs.fill_alpha));
                r.clip = in.canvas->getDeviceClipBounds();
                // When the sink declines, the run is drawn the ordinary way below, so nothing is
                // lost.
                taken = in.options.glyph_run_sink(r);
                if (taken)
                    in.stats.glyphs_fast_taken += glyphs.size();
                else
                    in.stats.fast_refused_by_sink++;
            }
        }
        if (!taken) {
            if (gs.fill.pattern) {
                gfx::Path p = gfx::glyphRunPath(run);
                // With the winding rule, glyphs that overlap stay filled; an even-odd fill would
                // leave holes where they cross.
                p.setFillType(gfx::FillType::Winding);
                in.fill_region(p, gs.fill, gs.fill_alpha, gs.ctm * ctx.outline_matrix);
            } else {
                in.apply_matrix(ctx.blob_matrix);
                in.canvas->drawGlyphRun(run, in.fill_paint(gs.fill, gs.fill_alpha));
            }
            // Estimates what the drawing adds to a recording inside a soft mask or pattern: 20
            // glyphs count as 10 * 20 + 256 = 456 bytes. Runs the sink took are not counted.
            if (in.smask_depth > 0 || in.pattern_depth > 0)
                in.recorded_bytes += 10 * glyphs.size() + 256;
        }
    }
    if (stroke && !in.paint_draws_nothing(gs.stroke, gs.stroke_alpha)) {
        gfx::Path p = gfx::glyphRunPath(run);
        // This brings the outlines into user space only: outline_matrix holds the text matrix,
        // scaling and rise, but not the CTM that blob_matrix includes.
        p.transform(ctx.outline_matrix);
        if (!p.isEmpty()) {
            in.paint_path(p, false, false, true);
            if (in.smask_depth > 0 || in.pattern_depth > 0)
                in.recorded_bytes += static_cast<uint64_t>(p.countPoints()) * 16;
        }
    }
}

// Runs one Type 3 glyph's content stream with m as its whole CTM, then puts the interpreter back
// as it was. Fields outside the graphics state are saved by hand around push_state and pop_state,
// so a new interpreter field that content can change needs a save and a restore here too.
void run_glyph_procedure(Interp& in, QPDFObjectHandle proc, const FontRef& font, const gfx::Matrix& m,
                         const ResScope& scope, int depth)
{
    if (depth > kMaxGlyphProcDepth) {
        in.stats.nesting_limited++;
        return;
    }
    // Stops a procedure that shows its own glyph, directly or through others. Both early returns
    // come before push_state, so they have nothing to undo.
    OpenStream open(in.streams_open, proc);
    if (open.cycle) {
        in.stats.nesting_limited++;
        return;
    }
    in.push_state();
    // A glyph is one object under the soft mask in force where it is shown.
    const size_t saved_mask_floor = in.mask_floor;
    in.mask_floor = in.gs_stack.size();
    gfx::Path saved_path = std::move(in.path);
    const int saved_clip = in.pending_clip;
    const gfx::Matrix saved_pattern = in.pattern_base;
    const bool saved_open = in.path_open, saved_proc = in.in_glyph_proc, saved_lock = in.color_locked;
    const bool saved_uncolored = in.type3_uncolored;
    // show_type3_text places every glyph of a string from the same text matrix, so text shown
    // inside the procedure must not leave it moved.
    const gfx::Matrix saved_tm = in.tm, saved_tlm = in.tlm;
    const bool saved_in_text = in.in_text;
    // Moving from a path leaves its contents unspecified, so it is emptied before the procedure
    // builds its own.
    in.path.reset();
    in.path_open = false;
    in.pending_clip = 0;
    in.gs.ctm = m;
    in.pattern_base = m;
    const gfx::Matrix saved_fill_base = in.glyph_fill_base, saved_stroke_base = in.glyph_stroke_base;
    // The bases of the colours in force at the show are noted before the next lines overwrite them
    // with the glyph's matrix.
    in.glyph_fill_base = in.gs.fill.pattern_base;
    in.glyph_stroke_base = in.gs.stroke.pattern_base;
    in.gs.fill.pattern_base = m;
    in.gs.stroke.pattern_base = m;
    in.in_glyph_proc = true;
    in.color_locked = false;
    in.type3_uncolored = false;
    const size_t saved_masks = in.marked_content.size();
    const int saved_hidden = in.oc_hidden;
    try {
        bool failed = false;
        std::shared_ptr<const pdfc::ContentList> content = in.stream_content(proc, &failed);
        if (content && !content->ops.empty()) {
            // Names are looked up with the font's resources in front and the showing content's
            // scope as parent. The scope lives on the stack, just for this run.
            ResScope s;
            make_res_scope(font.resources, s);
            s.parent = &scope;
            in.run_content(*content, s, depth + 1);
        }
    } catch (const std::exception&) {
        // An error abandons only this glyph. Catching it here lets the restores below run and the
        // rest of the string go on.
        in.stats.malformed_ops++;
    }
    // Drops marked content the procedure opened and did not close. The minimum keeps resize from
    // adding blank entries if it closed more than it opened.
    in.marked_content.resize(std::min(in.marked_content.size(), saved_masks));
    in.oc_hidden = saved_hidden;
    in.path = std::move(saved_path);
    in.pending_clip = saved_clip;
    in.pattern_base = saved_pattern;
    in.path_open = saved_open;
    in.in_glyph_proc = saved_proc;
    in.color_locked = saved_lock;
    in.type3_uncolored = saved_uncolored;
    in.tm = saved_tm;
    in.tlm = saved_tlm;
    in.in_text = saved_in_text;
    in.mask_floor = saved_mask_floor;
    in.glyph_fill_base = saved_fill_base;
    in.glyph_stroke_base = saved_stroke_base;
    in.pop_state();
}

// The width a glyph procedure declares: the first operand of the d0 or d1
// it begins with (0 when it begins otherwise).
double glyph_procedure_width(Interp& in, QPDFObjectHandle proc)
{
    bool failed = false;
    std::shared_ptr<const pdfc::ContentList> content;
    try {
        content = in.stream_content(proc, &failed);
    } catch (const std::exception&) {
        return 0;
    }
    if (!content || content->ops.empty())
        return 0;
    const pdfc::Op& first = content->ops.front();
    // The empty test must come before front() is used. An infinite or NaN width also gives 0, as
    // it would otherwise spoil the position of every later glyph.
    if ((first.code != pdfc::op::d0 && first.code != pdfc::op::d1) || first.operands.empty() ||
        first.operands.front().kind != pdfc::Operand::Number || !std::isfinite(first.operands.front().number))
        return 0;
    return first.operands.front().number;
}

// Runs a procedure for each byte and moves the text matrix once at the end. The advance is added
// up even when nothing is drawn.
void show_type3_text(Interp& in, const std::string& bytes, const ResScope& scope, int depth)
{
    const FontRef& f = *in.gs.font;
    GraphicsState& gs = in.gs;
    // Type 3 glyphs are content streams rather than outlines, so outline collection is marked
    // failed, yet the loop still runs for the advance.
    if (in.outline && !bytes.empty())
        in.outline->fail("text-type3");
    const double size = gs.font_size;
    const double th = gs.hscale / 100.0;
    const gfx::Matrix fm =
        pdf_matrix(f.font_matrix[0], f.font_matrix[1], f.font_matrix[2], f.font_matrix[3], f.font_matrix[4],
                   f.font_matrix[5]);
    // Horizontal scaling sits in this matrix, so s stays unscaled and is multiplied by th only in
    // the final move.
    const gfx::Matrix h = pdf_matrix(th, 0, 0, 1, 0, gs.rise);
    double s = 0;
    const bool draw = gs.render_mode != 3 && gs.render_mode != 7 && !in.no_draw && !in.outline && in.oc_hidden == 0;
    for (unsigned char c : bytes) {
        QPDFObjectHandle proc = QPDFObjectHandle::newNull();
        // The procedure is fetched only to draw it or to read its width; otherwise it stays null,
        // which fails the stream tests below.
        if ((draw || f.widths_from_procs) && f.char_procs.isDictionary() && !f.glyph_name[c].empty())
            proc = f.char_procs.getKey("/" + f.glyph_name[c]);
        double width = f.width[c];
        if (f.widths_from_procs)
            width = proc.isStream() ? glyph_procedure_width(in, proc) : 0;
        if (draw) {
            if (proc.isStream()) {
                const gfx::Matrix m = gs.ctm * in.tm * h * gfx::Matrix::Translate(s, 0) *
                                      gfx::Matrix::Scale(size, size) * fm;
                // Each glyph uses up one operation of the budget. When that is refused the glyph
                // is skipped, but its width still counts.
                if (in.take_ops(1)) {
                    in.stats.type3_glyphs_drawn++;
                    // The font record must outlive the procedure even when
                    // the procedure changes the current font.
                    FontRefPtr keep = in.gs.font;
                    run_glyph_procedure(in, proc, *keep, m, scope, depth);
                }
            } else {
                in.stats.type3_glyphs_missing++;
            }
        }
        // Type 3 widths are in glyph space, so the font matrix scales them instead of 1/1000:
        // width 750 with a factor of 0.001 at size 12 gives 9.
        s += width * f.font_matrix[0] * size + gs.char_spacing + (c == 32 ? gs.word_spacing : 0);
    }
    in.tm = in.tm * gfx::Matrix::Translate(th * s, 0);
}

// Shows one string in order: map the codes, build the matrices, collect or paint the runs, then
// move the text matrix. That last step happens for invisible text as well, so what follows lands
// in the right place.
void show_string(Interp& in, const std::string& bytes, const ResScope& scope, int depth)
{
    GraphicsState& gs = in.gs;
    if (!gs.font)
        gs.font = in.font_for(QPDFObjectHandle::newNull());
    // This reference keeps the font alive for the whole call; the builder holds only a raw pointer
    // to it.
    FontRefPtr font = gs.font;
    if (font->is_type3) {
        show_type3_text(in, bytes, scope, depth);
        return;
    }
    const double th = gs.hscale / 100.0;
    GlyphRunBuilder b;
    b.font = font.get();
    const int mode = gs.render_mode;
    // Mode 7 draws nothing but its glyphs still clip, also while operators
    // only run (a range drawn after them is clipped as on the page).
    b.invisible = mode == 3 || (in.no_draw && !in.outline && mode < 4);
    map_glyph_codes(in, b, bytes, 0, 0);
    RunContext ctx;
    ctx.mode = mode % 4;
    // The -1 flips y, because runs have y growing downward while PDF text space has it growing
    // upward.
    ctx.outline_matrix = in.tm * pdf_matrix(th, 0, 0, -1, 0, gs.rise);
    ctx.size = gs.font_size;
    if (ctx.size < 0) {
        // A negative size turns each glyph half a turn about its origin (the
        // advances, worked out above with the size as it is, run backwards):
        // the runs take the size's magnitude in a text space turned the same
        // way, where every origin lies opposite.
        ctx.size = -ctx.size;
        ctx.outline_matrix = ctx.outline_matrix * gfx::Matrix::Scale(-1, -1);
        for (std::vector<GlyphPos>* ps : {&b.positions, &b.sub_positions, &b.notdef_positions})
            for (GlyphPos& p : *ps)
                p = {-p.x, -p.y};
    }
    // Must follow the turn for negative sizes, or painting and outline collection would miss it.
    ctx.blob_matrix = gs.ctm * ctx.outline_matrix;
    // Program and substitute glyphs need separate runs, since each has its own typeface and
    // synthetic bold setting.
    auto each_run = [&](auto&& fn) {
        if (!b.glyphs.empty())
            fn(font->typeface, font->synthetic_bold, b.glyphs, b.positions);
        if (!b.sub_glyphs.empty())
            fn(font->substitute, font->substitute_bold, b.sub_glyphs, b.sub_positions);
    };
    if (in.outline) {
        if (mode != 3 && mode != 7) {
            each_run([&](const gfx::TypefaceRef& tf, bool bold, const std::vector<uint16_t>& g,
                         const std::vector<GlyphPos>& p) { collect_glyph_outlines(in, ctx, tf, bold, g, p); });
            // Codes without a glyph in the program: the box other readers
            // draw there belongs to the text's outline too.
            if (!b.notdef_positions.empty())
                collect_glyph_outlines(in, ctx, font->typeface, font->synthetic_bold,
                                       std::vector<uint16_t>(b.notdef_positions.size(), 0), b.notdef_positions);
        }
    } else if (!b.invisible || mode >= 4) {
        if (mode >= 4 && mode <= 7 && in.oc_hidden == 0) {
            // Set even if no glyph adds an outline, so a clipping mode that showed only blanks
            // still leaves a clip pending.
            in.text_clip_pending = true;
            each_run([&](const gfx::TypefaceRef& tf, bool bold, const std::vector<uint16_t>& g,
                         const std::vector<GlyphPos>& p) { clip_glyph_run(in, ctx, tf, bold, g, p); });
        }
        if (mode != 3 && mode != 7 && !in.no_draw)
            each_run([&](const gfx::TypefaceRef& tf, bool bold, const std::vector<uint16_t>& g,
                         const std::vector<GlyphPos>& p) { draw_glyph_run(in, ctx, tf, bold, g, p); });
    }
    // A vertical advance counts downward, hence the minus sign, and horizontal scaling does not
    // apply to it.
    if (font->vertical)
        in.tm = in.tm * gfx::Matrix::Translate(0, -b.advance);
    else
        in.tm = in.tm * gfx::Matrix::Translate(b.advance * th, 0);
}

// Takes a single string, or an array mixing strings with position adjustments. Array elements of
// other kinds are passed over, while any other operand skips the operator.
void Interp::show_text(const pdfc::Operand& what, const ResScope& scope, int depth)
{
    if (what.kind == pdfc::Operand::String) {
        show_string(*this, what.text, scope, depth);
        return;
    }
    if (what.kind != pdfc::Operand::Array)
        throw OperatorSkipped("text operand is neither a string nor an array");
    const double th = gs.hscale / 100.0;
    for (const pdfc::Operand& e : what.elements) {
        if (e.kind == pdfc::Operand::String) {
            show_string(*this, e.text, scope, depth);
        } else if (e.kind == pdfc::Operand::Number) {
            // Adjustments are thousandths of the font size and are subtracted: 120 at size 10
            // moves the pen back by 1.2, before horizontal scaling.
            const double adj = -e.number / 1000.0 * gs.font_size;
            // The font may still be unset when a number comes before the first string, since
            // show_string is what chooses the fallback. Such a number moves horizontally.
            if (gs.font && gs.font->vertical)
                tm = tm * gfx::Matrix::Translate(0, adj);
            else
                tm = tm * gfx::Matrix::Translate(adj * th, 0);
        }
    }
}

}  // namespace pdfi::detail
