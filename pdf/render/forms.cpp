// Form XObjects, transparency groups, graphics-state dictionaries and soft
// masks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gfx/color_filter.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

namespace {

// Whether a blend mode other than the normal one is set anywhere within
// these resources: in a graphics-state dictionary of theirs, or of a form
// or pattern they hold (to a bounded depth).
bool blends_inside(QPDFObjectHandle res, int depth, std::set<QPDFObjGen>& seen)
{
    if (!res.isDictionary() || depth > 8 || seen.size() > 512)
        return false;
    QPDFObjectHandle ext = res.getKey("/ExtGState");
    if (ext.isDictionary()) {
        for (const std::string& k : ext.getKeys())
            if (gs_sets_blend_mode(ext.getKey(k)))
                return true;
    }
    for (const char* category : {"/XObject", "/Pattern"}) {
        QPDFObjectHandle table = res.getKey(category);
        if (!table.isDictionary())
            continue;
        for (const std::string& k : table.getKeys()) {
            QPDFObjectHandle o = table.getKey(k);
            if (o.isIndirect() && !seen.insert(o.getObjGen()).second)
                continue;
            QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
            if (d.isDictionary() && blends_inside(d.getKey("/Resources"), depth + 1, seen))
                return true;
        }
    }
    return false;
}

// The largest group, in device pixels, drawn through its inks (a letter
// page at 250 dpi; its rasters then hold about 130 MB): larger ones blend
// the display colours.
constexpr double kMaxInkGroupPixels = 8.0 * 1024 * 1024;

gfx::BlendMode blend_by_name(const std::string& n, bool* recognised)
{
    struct Entry {
        const char* name;
        gfx::BlendMode mode;
    };
    static const Entry table[] = {
        {"/Normal", gfx::BlendMode::SrcOver},         {"/Compatible", gfx::BlendMode::SrcOver},
        {"/Multiply", gfx::BlendMode::Multiply},      {"/Screen", gfx::BlendMode::Screen},
        {"/Overlay", gfx::BlendMode::Overlay},        {"/Darken", gfx::BlendMode::Darken},
        {"/Lighten", gfx::BlendMode::Lighten},        {"/ColorDodge", gfx::BlendMode::ColorDodge},
        {"/ColorBurn", gfx::BlendMode::ColorBurn},    {"/HardLight", gfx::BlendMode::HardLight},
        {"/SoftLight", gfx::BlendMode::SoftLight},    {"/Difference", gfx::BlendMode::Difference},
        {"/Exclusion", gfx::BlendMode::Exclusion},    {"/Hue", gfx::BlendMode::Hue},
        {"/Saturation", gfx::BlendMode::Saturation},  {"/Color", gfx::BlendMode::Color},
        {"/Luminosity", gfx::BlendMode::Luminosity},
    };
    for (const Entry& e : table)
        if (n == e.name) {
            *recognised = true;
            return e.mode;
        }
    *recognised = false;
    return gfx::BlendMode::SrcOver;
}

bool owned_by(QPDFObjectHandle o, QPDF* q) { return o.isIndirect() && o.getOwningQPDF() == q; }

// Every indirect reference met walking the object's direct parts is owned by
// the document.
bool belongs(QPDFObjectHandle o, QPDF* q, int depth)
{
    if (depth > 32)
        return false;
    if (o.isIndirect())
        return o.getOwningQPDF() == q;
    if (o.isArray()) {
        for (int i = 0, n = o.getArrayNItems(); i < n; ++i)
            if (!belongs(o.getArrayItem(i), q, depth + 1))
                return false;
        return true;
    }
    if (o.isDictionary()) {
        for (const std::string& k : o.getKeys())
            if (!belongs(o.getKey(k), q, depth + 1))
                return false;
        return true;
    }
    return true;
}

template <class T>
void append_raw(std::string& key, const T& v)
{
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void append_matrix(std::string& key, const gfx::Matrix& m)
{
    const float v[9] = {static_cast<float>(m.a), static_cast<float>(m.c), static_cast<float>(m.e),
                        static_cast<float>(m.b), static_cast<float>(m.d), static_cast<float>(m.f),
                        0.f, 0.f, 1.f};
    key.append(reinterpret_cast<const char*>(v), sizeof v);
}

}  // namespace

std::shared_ptr<const pdfc::ContentList> Interp::stream_content(QPDFObjectHandle stream, bool* failed)
{
    *failed = false;
    const bool cacheable = owned_by(stream, qpdf);
    CacheKey key{kCacheContent, 0, 0, {}};
    if (cacheable) {
        key.num = stream.getObjectID();
        key.gen = stream.getGeneration();
        std::shared_ptr<const pdfc::ContentList> hit;
        if (cache->find_content(key, hit)) {
            *failed = !hit;
            return hit;
        }
    }
    stats.forms_parsed++;
    std::shared_ptr<const pdfc::ContentList> content;
    try {
        DecodedStream d = decode_stream_data(stream, doc.limits.max_decoded_stream);
        if (d.unsupported || (d.damaged && d.data.empty()))
            throw std::runtime_error("content stream cannot be decoded");
        if (d.damaged)
            stats.malformed_ops++;
        auto buffer = std::make_shared<const std::string>(std::move(d.data));
        auto list = std::make_shared<pdfc::ContentList>(pdfc::parse_bytes(buffer));
        content = list;
    } catch (const std::exception&) {
        stats.malformed_ops++;
        *failed = true;
    }
    if (cacheable) {
        try {
            cache->put_content(key, content, content ? pdfc::estimate_size(*content) : 0);
        } catch (const std::exception&) {
        }
    }
    return content;
}

void Interp::draw_form(QPDFObjectHandle form, const ResScope& scope, int depth)
{
    if (depth > kMaxFormDepth) {
        stats.nesting_limited++;
        return;
    }
    if (!form.isStream())
        return;
    // A form met again while it is being drawn draws itself without end
    // (directly or through others, most often through resources it
    // inherits): it is drawn the first time only.
    OpenStream open(streams_open, form);
    if (open.cycle) {
        stats.nesting_limited++;
        return;
    }
    if (stats.forms_drawn >= budgets.forms) {
        stats.forms_over_budget++;
        return;
    }
    stats.forms_drawn++;
    QPDFObjectHandle dict = form.getDict();
    push_state();
    const size_t saved_mask_floor = mask_floor;
    gfx::Path saved_path = std::move(path);
    const int saved_clip = pending_clip;
    const bool saved_open = path_open;
    const gfx::Matrix saved_pattern = pattern_base;
    path.reset();
    path_open = false;
    pending_clip = 0;
    const size_t mc_before = marked_content.size();

    // Transparency group.
    bool layer = false;
    QPDFObjectHandle group = dict.getKey("/Group");
    const bool is_group = group.isDictionary() && group.getKey("/S").isName() &&
                          group.getKey("/S").getName() == "/Transparency";
    // A group is one object under the soft mask in force where it is
    // painted: nothing inside it takes that mask out of force.
    if (is_group)
        mask_floor = gs_stack.size();
    // A knockout group, isolated or not: each object replaces what earlier
    // objects of the group drew under it. A non-isolated group's layer then
    // goes over the page below as any group's does, so an object of the
    // group shows over the page where it lies.
    auto flag = [&](const char* k) { return group.getKey(k).isBool() && group.getKey(k).getBoolValue(); };
    const bool knockout = is_group && flag("/K");
    gfx::Canvas* const saved_knockout_canvas = knockout_canvas;
    const int saved_knockout_count = knockout_count;
    const bool saved_knockout_blends = knockout_blends;
    std::vector<double> bbox = array_numbers(dict.getKey("/BBox"));
    const bool has_bbox = bbox.size() == 4 && dict.getKey("/BBox").getArrayNItems() == 4;
    bool failed = false;
    std::shared_ptr<const pdfc::ContentList> content = stream_content(form, &failed);
    // The form's matrix, clip box and content, drawn where the canvas is.
    auto run = [&]() {
        gfx::Matrix m;
        if (read_matrix(dict.getKey("/Matrix"), m))
            gs.ctm = gs.ctm * m;
        pattern_base = gs.ctm;
        if (has_bbox && canvas) {
            apply_matrix(gs.ctm);
            clip_rect(gfx::Rect::LTRB(bbox[0], bbox[1], bbox[2], bbox[3]).sorted(), true);
            gs.clipped = true;
        }
        if (content) {
            ResScope s;
            make_res_scope(dict.getKey("/Resources"), s);
            s.parent = &scope;
            run_content(*content, s, depth + 1);
            while (marked_content.size() > mc_before) {
                if (marked_content.back())
                    --oc_hidden;
                marked_content.pop_back();
            }
        }
        pop_soft_masks(static_cast<int>(gs_stack.size()));
    };
    // A group that is itself an object of a knockout group first takes what
    // the earlier objects left out from under its shape, whatever its
    // opacity: its content at full opacity, composited out of the layer.
    // Inside that pass only the shape counts, so the groups nested there are
    // drawn once, not taken out again (which doubled the work a level).
    if (is_group && !no_draw && !outline && options.plate < 0 && canvas && knockout_now() && content &&
        !taking_out_shape) {
        const GraphicsState before = gs;
        const gfx::Matrix before_pattern = pattern_base;
        std::vector<SavedState> stack_before = gs_stack;
        const int skipped_before = skipped_q;
        gfx::Paint ep;
        ep.setBlendMode(gfx::BlendMode::DstOut);
        const int erase_at = canvas->getSaveCount();
        canvas->saveLayer(nullptr, &ep);
        layers.push_back(canvas->getSaveCount());
        gs.fill_alpha = gs.stroke_alpha = 1;
        gs.blend = gfx::BlendMode::SrcOver;
        const bool saved_taking_out = taking_out_shape;
        taking_out_shape = true;
        run();
        taking_out_shape = saved_taking_out;
        layers.pop_back();
        canvas->restoreToCount(erase_at);
        forget_clips_above(erase_at);
        gs = before;
        pattern_base = before_pattern;
        gs_stack = std::move(stack_before);
        skipped_q = skipped_before;
    }
    // An isolated group is drawn on a layer of its own even when it goes
    // over the page as it is, so that the blend modes inside it meet only
    // the group's own objects (bounded by its box, which clips it anyway).
    const bool isolated = is_group && flag("/I");
    // An isolated group in CMYK whose objects blend is drawn in its inks:
    // the blend modes work on each ink, not on the display colours.
    ColorSpaceRef ink_space;
    // (Not where a glyph-run sink takes the text: it would be offered each
    // run once for each pass, in the passes' colours.)
    if (is_group && isolated && !knockout && ink_pass < 0 && !cmyk_as_gray_ink && !no_draw && !outline &&
        options.plate < 0 && !options.glyph_run_sink && canvas && !knockout_now() && !taking_out_shape && content) {
        std::set<QPDFObjGen> seen;
        try {
            if (blends_inside(dict.getKey("/Resources"), 0, seen)) {
                ColorSpaceRef gcs = color_space(group.getKey("/CS"), &scope);
                if (gcs && (gcs->family == pdfc::CsSpace::DeviceCMYK ||
                            (gcs->family == pdfc::CsSpace::ICCBased && gcs->ncomps == 4)))
                    ink_space = gcs;
            }
        } catch (const std::exception&) {
        }
    }
    const bool in_inks = ink_space && draw_in_inks(*ink_space, dict, run);
    if (is_group && !in_inks && !no_draw && options.plate < 0 && canvas &&
        (gs.fill_alpha < 0.999 || gs.blend != gfx::BlendMode::SrcOver || knockout || isolated)) {
        gfx::Paint lp;
        lp.setAlphaf(gs.fill_alpha);
        // A group inside a knockout group is one of its objects: what the
        // earlier ones left under it was taken out above, and it goes over
        // what remains.
        lp.setBlendMode(knockout_now() ? gfx::BlendMode::SrcOver : gs.blend);
        gfx::Matrix fm;
        read_matrix(dict.getKey("/Matrix"), fm);
        // A group that is not isolated goes over what lies under it at its
        // opacity from a layer that starts as a copy of that, so that the
        // blend modes inside meet the backdrop (over an empty layer they
        // would meet nothing); normal objects come out as over an empty one.
        gfx::SaveLayerRec rec;
        rec.paint = &lp;
        rec.initWithPrevious = !isolated && !knockout && !knockout_now() && gs.blend == gfx::BlendMode::SrcOver;
        gfx::Rect box;
        if (has_bbox) {
            apply_matrix(gs.ctm * fm);
            box = gfx::Rect::LTRB(bbox[0], bbox[1], bbox[2], bbox[3]).sorted();
            rec.bounds = &box;
        }
        canvas->saveLayer(rec);
        layers.push_back(canvas->getSaveCount());
        layer = true;
        stats.group_alpha_composites++;
        gs.fill_alpha = gs.stroke_alpha = 1;
        gs.blend = gfx::BlendMode::SrcOver;
        if (knockout) {
            knockout_canvas = canvas;
            knockout_count = canvas->getSaveCount();
            knockout_blends = !isolated;
            stats.knockout_groups++;
        }
    }
    if (!in_inks)
        run();
    path = std::move(saved_path);
    pending_clip = saved_clip;
    path_open = saved_open;
    pattern_base = saved_pattern;
    if (layer && canvas) {
        const int at = layers.back();
        layers.pop_back();
        canvas->restoreToCount(at);
        forget_clips_above(at);
    }
    knockout_canvas = saved_knockout_canvas;
    knockout_count = saved_knockout_count;
    knockout_blends = saved_knockout_blends;
    mask_floor = saved_mask_floor;
    pop_state();
}

void Interp::apply_ext_gstate(const std::string& name, const ResScope& scope)
{
    QPDFObjectHandle d = scope.lookup(Res::ExtGState, name);
    if (!d.isDictionary())
        throw OperatorSkipped("gs: no such graphics state");
    double v;
    if (number_of(d.getKey("/LW"), v))
        gs.line_width = std::fabs(v);
    if (d.getKey("/LC").isInteger())
        gs.line_cap = static_cast<int>(d.getKey("/LC").getIntValue());
    if (d.getKey("/LJ").isInteger())
        gs.line_join = static_cast<int>(d.getKey("/LJ").getIntValue());
    if (number_of(d.getKey("/ML"), v))
        gs.miter_limit = v;
    QPDFObjectHandle dash = d.getKey("/D");
    if (dash.isArray() && dash.getArrayNItems() == 2) {
        gs.dash = array_numbers(dash.getArrayItem(0));
        double phase;
        if (number_of(dash.getArrayItem(1), phase))
            gs.dash_phase = phase;
    }
    if (number_of(d.getKey("/CA"), v))
        gs.stroke_alpha = clamp_unit(v);
    if (number_of(d.getKey("/ca"), v))
        gs.fill_alpha = clamp_unit(v);
    QPDFObjectHandle op_upper = d.getKey("/OP"), op_lower = d.getKey("/op");
    if (op_upper.isBool()) {
        gs.stroke_overprint = op_upper.getBoolValue();
        if (!op_lower.isBool())
            gs.fill_overprint = gs.stroke_overprint;
    }
    if (op_lower.isBool())
        gs.fill_overprint = op_lower.getBoolValue();
    if (d.getKey("/OPM").isInteger())
        gs.overprint_mode = static_cast<int>(d.getKey("/OPM").getIntValue());
    QPDFObjectHandle bm = d.getKey("/BM");
    if (bm.isArray() && bm.getArrayNItems() > 0)
        bm = bm.getArrayItem(0);
    if (bm.isName()) {
        bool recognised = false;
        gs.blend = blend_by_name(bm.getName(), &recognised);
        if (recognised && gs.blend != gfx::BlendMode::SrcOver)
            stats.blend_modes_used++;
    }
    QPDFObjectHandle font = d.getKey("/Font");
    if (font.isArray() && font.getArrayNItems() == 2) {
        gs.font_dict = font.getArrayItem(0);
        gs.font = font_for(gs.font_dict);
        if (number_of(font.getArrayItem(1), v))
            gs.font_size = v;
    }
    // The soft mask is a parameter of the graphics state: a mask set here
    // (or /None) ends the one this level set and takes out of force those
    // of the levels below, until this level is restored.
    QPDFObjectHandle smask = d.getKey("/SMask");
    const int depth = static_cast<int>(gs_stack.size());
    if (smask.isName() && smask.getName() == "/None") {
        pop_soft_masks(depth);
        suspend_soft_masks(depth);
    } else if (smask.isDictionary() && !no_draw && canvas) {
        pop_soft_masks(depth);
        suspend_soft_masks(depth);
        start_soft_mask(smask, d, scope, depth, gs.blend);
    } else if (smask.isDictionary() && no_draw && defer_soft_masks && canvas) {
        pop_soft_masks(depth);
        suspend_soft_masks(depth);
        DeferredSoftMask m;
        m.level = static_cast<int>(gs_stack.size());
        m.smask = smask;
        m.gs_dict = d;
        m.scope = &scope;
        m.ctm = gs.ctm;
        m.matrix = canvas->getTotalMatrix();
        m.blend = gs.blend;
        deferred_masks.push_back(std::move(m));
    }
}

namespace {

// A recorded soft mask as a shader in device space, nothing outside it.
gfx::ShaderRef mask_shader(const gfx::PictureRef& mask)
{
    const gfx::Rect cull = mask->cullRect();
    const gfx::Matrix local = gfx::Matrix::Translate(cull.left, cull.top) * gfx::Matrix::Translate(-cull.left, -cull.top);
    return gfx::Shader::MakePicture(mask, gfx::TileMode::Decal, gfx::TileMode::Decal, gfx::FilterMode::Linear, &local,
                                    &cull);
}

}  // namespace

void Interp::start_soft_mask(QPDFObjectHandle smask, QPDFObjectHandle gs_dict, const ResScope& scope, int level,
                             gfx::BlendMode blend)
{
    gfx::Rect bounds;
    gfx::PictureRef mask = render_soft_mask(smask, scope, &bounds, gs_dict);
    if (!mask) {
        stats.smask_gs_skipped++;
        return;
    }
    PendingSoftMask p;
    p.level = level;
    p.mask = mask;
    p.bounds = bounds;
    p.blend = blend;
    open_mask_layer(p);
    pending_masks.push_back(std::move(p));
    stats.smask_gs_applied++;
}

void Interp::open_mask_layer(PendingSoftMask& p)
{
    const gfx::Matrix total = canvas->getTotalMatrix();
    p.restore_count = canvas->save();
    canvas->resetMatrix();
    canvas->clipRect(p.bounds, false);
    // What is drawn under the mask is gathered on a layer that the mask then
    // cuts; the layer meets the backdrop in the blend mode set with the mask,
    // so that masked objects still blend with what lies under them (objects
    // on the empty layer meet nothing to blend with).
    // In normal blending the layer begins as a copy of what lies under it,
    // so that blend modes set later and groups inside meet the backdrop, and
    // it goes back as the mix of the backdrop and itself by the mask.
    gfx::Paint blend_paint;
    const bool blends = p.blend != gfx::BlendMode::SrcOver && !knockout_now();
    gfx::SaveLayerRec rec;
    rec.bounds = &p.bounds;
    p.layer_mask = false;
    if (blends) {
        blend_paint.setBlendMode(p.blend);
        rec.paint = &blend_paint;
    } else if (!knockout_now()) {
        rec.initWithPrevious = true;
        rec.mask = mask_shader(p.mask);
        p.layer_mask = true;
    }
    canvas->saveLayer(rec);
    layers.push_back(canvas->getSaveCount());
    p.layer_count = canvas->getSaveCount();
    canvas->setMatrix(total);
    p.clip_serial = clip_serial;
}

// The mask's layer goes back through it; the canvas is left at the count
// the mask found.
void Interp::end_mask_layer(const PendingSoftMask& p)
{
    if (p.layer_mask) {
        // The layer's mask is read under the matrix in force at its
        // restore: device space, as it was recorded.
        canvas->restoreToCount(p.layer_count);
        canvas->resetMatrix();
    } else if (p.mask) {
        canvas->restoreToCount(p.layer_count);
        canvas->save();
        canvas->resetMatrix();
        gfx::Paint paint;
        paint.setBlendMode(gfx::BlendMode::DstIn);
        paint.setShader(mask_shader(p.mask));
        canvas->drawPaint(paint);
        canvas->restore();
    }
    while (!layers.empty() && layers.back() > p.restore_count)
        layers.pop_back();
    canvas->restoreToCount(p.restore_count);
}

void Interp::clip_path(const gfx::Path& path, bool anti_alias)
{
    canvas->clipPath(path, anti_alias);
    ClipRecord r;
    r.path = path;
    r.anti_alias = anti_alias;
    note_clip(std::move(r));
}

void Interp::clip_rect(const gfx::Rect& rect, bool anti_alias)
{
    canvas->clipRect(rect, anti_alias);
    ClipRecord r;
    r.is_rect = true;
    r.rect = rect;
    r.anti_alias = anti_alias;
    note_clip(std::move(r));
}

void Interp::note_clip(ClipRecord&& r)
{
    r.count = canvas->getSaveCount();
    if (clip_log.size() >= kMaxClipRecords) {
        unlogged_clip_count = std::min(unlogged_clip_count, r.count);
        return;
    }
    r.matrix = canvas->getTotalMatrix();
    clip_log.push_back(std::move(r));
}

void Interp::forget_clips_above(int count)
{
    while (!clip_log.empty() && clip_log.back().count > count)
        clip_log.pop_back();
    if (unlogged_clip_count > count)
        unlogged_clip_count = std::numeric_limits<int>::max();
}

int Interp::clips_again_at(int count)
{
    int replayed = 0;
    for (const ClipRecord& r : clip_log) {
        if (r.count != count)
            continue;
        canvas->setMatrix(r.matrix);
        if (r.is_rect)
            canvas->clipRect(r.rect, r.anti_alias);
        else
            canvas->clipPath(r.path, r.anti_alias);
        ++replayed;
    }
    return replayed;
}

int Interp::saves_with_clips(int to)
{
    int replayed = 0;
    while (canvas->getSaveCount() < to) {
        canvas->save();
        replayed += clips_again_at(canvas->getSaveCount());
    }
    return replayed;
}

void Interp::suspend_soft_masks(int depth)
{
    for (DeferredSoftMask& m : deferred_masks)
        if (m.level >= static_cast<int>(mask_floor) && m.level < depth && !m.suspended_at)
            m.suspended_at = depth;
    if (!canvas)
        return;
    // The masks in force above the floor lie at the end of the list: the
    // ones a state at or above `depth` set were ended before this call, and
    // none is set below a suspended one while it is out of force.
    size_t first = pending_masks.size();
    for (size_t i = pending_masks.size(); i-- > 0;) {
        const PendingSoftMask& p = pending_masks[i];
        if (p.level < static_cast<int>(mask_floor) || p.suspended_at)
            break;
        first = i;
    }
    if (first == pending_masks.size())
        return;
    const int top = canvas->getSaveCount();
    // A clip set since the first layer began that is not in the log could
    // not be set again over the saves that take the layers' places.
    if (unlogged_clip_count <= top && unlogged_clip_count > pending_masks[first].restore_count)
        return;
    const gfx::Matrix total = canvas->getTotalMatrix();
    for (size_t i = pending_masks.size(); i-- > first;) {
        end_mask_layer(pending_masks[i]);
        pending_masks[i].suspended_at = depth;
    }
    saves_with_clips(top);
    canvas->setMatrix(total);
}

void Interp::resume_soft_masks()
{
    const int depth = static_cast<int>(gs_stack.size());
    for (DeferredSoftMask& m : deferred_masks)
        if (m.suspended_at > depth)
            m.suspended_at = 0;
    size_t first = pending_masks.size();
    for (size_t i = 0; i < pending_masks.size(); ++i)
        if (pending_masks[i].suspended_at > depth) {
            first = i;
            break;
        }
    if (first == pending_masks.size())
        return;
    if (!canvas) {
        for (size_t i = first; i < pending_masks.size(); ++i)
            pending_masks[i].suspended_at = 0;
        return;
    }
    // Back to where the first of them stood; its layer and the later ones
    // begin again over what was drawn meanwhile, the saves between them and
    // above given back with their clips.
    const int top = canvas->getSaveCount();
    const gfx::Matrix total = canvas->getTotalMatrix();
    canvas->restoreToCount(pending_masks[first].restore_count);
    while (!layers.empty() && layers.back() > pending_masks[first].restore_count)
        layers.pop_back();
    int over_layers = 0;  // clips set again over a layer begun anew
    for (size_t i = first; i < pending_masks.size(); ++i) {
        PendingSoftMask& p = pending_masks[i];
        over_layers += saves_with_clips(p.restore_count) * (i > first);
        open_mask_layer(p);
        over_layers += clips_again_at(p.restore_count + 1) + clips_again_at(p.layer_count);
        p.suspended_at = 0;
    }
    over_layers += saves_with_clips(top);
    // Ending such a layer early (draw_outside_soft_mask) would take them away.
    if (over_layers > 0)
        ++clip_serial;
    canvas->setMatrix(total);
}

void Interp::apply_deferred_soft_masks()
{
    std::vector<DeferredSoftMask> masks = std::move(deferred_masks);
    deferred_masks.clear();
    if (!canvas)
        return;
    for (DeferredSoftMask& m : masks) {
        // The mask is drawn under the matrices in force where it was set.
        const gfx::Matrix now = canvas->getTotalMatrix(), ctm = gs.ctm;
        canvas->setMatrix(m.matrix);
        gs.ctm = m.ctm;
        const size_t before = pending_masks.size();
        start_soft_mask(m.smask, m.gs_dict, *m.scope, m.level, m.blend);
        if (m.suspended_at && pending_masks.size() > before) {
            // Set before a state that took it out of force: two plain saves
            // hold its place until that state is restored.
            PendingSoftMask& p = pending_masks.back();
            end_mask_layer(p);
            p.suspended_at = m.suspended_at;
            canvas->save();
            canvas->save();
        }
        gs.ctm = ctm;
        canvas->setMatrix(now);
    }
}

void Interp::pop_soft_masks(int level)
{
    while (!deferred_masks.empty() && deferred_masks.back().level >= level)
        deferred_masks.pop_back();
    while (!pending_masks.empty() && pending_masks.back().level >= level) {
        PendingSoftMask p = std::move(pending_masks.back());
        pending_masks.pop_back();
        if (!canvas)
            continue;
        if (p.suspended_at) {
            // Out of force: nothing of it is open, its place two saves.
            canvas->restoreToCount(p.restore_count);
        } else {
            end_mask_layer(p);
        }
        forget_clips_above(p.restore_count);
    }
}

// An image with a soft mask of its own is drawn through that mask alone,
// not through the soft mask of the graphics state. The mask the current
// stream set last is a layer that goes back as the mix of what lay under it
// and itself by the mask; ending it there, drawing the image over the page
// and beginning the same layer again over the result is exactly that: what
// was drawn before the image and what is drawn after stay under the mask.
// Only when nothing has been clipped since the layer began (ending it would
// take that away): the saves made since (q) hold nothing but matrices, which
// every drawing sets afresh, and are made again over the new layer, so the
// graphics-state stack's save counts still hold. Otherwise nothing is drawn
// and false answered.
bool Interp::draw_outside_soft_mask(const std::function<void()>& draw)
{
    if (pending_masks.empty() || !canvas)
        return false;
    PendingSoftMask& last = pending_masks.back();
    if (last.level < static_cast<int>(state_floor) || last.suspended_at || !last.layer_mask || !last.mask ||
        canvas->getSaveCount() < last.layer_count || last.clip_serial != clip_serial ||
        (!layers.empty() && layers.back() > last.layer_count))
        return false;
    const int saves_since = canvas->getSaveCount() - last.layer_count;
    PendingSoftMask p = std::move(last);
    pending_masks.pop_back();
    const gfx::Matrix total = canvas->getTotalMatrix();
    end_mask_layer(p);
    canvas->setMatrix(total);
    draw();
    open_mask_layer(p);
    for (int i = 0; i < saves_since; ++i)
        canvas->save();
    canvas->setMatrix(total);
    pending_masks.push_back(std::move(p));
    return true;
}

bool Interp::soft_mask_cache_key(QPDFObjectHandle smask, QPDFObjectHandle gs_dict, const ResScope& scope,
                                 CacheKey& key)
{
    if (options.glyph_run_sink || in_glyph_proc)
        return false;
    if (!belongs(smask, qpdf, 0))
        return false;
    key = CacheKey{kCacheSoftMask, 0, 0, {}};
    if (owned_by(smask, qpdf)) {
        key.num = smask.getObjectID();
        key.gen = smask.getGeneration();
    } else if (owned_by(gs_dict, qpdf)) {
        key.num = gs_dict.getObjectID();
        key.gen = gs_dict.getGeneration();
        key.text = "/SMask";
    } else {
        return false;
    }
    append_matrix(key.text, base);
    append_matrix(key.text, gs.ctm);
    const gfx::Rect clip = canvas->getDeviceClipBounds();
    append_raw(key.text, clip.left);
    append_raw(key.text, clip.top);
    append_raw(key.text, clip.right);
    append_raw(key.text, clip.bottom);
    append_raw(key.text, smask_depth);
    append_raw(key.text, pattern_depth);
    append_raw(key.text, oc_hidden);
    append_raw(key.text, in_glyph_proc);
    append_raw(key.text, type3_uncolored);
    append_raw(key.text, options.image_level_scale);
    // Every resource in scope, inner names hiding outer ones.
    static const Res order[kResCategories] = {Res::Font,       Res::XObject, Res::ExtGState, Res::ColorSpace,
                                              Res::Shading,    Res::Pattern, Res::Properties};
    for (Res category : order) {
        std::map<std::string, QPDFObjectHandle> visible;
        for (const ResScope* s = &scope; s; s = s->parent) {
            if (s->page) {
                const pdfm::NameTable* t = nullptr;
                switch (category) {
                case Res::XObject: t = &s->page->xobject; break;
                case Res::Font: t = &s->page->font; break;
                case Res::ExtGState: t = &s->page->extgstate; break;
                case Res::ColorSpace: t = &s->page->colorspace; break;
                case Res::Shading: t = &s->page->shading; break;
                case Res::Pattern: t = &s->page->pattern; break;
                case Res::Properties: t = &s->page->properties; break;
                }
                for (const auto& [n, e] : *t)
                    visible.emplace(n, e.object);
            } else {
                QPDFObjectHandle m = s->maps[static_cast<int>(category)];
                if (m.isDictionary())
                    for (const std::string& n : m.getKeys())
                        visible.emplace(n, m.getKey(n));
            }
        }
        key.text += std::to_string(visible.size()) + ":";
        for (auto& [n, o] : visible) {
            if (!belongs(o, qpdf, 0))
                return false;
            const std::string written = o.isIndirect() ? o.unparse() : o.unparseResolved();
            key.text += std::to_string(n.size()) + ":" + n + std::to_string(written.size()) + ":" + written;
            if (key.text.size() > (1u << 20))
                return false;
        }
    }
    return true;
}

// A group that blends in CMYK: its content is recorded twice, once with
// every colour as the complements of its cyan, magenta and yellow inks in
// red, green and blue, once with the complement of its black ink as gray.
// Blending those in the separable modes is blending each ink's complement,
// as the rule for subtractive spaces has it (and the non-separable modes
// work on the complements of cyan, magenta and yellow as on RGB, black
// coming from the backdrop, or from the source for Luminosity, as gray
// does). Each recording is drawn on a raster of the group's device box; the
// inks read back from the two go through the group's space to display
// colours, and that image over the page at the group's opacity and blend.
bool Interp::draw_in_inks(const ColorSpace& space, QPDFObjectHandle form_dict, const std::function<void()>& run)
{
    gfx::Rect b = canvas->getDeviceClipBounds();
    const std::vector<double> box = array_numbers(form_dict.getKey("/BBox"));
    if (box.size() == 4) {
        gfx::Matrix fm;
        read_matrix(form_dict.getKey("/Matrix"), fm);
        const gfx::Rect r = (base * gs.ctm * fm).mapRect(gfx::Rect::LTRB(box[0], box[1], box[2], box[3]).sorted());
        if (!b.intersect(r.roundOut()))
            return true;
    }
    b = b.roundOut();
    if (!(b.width() >= 1 && b.height() >= 1))
        return true;
    if (b.width() * b.height() > kMaxInkGroupPixels)
        return false;
    const int W = static_cast<int>(b.width()), H = static_cast<int>(b.height());
    std::unique_ptr<gfx::Surface> rasters[2];
    for (int pass = 0; pass < 2; ++pass) {
        rasters[pass] = gfx::Surface::MakeRaster(W, H);
        if (!rasters[pass])
            return false;
    }
    for (int pass = 0; pass < 2; ++pass) {
        gfx::PictureRecorder recorder;
        gfx::Canvas* rc = recorder.beginRecording(b);
        rc->clipRect(b, false);
        ink_pass = pass;
        run_on_recording(rc, true, [&]() {
            gs.fill_alpha = gs.stroke_alpha = 1;
            gs.blend = gfx::BlendMode::SrcOver;
            for (PaintState* p : {&gs.fill, &gs.stroke}) {
                const ColorSpace* cs = p->space.get();
                if (cs && cs->family == pdfc::CsSpace::Pattern)
                    cs = cs->base.get();
                if (cs)
                    p->rgb = to_rgb(cs, p->comps.data());
            }
            try {
                run();
            } catch (const std::exception&) {
            }
        });
        ink_pass = -1;
        gfx::PictureRef picture = recorder.finishRecordingAsPicture();
        gfx::Canvas* c = rasters[pass]->getCanvas();
        c->translate(-b.left, -b.top);
        if (picture)
            c->drawPicture(picture);
    }
    stats.group_alpha_composites++;
    const size_t count = static_cast<size_t>(W) * static_cast<size_t>(H);
    std::vector<uint8_t> inks(count * 4);
    std::vector<uint8_t> alpha(count);
    for (int y = 0; y < H; ++y) {
        const uint32_t* cmy = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(rasters[0]->pixels()) + static_cast<size_t>(y) * rasters[0]->rowBytes());
        const uint32_t* k = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(rasters[1]->pixels()) + static_cast<size_t>(y) * rasters[1]->rowBytes());
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            const uint32_t a = cmy[x] >> 24, ak = k[x] >> 24;
            alpha[i] = static_cast<uint8_t>(a);
            // Premultiplied complements back to inks.
            auto ink = [](uint32_t v, uint32_t of) {
                return of ? static_cast<uint8_t>(255 - std::min<uint32_t>(255, (v * 255 + of / 2) / of)) : 0;
            };
            inks[i * 4] = ink(cmy[x] >> 16 & 0xFF, a);
            inks[i * 4 + 1] = ink(cmy[x] >> 8 & 0xFF, a);
            inks[i * 4 + 2] = ink(cmy[x] & 0xFF, a);
            inks[i * 4 + 3] = ink(k[x] >> 16 & 0xFF, ak);
        }
    }
    rasters[0].reset();
    rasters[1].reset();
    std::vector<uint32_t> px(count);
    convert_samples(space, inks.data(), count, px.data());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = alpha[i];
        auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
        const uint32_t p = px[i];
        px[i] = a << 24 | pm(p >> 16 & 0xFF) << 16 | pm(p >> 8 & 0xFF) << 8 | pm(p & 0xFF);
    }
    gfx::ImageRef image = gfx::Image::MakeRaster(W, H, std::move(px));
    if (!image)
        return false;
    canvas->save();
    canvas->resetMatrix();
    gfx::Paint lp;
    lp.setAlphaf(gs.fill_alpha);
    lp.setBlendMode(gs.blend);
    canvas->drawImage(image, b.left, b.top, gfx::SamplingOptions(), &lp);
    canvas->restore();
    return true;
}

void Interp::run_on_recording(gfx::Canvas* rc, bool keep_streams, const std::function<void()>& body)
{
    gfx::Canvas* saved_canvas = canvas;
    std::vector<SavedState> saved_stack = std::move(gs_stack);
    const int saved_skipped = skipped_q;
    std::vector<PendingSoftMask> saved_masks = std::move(pending_masks);
    std::vector<int> saved_layers = std::move(layers);
    gfx::Path saved_path = std::move(path);
    const int saved_clip = pending_clip;
    const bool saved_open = path_open;
    const gfx::Matrix saved_pattern = pattern_base;
    const GraphicsState saved_gs = gs;
    std::vector<ClipRecord> saved_clips = std::move(clip_log);
    const int saved_unlogged = unlogged_clip_count;
    const size_t saved_mask_floor = mask_floor;
    std::vector<std::pair<const QPDF*, QPDFObjGen>> saved_streams;
    if (!keep_streams) {
        saved_streams = std::move(streams_open);
        streams_open.clear();
    }
    clip_log.clear();
    unlogged_clip_count = std::numeric_limits<int>::max();
    mask_floor = 0;
    canvas = rc;
    gs_stack.clear();
    skipped_q = 0;
    pending_masks.clear();
    layers.clear();
    layers.push_back(rc->getSaveCount());
    path.reset();
    path_open = false;
    pending_clip = 0;
    body();
    canvas = saved_canvas;
    gs_stack = std::move(saved_stack);
    skipped_q = saved_skipped;
    pending_masks = std::move(saved_masks);
    layers = std::move(saved_layers);
    path = std::move(saved_path);
    pending_clip = saved_clip;
    path_open = saved_open;
    pattern_base = saved_pattern;
    gs = saved_gs;
    clip_log = std::move(saved_clips);
    unlogged_clip_count = saved_unlogged;
    mask_floor = saved_mask_floor;
    if (!keep_streams)
        streams_open = std::move(saved_streams);
}

gfx::PictureRef Interp::render_soft_mask(QPDFObjectHandle smask, const ResScope& scope, gfx::Rect* bounds,
                                         QPDFObjectHandle gs_dict)
{
    if (smask_depth > kMaxSoftMaskDepth) {
        stats.nesting_limited++;
        return nullptr;
    }
    QPDFObjectHandle g = smask.getKey("/G");
    if (!g.isStream())
        return nullptr;
    const bool alpha = smask.getKey("/S").isName() && smask.getKey("/S").getName() == "/Alpha";
    QPDFObjectHandle tr = smask.getKey("/TR");
    if (!tr.isNull() && !(tr.isName() && tr.getName() == "/Identity"))
        stats.smask_gs_tr_ignored++;

    CacheKey key;
    const bool keyed = soft_mask_cache_key(smask, gs_dict, scope, key);
    if (keyed) {
        std::shared_ptr<const CachedSoftMask> hit;
        if (cache->find(key, hit) && hit) {
            // Every use plays the recording back, the masks inside it too:
            // a use is charged what its recording was.
            if (smask_area + hit->area > budgets.smask_area) {
                stats.recordings_over_budget++;
                return nullptr;
            }
            smask_area += hit->area;
            *bounds = hit->bounds;
            stats_add(stats, hit->stats);
            if (scale_range) {
                scale_range[0] = std::max(scale_range[0], hit->scale_low);
                scale_range[1] = std::min(scale_range[1], hit->scale_high);
            }
            if (smask_depth > 0 || pattern_depth > 0)
                recorded_bytes += hit->cost;
            return hit->picture;
        }
    }
    if (recorded_bytes > budgets.recorded_bytes) {
        stats.recordings_over_budget++;
        return nullptr;
    }

    const RenderStats before = stats;
    const uint64_t recorded_before = recorded_bytes;
    double range[2] = {0, std::numeric_limits<double>::infinity()};

    // Backdrop: /BC in the group's colour space, as luminosity; black when
    // absent, in every space (a CMYK group's zeros would be white).
    int grey = 0;
    const bool saved_gray_ink = cmyk_as_gray_ink;
    cmyk_as_gray_ink = !alpha;
    if (!alpha) {
        QPDFObjectHandle group = g.getDict().getKey("/Group");
        ColorSpaceRef gcs = group.isDictionary() ? color_space(group.getKey("/CS"), &scope) : nullptr;
        if (!gcs || gcs->family == pdfc::CsSpace::Pattern)
            gcs = device_space(pdfc::CsSpace::DeviceGray);
        std::vector<double> bc = array_numbers(smask.getKey("/BC"));
        float comps[kMaxColorComponents] = {};
        if (bc.size() == static_cast<size_t>(gcs->ncomps)) {
            for (size_t i = 0; i < bc.size() && i < static_cast<size_t>(kMaxColorComponents); ++i)
                comps[i] = static_cast<float>(bc[i]);
            const gfx::Color4f rgb = to_rgb(gcs.get(), comps);
            grey = static_cast<int>(clamp_unit(0.30078125 * rgb.r + 0.5859375 * rgb.g + 0.11328125 * rgb.b) * 255);
        }
    }
    cmyk_as_gray_ink = saved_gray_ink;
    // A box with a number beyond what a 32-bit integer holds (2^31 or more,
    // below -2^31) is one the readers cannot place: they take the group as
    // drawing nothing, and so does the mask here (its backdrop alone).
    const std::vector<double> group_box = array_numbers(g.getDict().getKey("/BBox"));
    const bool box_out_of_reach = std::any_of(group_box.begin(), group_box.end(), [](double v) {
        return !(v >= -2147483648.0 && v < 2147483648.0);
    });
    if (box_out_of_reach)
        stats.malformed_ops++;
    gfx::Rect b = canvas->getDeviceClipBounds();
    if (alpha || grey == 0) {
        const std::vector<double>& box = group_box;
        if (box.size() == 4) {
            gfx::Matrix gm;
            read_matrix(g.getDict().getKey("/Matrix"), gm);
            gfx::Rect r = (base * gs.ctm * gm).mapRect(gfx::Rect::LTRB(box[0], box[1], box[2], box[3]).sorted());
            r = r.roundOut();
            if (!b.intersect(r))
                b = gfx::Rect();
        }
    }
    const uint64_t area = static_cast<uint64_t>(std::max(0.0, b.width())) *
                          static_cast<uint64_t>(std::max(0.0, b.height()));
    if (smask_area + area > budgets.smask_area) {
        stats.recordings_over_budget++;
        return nullptr;
    }
    const uint64_t area_before = smask_area;
    smask_area += area;

    gfx::PictureRecorder recorder;
    gfx::Canvas* rc = recorder.beginRecording(b);
    rc->clipRect(b, false);
    if (!alpha) {
        float m[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.30078125f, 0.5859375f, 0.11328125f, 0, 0};
        gfx::Paint lp;
        lp.setColorFilter(gfx::ColorFilter::MakeMatrix(m));
        rc->saveLayer(&b, &lp);
    }
    {
        gfx::Paint bg;
        bg.setBlendMode(gfx::BlendMode::Src);
        bg.setColor(alpha ? gfx::kColorTransparent : gfx::ColorSetRGB(grey, grey, grey));
        rc->drawPaint(bg);
    }

    // Switch the interpreter onto the recording.
    double* saved_range = scale_range;
    scale_range = range;
    const bool saved_taking_out = taking_out_shape;
    taking_out_shape = false;
    const int saved_ink_pass = ink_pass;
    ink_pass = -1;
    // The recording is kept and played back wherever the mask is used: what
    // it draws does not depend on the streams open where it was first made.
    run_on_recording(rc, false, [&]() {
        ++smask_depth;
        cmyk_as_gray_ink = !alpha;
        const gfx::Matrix ctm = gs.ctm;
        gs = GraphicsState();
        gs.ctm = ctm;
        try {
            if (!box_out_of_reach)
                draw_form(g, scope, 1);
        } catch (const std::exception&) {
        }
        cmyk_as_gray_ink = saved_gray_ink;
        --smask_depth;
    });
    ink_pass = saved_ink_pass;
    taking_out_shape = saved_taking_out;
    scale_range = saved_range;
    if (scale_range) {
        scale_range[0] = std::max(scale_range[0], range[0]);
        scale_range[1] = std::min(scale_range[1], range[1]);
    }
    if (!alpha)
        rc->restore();
    gfx::PictureRef picture = recorder.finishRecordingAsPicture();
    stats.smask_groups_recorded++;
    stats.smask_recording_area += static_cast<uint64_t>(b.width() > 0 ? b.width() : 0) *
                                  static_cast<uint64_t>(b.height() > 0 ? b.height() : 0);
    const uint64_t cost = (picture ? picture->approximateBytesUsed() : 0) + 512;
    if (smask_depth > 0 || pattern_depth > 0)
        recorded_bytes += cost;
    if (keyed && picture) {
        auto entry = std::make_shared<CachedSoftMask>();
        entry->picture = picture;
        entry->bounds = b;
        entry->stats = stats_difference(stats, before);
        entry->stats.glyphs_symbolic_recoded = 0;
        entry->stats.glyphs_named_ctfont = 0;
        entry->stats.glyphs_tt_bycode = 0;
        entry->scale_low = range[0];
        entry->scale_high = range[1];
        entry->cost = cost + (recorded_bytes - recorded_before);
        entry->area = smask_area - area_before;
        try {
            cache->put(key, std::shared_ptr<const CachedSoftMask>(entry), entry->cost + 896);
        } catch (const std::exception&) {
        }
    }
    *bounds = b;
    return picture;
}

}  // namespace pdfi::detail
