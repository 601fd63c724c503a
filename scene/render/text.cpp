// Text elements: which road a text takes (on a path or straight), the box
// its paint servers use, the cache of laid-out runs, and what is reported.
#include <algorithm>
#include <cmath>
#include <memory>

#include "gfx/canvas.h"
#include "scene/core/small_stack.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/context.h"
#include "scene/render/text_runs.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_path.h"

namespace svgscene {

namespace {

bool wants_paint_box(const Node& el, const Style& s) {
  if (!s.fillRef.empty() || !s.strokeRef.empty()) return true;
  std::vector<const Node*> stack{&el};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Node& c : n->children) {
      if (!c.is_element()) continue;
      for (const char* name : {"fill", "stroke", "style"}) {
        const Attr* a = c.find_attr(name);
        if (a && a->value.find("url(") != std::string::npos) return true;
      }
      stack.push_back(&c);
    }
  }
  return false;
}

// The box of the laid-out lines: advances across, ascent to descent down.
// Stretched, each line is scaled about its anchor point as it is drawn;
// unstretched is the box in the space the glyphs are drawn in, which the
// drawing stretches with them (the box of the text's paint servers).
Rect lines_box(TextEngine& engine, const std::vector<TextChunk>& chunks, bool stretched) {
  Rect box;
  for (const TextLine& line : text_lines(engine, chunks)) {
    if (!line.inked) continue;
    Rect r{line.left, line.y + line.top, line.left + line.width, line.y + line.bottom};
    if (stretched && (line.hScale != 1 || line.vScale != 1)) {
      const double h = line.hScale, v = line.vScale;
      r = Rect{line.x + (r.xmin - line.x) * h, line.y + line.top * v, line.x + (r.xmax - line.x) * h,
               line.y + line.bottom * v};
    }
    box.add_rect(r);
  }
  return box;
}

// The box of a text's laid-out lines (straight text) or of its glyph
// outlines (text on a path), in its user space; s is its resolved style.
// Stretched: the lines' scales applied, as the text shows.
Rect laid_text_box(Ctx& ctx, TextEngine& engine, const Node& el, const Style& s, double x0, double y0,
                   bool stretched) {
  Rect box;
  if (has_text_path(el)) {
    if (ctx.root)
      for (const OutlinePiece& piece : text_outline_pieces(*ctx.root, el)) box.add_rect(path_bounds(parse_path(piece.d)));
    return box;
  }
  DrawResult scratch;
  DrawResult* real = ctx.result;
  ctx.result = &scratch;
  std::vector<TextChunk> probe;
  int index = -1;
  double x = x0, y = y0;
  collect_text_chunks(ctx, el, s, probe, index, x, y);
  trim_text_end(probe);
  ctx.result = real;
  return lines_box(engine, probe, stretched);
}

// Whether an element inside the text declares itself visible.
bool declares_visible_inside(const Node& text) {
  detail::SmallStack<const Node*, 16> todo;
  todo.push(&text);
  while (!todo.empty()) {
    const Node* n = todo.pop();
    for (const Node& c : n->children) {
      if (!c.is_element()) continue;
      if (auto v = style_property(c, "visibility"); v && lower_ascii(trim(*v)) == "visible") return true;
      todo.push(&c);
    }
  }
  return false;
}

}  // namespace

Rect text_element_box(Ctx& ctx, const Node& el, const Style& parent) {
  TextEngine* engine = shared_usable_text_engine();
  if (!engine) return {};
  Style s = resolve_style(parent, el, length_basis(ctx));
  s.baselineShiftKind = 0;
  const LengthBasis basis = length_basis(ctx, s.fontSize);
  return laid_text_box(ctx, *engine, el, s, text_position(el, "x", LengthAxis::X, basis, 0),
                       text_position(el, "y", LengthAxis::Y, basis, 0), true);
}

void draw_text(Ctx& ctx, const Node& el, const Style& parent, const Mat3& world) {
  Style s = resolve_style(parent, el, length_basis(ctx));
  // A hidden text with a span made visible again is laid out all the same:
  // that span is drawn in its place, the hidden runs paint nothing.
  if (!s.visible && (ctx.wireframe || !declares_visible_inside(el))) return;
  // Baseline shifts move spans against the text's baseline; the text
  // element's own moves nothing.
  s.baselineShiftKind = 0;
  struct RestoreScale {
    Ctx& c;
    double saved;
    const Rect* box;
    ~RestoreScale() {
      c.textStrokeScale = saved;
      c.paintBox = box;
    }
  } restore{ctx, ctx.textStrokeScale, ctx.paintBox};
  const bool nonScaling = is_non_scaling_stroke(el);
  ctx.textStrokeScale = 1;
  if (nonScaling) {
    double k = ctx.strokeUnit / std::sqrt(std::max(std::fabs(world.a * world.d - world.c * world.b), 1e-12));
    ctx.textStrokeScale = (k > 0 && std::isfinite(k)) ? k : 1;
    if (!s.strokeNone && s.strokeWidth > 0) ++ctx.result->nonScalingStrokes;
  }
  TextEngine* engine = shared_usable_text_engine();
  if (!engine) {
    ctx.result->add_unsupported("text");
    return;
  }
  gfx::Canvas& cv = *ctx.canvas;
  const LengthBasis basis = length_basis(ctx, s.fontSize);
  const double x0 = text_position(el, "x", LengthAxis::X, basis, 0), y0 = text_position(el, "y", LengthAxis::Y, basis, 0);

  // The box of the text's laid-out lines (straight text) or of its glyph
  // outlines (text on a path), in its user space: stretched as shown for the
  // effects, which hold outside the lines' scales; unstretched for the paint
  // servers, which the lines' scales stretch with the glyphs.
  auto text_box = [&](bool stretched) { return laid_text_box(ctx, *engine, el, s, x0, y0, stretched); };

  // A filter, clip path and mask hold for the whole text, with its box as
  // their bounding box, as they do for groups; the clip path, the opacity and
  // the mask hold for what the filter draws.
  struct Effects {
    gfx::Canvas& cv;
    Ctx& ctx;
    bool filter = false;
    int clipSave = -1;
    int opacitySave = -1;
    int maskLayers = 0;
    ~Effects() {
      if (filter) cv.restore();
      end_mask(ctx, maskLayers);
      if (opacitySave >= 0) cv.restoreToCount(opacitySave);
      if (clipSave >= 0) cv.restoreToCount(clipSave);
    }
  } effects{cv, ctx};
  const Node* clip = clip_path_of(ctx, el);
  const bool filtered = !ctx.wireframe && !effect_property(el, "filter").empty();
  const bool masked = !ctx.wireframe && !effect_property(el, "mask").empty();
  if (clip || filtered || masked) {
    const Rect box = text_box(true);
    if (clip) {
      effects.clipSave = cv.save();
      applyClip(ctx, *clip, box);
      ++ctx.result->clipsApplied;
    }
    const double o = ctx.knockoutPass ? 1 : element_opacity(ctx, el);
    if (filtered && ctx.quality != 0 && o < 1) {
      effects.opacitySave = cv.saveLayerAlphaf(nullptr, std::lround(o * 255) / 255.0);
      ++ctx.result->layersSaved;
    }
    if (masked) effects.maskLayers = begin_mask(ctx, el, box);
    if (filtered) effects.filter = push_filter_layer(ctx, el, box);
  }

  auto draw_with_opacity = [&](auto&& draw) {
    const double o = ctx.knockoutPass || effects.opacitySave >= 0 ? 1 : element_opacity(ctx, el);
    int save = -1;
    if (!ctx.wireframe && o < 1) {
      save = cv.saveLayerAlphaf(nullptr, std::lround(o * 255) / 255.0);
      ++ctx.result->layersSaved;
    }
    const int drawn = draw();
    if (save >= 0) cv.restoreToCount(save);
    if (drawn > 0) ++ctx.result->textsDrawn;
  };

  Rect box;
  if (has_text_path(el)) {
    // Paint servers in box units take the box of the glyphs as laid on the
    // paths (and of the text set straight around them), not the paths'.
    if (!ctx.wireframe && wants_paint_box(el, s)) {
      box = text_box(false);
      if (!box.empty()) ctx.paintBox = &box;
    }
    walk_text_with_paths(
        ctx, el, s, x0, y0,
        [&](std::vector<TextChunk>& straight, size_t) {
          draw_with_opacity([&] { return engine->draw_chunks(&cv, straight, ctx.doubleTextFill); });
        },
        [&](const TextChunk& chunk, const TextPathGeom& geom, const TextPathOpts& opts,
            std::vector<TextPathGlyph>& glyphs, size_t) {
          draw_with_opacity(
              [&] { return engine->layout_on_path(&cv, chunk, geom, opts, &glyphs, nullptr, ctx.doubleTextFill); });
        });
    return;
  }

  if (!ctx.wireframe && wants_paint_box(el, s)) {
    box = text_box(false);
    if (!box.empty()) ctx.paintBox = &box;
  }

  std::shared_ptr<const std::vector<TextChunk>> chunks;
  // Chunks are kept by nid: not for an instance's or a marker's content,
  // whose inherited and context paints are those of each use and marked
  // element.
  const bool cacheable = ctx.textCache && el.nid != 0 && !ctx.wireframe && !ctx.recolorActive && !ctx.paintBox &&
                         !nonScaling && ctx.instanceDepth == 0 && !ctx.contextPaints;
  if (cacheable) {
    auto it = ctx.textCache->find(el.nid);
    if (it != ctx.textCache->end()) chunks = it->second.chunks;
  }
  if (!chunks) {
    auto laid = std::make_shared<std::vector<TextChunk>>();
    int index = -1;
    double x = x0, y = y0;
    collect_text_chunks(ctx, el, s, *laid, index, x, y);
    trim_text_end(*laid);
    ctx.paintBox = restore.box;
    chunks = std::move(laid);
    if (cacheable) (*ctx.textCache)[el.nid].chunks = chunks;
  }
  if (chunks->empty()) return;
  draw_with_opacity([&] { return engine->draw_chunks(&cv, *chunks, ctx.doubleTextFill); });
}

}  // namespace svgscene
