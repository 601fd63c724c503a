// Tiling patterns (a recorded cell repeated by a picture shader) and shading
// patterns, as paints of filled and stroked regions.
#include "pdf/render/pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include <stdexcept>

#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/stroke.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

std::shared_ptr<const PatternInfo> read_pattern(QPDFObjectHandle object)
{
    QPDFObjectHandle d = object.isStream() ? object.getDict() : object;
    if (!d.isDictionary())
        return nullptr;
    double type = 0;
    if (!number_of(d.getKey("/PatternType"), type))
        return nullptr;
    auto p = std::make_shared<PatternInfo>();
    p->object = object;
    p->type = static_cast<int>(type);
    read_matrix(d.getKey("/Matrix"), p->matrix);
    if (p->type == 1) {
        if (!object.isStream())
            return nullptr;
        double v = 1;
        number_of(d.getKey("/PaintType"), v);
        p->paint_type = int_in_range(v);
        std::vector<double> bbox = array_numbers(d.getKey("/BBox"));
        if (bbox.size() != 4)
            return nullptr;
        p->bbox = gfx::Rect::LTRB(bbox[0], bbox[1], bbox[2], bbox[3]).sorted();
        if (!number_of(d.getKey("/XStep"), p->xstep) || !number_of(d.getKey("/YStep"), p->ystep))
            return nullptr;
        p->xstep = std::fabs(p->xstep);
        p->ystep = std::fabs(p->ystep);
        if (!(p->xstep > 0) || !(p->ystep > 0) || p->bbox.isEmpty())
            return nullptr;
        return p;
    }
    if (p->type == 2) {
        p->shading = d.getKey("/Shading");
        if (!p->shading.isDictionary() && !p->shading.isStream())
            return nullptr;
        return p;
    }
    return nullptr;
}

std::shared_ptr<const PatternInfo> Interp::pattern_for(const std::string& name, const ResScope& scope)
{
    QPDFObjectHandle o = scope.lookup(Res::Pattern, name);
    if (o.isIndirect()) {
        auto it = pattern_memo.find(o.getObjGen());
        if (it != pattern_memo.end())
            return it->second;
    }
    std::shared_ptr<const PatternInfo> p = read_pattern(o);
    if (o.isIndirect() && pattern_memo.size() < 4096)
        pattern_memo[o.getObjGen()] = p;
    return p;
}

namespace {

// Copies of a cell that overlaps its neighbours drawn into the repeating
// tile, at most (more are drawn as if the cell kept to its step).
constexpr double kMaxOverlappingCells = 64;
// Times one draw may play a cell back: a raster canvas draws a tile whose
// period is not a whole number of pixels as a block of up to 16 x 16 tiles.
// A cell inside a cell is played back each time its parent is, so what a
// draw costs grows with the nesting as the charges below do. A fill of the
// page itself is charged its cell's operators once a copy: charging it the
// whole block too would stop pages whose large cells are filled often.
constexpr uint64_t kMaxCellPlaybacks = 256;

// Records one cell of a tiling pattern in pattern space, which
// `pattern_to_user` places on the page; null when nothing can be recorded
// (nesting, budget, damage).
gfx::PictureRef record_cell(Interp& in, const PatternInfo& pat, const PaintState& paint, const gfx::Rect& tile,
                            const gfx::Matrix& pattern_to_user)
{
    if (in.pattern_depth >= kMaxPatternDepth) {
        in.stats.nesting_limited++;
        return nullptr;
    }
    if (in.recorded_bytes > in.budgets.recorded_bytes) {
        in.stats.recordings_over_budget++;
        return nullptr;
    }
    bool failed = false;
    std::shared_ptr<const pdfc::ContentList> content = in.stream_content(pat.object, &failed);
    if (!content)
        return nullptr;
    // `paint` may be the interpreter's own state, which is reset below.
    const gfx::Color4f colour = paint.rgb;
    gfx::PictureRecorder recorder;
    gfx::Canvas* rc = recorder.beginRecording(tile);

    // Switch the interpreter onto the cell: pattern space is the recording's.
    gfx::Canvas* saved_canvas = in.canvas;
    const gfx::Matrix saved_base = in.base, saved_to_device = in.recording_to_device, saved_to_page = in.recording_to_page;
    auto saved_stack = std::move(in.gs_stack);
    const int saved_skipped = in.skipped_q;
    auto saved_masks = std::move(in.pending_masks);
    auto saved_layers = std::move(in.layers);
    gfx::Path saved_path = std::move(in.path);
    const int saved_clip = in.pending_clip;
    const bool saved_open = in.path_open;
    const gfx::Matrix saved_pattern = in.pattern_base;
    const GraphicsState saved_gs = in.gs;
    const bool saved_lock = in.color_locked;
    const size_t saved_mc = in.marked_content.size();
    const int saved_hidden = in.oc_hidden;
    const bool saved_in_text = in.in_text;
    const gfx::Matrix saved_tm = in.tm, saved_tlm = in.tlm;
    std::vector<ClipRecord> saved_clips = std::move(in.clip_log);
    const int saved_unlogged = in.unlogged_clip_count;
    const size_t saved_mask_floor = in.mask_floor;
    const bool saved_taking_out = in.taking_out_shape;
    in.clip_log.clear();
    in.unlogged_clip_count = std::numeric_limits<int>::max();
    in.mask_floor = 0;
    in.taking_out_shape = false;
    in.canvas = rc;
    // The cell is drawn under the page's device placement through the
    // pattern matrix: its lines and images cover as many pixels there as on
    // the page.
    in.recording_to_device = saved_to_device * saved_base * pattern_to_user;
    in.recording_to_page = saved_to_page * pattern_to_user;
    in.base = gfx::Matrix();
    in.gs_stack.clear();
    in.skipped_q = 0;
    in.pending_masks.clear();
    in.layers.clear();
    in.path.reset();
    in.path_open = false;
    in.pending_clip = 0;
    in.gs = GraphicsState();
    in.pattern_base = gfx::Matrix();
    in.oc_hidden = 0;
    if (pat.paint_type == 2) {
        // Uncoloured: the cell paints in the colour given with the pattern.
        in.gs.fill.rgb = colour;
        in.gs.stroke.rgb = colour;
        in.color_locked = true;
    } else {
        in.color_locked = false;
    }
    ++in.pattern_depth;
    rc->clipRect(pat.bbox, true);
    try {
        QPDFObjectHandle dict = pat.object.getDict();
        ResScope s;
        make_res_scope(dict.getKey("/Resources"), s);
        s.parent = &in.scope_of_page;
        in.run_content(*content, s, 1);
        in.pop_soft_masks(0);
    } catch (const std::exception&) {
        in.stats.malformed_ops++;
    }
    --in.pattern_depth;
    in.canvas = saved_canvas;
    in.base = saved_base;
    in.recording_to_device = saved_to_device;
    in.recording_to_page = saved_to_page;
    in.clip_log = std::move(saved_clips);
    in.unlogged_clip_count = saved_unlogged;
    in.mask_floor = saved_mask_floor;
    in.taking_out_shape = saved_taking_out;
    in.gs_stack = std::move(saved_stack);
    in.skipped_q = saved_skipped;
    in.pending_masks = std::move(saved_masks);
    in.layers = std::move(saved_layers);
    in.path = std::move(saved_path);
    in.pending_clip = saved_clip;
    in.path_open = saved_open;
    in.pattern_base = saved_pattern;
    in.gs = saved_gs;
    in.color_locked = saved_lock;
    in.marked_content.resize(std::min(in.marked_content.size(), saved_mc));
    in.oc_hidden = saved_hidden;
    in.in_text = saved_in_text;
    in.tm = saved_tm;
    in.tlm = saved_tlm;
    gfx::PictureRef picture = recorder.finishRecordingAsPicture();
    if (picture)
        in.recorded_bytes += picture->approximateBytesUsed();
    return picture;
}

}  // namespace

void paint_with_pattern(Interp& in, const gfx::Path& region, const PaintState& paint, double alpha,
                        const gfx::Matrix& ctm, const GraphicsState* stroke_gs)
{
    const PatternInfo& pat = *paint.pattern;
    const gfx::Matrix pattern_to_user = paint.pattern_base * pat.matrix;
    if (pat.type == 2) {
        // Shading pattern: clip to the region, then shade under the pattern matrix.
        gfx::Path area = region;
        if (stroke_gs) {
            gfx::Paint sp;
            in.stroke_style(sp, ctm);
            gfx::StrokeStyle st = sp.strokeStyle();
            // A hairline is a pixel wide where the stroke is finally drawn
            // (in a tiling cell, on the page the pattern covers).
            const gfx::Matrix device = in.recording_to_device * in.base * ctm;
            if (st.width == 0) {
                const double scale = std::sqrt(std::fabs(device.determinant()));
                st.width = scale > 0 ? 1.0 / scale : 1.0;
            }
            if (!gfx::strokeToPath(region, st, &area, std::max(1.0, device.maxScale())))
                return;
        }
        const int saved = in.canvas->save();
        in.apply_matrix(ctm);
        in.canvas->clipPath(area, true);
        if (!in.draw_shading(pat.shading, pattern_to_user, alpha, true))
            in.stats.shadings_failed++;
        in.canvas->restoreToCount(saved);
        in.stats.patterns_drawn++;
        return;
    }
    // Tiling pattern: one cell, XStep by YStep, repeated.
    const gfx::Rect tile = gfx::Rect::XYWH(pat.bbox.left, pat.bbox.top, pat.xstep, pat.ystep);
    const bool overlapping = pat.bbox.width() > pat.xstep || pat.bbox.height() > pat.ystep;
    // The operators of the cell, with what drawing the cells inside it was
    // charged, are executed again each time the cell is played back.
    const uint64_t ops_before = in.stats.ops_executed;
    gfx::PictureRef cell = record_cell(in, pat, paint, overlapping ? pat.bbox : tile, pattern_to_user);
    if (!cell)
        return;
    uint64_t copies = 1;
    if (overlapping) {
        // Cells larger than their step overlap their neighbours: what a cell
        // draws beyond the step is drawn again, one step back, into the tile
        // that repeats (cells in the order of their rows, then columns).
        const double nx = std::ceil(pat.bbox.width() / pat.xstep), ny = std::ceil(pat.bbox.height() / pat.ystep);
        if (nx * ny <= kMaxOverlappingCells) {
            gfx::PictureRecorder recorder;
            gfx::Canvas* rc = recorder.beginRecording(tile);
            rc->clipRect(tile, false);
            for (int j = -static_cast<int>(ny); j <= 0; ++j)
                for (int i = -static_cast<int>(nx); i <= 0; ++i) {
                    const gfx::Matrix shift = gfx::Matrix::Translate(i * pat.xstep, j * pat.ystep);
                    if (shift.mapRect(pat.bbox).intersects(tile)) {
                        rc->drawPicture(cell, &shift);
                        ++copies;
                    }
                }
            cell = recorder.finishRecordingAsPicture();
            if (!cell)
                return;
        }
    }
    gfx::Matrix user_inv;
    if (!ctm.invert(&user_inv))
        return;
    const uint64_t playback = std::max<uint64_t>(in.stats.ops_executed - ops_before, 1) * copies *
                              (in.pattern_depth > 0 ? kMaxCellPlaybacks : 1);
    if (!in.take_ops(playback))
        return;
    in.stats.ops_executed += playback;
    const gfx::Matrix local = user_inv * pattern_to_user;
    gfx::Paint p;
    p.setShader(gfx::Shader::MakePicture(cell, gfx::TileMode::Repeat, gfx::TileMode::Repeat, gfx::FilterMode::Linear,
                                         &local, &tile));
    p.setAlphaf(alpha);
    p.setBlendMode(in.paint_blend());
    p.setAntiAlias(true);
    if (stroke_gs)
        in.stroke_style(p, ctm);
    in.apply_matrix(ctm);
    in.canvas->drawPath(region, p);
    in.stats.patterns_drawn++;
}

}  // namespace pdfi::detail
