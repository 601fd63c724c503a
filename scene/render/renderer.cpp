#include "scene/render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>
#include <strings.h>

#include "gfx/picture.h"
#include "scene/core/prepare.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/render/context.h"
#include "scene/render/filter.h"
#include "scene/render/text_runs.h"

namespace svgscene {

void DrawResult::add_unsupported(const std::string& kind) {
  ++unsupportedCount;
  ++unsupported[kind];
}

std::string_view href_of(const Node& el) {
  std::string_view h = el.href();
  for (const Attr& a : el.attrs)
    if (a.name == "href") {
      h = a.value;
      break;
    }
  // A URL is read without the blanks around it.
  while (!h.empty() && is_xml_space(h.front())) h.remove_prefix(1);
  while (!h.empty() && is_xml_space(h.back())) h.remove_suffix(1);
  return h;
}

const Node* href_target(const Ctx& ctx, const Node& el) {
  std::string_view h = href_of(el);
  if (h.size() < 2 || h[0] != '#') return nullptr;
  return lookup_id(ctx, h.substr(1));
}

gfx::Color4f color4f_of(uint32_t argb) { return gfx::Color4f::FromColor(argb); }

// ---- tree services ----------------------------------------------------------

const Node* findSvgRoot(const Node& node) {
  // Iterative pre-order walk so that deep trees cannot exhaust the stack.
  std::vector<std::pair<const Node*, size_t>> stack{{&node, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = n->children[i++];
    if (c.is_element() && c.tag == kTagSvg) return &c;
    if (!c.children.empty()) stack.push_back({&c, 0});
  }
  return nullptr;
}

void build_id_map(const Node& node, IdMap& map) {
  map.entries.clear();
  std::vector<std::pair<const Node*, size_t>> stack{{&node, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = n->children[i++];
    if (!c.is_element()) continue;
    const std::string& id = c.attr("id");
    if (!id.empty()) map.entries.emplace_back(std::string_view(id), &c);
    if (!c.children.empty()) stack.push_back({&c, 0});
  }
  // Stable: of equal ids the first in document order comes first.
  std::stable_sort(map.entries.begin(), map.entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const Node* IdMap::find(std::string_view id) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const std::pair<std::string_view, const Node*>& e, std::string_view k) { return e.first < k; });
  return it != entries.end() && it->first == id ? it->second : nullptr;
}

const Node* lookup_id(const Ctx& ctx, std::string_view id) {
  if (id.empty() || !ctx.ids) return nullptr;
  return ctx.ids->find(id);
}

namespace {

// ctx, when given, lends the own boxes its draw measured already (geometry
// in lengths of neither the viewport nor the font reads the same in any).
void shape_bounds_rec(const Node& el, const Mat3& m, Rect& box, int depth, const LengthBasis& basis,
                      const Ctx* ctx = nullptr) {
  if (depth > kMaxTreeDepth) return;
  // What is not rendered has no box: an element not displayed, and the
  // definitions (servers, clip paths, masks, markers, symbols).
  if (is_display_none(el) || (el.tag >= kTagDefs && el.tag <= kTagFilterPrimitive) || !passes_conditions(el)) return;
  if (el.tag == kTagOther) {
    const std::string_view ln = local_name(el.name);
    if (ln == "mask" || ln == "marker" || ln == "symbol") return;
    // Of a switch, only the child it renders.
    if (lower_ascii(ln) == "switch") {
      if (const Node* only = switch_choice(el))
        shape_bounds_rec(*only, affine_multiply(m, own_transform(*only, basis, ctx ? ctx->root : nullptr)), box,
                         depth + 1, basis, ctx);
      return;
    }
  }
  if (el.tag >= kTagPath && el.tag <= kTagPolygon) {
    const LocalBounds* known =
        ctx && el.nid != 0 && node_path_relativity(el) == 0 ? cached_local_bounds(*ctx, el.nid) : nullptr;
    Rect b = known ? known->box : geometry_local_bounds(el, basis);
    if (!b.empty()) box.add_rect(transform_rect(b, m));
  }
  for (const Node& c : el.children)
    if (c.is_element())
      shape_bounds_rec(c, affine_multiply(m, own_transform(c, basis, ctx ? ctx->root : nullptr)), box, depth + 1, basis,
                       ctx);
}

bool is_shape_tag(int32_t t) { return t >= kTagPath && t <= kTagPolygon; }

}  // namespace

void subtree_shape_bounds(const Node& el, const Mat3& m, Rect& box, const LengthBasis& basis) {
  shape_bounds_rec(el, m, box, 0, basis);
}

LengthBasis length_basis(const Ctx& ctx, double fontSize) {
  return LengthBasis{ctx.viewportWidth, ctx.viewportHeight, fontSize, ctx.rootFontSize, ctx.rootViewportWidth,
                     ctx.rootViewportHeight};
}

double element_font_size(const Ctx& ctx, const Node& el) {
  if (ctx.fontSizes) {
    auto it = ctx.fontSizes->find(&el);
    if (it != ctx.fontSizes->end()) return it->second;
  }
  const LengthBasis basis = length_basis(ctx);
  Style s;
  std::vector<const Node*> chain;
  if (ctx.root && element_path_to(*ctx.root, el, chain))
    for (const Node* n : chain) s = resolve_style(s, *n, basis);
  s = resolve_style(s, el, basis);
  if (ctx.fontSizes) (*ctx.fontSizes)[&el] = s.fontSize;
  return s.fontSize;
}

Style style_handed_down_to(const Ctx& ctx, const Node& el) {
  const LengthBasis basis = length_basis(ctx);
  std::vector<const Node*> chain;
  if (ctx.root && &el != ctx.root && element_path_to(*ctx.root, el, chain)) chain.insert(chain.begin(), ctx.root);
  Style s;
  for (const Node* n : chain) s = resolve_style(s, *n, basis);
  return s;
}

Style style_where_it_stands(const Ctx& ctx, const Node& el) {
  return resolve_style(style_handed_down_to(ctx, el), el, length_basis(ctx));
}

FilterBasis filter_basis(const Ctx& ctx, const Node& filter) {
  const LengthBasis basis = length_basis(ctx);
  // The filter's ancestors, the root first.
  std::vector<const Node*> chain;
  if (ctx.root && &filter != ctx.root && element_path_to(*ctx.root, filter, chain))
    chain.insert(chain.begin(), ctx.root);
  Style s;
  FilterColorSpace inherited = FilterColorSpace::LinearRGB;
  FilterBasis fb;
  // Properties that do not inherit: each element's value is its own, or
  // its parent's where it says "inherit", or else the initial one.
  auto own = [](const Node& n, std::string_view name, std::string& value) {
    std::string v = trim(style_property(n, name).value_or(""));
    if (lower_ascii(v) != "inherit") value = std::move(v);
  };
  chain.push_back(&filter);
  for (const Node* n : chain) {
    s = resolve_style(s, *n, basis);
    if (n != &filter) declared_filter_color_space(*n, inherited);
    own(*n, "flood-color", fb.floodColor);
    own(*n, "flood-opacity", fb.floodOpacity);
    own(*n, "lighting-color", fb.lightingColor);
  }
  fb.size = element_font_size(ctx, filter);
  fb.root = ctx.rootFontSize;
  fb.color = s.color;
  fb.colorSpace = inherited;
  return fb;
}

double own_font_size(const Node& el, double parentSize, double rootSize) {
  double size = parentSize;
  if (std::optional<std::string> v = style_property(el, "font-size"))
    if (!read_font_size(*v, parentSize, size, rootSize)) size = parentSize;
  return size;
}

Mat3 own_transform(const Node& el, const LengthBasis& basis, const Node* root) {
  // The transform property of the element's style stands above its
  // attribute (a sheet's has been written into the attribute).
  const Attr* st = el.is_element() ? el.find_attr("style") : nullptr;
  std::optional<std::string> styled;
  if (st && st->value.find("transform") != std::string::npos) {
    const StyleDecls d = parse_style_declarations(st->value);
    if (auto it = d.find("transform"); it != d.end()) styled = css_transform_as_attribute(it->second);
  }
  // An attribute with units in it ("translate(20px, 30px)", "rotate(1rad)")
  // is read in the property's form.
  if (!styled && el.is_element()) {
    if (const Attr* ta = el.find_attr("transform")) {
      const std::string& tv = ta->value;
      for (size_t i = 1; i < tv.size(); ++i)
        if (((tv[i - 1] >= '0' && tv[i - 1] <= '9') || tv[i - 1] == '.') &&
            ((tv[i] >= 'a' && tv[i] <= 'z' && tv[i] != 'e') || tv[i] == '%')) {
          styled = css_transform_as_attribute(tv);
          break;
        }
    }
  }
  if (!styled && el.is_element())
    if (const Attr* ta = el.find_attr("transform"); ta && !transform_list_valid(ta->value)) return {};
  const Mat3 t = styled ? parse_transform(*styled) : node_transform(el);
  if (t.is_identity()) return t;
  const std::optional<std::string> origin = style_property(el, "transform-origin");
  const std::optional<Rect> box = origin ? transform_reference_box(el, basis, root) : std::nullopt;
  return transform_about_origin(t, origin, basis, box ? &*box : nullptr);
}

Rect transform_rect(const Rect& r, const Mat3& m) {
  if (r.empty()) return Rect{};
  Rect out;
  out.add(m.apply(r.xmin, r.ymin));
  out.add(m.apply(r.xmax, r.ymin));
  out.add(m.apply(r.xmin, r.ymax));
  out.add(m.apply(r.xmax, r.ymax));
  return out;
}

Ctx content_context(const Ctx& ctx) {
  Ctx sub = ctx;
  sub.drawnBounds = nullptr;
  sub.drawnFlags = nullptr;
  sub.drawnAcc = nullptr;
  sub.nodeSet = nullptr;
  sub.nodeMode = 0;
  sub.paintIntervals = nullptr;
  sub.cullEnabled = false;
  sub.markElements = false;
  sub.repeatedContent = true;
  return sub;
}

void take_context_paints(const Ctx& ctx, Style& s) {
  auto take = [&](int which, bool& none, uint32_t& color, std::string& ref, bool& fallback,
                  std::shared_ptr<const PaintSpace>& space) {
    if (!ctx.contextPaints) {
      none = true;
      ref.clear();
      fallback = false;
      space.reset();
      return;
    }
    const ContextPaint& p = which == 1 ? ctx.contextPaints->fill : ctx.contextPaints->stroke;
    none = p.none;
    color = p.color;
    ref = p.ref;
    fallback = p.fallback;
    space = p.ref.empty() ? nullptr : p.space;
  };
  if (s.fillContext) take(s.fillContext, s.fillNone, s.fillColor, s.fillRef, s.fillFallback, s.fillSpace);
  if (s.strokeContext)
    take(s.strokeContext, s.strokeNone, s.strokeColor, s.strokeRef, s.strokeFallback, s.strokeSpace);
  s.fillContext = s.strokeContext = 0;
}

std::shared_ptr<const ContextPaints> context_paints_of(const Style& s, const Rect& bbox, const gfx::Matrix& ctm) {
  auto cp = std::make_shared<ContextPaints>();
  std::shared_ptr<const PaintSpace> own;
  auto side = [&](ContextPaint& p, bool none, uint32_t color, const std::string& ref, bool fallback,
                  const std::shared_ptr<const PaintSpace>& space) {
    p.none = none;
    p.color = color;
    p.ref = ref;
    p.fallback = fallback;
    if (none || ref.empty()) return;
    // A server the element took from its own context keeps that layout.
    if (space) {
      p.space = space;
    } else {
      if (!own) own = std::make_shared<const PaintSpace>(PaintSpace{bbox, ctm});
      p.space = own;
    }
  };
  side(cp->fill, s.fillNone, s.fillColor, s.fillRef, s.fillFallback, s.fillSpace);
  side(cp->stroke, s.strokeNone, s.strokeColor, s.strokeRef, s.strokeFallback, s.strokeSpace);
  return cp;
}

gfx::ShaderRef in_current_space(const gfx::Canvas& cv, gfx::ShaderRef sh, const gfx::Matrix& from) {
  if (!sh) return sh;
  gfx::Matrix current = cv.getTotalMatrix(), inv, local = sh->localMatrix(), localInv;
  if (!current.invert(&inv) || !local.invert(&localInv)) return sh;
  // The shader's matrix becomes inv × from × local.
  return sh->makeWithLocalMatrix(localInv * inv * from * local);
}

void return_budgets(Ctx& ctx, const Ctx& sub) {
  ctx.useBudget = sub.useBudget;
  ctx.cyclicUseBudget = sub.cyclicUseBudget;
  ctx.maskBudget = sub.maskBudget;
  ctx.patternBudget = sub.patternBudget;
}

void apply_recolor(const Ctx& ctx, gfx::Paint& paint) {
  if (!ctx.recolorActive || !ctx.recolorFn || !*ctx.recolorFn || paint.shader()) return;
  uint32_t c = (*ctx.recolorFn)(paint.color()) | 0xFF000000u;
  paint.setColorFilter(gfx::ColorFilter::MakeBlend(c, gfx::BlendMode::SrcIn));
}

// ---- culling ------------------------------------------------------------------

void clip_to_viewport(gfx::Canvas& cv, const gfx::Rect& r) {
  cv.clipRect(r, !cv.getTotalMatrix().rectStaysRect());
}

bool is_display_none(const Node& el) {
  const std::string& st = el.attr("style");
  if (!st.empty() && st.find("display") != std::string::npos) {
    StyleDecls d = parse_style_declarations(st);
    auto it = d.find("display");
    if (it != d.end()) return lower_ascii(trim(it->second)) == "none";
  }
  // A presentation attribute is read as a CSS value: blanks around it and
  // the keyword's case do not matter.
  const Attr* a = el.find_attr("display");
  return a && a->hasValue && lower_ascii(trim(a->value)) == "none";
}

bool is_guides_layer(const Node& el) {
  return el.attr("id") == "vxm_guides_layer" || el.has_attr("data-vxm-guides-layer");
}

bool has_unbounded_effects(const Node& el) {
  // The first attribute of each name, all found in one pass (asked of every
  // element drawn or bounded, most of which have none of them).
  static constexpr std::string_view kNames[] = {"filter", "marker", "marker-start", "marker-mid", "marker-end",
                                                "style"};
  constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
  const Attr* found[kCount];
  find_attrs(el, kNames, found);
  for (size_t k = 0; k + 1 < kCount; ++k) {
    if (!found[k]) continue;
    std::string v = lower_ascii(trim(found[k]->value));
    if (!v.empty() && v != "none") return true;
  }
  if (const Attr* st = found[kCount - 1]; st && !st->value.empty()) {
    std::string l = lower_ascii(st->value);
    if (l.find("filter") != std::string::npos || l.find("marker") != std::string::npos) return true;
  }
  return false;
}

double largest_stretch(const Mat3& m) {
  // The largest singular value of the linear part.
  const double q = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d, det = m.a * m.d - m.b * m.c;
  return std::sqrt(std::max(0.0, (q + std::sqrt(std::max(0.0, q * q - 4 * det * det))) / 2));
}

StrokeReach stroke_reach(const Node& el, const StrokeReach& inherited) {
  StrokeReach r = inherited;
  // The first attribute of each name, found in one pass (the culling asks
  // this of every element it bounds). A style that may declare one of them
  // is read as the style properties read it.
  static constexpr std::string_view kNames[] = {"stroke", "stroke-width", "stroke-miterlimit", "style"};
  constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
  const Attr* found[kCount];
  find_attrs(el, kNames, found);
  if (const Attr* st = found[kCount - 1]; st && st->value.find("stroke") != std::string::npos) {
    if (auto v = style_property(el, "stroke")) r.stroked = lower_ascii(trim(*v)) != "none";
    if (auto v = style_property(el, "stroke-width")) r.width = parse_number_or(*v, r.width);
    if (auto v = style_property(el, "stroke-miterlimit")) r.miterLimit = parse_number_or(*v, r.miterLimit);
    return r;
  }
  auto value = [&](size_t k) { return found[k] && found[k]->hasValue ? &found[k]->value : nullptr; };
  if (const std::string* v = value(0)) r.stroked = lower_ascii(trim(*v)) != "none";
  if (const std::string* v = value(1)) r.width = parse_number_or(*v, r.width);
  if (const std::string* v = value(2)) r.miterLimit = parse_number_or(*v, r.miterLimit);
  return r;
}

StrokeReach stroke_reach(const Style& s) { return StrokeReach{!s.strokeNone, s.strokeWidth, s.miterLimit}; }

double stroke_outset(const Ctx& ctx, const Node& el, const Mat3& m, const StrokeReach& inherited) {
  const StrokeReach r = stroke_reach(el, inherited);
  if (!r.stroked) return 0;
  double w = r.width;
  if (!(w > 0)) return 0;
  double mult = std::max(vxm_stroke_align_factor(el), std::max(r.miterLimit, 1.0) * 0.5);
  double out = largest_stretch(m) * w * mult;
  if (is_non_scaling_stroke(el))
    out = std::max(out, w * mult * std::max(ctx.strokeUnit, 0.0));
  return out;
}

namespace {

SubtreeBounds world_bounds_rec(Ctx& ctx, const Node& n, const Mat3& m, int depth, const StrokeReach& inherited) {
  if (ctx.worldBoundsCache && n.nid != 0) {
    auto it = ctx.worldBoundsCache->find(n.nid);
    if (it != ctx.worldBoundsCache->end()) return it->second;
  }
  SubtreeBounds r;
  auto done = [&]() {
    if (ctx.worldBoundsCache && n.nid != 0) (*ctx.worldBoundsCache)[n.nid] = r;
    return r;
  };
  if (depth > kMaxTreeDepth) {
    r.valid = false;
    return done();
  }
  if (is_display_none(n) || is_guides_layer(n) || (n.tag >= kTagDefs && n.tag <= kTagFilter) ||
      n.tag == kTagFilterPrimitive)
    return done();
  if (has_unbounded_effects(n) || n.tag == kTagUse || n.tag == kTagSvg) {
    r.valid = false;
    return done();
  }
  // Shapes in lengths of the font: the walk does not know the font size.
  // In lengths of the viewport: the box holds for this viewport only.
  const int relativity = is_shape_tag(n.tag) || n.tag == kTagImage ? node_path_relativity(n) : 0;
  if (relativity & kLengthOfFont) {
    r.valid = false;
    return done();
  }
  const bool cacheable = n.nid != 0 && relativity == 0;
  LocalBounds own;
  bool cached = false;
  if (ctx.localBoundsCache && cacheable) {
    if (const LocalBounds* it = cached_local_bounds(ctx, n.nid)) {
      own = *it;
      cached = true;
    }
  }
  bool isText = n.tag == kTagText || (n.tag == kTagOther && lower_ascii(local_name(n.name)) == "text");
  if (!cached) {
    if (is_shape_tag(n.tag)) {
      const PathData geom = node_path(n, length_basis(ctx));
      own.box = path_bounds(geom);
      own.has = !own.box.empty();
      // The path drawn is read here too: the draw that follows takes it and
      // this box from the caches instead of reading the attributes again.
      if (ctx.pathCache && ctx.localBoundsCache && cacheable && !geom.empty() && !cached_path(ctx, n.nid))
        ctx.pathCache->emplace(n.nid, to_skpath(geom, gfx::FillType::Winding));
    } else if (n.tag == kTagImage) {
      // Its rectangle as the drawing lays it (sides from the picture too).
      const Rect r = image_element_rect(ctx, n, length_basis(ctx));
      if (r.width() > 0 && r.height() > 0) {
        own.box = r;
        own.has = true;
      }
    }
    if (ctx.localBoundsCache && cacheable) (*ctx.localBoundsCache)[n.nid] = own;
  }
  // A text has no box here: the measured one (text_bbox) is its lines' cells,
  // which glyphs reach past (an italic's overhang), so a text is never culled.
  bool needsOwn = is_shape_tag(n.tag) || isText || n.tag == kTagTspan || n.tag == kTagImage || n.tag == kTagOther;
  if (needsOwn && !own.has) {
    r.valid = false;
    return done();
  }
  if (own.has && !own.box.empty()) {
    Rect b = transform_rect(own.box, m);
    double o = stroke_outset(ctx, n, m, inherited);
    if (o > 0) {
      b.xmin -= o;
      b.ymin -= o;
      b.xmax += o;
      b.ymax += o;
    }
    r.box.add_rect(b);
  }
  // What the children inherit of the stroke, read at the first of them.
  std::optional<StrokeReach> reach;
  for (const Node& c : n.children) {
    if (!c.is_element()) continue;
    if (!reach) reach = stroke_reach(n, inherited);
    SubtreeBounds cb = world_bounds_rec(ctx, c, affine_multiply(m, own_transform(ctx, c)), depth + 1, *reach);
    if (!cb.valid) {
      r.valid = false;
      break;
    }
    r.box.add_rect(cb.box);
  }
  return done();
}

bool rects_intersect(const Rect& a, const Rect& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool is_leaf_tag(int32_t t) { return (t >= kTagPath && t <= kTagImage && t != kTagTspan) || t == kTagUse; }

bool lname_in(std::string_view lname, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (lname == n) return true;
  return false;
}

}  // namespace

namespace {

// Elements whose edits change pixels where their own drawing does not tell:
// the content of definitions (gradients, patterns, clip paths, masks,
// filters, markers, symbols, style sheets), text (laid out as a whole) and
// switches (which child draws depends on the others).
bool is_drawn_elsewhere(const Node& el) {
  if (el.tag == kTagText || el.tag == kTagTspan) return true;
  if (el.tag >= kTagDefs && el.tag <= kTagFilterPrimitive) return true;
  if (el.tag != kTagOther) return false;
  std::string ln = lower_ascii(local_name(el.name));
  return lname_in(ln, {"symbol", "marker", "mask", "style", "font-face", "script", "text", "switch", "textpath",
                       "tref", "tspan"});
}

// Keeps the drawn bounds of one element during a full draw: the union of what
// it and its subtree drew, flagged when that cannot be bounded. Elements drawn
// inside a "use" instance keep only the flag: their own entry is where they
// draw in the tree.
struct DrawnTracker {
  Ctx& ctx;
  const Node& el;
  DrawnAcc acc;
  DrawnAcc* parentAcc = nullptr;
  bool parentElsewhere = false;
  bool on = false;
  bool elsewhere = false;
  bool own = false;  // own effects or text: the drawing cannot be bounded
  bool instanced = false;
  // unboundedEffects: has_unbounded_effects(e), asked for when drawn bounds are kept.
  DrawnTracker(Ctx& c, const Node& e, bool unboundedEffects) : ctx(c), el(e) {
    on = ctx.drawnBounds != nullptr;
    if (!on) return;
    parentAcc = ctx.drawnAcc;
    parentElsewhere = ctx.drawnElsewhere;
    instanced = ctx.instanceDepth > 0;
    own = unboundedEffects || el.tag == kTagText ||
          (el.tag == kTagOther && lower_ascii(local_name(el.name)) == "text");
    elsewhere = parentElsewhere || instanced || own || is_drawn_elsewhere(el);
    ctx.drawnAcc = &acc;
    ctx.drawnElsewhere = elsewhere;
    if (el.tag == kTagUse) ++ctx.instanceDepth;
  }
  ~DrawnTracker() {
    if (!on) return;
    if (el.tag == kTagUse) --ctx.instanceDepth;
    ctx.drawnAcc = parentAcc;
    ctx.drawnElsewhere = parentElsewhere;
    const bool unbounded = own || acc.unbounded;
    if (el.nid != 0) {
      uint8_t f = (elsewhere ? kDrawnUnknownBelow : 0) | (unbounded ? kDrawnUnbounded : 0);
      if (!instanced) (*ctx.drawnBounds)[el.nid] = acc.box;
      if (f && ctx.drawnFlags) (*ctx.drawnFlags)[el.nid] |= f;
    }
    if (parentAcc) {
      parentAcc->box.add_rect(acc.box);
      parentAcc->unbounded = parentAcc->unbounded || unbounded;
    }
  }
};

}  // namespace

SubtreeBounds world_bounds(Ctx& ctx, const Node& el, const Mat3& world, const StrokeReach& inherited) {
  return world_bounds_rec(ctx, el, world, ctx.treeDepth, inherited);
}

// ---- per-element dispatch ----------------------------------------------------------

void draw_node(Ctx& ctx, const Node& el, const Style& parent, const Mat3& P, int depth) {
  if (!el.is_element()) return;
  // Set and range draws leave out what they leave out before any other work
  // (the same tests follow below, where they also decide what is drawn).
  if (ctx.nodeMode != 0 && ctx.nodeSet) {
    const bool in = ctx.nodeSet->count(el.nid) != 0;
    if (ctx.nodeMode == 1 ? in : (!in && is_leaf_tag(el.tag))) return;
  }
  // Every call this element makes, culled or not, lies between its marks.
  struct Marks {
    gfx::Canvas* cv;
    uint64_t nid;
    ~Marks() {
      if (cv) cv->markElement(nid, false);
    }
  } marks{ctx.markElements && el.nid != 0 ? ctx.canvas : nullptr, el.nid};
  if (marks.cv) marks.cv->markElement(el.nid, true);
  if (ctx.paintIntervals) {
    auto it = ctx.paintIntervals->find(el.nid);
    if (it != ctx.paintIntervals->end() &&
        !(int64_t(it->second.second) > ctx.paintFrom && int64_t(it->second.first) < ctx.paintTo))
      return;
  }
  if (ctx.treeDepth >= kMaxTreeDepth) {
    ctx.result->add_unsupported("nesting");
    return;
  }
  const Mat3 own = own_transform(ctx, el);
  Mat3 W = affine_multiply(P, own);
  // 1. Culling.
  // A box the culling measured and kept tells what it read of the element
  // itself: it is shown, no guides layer, and has no unbounded effect (each
  // of which gives no box, or an empty one, which is culled).
  bool measured = false;
  if (ctx.cullRect && ctx.cullEnabled) {
    SubtreeBounds b = world_bounds(ctx, el, W, stroke_reach(parent));
    if (b.valid && (b.box.empty() || ctx.cullRect->empty() || !rects_intersect(b.box, *ctx.cullRect))) {
      ++ctx.result->culled;
      if (ctx.drawnFlags && el.nid != 0)
        (*ctx.drawnFlags)[el.nid] |= is_drawn_elsewhere(el) ? kDrawnUnknownBelow : kDrawnCulled;
      return;
    }
    measured = b.valid;
  }
  // Read once for the tracker and the culling below.
  const bool unboundedEffects =
      !measured && (ctx.drawnBounds != nullptr || ctx.cullEnabled) && has_unbounded_effects(el);
  DrawnTracker tracker(ctx, el, unboundedEffects);
  ++ctx.result->elementsVisited;
  if ((!measured && (is_display_none(el) || is_guides_layer(el))) || !passes_conditions(el)) return;
  if ((el.tag >= kTagDefs && el.tag <= kTagFilter) || el.tag == kTagFilterPrimitive) return;
  bool cullTurnedOff = false;
  if (ctx.cullEnabled && unboundedEffects) {
    ctx.cullEnabled = false;
    cullTurnedOff = true;
  }
  struct Restore {
    Ctx& c;
    bool cull;
    bool recolor = false;
    ~Restore() {
      if (cull) c.cullEnabled = true;
      if (recolor) c.recolorActive = false;
      --c.treeDepth;
    }
  } restore{ctx, cullTurnedOff};
  ++ctx.treeDepth;
  if (ctx.paintIntervals) {
    auto it = ctx.paintIntervals->find(el.nid);
    if (it != ctx.paintIntervals->end()) {
      int64_t b = it->second.first, e = it->second.second;
      if (!(e > ctx.paintFrom && b < ctx.paintTo)) return;
    }
  }
  if (ctx.nodeMode != 0 && ctx.nodeSet) {
    bool in = ctx.nodeSet->count(el.nid) != 0;
    if (ctx.nodeMode == 1) {
      if (in) return;
    } else if (in) {
      int saved = ctx.nodeMode;
      ctx.nodeMode = 0;
      --ctx.treeDepth;
      draw_node(ctx, el, parent, P, depth);
      ++ctx.treeDepth;
      ctx.nodeMode = saved;
      return;
    } else if (is_leaf_tag(el.tag)) {
      return;
    }
  }
  if (!ctx.recolorActive && el.nid != 0 && ctx.recolorNids && ctx.recolorNids->count(el.nid)) {
    ctx.recolorActive = true;
    restore.recolor = true;
  }
  gfx::Canvas& cv = *ctx.canvas;
  int saveCount = cv.save();
  if (!own.is_identity()) cv.concat(to_skmatrix(own));
  if (!ctx.wireframe) {
    gfx::BlendMode mode;
    if (blend_mode_of(ctx, el, mode)) {
      gfx::Paint p;
      p.setBlendMode(mode);
      // Bounded to what the element draws, unless the mode changes what
      // lies outside it too.
      Rect b;
      gfx::Rect bounds;
      const bool bounded = gfx::transparentSourceLeavesDst(mode) && drawing_bounds(ctx, el, parent, true, b);
      if (bounded) bounds = layer_rect(b);
      cv.saveLayer(bounded ? &bounds : nullptr, &p);
    } else if ((el.tag == kTagG || el.tag == kTagSvg) && isolates_its_content(ctx, el)) {
      Rect b;
      gfx::Rect bounds;
      const bool bounded = drawing_bounds(ctx, el, parent, true, b);
      if (bounded) bounds = layer_rect(b);
      cv.saveLayer(bounded ? &bounds : nullptr, nullptr);
    }
  }
  switch (el.tag) {
    case kTagSvg:
    case kTagG: {
      Style s = resolve_style(parent, el, length_basis(ctx));
      ViewportScope vs{ctx};
      if (el.tag == kTagSvg) {
        // A nested viewport: its size defaults to the whole viewport around it,
        // and percentages inside it refer to it.
        LengthBasis b = length_basis(ctx, s.fontSize);
        double x = attr_length(el, "x", LengthAxis::X, b, 0), y = attr_length(el, "y", LengthAxis::Y, b, 0);
        // A size it cannot read ("auto" among them) is as if not written.
        double w = attr_length(el, "width", LengthAxis::X, b, ctx.viewportWidth);
        double h = attr_length(el, "height", LengthAxis::Y, b, ctx.viewportHeight);
        // A nested viewport of no width or no height (written so: 0 or
        // less) shows nothing of its content.
        auto none = [&](const char* name, LengthAxis axis) {
          const Attr* a = el.find_attr(name);
          double v;
          return a && read_length(a->value, axis, b, v) && !(v > 0);
        };
        if ((none("width", LengthAxis::X) || none("height", LengthAxis::Y) || viewbox_disables(el)) && ctx.root &&
            findSvgRoot(*ctx.root) != &el)
          break;
        // As for symbols and markers, "overflow" visible or auto shows what
        // lies outside the viewport.
        const std::string ov = overflow_of(ctx, el);
        const bool clipped = w > 0 && h > 0 && ov != "visible" && ov != "auto";
        const bool clipInFilter = clipped && !ctx.wireframe && !effect_property(el, "filter").empty();
        if (clipped && !clipInFilter)
          clip_to_viewport(cv, gfx::Rect::LTRB(float(x), float(y), float(x + w), float(y + h)));
        Mat3 vt = Mat3::translate(x, y);
        double vb[4];
        bool hasVb = w > 0 && h > 0 && read_viewbox(el, vb);
        if (hasVb)
          vt = affine_multiply(vt, viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                                               parse_preserve_aspect_ratio(el.attr("preserveAspectRatio"))));
        if (clipInFilter) {
          // The viewport in the content's space: vt only moves and scales.
          const double sx = vt.a, sy = vt.d, tx = vt.e, ty = vt.f;
          if (sx != 0 && sy != 0) {
            ctx.viewportClipPending = true;
            ctx.viewportClip = gfx::Rect::LTRB(float((x - tx) / sx), float((y - ty) / sy),
                                               float((x + w - tx) / sx), float((y + h - ty) / sy)).sorted();
          }
        }
        if (!vt.is_identity()) {
          cv.concat(to_skmatrix(vt));
          W = affine_multiply(W, vt);
        }
        vs.enter(hasVb ? vb[2] : w, hasVb ? vb[3] : h);
      }
      draw_group(ctx, el, s, W, depth);
      break;
    }
    case kTagPath:
    case kTagRect:
    case kTagCircle:
    case kTagEllipse:
    case kTagLine:
    case kTagPolyline:
    case kTagPolygon:
    {
      Style s = resolve_style(parent, el, length_basis(ctx));
      if (s.fillContext || s.strokeContext) take_context_paints(ctx, s);
      draw_shape(ctx, el, s, W);
      break;
    }
    case kTagText:
      draw_text(ctx, el, parent, W);
      break;
    case kTagImage:
      draw_image(ctx, el, parent, W);
      break;
    case kTagUse:
      draw_use(ctx, el, parent, W, depth);
      break;
    case kTagOther: {
      std::string ln = lower_ascii(local_name(el.name));
      if (ln == "a" || ln == "switch") {
        draw_group(ctx, el, resolve_style(parent, el, length_basis(ctx)), W, depth);
      } else if (ln == "text") {
        draw_text(ctx, el, parent, W);
      } else if (ln == "tspan") {
      } else if (ln == "textpath" || ln == "tref") {
        ctx.result->add_unsupported("text-advanced");
      } else if (lname_in(ln, {"symbol", "marker", "mask", "style", "title", "desc", "metadata", "rdf", "namedview",
                               "script", "font-face", "svgtestcase", "testdescription", "passcriteria",
                               "operatorscript", "flowroot", "work", "format", "type"})) {
      } else {
        draw_group(ctx, el, resolve_style(parent, el, length_basis(ctx)), W, depth);
      }
      break;
    }
    default:
      break;
  }
  cv.restoreToCount(saveCount);
}

// ---- groups and compositing -------------------------------------------------------

double element_opacity(const Node& el) {
  std::optional<std::string> v = style_property(el, "opacity");
  if (!v) return 1;
  return parse_opacity(*v, 1);
}

double element_opacity(const Ctx& ctx, const Node& el) {
  std::optional<std::string> v = uninherited_value(ctx, el, "opacity");
  if (!v) return 1;
  return parse_opacity(*v, 1);
}

namespace {

const std::unordered_map<std::string_view, gfx::BlendMode>& porter_duff_table() {
  static const std::unordered_map<std::string_view, gfx::BlendMode> t = {
      {"clear", gfx::BlendMode::Clear},     {"src", gfx::BlendMode::Src},         {"dst", gfx::BlendMode::Dst},
      {"src-over", gfx::BlendMode::SrcOver}, {"dst-over", gfx::BlendMode::DstOver}, {"src-in", gfx::BlendMode::SrcIn},
      {"dst-in", gfx::BlendMode::DstIn},     {"src-out", gfx::BlendMode::SrcOut},   {"dst-out", gfx::BlendMode::DstOut},
      {"src-atop", gfx::BlendMode::SrcATop}, {"dst-atop", gfx::BlendMode::DstATop}, {"xor", gfx::BlendMode::Xor},
      {"plus", gfx::BlendMode::Plus},        {"modulate", gfx::BlendMode::Modulate},
  };
  return t;
}

const std::unordered_map<std::string_view, gfx::BlendMode>& mix_blend_table() {
  static const std::unordered_map<std::string_view, gfx::BlendMode> t = {
      {"multiply", gfx::BlendMode::Multiply},      {"screen", gfx::BlendMode::Screen},
      {"overlay", gfx::BlendMode::Overlay},        {"darken", gfx::BlendMode::Darken},
      {"lighten", gfx::BlendMode::Lighten},        {"color-dodge", gfx::BlendMode::ColorDodge},
      {"color-burn", gfx::BlendMode::ColorBurn},   {"hard-light", gfx::BlendMode::HardLight},
      {"soft-light", gfx::BlendMode::SoftLight},   {"difference", gfx::BlendMode::Difference},
      {"exclusion", gfx::BlendMode::Exclusion},    {"hue", gfx::BlendMode::Hue},
      {"saturation", gfx::BlendMode::Saturation},  {"color", gfx::BlendMode::Color},
      {"luminosity", gfx::BlendMode::Luminosity},
  };
  return t;
}

}  // namespace

bool blend_mode_named(std::string_view keyword, gfx::BlendMode& mode) {
  const std::string k = lower_ascii(keyword);
  if (k == "normal") {
    mode = gfx::BlendMode::SrcOver;
    return true;
  }
  auto it = mix_blend_table().find(k);
  if (it == mix_blend_table().end()) return false;
  mode = it->second;
  return true;
}

namespace {

// A property only: an attribute of its name sets nothing.
std::string declared_isolation(const Node& el) {
  const Attr* st = el.find_attr("style");
  if (!st || st->value.find("isolat") == std::string::npos) return {};
  const StyleDecls d = parse_style_declarations(st->value);
  auto it = d.find("isolation");
  return it == d.end() ? std::string() : lower_ascii(trim(it->second));
}

}  // namespace

bool isolates_its_content(const Node& el) { return declared_isolation(el) == "isolate"; }

bool isolates_its_content(const Ctx& ctx, const Node& el) {
  auto read = [](const Node& n, std::string_view) -> std::optional<std::string> { return declared_isolation(n); };
  return uninherited_value(ctx, el, "isolation", read).value_or("") == "isolate";
}

namespace {

bool blend_mode_from(const Node& el, const std::optional<std::string>& v, gfx::BlendMode& mode) {
  if (const Attr* a = el.find_attr("data-vxm-blend")) {
    std::string k = lower_ascii(trim(a->value));
    if (!k.empty()) {
      auto it = porter_duff_table().find(k);
      if (it != porter_duff_table().end()) {
        if (it->second == gfx::BlendMode::SrcOver) return false;
        mode = it->second;
        return true;
      }
    }
  }
  if (!v) return false;
  std::string k = lower_ascii(trim(*v));
  if (k.empty() || k == "normal") return false;
  auto it = mix_blend_table().find(k);
  if (it == mix_blend_table().end()) return false;
  mode = it->second;
  return true;
}

}  // namespace

bool blend_mode_of(const Node& el, gfx::BlendMode& mode) {
  return blend_mode_from(el, style_property(el, "mix-blend-mode"), mode);
}

bool blend_mode_of(const Ctx& ctx, const Node& el, gfx::BlendMode& mode) {
  return blend_mode_from(el, uninherited_value(ctx, el, "mix-blend-mode"), mode);
}

std::string effect_property(const Node& el, std::string_view name) {
  std::optional<std::string> v = style_property(el, name);
  if (!v) return {};
  std::string t = trim(*v);
  if (lower_ascii(t) == "none") t.clear();
  return t;
}

const Node* clip_path_of(const Ctx& ctx, const Node& el) {
  std::string v = effect_value(ctx, el, "clip-path");
  if (v.empty()) return nullptr;
  const Node* c = lookup_id(ctx, parse_paint(v).ref);
  return c && c->tag == kTagClipPath ? c : nullptr;
}

namespace {
bool attr_set_not_none(const Node& el, std::string_view name) { return !effect_property(el, name).empty(); }

// The boxes of the texts and sized images a group holds (through nested
// groups and links), added to box in the group's user space: a group of
// text or pictures alone has a box for its filter, clip path and mask.
void add_text_and_image_boxes(Ctx& ctx, const Node& el, const Style& style, const Mat3& m, Rect& box, int depth) {
  if (depth > kMaxTreeDepth) return;
  for (const Node& c : el.children) {
    if (!c.is_element() || is_display_none(c)) continue;
    const std::string ln = lower_ascii(local_name(c.name));
    const Mat3 cm = affine_multiply(m, own_transform(ctx, c));
    if (c.tag == kTagText || ln == "text") {
      const Rect b = text_element_box(ctx, c, style);
      if (!b.empty()) box.add_rect(transform_rect(b, cm));
    } else if (c.tag == kTagImage) {
      const Rect r = image_element_rect(ctx, c, length_basis(ctx));
      if (r.width() > 0 && r.height() > 0) box.add_rect(transform_rect(r, cm));
    } else if (c.tag == kTagG || ln == "a") {
      add_text_and_image_boxes(ctx, c, resolve_style(style, c, length_basis(ctx)), cm, box, depth + 1);
    }
  }
}
}  // namespace

Rect group_box(Ctx& ctx, const Node& el, const Style& style) {
  Rect box;
  for (const Node& c : el.children)
    if (c.is_element()) shape_bounds_rec(c, own_transform(ctx, c), box, 0, length_basis(ctx), &ctx);
  add_text_and_image_boxes(ctx, el, style, Mat3{}, box, 0);
  return box;
}

void draw_group(Ctx& ctx, const Node& el, const Style& style, const Mat3& world, int depth) {
  gfx::Canvas& cv = *ctx.canvas;
  const bool viewportClip = ctx.viewportClipPending;
  ctx.viewportClipPending = false;
  bool wantsBox = attr_set_not_none(el, "filter") || attr_set_not_none(el, "clip-path") ||
                  attr_set_not_none(el, "mask");
  Rect box;
  if (wantsBox) box = group_box(ctx, el, style);
  // The group's clip path, opacity and mask hold for what its filter draws:
  // the filter layer is the innermost.
  const bool filtered = !ctx.wireframe && attr_set_not_none(el, "filter");
  int clipSave = -1;
  const Node* clip = clip_path_of(ctx, el);
  // A clip in the units of the group's box, or a mask (whose region is in
  // them unless told otherwise), moves with what the group holds: an edit of
  // one child changes what the others show.
  if (ctx.drawnFlags && el.nid != 0 &&
      ((clip && lower_ascii(trim(clip->attr("clipPathUnits"))) == "objectboundingbox") ||
       attr_set_not_none(el, "mask")))
    (*ctx.drawnFlags)[el.nid] |= kDrawnFollowsBox;
  if (clip) {
    clipSave = cv.save();
    applyClip(ctx, *clip, box);
    ++ctx.result->clipsApplied;
  }
  double o = ctx.knockoutPass ? 1 : element_opacity(ctx, el);
  int elementChildren = 0;
  for (const Node& c : el.children)
    if (c.is_element()) ++elementChildren;
  bool knockout = false;
  if (elementChildren >= 2 && !ctx.wireframe && !ctx.pdfOutput && !ctx.knockoutPass) {
    std::string k = lower_ascii(trim(el.attr("data-vxm-knockout")));
    if (k.empty()) k = lower_ascii(trim(el.attr("data-knockout")));
    knockout = k == "1" || k == "on" || k == "true";
  }
  // The group's layers hold only what its children draw; the opacity layer
  // also what its filter draws from them.
  const bool opacityLayer = !ctx.wireframe && o < 1;
  Rect contentBox;
  gfx::Rect layerBounds;
  const gfx::Rect* bounds = nullptr;
  if ((opacityLayer || knockout) && content_bounds(ctx, el, style, contentBox)) {
    layerBounds = layer_rect(contentBox);
    bounds = &layerBounds;
  }
  if (opacityLayer) {
    Rect drawn = contentBox;
    gfx::Rect drawnBounds;
    const bool bounded = bounds && (!filtered || filter_bounds(ctx, el, box, drawn));
    if (bounded) drawnBounds = layer_rect(drawn);
    cv.saveLayerAlphaf(bounded ? &drawnBounds : nullptr, std::lround(o * 255) / 255.0);
    ++ctx.result->layersSaved;
  }
  int maskLayers = 0;
  if (!ctx.wireframe && attr_set_not_none(el, "mask")) maskLayers = begin_mask(ctx, el, box);
  const bool filterPushed = filtered && push_filter_layer(ctx, el, box);
  if (viewportClip) clip_to_viewport(cv, ctx.viewportClip);
  if (knockout) {
    cv.saveLayer(bounds, nullptr);
    ++ctx.result->layersSaved;
  }
  // A switch draws only its first child whose conditions hold.
  const Node* only = el.tag == kTagOther && lower_ascii(local_name(el.name)) == "switch" ? switch_choice(el) : nullptr;
  if (!only && el.tag == kTagOther && lower_ascii(local_name(el.name)) == "switch") elementChildren = 0;
  // A full draw on several threads draws this group's children in runs.
  const bool split = ctx.splitGroup == &el && ctx.splitChildren && !knockout && !only;
  if (split) (*ctx.splitChildren)(ctx, el, style, world, depth);
  for (const Node& c : el.children) {
    if (split || !c.is_element() || elementChildren == 0 || (only && &c != only)) continue;
    if (!knockout) {
      draw_node(ctx, c, style, world, depth);
      continue;
    }
    gfx::Paint erase;
    erase.setBlendMode(gfx::BlendMode::DstOut);
    cv.saveLayer(bounds, &erase);
    ctx.knockoutPass = true;
    draw_node(ctx, c, style, world, depth);
    ctx.knockoutPass = false;
    cv.restore();
    gfx::Paint add;
    add.setBlendMode(gfx::BlendMode::Plus);
    cv.saveLayer(bounds, &add);
    draw_node(ctx, c, style, world, depth);
    cv.restore();
    ctx.result->layersSaved += 2;
  }
  if (knockout) cv.restore();
  if (filterPushed) cv.restore();
  end_mask(ctx, maskLayers);
  if (opacityLayer) cv.restore();
  if (clipSave >= 0) cv.restoreToCount(clipSave);
  ++ctx.result->groupsDrawn;
}

AspectRatio parse_preserve_aspect_ratio(std::string_view value) {
  AspectRatio r;
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && is_xml_space(value[i])) ++i;
    size_t b = i;
    while (i < value.size() && !is_xml_space(value[i])) ++i;
    if (i > b) words.emplace_back(value.substr(b, i - b));
  }
  // "defer"? then none or one of the nine alignments (as written), then
  // "meet" or "slice"; a value of any other form is in error and the
  // default (xMidYMid meet) holds.
  size_t w = 0;
  if (w < words.size() && lower_ascii(words[w]) == "defer") ++w;
  if (w >= words.size()) return r;
  const std::string& word = words[w++];
  if (lower_ascii(word) == "none") {
    r.none = true;
  } else {
    auto frac = [](std::string_view t, double& f) {
      if (t == "Min") f = 0;
      else if (t == "Mid") f = 0.5;
      else if (t == "Max") f = 1;
      else return false;
      return true;
    };
    if (word.size() != 8 || word[0] != 'x' || word[4] != 'Y' || !frac(std::string_view(word).substr(1, 3), r.ax) ||
        !frac(std::string_view(word).substr(5, 3), r.ay))
      return AspectRatio{};
  }
  if (w < words.size()) {
    const std::string k = lower_ascii(words[w++]);
    if (k == "slice") r.slice = true;
    else if (k != "meet") return AspectRatio{};
  }
  if (w < words.size()) return AspectRatio{};
  return r;
}

Mat3 viewbox_fit(double vx, double vy, double vw, double vh, double W, double H, const AspectRatio& par) {
  double sx = W / vw, sy = H / vh;
  if (!par.none) {
    double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
  }
  double tx = (W - vw * sx) * par.ax - sx * vx;
  double ty = (H - vh * sy) * par.ay - sy * vy;
  return Mat3{sx, 0, 0, sy, tx, ty};
}

bool viewbox_disables(const Node& el) {
  const Attr* a = el.find_attr("viewBox");
  if (!a) return false;
  std::vector<double> n = parse_number_list(a->value);
  return n.size() == 4 && n[2] >= 0 && n[3] >= 0 && (n[2] == 0 || n[3] == 0);
}

bool read_viewbox(const Node& el, double v[4]) {
  const Attr* a = el.find_attr("viewBox");
  if (!a) return false;
  std::vector<double> n = parse_number_list(a->value);
  if (n.size() != 4 || !(n[2] > 0) || !(n[3] > 0)) return false;
  for (int i = 0; i < 4; ++i) v[i] = n[i];
  return true;
}

Mat3 viewport_transform(const Node& svg) {
  double x = svg.attr_num("x", 0), y = svg.attr_num("y", 0), w = svg.attr_num("width", 0),
         h = svg.attr_num("height", 0);
  Mat3 m = Mat3::translate(x, y);
  double vb[4];
  if (w > 0 && h > 0 && read_viewbox(svg, vb))
    m = affine_multiply(m, viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                                       parse_preserve_aspect_ratio(svg.attr("preserveAspectRatio"))));
  return m;
}

// ---- use and symbol instances ---------------------------------------------------------

void instance_size(const Ctx& ctx, const Node& use, const Node& ref, double& w, double& h) {
  // The use element's lengths in em are of its own font size. A size
  // written as 0 or less (on the use, or failing that on the symbol or
  // viewport) answers -1: the instance shows nothing.
  const LengthBasis ub = length_basis(ctx, element_font_size(ctx, use)), b = length_basis(ctx);
  auto pick = [&](const char* name, LengthAxis axis, double whole) {
    double v;
    if (const Attr* a = use.find_attr(name); a && read_length(a->value, axis, ub, v)) return v > 0 ? v : -1.0;
    if (const Attr* a = ref.find_attr(name); a && read_length(a->value, axis, b, v)) return v > 0 ? v : -1.0;
    return whole;  // 100% of the viewport around the instance
  };
  w = pick("width", LengthAxis::X, ctx.viewportWidth);
  h = pick("height", LengthAxis::Y, ctx.viewportHeight);
}

namespace {

// The "use" elements an instance of ref holds: those in its subtree and,
// following every "use" into what it refers to, in theirs; each element
// visited once.
std::unordered_set<const Node*> uses_held(const Ctx& ctx, const Node& ref) {
  std::unordered_set<const Node*> uses, seen;
  std::vector<const Node*> stack{&ref};
  int64_t budget = kMaxUseInstances;
  while (!stack.empty() && --budget > 0) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
    if (n->tag == kTagUse) {
      uses.insert(n);
      if (const Node* target = href_target(ctx, *n)) stack.push_back(target);
    }
  }
  return uses;
}

}  // namespace

bool use_is_recursive(const Ctx& ctx, const Node& use, const Node& ref) {
  if (!ctx.usesHeld) return uses_held(ctx, ref).count(&use) != 0;
  auto it = ctx.usesHeld->find(&ref);
  if (it == ctx.usesHeld->end()) it = ctx.usesHeld->emplace(&ref, uses_held(ctx, ref)).first;
  return it->second.count(&use) != 0;
}

void draw_use(Ctx& ctx, const Node& use, const Style& parent, const Mat3& M, int depth) {
  if (depth > 31) return;
  struct SavedSel {
    Ctx& c;
    const std::unordered_set<uint64_t>* set;
    int mode;
    const PaintIntervals* iv;
    ~SavedSel() {
      c.nodeSet = set;
      c.nodeMode = mode;
      c.paintIntervals = iv;
    }
  } saved{ctx, ctx.nodeSet, ctx.nodeMode, ctx.paintIntervals};
  ctx.nodeSet = nullptr;
  ctx.nodeMode = 0;
  ctx.paintIntervals = nullptr;
  const Node* ref = href_target(ctx, use);
  if (!ref) {
    ctx.result->add_unsupported("use-unresolved");
    return;
  }
  // A use whose instance would hold itself (it refers to an ancestor, or to
  // content whose uses lead back to it) draws nothing: the recursion is cut
  // there and the rest draws.
  if (use_is_recursive(ctx, use, *ref)) {
    ctx.result->add_unsupported("use-recursive");
    return;
  }
  // A symbol or viewport whose viewBox has no width or height renders
  // nothing.
  if ((ref->tag == kTagSvg || lower_ascii(local_name(ref->name)) == "symbol") && viewbox_disables(*ref)) return;
  // A nested svg not displayed has no instance either (display does not
  // apply to a symbol, which is only ever drawn through its uses).
  if (ref->tag == kTagSvg && is_display_none(*ref)) return;
  // Instances multiply (several uses of an ancestor, or chains of uses of
  // uses): bound their number per draw, and much tighter inside cycles.
  bool cyclic = std::find(ctx.useChain.begin(), ctx.useChain.end(), ref) != ctx.useChain.end();
  if (ctx.useBudget <= 0 || (cyclic && ctx.cyclicUseBudget <= 0)) {
    ctx.result->add_unsupported("use-limit");
    return;
  }
  --ctx.useBudget;
  if (cyclic) --ctx.cyclicUseBudget;
  ctx.useChain.push_back(ref);
  ctx.useElements.push_back(&use);
  struct PopChain {
    std::vector<const Node*>& chain;
    std::vector<const Node*>& uses;
    ~PopChain() {
      chain.pop_back();
      uses.pop_back();
    }
  } popChain{ctx.useChain, ctx.useElements};
  Style us = resolve_style(parent, use, length_basis(ctx));
  LengthBasis ub = length_basis(ctx, us.fontSize);
  double x = attr_length(use, "x", LengthAxis::X, ub, 0), y = attr_length(use, "y", LengthAxis::Y, ub, 0);
  Mat3 M1 = affine_multiply(M, Mat3::translate(x, y));
  if (ref->tag == kTagSvg || lower_ascii(local_name(ref->name)) == "symbol") {
    double w, h;
    instance_size(ctx, use, *ref, w, h);
    if (w < 0 || h < 0) return;
  }
  gfx::Canvas& cv = *ctx.canvas;
  int sc = cv.save();
  // The instance composites like a group: the use element's own clip path,
  // opacity and mask hold for everything it draws.
  const Node* clip = clip_path_of(ctx, use);
  bool wantsMask = !ctx.wireframe && attr_set_not_none(use, "mask");
  Rect box;
  bool viewport = ref->tag == kTagSvg || lower_ascii(local_name(ref->name)) == "symbol";
  // x and y translate the use element itself: the clip path, mask and
  // filter of a use of an element lie in the translated space, as the
  // element does, and so do those of a use of a nested svg or of a symbol
  // that does not clip its content. A clipping symbol's instance is placed
  // at x and y inside the use's own space, where its effects stay.
  const bool effectsMove =
      !viewport || ref->tag == kTagSvg ||
      lname_in(overflow_of(ctx, *ref, &use), {"visible", "auto"});
  if (effectsMove) cv.translate(x, y);
  // The instance's "context-fill" and "context-stroke" are the use element's
  // own paints (its context paints taken from the context around it); a
  // paint server among them is laid out on the instance's box.
  Style taken;
  if (us.fillContext || us.strokeContext) {
    taken = us;
    take_context_paints(ctx, taken);
  }
  const Style& paints = us.fillContext || us.strokeContext ? taken : us;
  const bool serverPaint = (!paints.fillNone && !paints.fillRef.empty() && !paints.fillSpace) ||
                           (!paints.strokeNone && !paints.strokeRef.empty() && !paints.strokeSpace);
  // The filter of a use of a symbol or viewport holds for the instance, with
  // the box of its content as placed (any other use filters the element it
  // draws, below).
  const bool viewportFilter = viewport && !ctx.wireframe && attr_set_not_none(use, "filter");
  if ((clip || wantsMask || serverPaint || viewportFilter) && viewport) {
    // The box of the symbol's content as the instance places it.
    double w, h;
    instance_size(ctx, use, *ref, w, h);
    LengthBasis rb = length_basis(ctx);
    // (In the use's own space, or in the space moved by x and y.)
    const double ox = effectsMove ? 0 : x, oy = effectsMove ? 0 : y;
    Mat3 m = Mat3::translate(ox + attr_length(*ref, "x", LengthAxis::X, rb, 0), oy + attr_length(*ref, "y", LengthAxis::Y, rb, 0));
    double vb[4];
    if (w > 0 && h > 0 && read_viewbox(*ref, vb))
      m = affine_multiply(m, viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                                         parse_preserve_aspect_ratio(ref->attr("preserveAspectRatio"))));
    for (const Node& c : ref->children)
      if (c.is_element()) subtree_shape_bounds(c, affine_multiply(m, own_transform(ctx, c)), box, length_basis(ctx));
  } else if (clip || wantsMask || serverPaint) {
    subtree_shape_bounds(*ref, own_transform(ctx, *ref), box, length_basis(ctx));
  }
  struct RestoreContextPaints {
    Ctx& c;
    std::shared_ptr<const ContextPaints> saved;
    ~RestoreContextPaints() { c.contextPaints = std::move(saved); }
  } restorePaints{ctx, ctx.contextPaints};
  std::shared_ptr<const ContextPaints> instancePaints = context_paints_of(paints, box, cv.getTotalMatrix());
  if (clip) {
    applyClip(ctx, *clip, box);
    ++ctx.result->clipsApplied;
  }
  double uo = ctx.knockoutPass ? 1 : element_opacity(ctx, use);
  if (!ctx.wireframe && uo < 1) {
    Rect b;
    gfx::Rect bounds;
    const bool bounded = drawing_bounds(ctx, use, parent, true, b);
    // The bounds are in the use element's parent's space, before x and y.
    if (bounded && effectsMove && !b.empty()) b = Rect{b.xmin - x, b.ymin - y, b.xmax - x, b.ymax - y};
    if (bounded) bounds = layer_rect(b);
    cv.saveLayerAlphaf(bounded ? &bounds : nullptr, std::lround(uo * 255) / 255.0);
    ++ctx.result->layersSaved;
  }
  int maskLayers = wantsMask ? begin_mask(ctx, use, box) : 0;
  const bool viewportFiltered = viewportFilter && push_filter_layer(ctx, use, box);
  ctx.contextPaints = std::move(instancePaints);
  // What the instance draws is drawn again for every use of it.
  struct RestoreRepeated {
    Ctx& c;
    bool saved;
    ~RestoreRepeated() { c.repeatedContent = saved; }
  } restoreRepeated{ctx, ctx.repeatedContent};
  ctx.repeatedContent = true;
  int inner = cv.save();
  if (!effectsMove) cv.translate(x, y);
  bool cull = ctx.cullEnabled;
  ViewportScope vs{ctx};
  if (viewport) {
    double w, h;
    instance_size(ctx, use, *ref, w, h);
    // The instanced viewport keeps its own position inside the instance.
    LengthBasis rb = length_basis(ctx);
    double rx = attr_length(*ref, "x", LengthAxis::X, rb, 0), ry = attr_length(*ref, "y", LengthAxis::Y, rb, 0);
    if (rx != 0 || ry != 0) {
      cv.translate(rx, ry);
      M1 = affine_multiply(M1, Mat3::translate(rx, ry));
    }
    const std::string ov = overflow_of(ctx, *ref, &use);
    const bool clipped = w > 0 && h > 0 && ov != "auto" && ov != "visible";
    // The instanced element's own filter is not cut at its viewport: what
    // the filter draws is (as for the element drawn where it stands).
    const bool clipInFilter = clipped && !ctx.wireframe && !effect_property(*ref, "filter").empty();
    if (clipped && !clipInFilter) clip_to_viewport(cv, gfx::Rect::LTRB(0, 0, w, h));
    Mat3 M2 = M1;
    double vb[4];
    bool hasVb = w > 0 && h > 0 && read_viewbox(*ref, vb);
    Mat3 fit;
    if (hasVb) {
      fit = viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h, parse_preserve_aspect_ratio(ref->attr("preserveAspectRatio")));
      cv.concat(to_skmatrix(fit));
      M2 = affine_multiply(M1, fit);
    }
    if (clipInFilter && fit.a != 0 && fit.d != 0) {
      ctx.viewportClipPending = true;
      ctx.viewportClip = gfx::Rect::LTRB(float(-fit.e / fit.a), float(-fit.f / fit.d), float((w - fit.e) / fit.a),
                                         float((h - fit.f) / fit.d)).sorted();
    }
    vs.enter(hasVb ? vb[2] : w, hasVb ? vb[3] : h);
    Style rs = resolve_style(us, *ref, length_basis(ctx));
    // The instance composites as the element would where it stands: its own
    // opacity, clip path, mask and filter hold for its content.
    ctx.cullEnabled = false;
    draw_group(ctx, *ref, rs, M2, depth + 1);
    ctx.viewportClipPending = false;
    ctx.cullEnabled = cull;
  } else {
    bool filterPushed = false;
    if (attr_set_not_none(use, "filter")) {
      Rect box;
      subtree_shape_bounds(*ref, own_transform(ctx, *ref), box, length_basis(ctx));
      filterPushed = push_filter_layer(ctx, use, box);
    }
    ctx.cullEnabled = false;
    draw_node(ctx, *ref, us, M1, depth + 1);
    ctx.cullEnabled = cull;
    if (filterPushed) cv.restore();
  }
  cv.restoreToCount(inner);
  if (viewportFiltered) cv.restore();
  ctx.contextPaints = restorePaints.saved;
  end_mask(ctx, maskLayers);
  cv.restoreToCount(sc);
  ++ctx.result->usesDrawn;
}

// ---- the renderer ----------------------------------------------------------------------

SceneRenderer::SceneRenderer(Scene* s)
    : scene(s),
      pathCache(std::make_unique<PathCache>()),
      imageCache(std::make_unique<ImageCache>()),
      meshCache(std::make_unique<MeshCache>()),
      localBoundsCache(std::make_unique<LocalBoundsCache>()),
      textCache(std::make_unique<TextCache>()) {}

SceneRenderer::~SceneRenderer() = default;

const IdMap& SceneRenderer::shared_ids() const {
  const Node& root = scene->root();
  if (!ids_ || idsScene_ != scene || idsRoot_ != &root || idsStructure_ != scene->structure_revision()) {
    if (!ids_) ids_ = std::make_unique<IdMap>();
    IdMap& m = *ids_;
    build_id_map(root, m);
    // Copies of the ids, so that rewriting an element's attributes (which
    // may move its values) leaves the keys in place.
    m.keys.clear();
    m.keys.reserve(m.entries.size());
    m.idOf.clear();
    m.idOf.reserve(m.entries.size());
    for (auto& e : m.entries) {
      m.keys.emplace_back(e.first);
      e.first = m.keys.back();
      m.idOf.emplace(e.second, e.first);
    }
    idsScene_ = scene;
    idsRoot_ = &root;
    idsStructure_ = scene->structure_revision();
  }
  return *ids_;
}

DrawResult SceneRenderer::draw(gfx::Canvas* canvas, const std::unordered_set<uint64_t>* nodeSet, int nodeMode,
                               const Rect& world, const PaintIntervals* paintIntervals, int32_t paintFrom,
                               int32_t paintTo) {
  return draw(canvas, world, nodeSet, nodeMode, paintIntervals, paintFrom, paintTo);
}

namespace {

// One draw call's context and the caches it lives on.
struct DrawFrame {
  WorldBoundsCache worldCache;
  LayerBoundsCache layerCache;
  std::unordered_map<const Node*, std::pair<bool, bool>> clipProps;
  std::unordered_map<const Node*, std::unordered_set<const Node*>> usesHeld;
  std::unordered_map<const Node*, uint32_t> inheritedColors;
  GradientShaderCache gradientShaders;
  std::unordered_map<const Node*, double> fontSizes;
  Ctx ctx;
  Style rootStyle;
  Mat3 rootTransform;

  DrawFrame(const SceneRenderer& r, gfx::Canvas* canvas, DrawResult* result, const Node& root) {
    ctx.canvas = canvas;
    ctx.result = result;
    ctx.ids = &r.shared_ids();
    ctx.pathCache = r.pathCache.get();
    ctx.imageCache = r.imageCache.get();
    ctx.meshCache = r.meshCache.get();
    ctx.localBoundsCache = r.localBoundsCache.get();
    ctx.textCache = r.textCache.get();
    ctx.baseDir = &r.baseDir;
    ctx.placedGraphics = r.placedGraphics;
    ctx.pdfOutput = r.pdfOutput;
    ctx.wireframe = r.wireframe;
    ctx.wireframeWidth = r.wireframeWidth;
    ctx.strokeUnit = r.strokeUnit;
    ctx.doubleTextFill = r.doubleTextFill;
    ctx.contextPaints = r.contextPaints;
    ctx.repeatedContent = r.repeatedContent;
    ctx.gpuMesh = r.gpuMesh;
    ctx.quality = r.quality;
    ctx.markElements = r.markElements;
    ctx.root = &r.scene->root();
    ctx.useBudget = kMaxUseInstances;
    ctx.cyclicUseBudget = kMaxCyclicUseInstances;
    ctx.maskBudget = kMaxMaskApplications;
    ctx.patternBudget = kMaxPatternTiles;
    if (!r.recolorNids.empty() && r.recolorFn) {
      ctx.recolorNids = &r.recolorNids;
      ctx.recolorFn = &r.recolorFn;
    }
    // A viewBox without a positive width and height is no viewBox: the
    // width and height give the percentages their basis.
    double vb[4];
    if (read_viewbox(root, vb)) {
      ctx.viewportWidth = vb[2];
      ctx.viewportHeight = vb[3];
    } else {
      ctx.viewportWidth = node_width(root, 0);
      ctx.viewportHeight = node_height(root, 0);
    }
    ctx.rootViewportWidth = ctx.viewportWidth;
    ctx.rootViewportHeight = ctx.viewportHeight;
    ctx.layerBoundsCache = &layerCache;
    ctx.clipPropsCache = &clipProps;
    ctx.usesHeld = &usesHeld;
    ctx.inheritedColors = &inheritedColors;
    ctx.gradientShaders = &gradientShaders;
    ctx.fontSizes = &fontSizes;
    rootTransform = own_transform(ctx, root);
    rootStyle = resolve_style(Style{}, root, length_basis(ctx));
    ctx.rootFontSize = rootStyle.fontSize;
  }
  // Clips and culls to world (unless it is empty), as a draw of world does.
  void cullTo(const Rect& world, bool culling) {
    if (world.empty()) return;
    ctx.canvas->clipRect(gfx::Rect::LTRB(float(world.xmin), float(world.ymin), float(world.xmax), float(world.ymax)),
                         false);
    if (culling) {
      ctx.cullRect = &world;
      ctx.worldBoundsCache = &worldCache;
    }
  }
};

}  // namespace

namespace {

// The root's CSS background colour (a declaration of its style, which a
// sheet's rule for it is written into) fills its viewport under the drawing:
// the viewBox, or the width and height without one.
void draw_root_background(Ctx& ctx, const Node& root) {
  const std::string& st = root.attr("style");
  if (st.empty()) return;
  const StyleDecls d = parse_style_declarations(st);
  auto it = d.find("background-color");
  uint32_t c = 0;
  if (it == d.end() || !parse_color(it->second, c) || (c >> 24) == 0) return;
  std::vector<double> vb = parse_number_list(root.attr("viewBox"));
  Rect box = vb.size() == 4 && vb[2] > 0 && vb[3] > 0 ? Rect{vb[0], vb[1], vb[0] + vb[2], vb[1] + vb[3]}
                                                       : Rect{0, 0, ctx.viewportWidth, ctx.viewportHeight};
  if (box.empty()) return;
  gfx::Paint p;
  p.setColor(c);
  ctx.canvas->drawRect(gfx::Rect::LTRB(float(box.xmin), float(box.ymin), float(box.xmax), float(box.ymax)), p);
}

}  // namespace

DrawResult SceneRenderer::draw(gfx::Canvas* canvas, const Rect& world, const std::unordered_set<uint64_t>* nodeSet,
                               int nodeMode, const PaintIntervals* paintIntervals, int32_t paintFrom,
                               int32_t paintTo) {
  DrawResult result;
  if (!canvas || !scene) return result;
  const Node* root = findSvgRoot(scene->root());
  if (!root) return result;
  bool full = nodeMode == 0 && !paintIntervals;
  int sc = canvas->save();
  DrawFrame f(*this, canvas, &result, *root);
  Ctx& ctx = f.ctx;
  if (track_) {
    full = false;
    ctx.drawnBounds = &track_->bounds;
    ctx.drawnFlags = &track_->flags;
  } else if (full) {
    ++fullDraws;
    drawnBounds.clear();
    drawnFlags.clear();
    ctx.drawnBounds = &drawnBounds;
    ctx.drawnFlags = &drawnFlags;
    ctx.splitGroup = splitGroup_;
    ctx.splitChildren = splitChildren_;
  }
  ctx.nodeSet = nodeSet;
  ctx.nodeMode = nodeMode;
  ctx.paintIntervals = paintIntervals;
  ctx.paintFrom = paintFrom;
  ctx.paintTo = paintTo;
  f.cullTo(world, culling);
  if (!f.rootTransform.is_identity()) canvas->concat(to_skmatrix(f.rootTransform));
  // The root composites as a group: its own "display", filter, clip path,
  // opacity and mask hold for the whole drawing (it is not counted as a
  // group). A viewBox of zero width or height shows nothing, as on any
  // viewport.
  if (!is_display_none(*root) && !viewbox_disables(*root)) {
    if (nodeMode == 0 && !paintIntervals) draw_root_background(ctx, *root);
    draw_group(ctx, *root, f.rootStyle, f.rootTransform, 0);
    --result.groupsDrawn;
  }
  canvas->restoreToCount(sc);
  if (full) {
    hasDrawn = true;
    note_every_plain_defs();
    followsBox_ = std::any_of(drawnFlags.begin(), drawnFlags.end(),
                              [](const auto& f) { return (f.second & kDrawnFollowsBox) != 0; });
    drawnAreaLimited = ctx.cullRect != nullptr;
    drawnArea = drawnAreaLimited ? world : Rect{};
    // Where the elements edited since the last full draw land now.
    if (!pendingDirty.empty()) {
      for (uint64_t nid : pendingDirty) add_drawn_to_dirty(nid);
      pendingDirty.clear();
      limit_dirty_area();
    }
  }
  return result;
}

namespace {

// Whether the element composites what it holds as one: a filter, clip, mask,
// opacity or blend mode of its own.
bool composites_its_content(const Node& el) {
  gfx::BlendMode mode;
  return attr_set_not_none(el, "filter") || attr_set_not_none(el, "clip-path") || attr_set_not_none(el, "mask") ||
         element_opacity(el) < 1 || blend_mode_of(el, mode) || isolates_its_content(el);
}

// Whether what a group draws around its children (layer bounds, clip boxes,
// filter regions) or which children draw depends on them: then an edit of a
// child is recorded with the whole group. Only plain groups and links draw
// nothing of their own.
bool frames_its_content(const Node& el) {
  const bool plain = el.tag == kTagG || el.tag == kTagSvg ||
                     (el.tag == kTagOther && lower_ascii(local_name(el.name)) == "a");
  if (!plain || el.tag == kTagSvg) return true;
  if (composites_its_content(el) || has_unbounded_effects(el) || is_drawn_elsewhere(el)) return true;
  return !el.attr("data-vxm-knockout").empty() || !el.attr("data-knockout").empty();
}

}  // namespace

namespace {

// An element recorded in place of edited ones, with the plain groups above
// it (below the root, outermost first).
struct EditPick {
  const Node* node;
  std::vector<const Node*> above;
};

// Records one pick as a full draw of world would, into f's canvas.
void record_pick(DrawFrame& f, const EditPick& p, const Rect& world, bool culling) {
  Ctx& ctx = f.ctx;
  gfx::Canvas* canvas = ctx.canvas;
  const int sc = canvas->save();
  f.cullTo(world, culling);
  Mat3 P = f.rootTransform;
  Style style = f.rootStyle;
  for (const Node* a : p.above) {
    style = resolve_style(style, *a, length_basis(ctx));
    P = affine_multiply(P, own_transform(ctx, *a));
  }
  if (!P.is_identity()) canvas->concat(to_skmatrix(P));
  ctx.treeDepth = int(p.above.size());
  draw_node(ctx, *p.node, style, P, 0);
  ctx.treeDepth = 0;
  canvas->restoreToCount(sc);
}

// Whether the element and its subtree draw only with what a draw on a
// thread of its own may touch: groups and shapes, painted with colours and
// gradients, clipped by clip paths of shapes; nothing drawn from elsewhere
// (uses, markers, patterns, masks, filters), no text, images or placed
// graphics, whose drawers share state. Counts its elements into *count.
bool draws_apart(const Node& el, const IdMap& ids, bool subtree, int depth, size_t* count) {
  if (!el.is_element()) return true;
  if (depth > 32) return false;
  switch (el.tag) {
    case kTagSvg:
    case kTagG:
    case kTagPath:
    case kTagRect:
    case kTagCircle:
    case kTagEllipse:
    case kTagLine:
    case kTagPolyline:
    case kTagPolygon:
    case kTagClipPath:
      break;
    // Never drawn where they stand.
    case kTagDefs:
    case kTagLinearGradient:
    case kTagRadialGradient:
    case kTagStop:
      return true;
    case kTagOther: {
      const std::string name = lower_ascii(local_name(el.name));
      return name == "title" || name == "desc" || name == "metadata";
    }
    default:
      return false;
  }
  ++*count;
  for (const Attr& a : el.attrs) {
    const std::string_view name = a.name, value = a.value;
    if (name == "filter" || name == "mask" || name.starts_with("marker") || name.starts_with("data-vxm-placed"))
      return false;
    if (name == "style" && (value.find("filter") != std::string_view::npos ||
                            value.find("mask") != std::string_view::npos ||
                            value.find("marker") != std::string_view::npos))
      return false;
    // Every reference goes to a gradient, or to a clip path of shapes.
    for (size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 4)) {
      size_t b = at + 4, e = value.find(')', b);
      if (e == std::string_view::npos) return false;
      std::string_view ref = value.substr(b, e - b);
      while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\'' || ref.front() == '"')) ref.remove_prefix(1);
      while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\'' || ref.back() == '"')) ref.remove_suffix(1);
      if (ref.empty() || ref.front() != '#') return false;
      const Node* target = ids.find(ref.substr(1));
      if (!target) continue;  // a missing reference paints nothing, as it does anywhere
      if (target->tag == kTagLinearGradient || target->tag == kTagRadialGradient) continue;
      if (target->tag != kTagClipPath || !draws_apart(*target, ids, true, depth + 1, count)) return false;
    }
  }
  if (subtree)
    for (const Node& c : el.children)
      if (!draws_apart(c, ids, true, depth + 1, count)) return false;
  return true;
}

// Calls take(k) for every k below runs, on up to threads threads, this one
// among them, each run taken by the first thread free for it; returns when
// every run is done. With fewer threads than asked (the system gives none),
// those there are take the runs left.
template <class Take>
void take_runs_on_threads(size_t runs, int threads, const Take& take) {
  std::atomic<size_t> next{0};
  auto takeRuns = [&] {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < runs;) take(k);
  };
  struct Helpers {
    std::vector<std::thread> threads;
    ~Helpers() {
      for (std::thread& h : threads) h.join();
    }
  } helpers;
  try {
    for (size_t k = 1; k < std::min(runs, size_t(std::max(threads, 1))); ++k) helpers.threads.emplace_back(takeRuns);
  } catch (const std::system_error&) {
  }
  takeRuns();
}

// Of each element child of group: whether draws_apart(child, ids, true, 0,
// &weight) holds, and that weight, asked on up to threads threads (the
// subtrees are only read). A plain group among fewer children than threads
// (a layer) is asked of itself and of each of its children apart, which is
// what the walk of its subtree answers.
struct ChildrenWeighed {
  std::vector<const Node*> children;
  std::vector<char> apart;
  std::vector<size_t> weight;
  // Of a child so asked, what its children answered (else null).
  std::vector<std::unique_ptr<ChildrenWeighed>> layer;
};

// Elements a drawing holds, per element of a run, from which it is weighed on threads.
constexpr size_t kWeighApartRuns = 16;

ChildrenWeighed weigh_children(const Node& group, const IdMap& ids, int threads) {
  ChildrenWeighed out;
  for (const Node& c : group.children)
    if (c.is_element()) out.children.push_back(&c);
  const size_t n = out.children.size();
  out.apart.assign(n, 1);
  out.weight.assign(n, 0);
  out.layer.resize(n);
  struct Ask {
    const Node* node;
    size_t child;
    bool subtree;
    int depth;
  };
  std::vector<Ask> asks;
  constexpr size_t kLayerChildrenMin = 64;
  for (size_t i = 0; i < n; ++i) {
    const Node& c = *out.children[i];
    size_t grand = 0;
    if (threads > 1 && n < size_t(threads) && c.tag == kTagG)
      for (const Node& g : c.children) grand += g.is_element();
    if (grand < kLayerChildrenMin) {
      asks.push_back({&c, i, true, 0});
      continue;
    }
    asks.push_back({&c, i, false, 0});
    for (const Node& g : c.children)
      if (g.is_element()) asks.push_back({&g, i, true, 1});
  }
  std::vector<char> ok(asks.size(), 1);
  std::vector<size_t> counted(asks.size(), 0);
  // Runs of consecutive asks, a few a thread.
  constexpr size_t kAsksPerRun = 8;
  const size_t runs = threads > 1 ? std::min((asks.size() + kAsksPerRun - 1) / kAsksPerRun, 4 * size_t(threads)) : 1;
  const size_t per = runs ? (asks.size() + runs - 1) / std::max<size_t>(runs, 1) : 0;
  auto askRun = [&](size_t k) {
    for (size_t a = k * per; a < std::min(asks.size(), (k + 1) * per); ++a)
      ok[a] = draws_apart(*asks[a].node, ids, asks[a].subtree, asks[a].depth, &counted[a]);
  };
  if (runs > 1)
    take_runs_on_threads(runs, threads, askRun);
  else
    askRun(0);
  for (size_t a = 0; a < asks.size(); ++a) {
    const size_t i = asks[a].child;
    out.apart[i] = out.apart[i] && ok[a];
    out.weight[i] += counted[a];
    if (asks[a].depth == 0) continue;
    if (!out.layer[i]) out.layer[i] = std::make_unique<ChildrenWeighed>();
    ChildrenWeighed& inner = *out.layer[i];
    inner.children.push_back(asks[a].node);
    inner.apart.push_back(ok[a]);
    inner.weight.push_back(counted[a]);
    inner.layer.emplace_back();
  }
  return out;
}

// Where each of about runs runs of about equal weight begins, in order, and
// after them the count of items: a few runs a thread (runs of unequal cost
// and threads the system holds back then even out), at most one an item.
// The path and box caches of a run drawn on a thread of its own: the
// renderer's caches are only read while the runs go, what they lack is kept
// here and taken into them after. The image, mesh, text and placed-graphic
// caches are left out (the elements drawn apart use none of them).
struct RunCaches {
  PathCache paths;
  LocalBoundsCache boxes;

  void use(Ctx& ctx, const PathCache* sharedPaths, const LocalBoundsCache* sharedBoxes) {
    ctx.sharedPathCache = sharedPaths;
    ctx.sharedLocalBoundsCache = sharedBoxes;
    ctx.pathCache = sharedPaths ? &paths : nullptr;
    ctx.localBoundsCache = sharedBoxes ? &boxes : nullptr;
    ctx.imageCache = nullptr;
    ctx.meshCache = nullptr;
    ctx.textCache = nullptr;
    ctx.placedGraphics = nullptr;
  }
  void keep_in(PathCache* sharedPaths, LocalBoundsCache* sharedBoxes) {
    if (sharedPaths)
      for (auto& [nid, path] : paths) sharedPaths->try_emplace(nid, std::move(path));
    if (sharedBoxes)
      for (auto& [nid, box] : boxes) sharedBoxes->try_emplace(nid, box);
  }
};

std::vector<size_t> equal_weight_runs(const std::vector<size_t>& weight, size_t total, size_t perRun, int threads) {
  constexpr size_t kRunsPerThread = 3;
  const size_t runs = std::clamp<size_t>(total / std::max<size_t>(perRun, 1), 1,
                                         std::min<size_t>(kRunsPerThread * size_t(std::max(threads, 1)),
                                                          std::max<size_t>(weight.size(), 1)));
  std::vector<size_t> firstOf{0};
  for (size_t i = 0, acc = 0; i < weight.size() && firstOf.size() < runs; ++i) {
    acc += weight[i];
    if (acc * runs >= total * firstOf.size() && i + 1 < weight.size()) firstOf.push_back(i + 1);
  }
  firstOf.push_back(weight.size());
  return firstOf;
}

}  // namespace

bool SceneRenderer::record_edited(gfx::Canvas* canvas, const Rect& world, EditRecording* out, size_t most) {
  return record_edits(canvas, nullptr, world, out, most, 1);
}

bool SceneRenderer::record_edited_apart(const gfx::Rect& cull, const Rect& world, EditRecording* out, size_t most,
                                        int threads) {
  return record_edits(nullptr, &cull, world, out, most, threads);
}

bool SceneRenderer::record_edits(gfx::Canvas* canvas, const gfx::Rect* cull, const Rect& world, EditRecording* out,
                                 size_t most, int threads) {
  *out = EditRecording{};
  if ((!canvas && !cull) || !scene || !hasDrawn || dirtyUnknown || !recolorNids.empty()) return false;
  if (pendingDirty.empty()) {
    if (cull) {
      gfx::PictureRecorder rec;
      rec.beginRecording(*cull);
      out->pictures.push_back(rec.finishRecordingAsPicture());
    }
    return true;
  }
  // Edits of many more elements than that are taken as too many, however
  // they nest; up to that, many edits inside a few groups are recorded by
  // their groups (below).
  if (pendingDirty.size() > kLiftedEditsPerSplice * most) return false;
  const Node* root = findSvgRoot(scene->root());
  if (!root || is_display_none(*root) || viewbox_disables(*root)) return false;
  // The root's own compositing depends on everything it holds.
  if (composites_its_content(*root)) return false;
  // For each edited element, the element recorded in its place: its
  // outermost ancestor that frames its content, else itself; and the plain
  // groups above that one.
  std::vector<EditPick> picks;
  std::vector<uint64_t> edited;
  std::vector<const Node*> chain;
  // The groups above many edited elements (a moved selection of groups) are
  // asked once each.
  std::unordered_map<const Node*, bool> frames;
  auto framesContent = [&](const Node* n) {
    const auto [it, fresh] = frames.try_emplace(n, false);
    if (fresh) it->second = frames_its_content(*n);
    return it->second;
  };
  // What the ancestors answer is the same for every edited child of one
  // parent (the members of a moved group): asked once per parent. pick:
  // the outermost ancestor below the root that frames its content (null:
  // the element itself); above: the plain groups over the pick.
  struct ParentPick {
    const Node* pick = nullptr;
    std::vector<const Node*> above;
  };
  std::unordered_map<const Node*, ParentPick> byParent;
  for (uint64_t nid : pendingDirty) {
    const Node* parent = nullptr;
    const Node* n = scene->find_with_parent(nid, &parent);
    if (!n) continue;  // gone from the tree: its parent, also edited, tells
    auto known = parent ? byParent.find(parent) : byParent.end();
    if (known == byParent.end()) {
      if (!scene->node_chain(nid, chain)) return false;
      size_t r = 0;
      while (r < chain.size() && chain[r] != root) ++r;
      if (r + 1 >= chain.size()) return false;  // the root itself, or outside it
      size_t pick = chain.size() - 1;
      for (size_t i = r + 1; i + 1 < chain.size(); ++i)
        if (framesContent(chain[i])) {
          pick = i;
          break;
        }
      if (chain[pick]->nid == 0) return false;
      edited.push_back(nid);
      picks.push_back({chain[pick], std::vector<const Node*>(chain.begin() + long(r) + 1, chain.begin() + long(pick))});
      if (chain.back() == n && chain.size() >= 2 && chain[chain.size() - 2] == parent)
        byParent.emplace(parent, ParentPick{pick + 1 == chain.size() ? nullptr : chain[pick], picks.back().above});
      continue;
    }
    const Node* pick = known->second.pick ? known->second.pick : n;
    if (pick->nid == 0) return false;
    edited.push_back(nid);
    picks.push_back({pick, known->second.above});
  }
  // One recording for a pick another pick holds.
  std::unordered_set<const Node*> picked;
  for (const EditPick& p : picks) picked.insert(p.node);
  // More picks than may be spliced (a move of a selection of groups edits
  // every element they hold): the deepest are recorded by the plain group
  // they lie in, a level at a time, until they are few enough. A group
  // recorded in its place makes the calls of its elements recorded in theirs.
  while (picked.size() > most) {
    size_t deepest = 0;
    for (const EditPick& p : picks)
      if (!p.above.empty() && p.above.back()->nid != 0) deepest = std::max(deepest, p.above.size());
    if (deepest == 0) return false;
    for (EditPick& p : picks)
      if (p.above.size() == deepest && p.above.back()->nid != 0) {
        p.node = p.above.back();
        p.above.pop_back();
      }
    picked.clear();
    for (const EditPick& p : picks) picked.insert(p.node);
  }
  std::vector<EditPick> kept;
  std::unordered_set<const Node*> recorded;
  for (const EditPick& p : picks) {
    bool held = !recorded.insert(p.node).second;
    for (const Node* a : p.above) held = held || picked.count(a) != 0;
    if (!held) kept.push_back(p);
  }
  if (kept.size() > most) return false;
  // Recorded on threads of their own, in runs of picks each into a picture
  // of its own, when every pick draws apart (else on this thread, in one).
  // Each run is recorded as the picks would be one after the other: the
  // same calls for each, in the same state.
  const IdMap& ids = shared_ids();  // made here, only read by the threads
  std::vector<size_t> weight(kept.size(), 0);
  size_t total = 0;
  bool apart = cull && threads > 1 && kept.size() > 1 && draws_apart(*root, ids, false, 0, &total);
  size_t aboveCount = 0;
  // The groups above the picks (mostly the same few) are asked once each;
  // the picks' subtrees, read only, on the threads when there are many.
  std::unordered_map<const Node*, bool> aboveApart;
  for (size_t i = 0; apart && i < kept.size(); ++i)
    for (const Node* a : kept[i].above) {
      const auto [it, fresh] = aboveApart.try_emplace(a, false);
      if (fresh) it->second = draws_apart(*a, ids, false, 0, &aboveCount);
      apart = apart && it->second;
    }
  if (apart) {
    std::vector<char> ok(kept.size(), 0);
    auto ask = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) ok[i] = draws_apart(*kept[i].node, ids, true, 0, &weight[i]);
    };
    constexpr size_t kAskApartMin = 16;
    const size_t askers = kept.size() >= kAskApartMin ? std::min<size_t>(size_t(threads), kept.size()) : 1;
    const size_t chunk = (kept.size() + askers - 1) / askers;
    {
      struct Helpers {
        std::vector<std::thread> threads;
        ~Helpers() {
          for (std::thread& h : threads) h.join();
        }
      } helpers;
      size_t from = chunk;
      try {
        for (; from < kept.size(); from += chunk) helpers.threads.emplace_back(ask, from, std::min(kept.size(), from + chunk));
      } catch (const std::system_error&) {
        // Fewer threads: the chunks left are asked here.
      }
      ask(0, std::min(kept.size(), chunk));
      if (from < kept.size()) ask(from, kept.size());
    }
    for (size_t i = 0; i < kept.size(); ++i) {
      apart = apart && ok[i];
      total += weight[i];
    }
  }
  // Runs of about equal weight, in the picks' order (clipped or faded
  // groups cost more than their weight); one run when not apart.
  const std::vector<size_t> firstOf =
      apart ? equal_weight_runs(weight, total, recordApartElements, threads) : std::vector<size_t>{0, kept.size()};
  const size_t runs = firstOf.size() - 1;
  struct Run {
    gfx::PictureRecorder rec;
    DrawResult result;
    Track t;
    RunCaches caches;
    std::unique_ptr<DrawFrame> frame;
    gfx::PictureRef picture;
  };
  std::vector<Run> run(runs);
  for (size_t k = 0; k < runs; ++k) {
    Run& u = run[k];
    gfx::Canvas* c = cull ? u.rec.beginRecording(*cull) : canvas;
    u.frame = std::make_unique<DrawFrame>(*this, c, &u.result, *root);
    Ctx& ctx = u.frame->ctx;
    ctx.markElements = true;
    ctx.drawnBounds = &u.t.bounds;
    ctx.drawnFlags = &u.t.flags;
    if (runs > 1) u.caches.use(ctx, pathCache.get(), localBoundsCache.get());
  }
  // A run's picture is finished, and its frame's caches freed, by the
  // thread that recorded it: the calling thread is left only the merge.
  auto recordRun = [&](size_t k) {
    Run& u = run[k];
    for (size_t i = firstOf[k]; i < firstOf[k + 1]; ++i) record_pick(*u.frame, kept[i], world, culling);
    u.frame.reset();
    if (cull) u.picture = u.rec.finishRecordingAsPicture();
  };
  if (runs > 1) {
    ++recordedApart;
    take_runs_on_threads(runs, threads, recordRun);
  } else {
    recordRun(0);
  }
  Track t;
  for (size_t k = 0; k < runs; ++k) {
    Run& u = run[k];
    for (auto& [nid, box] : u.t.bounds) t.bounds[nid] = box;
    for (const auto& [nid, f] : u.t.flags) t.flags[nid] |= f;
    if (runs > 1) u.caches.keep_in(pathCache.get(), localBoundsCache.get());
    if (cull) out->pictures.push_back(std::move(u.picture));
    for (size_t i = firstOf[k]; i < firstOf[k + 1]; ++i) {
      out->recorded.push_back(kept[i].node->nid);
      out->pictureOf.push_back(uint32_t(k));
      out->above.push_back({});
      for (const Node* a : kept[i].above)
        if (a->nid != 0) out->above.back().push_back(a->nid);
    }
  }
  auto unbounded = [&](uint64_t nid) {
    const auto f = t.flags.find(nid);
    return f != t.flags.end() && (f->second & (kDrawnUnbounded | kDrawnUnknownBelow));
  };
  for (uint64_t nid : out->recorded)
    if (unbounded(nid)) return false;
  for (uint64_t nid : edited) {
    if (unbounded(nid)) return false;
    const auto b = t.bounds.find(nid);
    if (b != t.bounds.end() && !b->second.empty()) {
      out->landing.add_rect(b->second);
      out->landings.push_back(b->second);
    }
  }
  out->bounds = std::move(t.bounds);
  out->flags = std::move(t.flags);
  return true;
}

namespace {

// Adds what one run of a draw counted to the draw's counts.
void add_counts(DrawResult& into, const DrawResult& r) {
  into.elementsVisited += r.elementsVisited;
  into.culled += r.culled;
  into.shapesDrawn += r.shapesDrawn;
  into.imagesDrawn += r.imagesDrawn;
  into.textsDrawn += r.textsDrawn;
  into.groupsDrawn += r.groupsDrawn;
  into.usesDrawn += r.usesDrawn;
  into.clipsApplied += r.clipsApplied;
  into.gradientPaints += r.gradientPaints;
  into.gradientShadersBuilt += r.gradientShadersBuilt;
  into.patternPaints += r.patternPaints;
  into.meshPaints += r.meshPaints;
  into.markersDrawn += r.markersDrawn;
  into.filtersApplied += r.filtersApplied;
  into.masksApplied += r.masksApplied;
  into.alignedStrokes += r.alignedStrokes;
  into.nonScalingStrokes += r.nonScalingStrokes;
  into.placedGraphicsMissing += r.placedGraphicsMissing;
  into.placedGraphicsDrawn += r.placedGraphicsDrawn;
  into.layersSaved += r.layersSaved;
  into.unsupportedCount += r.unsupportedCount;
  for (const auto& [kind, n] : r.unsupported) into.unsupported[kind] += n;
}

}  // namespace

DrawResult SceneRenderer::record(gfx::PictureRecorder& recorder, const gfx::Rect& cull, const Rect& world,
                                 int threads) {
  gfx::Canvas* canvas = recorder.getRecordingCanvas();
  const Node* root = scene ? findSvgRoot(scene->root()) : nullptr;
  // The road on several threads: a plain root (what it composites depends
  // on everything it holds), no recording of edits under way, no recolour
  // preview, and every element of a kind whose drawers keep no shared
  // state (draws_apart).
  bool apart = canvas && root && threads > 1 && !track_ && recolorNids.empty() && !wireframe && !pdfOutput &&
               !is_display_none(*root) && !viewbox_disables(*root) && !composites_its_content(*root) &&
               root->attr("data-vxm-knockout").empty() && root->attr("data-knockout").empty();
  const IdMap* ids = apart ? &shared_ids() : nullptr;  // made here, only read by the threads
  size_t rootCount = 0;
  apart = apart && draws_apart(*root, *ids, false, 0, &rootCount);
  // The children of the group split in runs: the root's, or, down a chain
  // of plain groups each the only element of its parent that draws
  // anything (a layer), the innermost one's. Their weights: the elements
  // each holds.
  const Node* group = root;
  std::vector<size_t> weight;
  size_t total = 0;
  // A large drawing is weighed, and its runs' caches taken in, on threads
  // of their own; for a smaller one the threads cost more than they save.
  const size_t elements = scene ? size_t(std::max<int32_t>(std::as_const(*scene).document().elements, 0)) : 0;
  const bool large = elements >= kWeighApartRuns * std::max<size_t>(recordApartElements, 1);
  const int weighThreads = large ? threads : 1;
  ChildrenWeighed weighed;
  if (apart) weighed = weigh_children(*group, *ids, weighThreads);
  while (apart) {
    weight.clear();
    total = 0;
    const Node* only = nullptr;
    size_t drawing = 0, onlyAt = 0;
    for (size_t i = 0; i < weighed.children.size(); ++i) {
      if (!weighed.apart[i]) {
        apart = false;
        break;
      }
      const size_t w = weighed.weight[i];
      weight.push_back(w);
      total += w;
      if (w > 0) ++drawing, only = weighed.children[i], onlyAt = i;
    }
    if (!apart || drawing != 1 || only->tag != kTagG || frames_its_content(*only)) break;
    group = only;
    // A layer asked child by child is weighed already.
    ChildrenWeighed next =
        weighed.layer[onlyAt] ? std::move(*weighed.layer[onlyAt]) : weigh_children(*group, *ids, weighThreads);
    weighed = std::move(next);
  }
  apart = apart && weight.size() > 1 && total >= 2 * std::max<size_t>(recordApartElements, 1);
  if (!apart) return draw(canvas, world);

  // The group's children, recorded in the state the draw leaves them in (the
  // cull and the matrix, the draw context as it stands), in runs of about
  // equal weight in their order, a few a thread, taken in turn as the
  // threads come free (as record_edited_apart's); then their calls, counts,
  // records and caches joined in that order.
  std::function<void(Ctx&, const Node&, const Style&, const Mat3&, int)> split =
      [&](Ctx& main, const Node& g, const Style& style, const Mat3& W, int depth) {
        std::vector<const Node*> children;
        for (const Node& c : g.children)
          if (c.is_element()) children.push_back(&c);
        if (children.size() != weight.size()) return;  // never: the tree is the one weighed
        const std::vector<size_t> firstOf = equal_weight_runs(weight, total, recordApartElements, threads);
        const size_t runs = firstOf.size() - 1;
        struct Run {
          gfx::PictureRecorder rec;
          size_t from = 0, to = 0;  // its calls of the children
          DrawResult result;
          Track t;
          DrawnAcc acc;
          RunCaches caches;
          std::unique_ptr<DrawFrame> frame;
        };
        std::vector<Run> run(runs);
        const gfx::Matrix matrix = main.canvas->getTotalMatrix();
        for (Run& u : run) {
          gfx::Canvas* c = u.rec.beginRecording(cull);
          u.frame = std::make_unique<DrawFrame>(*this, c, &u.result, *root);
          DrawFrame& fr = *u.frame;
          Ctx& ctx = fr.ctx;
          ctx = main;
          ctx.canvas = c;
          ctx.result = &u.result;
          ctx.drawnBounds = &u.t.bounds;
          ctx.drawnFlags = &u.t.flags;
          ctx.drawnAcc = &u.acc;
          u.caches.use(ctx, pathCache.get(), localBoundsCache.get());
          ctx.worldBoundsCache = main.worldBoundsCache ? &fr.worldCache : nullptr;
          ctx.layerBoundsCache = &fr.layerCache;
          ctx.clipPropsCache = &fr.clipProps;
          ctx.usesHeld = &fr.usesHeld;
          ctx.inheritedColors = &fr.inheritedColors;
          ctx.gradientShaders = &fr.gradientShaders;
          ctx.fontSizes = &fr.fontSizes;
          ctx.splitGroup = nullptr;
          ctx.splitChildren = nullptr;
          // The draw's cull (under the recording's own matrix) and the matrix it stands at.
          c->save();
          if (!world.empty())
            c->clipRect(gfx::Rect::LTRB(float(world.xmin), float(world.ymin), float(world.xmax), float(world.ymax)),
                        false);
          c->setMatrix(matrix);
        }
        auto recordRun = [&](size_t k) {
          Run& u = run[k];
          Ctx& ctx = u.frame->ctx;
          u.from = u.rec.recordedCalls();
          for (size_t i = firstOf[k]; i < firstOf[k + 1]; ++i) draw_node(ctx, *children[i], style, W, depth);
          u.to = u.rec.recordedCalls();
          u.frame.reset();
        };
        take_runs_on_threads(runs, threads, recordRun);
        // The runs' path and box caches are taken into the renderer's on a
        // thread of their own meanwhile: nothing else here reads or writes them.
        auto keepCaches = [&] {
          for (Run& u : run) u.caches.keep_in(pathCache.get(), localBoundsCache.get());
        };
        struct Keeping {
          std::thread thread;
          ~Keeping() {
            if (thread.joinable()) thread.join();
          }
        } keeping;
        try {
          if (large) keeping.thread = std::thread(keepCaches);
        } catch (const std::system_error&) {
        }
        if (!keeping.thread.joinable()) keepCaches();
        for (Run& u : run) {
          recorder.appendCalls(u.rec, u.from, u.to);
          add_counts(*main.result, u.result);
          for (auto& [nid, box] : u.t.bounds) (*main.drawnBounds)[nid] = box;
          for (const auto& [nid, fl] : u.t.flags) (*main.drawnFlags)[nid] |= fl;
          if (main.drawnAcc) {
            main.drawnAcc->box.add_rect(u.acc.box);
            main.drawnAcc->unbounded = main.drawnAcc->unbounded || u.acc.unbounded;
          }
        }
        if (keeping.thread.joinable()) keeping.thread.join();
        ++fullDrawsApart;
      };
  splitGroup_ = group;
  splitChildren_ = &split;
  struct Reset {
    SceneRenderer& r;
    ~Reset() {
      r.splitGroup_ = nullptr;
      r.splitChildren_ = nullptr;
    }
  } reset{*this};
  return draw(canvas, world);
}

void SceneRenderer::keep_drawn(const std::unordered_map<uint64_t, Rect>& bounds,
                               const std::unordered_map<uint64_t, uint8_t>& flags) {
  for (const auto& [nid, box] : bounds) {
    if (box.empty()) continue;
    auto it = drawnBounds.find(nid);
    if (it == drawnBounds.end())
      drawnBounds.emplace(nid, box);
    else
      it->second.add_rect(box);
  }
  for (const auto& [nid, f] : flags) {
    const uint8_t keep = f & (kDrawnUnbounded | kDrawnUnknownBelow | kDrawnFollowsBox);
    if (keep) drawnFlags[nid] |= keep;
    if (keep & kDrawnFollowsBox) followsBox_ = true;
  }
}

void SceneRenderer::keep_edited(const EditRecording& rec) {
  keep_drawn(rec.bounds, rec.flags);
  // The groups above a recorded element drew what it draws now too.
  std::unordered_map<uint64_t, Rect> above;
  for (size_t i = 0; i < rec.recorded.size() && i < rec.above.size(); ++i) {
    const auto b = rec.bounds.find(rec.recorded[i]);
    if (b == rec.bounds.end()) continue;
    for (uint64_t a : rec.above[i]) above[a].add_rect(b->second);
  }
  keep_drawn(above, {});
  pendingDirty.clear();
}

void SceneRenderer::on_change(const ChangeSet&, int, const TouchedNids& touched) {
  if (touched.empty()) return;
  // The kept ids hold while every touched element still has the id it had.
  // (The change set itself is not read: an observer told before this one may
  // have changed it.) Each touched element is looked up once, with its
  // parent, for that and for the gradient edits and the dirty region below.
  //
  // A large move touches thousands of elements whose nodes and attribute
  // lists are no longer in cache: each is looked up a few elements ahead of
  // its turn (its first attributes and the node that likely comes as many
  // turns later asked for), so that the misses overlap instead of coming
  // one after another. The elements are taken in order, each wholly before
  // the next, as separate passes over them would: no step of one element
  // reads what another's writes.
  const std::vector<uint64_t>& nids = touched.nids();
  const size_t count = nids.size();
  const bool lookups = scene && (ids_ || hasDrawn);
  constexpr size_t kFindAhead = 8;
  struct Found {
    const Node* node = nullptr;
    const Node* parent = nullptr;
  };
  Found found[kFindAhead];
  const auto find_ahead = [&](size_t k) {
    Found& f = found[k % kFindAhead];
    f.node = scene->find_with_parent(nids[k], &f.parent);
    if (!f.node) return;
    if (!f.node->attrs.empty()) {
      const char* a = reinterpret_cast<const char*>(f.node->attrs.data());
      __builtin_prefetch(a);
      __builtin_prefetch(a + 64);
    }
    // The shapes of a moved group carry consecutive nids and stand side by
    // side among its children: the one found as many turns later is most
    // likely the sibling as far on (asking for it costs nothing when not).
    if (f.parent) {
      const size_t at = size_t(f.node - f.parent->children.data());
      if (at + kFindAhead < f.parent->children.size()) {
        const char* next = reinterpret_cast<const char*>(&f.parent->children[at + kFindAhead]);
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
      }
    }
  };
  if (lookups)
    for (size_t k = 0; k < count && k < kFindAhead; ++k) find_ahead(k);
  if (meshCache) meshCache->clear();
  if (textCache) textCache->clear();
  // Where the touched elements drew; where they land now is known after the
  // next full draw.
  if (!hasDrawn) dirtyUnknown = true;
  std::vector<const Node*> chain;
  std::vector<std::string> gradientIds;
  GradientsAbove gradientsAbove;
  for (size_t k = 0; k < count; ++k) {
    const uint64_t nid = nids[k];
    Found here;
    if (lookups) {
      here = found[k % kFindAhead];
      if (k + kFindAhead < count) find_ahead(k + kFindAhead);
    }
    if (ids_) {
      const Node* n = here.node;
      const auto kept = n ? ids_->idOf.find(n) : ids_->idOf.end();
      const std::string_view was = kept == ids_->idOf.end() ? std::string_view() : kept->second;
      if (!n || n->attr("id") != was) ids_.reset();
    }
    bool keepGeometry = false;
    if (here.node && is_huge_geometry(*here.node)) {
      const std::string_view text = geometry_text(*here.node);
      const std::pair<uint64_t, size_t> now{text_fingerprint(text), text.size()};
      const auto [kept, added] = hugeTexts_.try_emplace(nid, now);
      keepGeometry = !added && kept->second == now;
      kept->second = now;
    } else if (!hugeTexts_.empty()) {
      hugeTexts_.erase(nid);
    }
    if (!keepGeometry) {
      if (pathCache) pathCache->erase(nid);
      if (localBoundsCache) localBoundsCache->erase(nid);
    }
    if (!hasDrawn) continue;
    if (gradient_edit(nid, here.node, here.parent, gradientIds, gradientsAbove)) continue;
    add_drawn_to_dirty(nid);
    pendingDirty.insert(nid);
    // A group whose clip or mask follows its box changes as a whole.
    if (!followsBox_ || !scene || !scene->node_chain(nid, chain)) continue;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const auto f = drawnFlags.find(chain[i]->nid);
      if (chain[i]->nid == 0 || f == drawnFlags.end() || !(f->second & kDrawnFollowsBox)) continue;
      if (pendingDirty.insert(chain[i]->nid).second) add_drawn_to_dirty(chain[i]->nid);
    }
  }
  if (!hasDrawn) return;
  if (!gradientIds.empty()) add_gradient_referrers_to_dirty(std::move(gradientIds));
  limit_dirty_area();
}

namespace {

// A <defs> whose own attributes change nothing drawn: none but an id or data-*.
bool defs_reach_plain(const Node& n) {
  if (!n.is_element() || n.tag != kTagDefs) return false;
  for (const Attr& a : n.attrs) {
    const std::string_view name = a.name;
    if (name != "id" && !name.starts_with("data-")) return false;
  }
  return true;
}

bool defs_reach_gradient(const Node& n) {
  return n.is_element() && (n.tag == kTagLinearGradient || n.tag == kTagRadialGradient);
}

// Whether the text names one of the ids as a fragment ("url(#a)", "url('#a')", "#a").
bool defs_reach_names(std::string_view text, const std::unordered_set<std::string>& ids) {
  for (size_t pos = text.find('#'); pos != std::string_view::npos; pos = text.find('#', pos + 1)) {
    size_t end = pos + 1;
    while (end < text.size() && text[end] != ')' && text[end] != '\'' && text[end] != '"' && text[end] != ';' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
      ++end;
    if (end > pos + 1 && ids.count(std::string(text.substr(pos + 1, end - pos - 1)))) return true;
  }
  return false;
}

}  // namespace

void SceneRenderer::note_plain_defs_children(const Node& defs) {
  for (const Node& c : defs.children) {
    if (!c.is_element() || c.nid == 0) continue;
    if (defs_reach_gradient(c))
      defsChildren_[c.nid] = c.attr("id");
    else
      defsChildren_[c.nid] = std::nullopt;
  }
}

void SceneRenderer::note_every_plain_defs() {
  defsChildren_.clear();
  if (!scene) return;
  std::vector<const Node*> stack{&scene->root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (defs_reach_plain(*n)) note_plain_defs_children(*n);
    for (const Node& c : n->children)
      if (c.is_element() || c.kind == NodeKind::Document) stack.push_back(&c);
  }
}

bool SceneRenderer::gradient_edit(uint64_t nid, const Node* n, const Node* parent, std::vector<std::string>& ids,
                                  GradientsAbove& above) {
  if (!scene || dirtyUnknown) return false;
  if (!n) {
    // Gone: a child of a plain <defs> is known by what it was.
    auto it = defsChildren_.find(nid);
    if (it == defsChildren_.end()) return false;
    if (!it->second)
      dirtyUnknown = true;
    else if (!it->second->empty())
      ids.push_back(*it->second);
    defsChildren_.erase(it);
    return true;
  }
  if (defs_reach_plain(*n)) {
    // Its children came or went (each is touched too): those there now are noted.
    note_plain_defs_children(*n);
    return true;
  }
  if (!parent) return false;
  // The nearest gradient directly in a plain <defs> that is the element or
  // holds it. What holds the parent is asked once for all its touched
  // children (the shapes of a moved group).
  const Node* gradient = nullptr;
  if (defs_reach_gradient(*n) && defs_reach_plain(*parent)) {
    gradient = n;
  } else if (const auto it = above.find(parent); it != above.end()) {
    gradient = it->second;
  } else {
    std::vector<const Node*> chain;
    if (!scene->node_chain(nid, chain) || chain.size() < 2) return false;
    const size_t held = chain.back() == n && chain[chain.size() - 2] == parent ? chain.size() - 2 : chain.size() - 1;
    for (size_t i = held; i-- > 0;) {
      if (!defs_reach_gradient(*chain[i + 1]) || !defs_reach_plain(*chain[i])) continue;
      gradient = chain[i + 1];
      break;
    }
    if (held == chain.size() - 2) above.emplace(parent, gradient);
  }
  if (!gradient) return false;
  const std::string& id = gradient->attr("id");
  // An id it had before the edit reaches its old referrers.
  auto kept = defsChildren_.find(gradient->nid);
  if (kept != defsChildren_.end() && kept->second && *kept->second != id && !kept->second->empty())
    ids.push_back(*kept->second);
  defsChildren_[gradient->nid] = id;
  if (!id.empty()) ids.push_back(id);
  return true;
}

void SceneRenderer::add_gradient_referrers_to_dirty(std::vector<std::string> list) {
  if (!scene || dirtyUnknown) return;
  std::unordered_set<std::string> ids(list.begin(), list.end());
  std::unordered_set<uint64_t> referrers;
  // Gradients that take their stops or geometry from one of the ids reach
  // their own referrers: a few rounds, then the reach is unknown.
  constexpr int kMaxRounds = 8;
  for (int round = 0;; ++round) {
    if (round == kMaxRounds) {
      dirtyUnknown = true;
      return;
    }
    std::vector<std::string> more;
    std::vector<const Node*> stack{&scene->root()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (!n->is_element()) {
        for (const Node& c : n->children) stack.push_back(&c);
        continue;
      }
      // A style sheet naming an id reaches whatever its rules match.
      if (n->tag == kTagOther && lower_ascii(local_name(n->name)) == "style") {
        for (const Node& c : n->children)
          if (defs_reach_names(c.raw, ids)) {
            dirtyUnknown = true;
            return;
          }
        continue;
      }
      bool refers = false;
      for (const Attr& a : n->attrs)
        if (a.name != "id" && defs_reach_names(a.value, ids)) refers = true;
      if (refers) {
        if (defs_reach_gradient(*n)) {
          const std::string& id = n->attr("id");
          if (!id.empty() && !ids.count(id)) more.push_back(id);
        } else if (n->nid != 0) {
          referrers.insert(n->nid);
        } else {
          dirtyUnknown = true;
          return;
        }
      }
      for (const Node& c : n->children) stack.push_back(&c);
    }
    if (more.empty()) break;
    ids.insert(more.begin(), more.end());
  }
  for (uint64_t nid : referrers) {
    add_drawn_to_dirty(nid);
    pendingDirty.insert(nid);
  }
}

void SceneRenderer::add_drawn_to_dirty(uint64_t nid) {
  if (dirtyUnknown) return;
  Rect box;
  switch (drawn_reach(nid, &box)) {
    case kReachUnknown:
      dirtyUnknown = true;
      return;
    case kReachBox:
      dirtyRect.add_rect(box);
      if (box.empty() || dirtyBoxesFull) return;
      if (dirtyBoxes.size() < kMaxDirtyBoxes) {
        dirtyBoxes.push_back(box);
      } else {
        dirtyBoxes.clear();
        dirtyBoxesFull = true;
      }
      return;
    default:
      return;
  }
}

int SceneRenderer::drawn_reach(uint64_t nid, Rect* box) const {
  auto flags = [&](uint64_t n) -> int {
    auto f = drawnFlags.find(n);
    return f == drawnFlags.end() ? -1 : f->second;
  };
  const int f = flags(nid);
  if (f >= 0 && (f & (kDrawnUnbounded | kDrawnUnknownBelow))) return kReachUnknown;
  auto b = drawnBounds.find(nid);
  if (b != drawnBounds.end()) {
    *box = b->second;
    return kReachBox;
  }
  if (f >= 0) return kReachNothing;  // culled: nothing drawn inside the drawn area
  // Not drawn (or not there) at the last full draw: its nearest recorded
  // ancestor tells. Inside a drawn, culled or hidden element it drew nothing
  // (it is new, hidden or not chosen); inside definitions, text or a filter
  // it changes what others draw. Gone from the tree, it drew nothing either
  // (its parent, also touched, tells the rest).
  std::vector<const Node*> chain;
  if (!scene || !scene->node_chain(nid, chain)) return scene && !scene->find(nid) ? kReachNothing : kReachUnknown;
  const Node* root = findSvgRoot(scene->root());
  for (size_t i = chain.size() - 1; i-- > 0;) {
    if (chain[i] == root) return kReachNothing;  // drawn as a whole by every draw
    const uint64_t a = chain[i]->nid;
    if (a == 0) continue;
    const int af = flags(a);
    if (af >= 0 && (af & kDrawnUnknownBelow)) break;
    if (af >= 0 || drawnBounds.count(a)) return kReachNothing;
  }
  return kReachUnknown;
}

void SceneRenderer::limit_dirty_area() {
  if (!drawnAreaLimited) return;
  if (!dirtyAreaLimited) {
    dirtyAreaLimited = true;
    dirtyArea = drawnArea;
    return;
  }
  Rect r{std::max(dirtyArea.xmin, drawnArea.xmin), std::max(dirtyArea.ymin, drawnArea.ymin),
         std::min(dirtyArea.xmax, drawnArea.xmax), std::min(dirtyArea.ymax, drawnArea.ymax)};
  // Disjoint areas leave no place where the region is known.
  dirtyArea = r.empty() ? Rect{0, 0, 0, 0} : r;
  if (r.empty()) dirtyUnknown = true;
}

void SceneRenderer::note_huge_geometry() {
  if (!scene) return;
  std::vector<const Node*> stack{&static_cast<const Scene*>(scene)->root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->nid != 0 && is_huge_geometry(*n)) {
      const std::string_view text = geometry_text(*n);
      hugeTexts_[n->nid] = {text_fingerprint(text), text.size()};
    }
    for (const Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
  }
}

void SceneRenderer::invalidate(uint64_t nid) {
  ids_.reset();
  hugeTexts_.erase(nid);
  if (pathCache) pathCache->erase(nid);
  if (imageCache) imageCache->erase(nid);
  if (localBoundsCache) localBoundsCache->erase(nid);
  if (textCache) textCache->clear();
  if (meshCache) meshCache->clear();
}

Rect SceneRenderer::take_dirty() {
  Rect r = dirtyRect;
  dirtyRect = Rect{};
  dirtyBoxes.clear();
  dirtyBoxesFull = false;
  dirtyUnknown = false;
  dirtyAreaLimited = false;
  dirtyArea = Rect{};
  return r;
}

void SceneRenderer::forget_edits() {
  pendingDirty.clear();
  take_dirty();
}

bool SceneRenderer::pending_bounds(Rect* out) {
  *out = Rect{};
  if (!hasDrawn || dirtyUnknown || !scene) return false;
  if (pendingDirty.empty()) return true;
  std::unordered_set<uint64_t> edited;
  for (uint64_t nid : pendingDirty)
    if (scene->find(nid)) edited.insert(nid);  // one gone from the tree draws nothing now
  if (edited.empty()) return true;
  Track t;
  track_ = &t;
  gfx::PictureRecorder nothing;
  draw(nothing.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), Rect{}, &edited, 2);
  track_ = nullptr;
  for (uint64_t nid : edited) {
    const auto f = t.flags.find(nid);
    if (f != t.flags.end() && (f->second & (kDrawnUnbounded | kDrawnUnknownBelow))) return false;
    const auto b = t.bounds.find(nid);
    if (b != t.bounds.end()) out->add_rect(b->second);
  }
  return true;
}

DrawResult SceneRenderer::draw_patch(gfx::Canvas* canvas, const Rect& world) {
  Track t;
  track_ = &t;
  DrawResult r = draw(canvas, world);
  track_ = nullptr;
  keep_drawn(t.bounds, t.flags);
  pendingDirty.clear();
  return r;
}

void SceneRenderer::set_recolor_preview(std::unordered_set<uint64_t> nids, RecolorFn fn) {
  if (nids.empty() || !fn) {
    recolorNids.clear();
    recolorFn = nullptr;
    return;
  }
  recolorNids = std::move(nids);
  recolorFn = std::move(fn);
}

namespace {

bool paint_order_descends(const Node& el) {
  if (el.tag == kTagSvg || el.tag == kTagG) return true;
  if (el.tag != kTagOther) return false;
  std::string ln = lower_ascii(local_name(el.name));
  return !lname_in(ln, {"rdf", "text", "tref", "mask", "desc", "tspan", "style", "title", "symbol", "marker",
                        "script", "textpath", "metadata", "namedview", "font-face", "svgtestcase",
                        "testdescription", "passcriteria", "operatorscript", "flowroot", "work", "format", "type"});
}

void paint_order_visit(const Node& el, uint32_t& counter, PaintIntervals& out, int depth) {
  uint32_t index = counter++;
  if (depth < kMaxTreeDepth && paint_order_descends(el))
    for (const Node& c : el.children)
      if (c.is_element()) paint_order_visit(c, counter, out, depth + 1);
  if (el.nid != 0) out[el.nid] = {index, counter};
}

}  // namespace

PaintIntervals SceneRenderer::paint_order() const {
  PaintIntervals out;
  out.max_load_factor(1.0f);
  if (!scene) return out;
  const Node* root = findSvgRoot(scene->root());
  if (!root) return out;
  uint32_t counter = 0;
  for (const Node& c : root->children)
    if (c.is_element()) paint_order_visit(c, counter, out, 0);
  return out;
}

Rect SceneRenderer::subtree_world_bbox(uint64_t nid) const {
  Rect box;
  if (!scene) return box;
  const Node* n = scene->find(nid);
  if (!n) return box;
  subtree_shape_bounds(*n, world_transform(*scene, nid), box);
  return box;
}

void SceneRenderer::prime_image_textures(void*) {}

void SceneRenderer::adopt_caches(const SceneRenderer* prev, const std::unordered_map<std::string, uint64_t>& keyMap,
                                 const char* keyAttr) {
  if (!prev || prev == this || !keyAttr || keyMap.empty() || !scene) return;
  std::unordered_map<std::string, uint64_t> keys(keyMap.begin(), keyMap.end());
  std::vector<const Node*> stack{&scene->root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    if (!n->is_element()) continue;
    const std::string& key = n->attr(keyAttr);
    if (key.empty()) continue;
    auto k = keys.find(key);
    if (k == keys.end()) continue;
    uint64_t o = k->second, nn = n->nid;
    if (prev->pathCache && pathCache) {
      auto p = prev->pathCache->find(o);
      if (p != prev->pathCache->end()) (*pathCache)[nn] = p->second;
    }
    if (prev->localBoundsCache && localBoundsCache) {
      auto p = prev->localBoundsCache->find(o);
      if (p != prev->localBoundsCache->end()) (*localBoundsCache)[nn] = p->second;
    }
    if (prev->textCache && textCache) {
      auto p = prev->textCache->find(o);
      if (p != prev->textCache->end()) (*textCache)[nn] = p->second;
    }
    if (prev->imageCache && imageCache) {
      auto p = prev->imageCache->find(o);
      if (p != prev->imageCache->end()) (*imageCache)[nn] = p->second;
    }
  }
}

int SceneRenderer::drop_linked_images() {
  if (!imageCache) return 0;
  int removed = 0;
  for (auto it = imageCache->begin(); it != imageCache->end();) {
    const std::string& k = it->second.key;
    if (k.size() >= 5 && strncasecmp(k.c_str(), "data:", 5) == 0) {
      ++it;
    } else {
      it = imageCache->erase(it);
      ++removed;
    }
  }
  return removed;
}

int SceneRenderer::drop_texture_images() { return 0; }

std::string SceneRenderer::image_cache_report() const {
  if (!imageCache) return {};
  int count = 0, lastW = 0, lastH = 0;
  double mb = 0;
  for (const auto& [nid, e] : *imageCache) {
    if (!e.image) continue;
    ++count;
    lastW = e.image->width();
    lastH = e.image->height();
    mb += double(lastW) * lastH * 4 / 1048576.0;
  }
  if (count == 0) return {};
  return "images=" + std::to_string(count) + " textured=0 ~" + std::to_string(std::lround(mb)) +
         "MB last=" + std::to_string(lastW) + "x" + std::to_string(lastH);
}

}  // namespace svgscene
