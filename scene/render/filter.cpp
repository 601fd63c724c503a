// Filter effects: regions, inputs, colour spaces and the build of a whole
// "filter" element. The primitives themselves are in filter_primitives.cpp.
#include "scene/render/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "gfx/picture.h"
#include "gfx/shader.h"
#include "scene/render/context.h"
#include "scene/render/style.h"
#include "scene/render/text_runs.h"

namespace svgscene {

// Keywords match case-sensitively after trimming. Anything else that is not empty becomes a
// reference to a named result, so "sourcegraphic" is a name and not the source graphic.
FilterInput parse_filter_input(std::string_view text) {
  FilterInput in;
  std::string t = trim(text);
  if (t.empty()) in.kind = FilterInput::Previous;
  else if (t == "SourceGraphic") in.kind = FilterInput::SourceGraphic;
  else if (t == "SourceAlpha") in.kind = FilterInput::SourceAlpha;
  else if (t == "BackgroundImage") in.kind = FilterInput::BackgroundImage;
  else if (t == "BackgroundAlpha") in.kind = FilterInput::BackgroundAlpha;
  else if (t == "FillPaint") in.kind = FilterInput::FillPaint;
  else if (t == "StrokePaint") in.kind = FilterInput::StrokePaint;
  else {
    in.kind = FilterInput::Named;
    in.name = t;
  }
  return in;
}

// Reads a length without resolving percentages: "50%" yields value 50 with percent set, and
// units_rect scales it later. A missing attribute leaves given false, which is how callers know to
// apply their defaults; text that cannot be read still counts as given, with value 0.
LengthAttr length_attr(const Node& el, std::string_view name, double fontSize, double rootFontSize) {
  LengthAttr r;
  const Attr* a = el.find_attr(name);
  if (!a || !a->hasValue) return r;
  r.given = true;
  std::string t = trim(a->value);
  r.percent = !t.empty() && t.back() == '%';
  double v = 0;
  // The two zero extents in the basis are harmless because percentages never get here; only the
  // font sizes matter, for units such as em.
  if (!r.percent && read_length(t, LengthAxis::X, LengthBasis{0, 0, fontSize, rootFontSize}, v)) {
    r.value = v;
  } else {
    r.value = parse_number_or(t, 0);
  }
  return r;
}

// Resolves four lengths to a rectangle. With bboxUnits a percentage is a fraction of the box: for
// a box from 100 to 300, x = -10% and width = 120% give left 100 - 0.1 * 200 = 80 and right 80 +
// 1.2 * 200 = 320. Otherwise percentages are of the viewport, vw for x and w, vh for y and h, and
// plain numbers are user units.
gfx::Rect units_rect(double x, bool xp, double y, bool yp, double w, bool wp, double h, bool hp, double vw, double vh,
                     bool bboxUnits, const Rect& bbox) {
  auto rel = [&](double v, bool percent, double extent) {
    if (!percent) return v;
    v /= 100;
    return bboxUnits ? v : v * extent;
  };
  x = rel(x, xp, vw);
  w = rel(w, wp, vw);
  y = rel(y, yp, vh);
  h = rel(h, hp, vh);
  double l, t, r, b;
  if (!bboxUnits) {
    l = x;
    t = y;
    r = x + w;
    b = y + h;
  } else {
    // An inverted box means no geometry. It counts as having no extent, so the result has zero
    // size instead of a negative one.
    bool empty = bbox.xmin > bbox.xmax || bbox.ymin > bbox.ymax;
    double bw = empty ? 0 : bbox.xmax - bbox.xmin, bh = empty ? 0 : bbox.ymax - bbox.ymin;
    l = bbox.xmin + x * bw;
    t = bbox.ymin + y * bh;
    r = l + w * bw;
    b = t + h * bh;
  }
  return gfx::Rect::LTRB(float(l), float(t), float(r), float(b));
}

// Factors that turn a primitive's own numbers into user units: 1 when primitiveUnits is not
// objectBoundingBox, the box's size when it is, and 0 for an empty box, under which such lengths
// vanish.
std::pair<double, double> primitive_unit_scale(const FilterBuild& b) {
  if (!b.primitiveBox) return {1, 1};
  if (b.bbox.xmin > b.bbox.xmax || b.bbox.ymin > b.bbox.ymax) return {0, 0};
  return {b.bbox.xmax - b.bbox.xmin, b.bbox.ymax - b.bbox.ymin};
}

// Returns an input together with the colour space its pixels are in, so that the caller can
// convert. The default case also takes in the background and paint inputs, which all read as the
// source graphic.
std::pair<gfx::ImageFilterRef, FilterColorSpace> resolve_filter_input(const FilterInput& in, const FilterBuild& b) {
  // A result that is none (a primitive that could not be built) stands for
  // the source graphic, whose pixels are sRGB whatever space that primitive
  // would have worked in.
  auto recorded = [&](const FilterResult& r) -> std::pair<gfx::ImageFilterRef, FilterColorSpace> {
    if (!r.filter) return {b.source, FilterColorSpace::SRGB};
    return {r.filter, r.colorSpace};
  };
  switch (in.kind) {
    case FilterInput::Previous:
      if (b.havePrevious) return recorded(b.previous);
      return {b.source, FilterColorSpace::SRGB};
    case FilterInput::SourceAlpha: {
      // Scales colour by 0 and alpha by 1: black with the source's coverage.
      auto m = gfx::ColorFilter::ScaleMatrix(0, 0, 0, 1);
      return {gfx::ImageFilter::MakeColorFilter(gfx::ColorFilter::MakeMatrix(m.data()), b.source),
              FilterColorSpace::SRGB};
    }
    case FilterInput::Named: {
      auto it = b.results.find(in.name);
      if (it != b.results.end()) return recorded(it->second);
      // A result no primitive before recorded is as if no input were named.
      if (b.havePrevious) return recorded(b.previous);
      return {b.source, FilterColorSpace::SRGB};
    }
    default: return {b.source, FilterColorSpace::SRGB};
  }
}

namespace {

// Adds a conversion only where the spaces differ, so a chain of primitives in one space passes its
// pixels on untouched.
gfx::ImageFilterRef to_color_space(gfx::ImageFilterRef f, FilterColorSpace have, FilterColorSpace wanted) {
  if (have == wanted) return f;
  gfx::ColorFilterRef cf = wanted == FilterColorSpace::LinearRGB ? gfx::ColorFilter::MakeSRGBToLinearGamma()
                                                                 : gfx::ColorFilter::MakeLinearToSRGBGamma();
  return gfx::ImageFilter::MakeColorFilter(std::move(cf), std::move(f));
}

}  // namespace

// The step a primitive needs before working on an input: it resolves the reference, then brings
// the pixels into the space the primitive works in.
gfx::ImageFilterRef convert_filter_input(const FilterInput& in, FilterColorSpace wanted, const FilterBuild& b) {
  auto [f, cs] = resolve_filter_input(in, b);
  return to_color_space(std::move(f), cs, wanted);
}

// Builds a 4 by 5 matrix, row by row: entries 0-4 make red, 5-9 green, 10-14 blue, 15-19 alpha,
// the fifth of each row being a constant offset. The check for empty values must come before
// saturate and hueRotate, which read v[0]; luminanceToAlpha takes no values and so is let through.
std::array<float, 20> color_matrix(std::string_view typeText, const std::vector<double>& v) {
  std::string type = trim(typeText);
  // Any other type is not read, leaving the initial one, matrix.
  if (type != "saturate" && type != "hueRotate" && type != "luminanceToAlpha") type = "matrix";
  std::array<float, 20> m = gfx::ColorFilter::IdentityMatrix();
  if (v.empty() && type != "luminanceToAlpha") return m;
  if (type == "matrix") {
    // A matrix is twenty numbers; any other count is not one (identity).
    if (v.size() == 20)
      for (int i = 0; i < 20; ++i) m[size_t(i)] = static_cast<float>(v[size_t(i)]);
    return m;
  }
  if (type == "saturate") return gfx::ColorFilter::SaturationMatrix(static_cast<float>(v[0]));
  if (type == "hueRotate") {
    double a = v[0] * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // At 0 degrees (c = 1, s = 0) this is the identity, for instance 0.213 + 0.787 = 1 on the
    // diagonal. Each row sums to 1 at any angle, so greys keep their value.
    const double k[9] = {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
                         0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
                         0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
    m.fill(0);
    // Places the 3 by 3 block in the five-wide rows; the alpha and offset columns of the colour
    // rows stay 0.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) m[size_t(r * 5 + col)] = static_cast<float>(k[r * 3 + col]);
    // Row 3, column 3: alpha passes through. Without it the fill with 0 would make everything
    // transparent.
    m[18] = 1;
    return m;
  }
  // luminanceToAlpha.
  m.fill(0);
  // The alpha row. The colour rows are all 0, so the result is black with the input's luminance as
  // its alpha.
  m[15] = 0.2126f;
  m[16] = 0.7152f;
  m[17] = 0.0722f;
  return m;
}

// Looks at the style attribute first, then at the presentation attribute. A style value other than
// the three keywords, "inherit" for one, does not end the search: the attribute still gets its
// turn. out is written only when the return is true, so the caller's value survives a miss.
bool declared_filter_color_space(const Node& el, FilterColorSpace& out) {
  for (int pass = 0; pass < 2; ++pass) {
    std::string v;
    if (pass == 0) {
      const std::string& st = el.attr("style");
      if (st.empty()) continue;
      StyleDecls d = parse_style_declarations(st);
      auto it = d.find("color-interpolation-filters");
      if (it == d.end()) continue;
      v = it->second;
    } else {
      const Attr* a = el.find_attr("color-interpolation-filters");
      if (!a) continue;
      v = a->value;
    }
    std::string k = lower_ascii(trim(v));
    if (k == "srgb" || k == "auto") {
      out = FilterColorSpace::SRGB;
      return true;
    }
    if (k == "linearrgb") {
      out = FilterColorSpace::LinearRGB;
      return true;
    }
  }
  return false;
}

namespace {

// Whether a child of a filter is one of the filter primitives. Names are as
// written (XML names are case-sensitive); any other element, "fe" or not, is
// no primitive and is passed over.
bool is_filter_primitive(const Node& c) {
  static constexpr std::string_view kPrimitives[] = {
      "feBlend",         "feColorMatrix",     "feComponentTransfer", "feComposite",    "feConvolveMatrix",
      "feDiffuseLighting", "feDisplacementMap", "feDropShadow",       "feFlood",        "feGaussianBlur",
      "feImage",         "feMerge",           "feMorphology",        "feOffset",       "feSpecularLighting",
      "feTile",          "feTurbulence"};
  if (!c.is_element()) return false;
  const std::string_view name = local_name(c.name);
  return std::find(std::begin(kPrimitives), std::end(kPrimitives), name) != std::end(kPrimitives);
}

// "color-interpolation-filters" of the primitive, else of the filter, else
// the value in force where the filter stands.
FilterColorSpace primitive_color_space(const Node& prim, const Node& filter, FilterColorSpace inherited) {
  FilterColorSpace cs = inherited;
  for (const Node* n : {&prim, &filter})
    if (declared_filter_color_space(*n, cs)) return cs;
  return inherited;
}

// The inputs that decide a primitive's default subregion. name must already be in lower case, as
// build_filter_over passes it, while the feMergeNode children are compared as written. A missing
// "in" parses to Previous. An empty list, for the primitives that generate their pixels and for
// feTile, makes default_subregion answer with the whole filter region.
std::vector<FilterInput> primitive_inputs(const Node& prim, const std::string& name) {
  std::vector<FilterInput> refs;
  if (name == "fetile" || name == "feflood" || name == "feimage" || name == "feturbulence") return refs;
  if (name == "femerge") {
    for (const Node& c : prim.children)
      if (c.is_element() && local_name(c.name) == "feMergeNode") refs.push_back(parse_filter_input(c.attr("in")));
    return refs;
  }
  refs.push_back(parse_filter_input(prim.attr("in")));
  if (name == "feblend" || name == "fecomposite" || name == "fedisplacementmap")
    refs.push_back(parse_filter_input(prim.attr("in2")));
  return refs;
}

// The default is the union of the input subregions, but only if every input is an earlier result.
// One input such as SourceGraphic, or a previous primitive that could not be built, makes it the
// whole filter region.
gfx::Rect default_subregion(const std::vector<FilterInput>& refs, const FilterBuild& b) {
  if (refs.empty()) return b.region;
  for (const FilterInput& r : refs) {
    bool usable = r.kind == FilterInput::Named ||
                  (r.kind == FilterInput::Previous && b.havePrevious && b.previous.filter != nullptr);
    if (!usable) return b.region;
  }
  gfx::Rect u;
  bool first = true;
  for (const FilterInput& r : refs) {
    // Stays in force for a name that no earlier primitive recorded, which widens the union to the
    // whole region.
    gfx::Rect s = b.region;
    if (r.kind == FilterInput::Previous) {
      s = b.previous.subregion;
    } else {
      auto it = b.results.find(r.name);
      if (it != b.results.end()) s = it->second.subregion;
    }
    // The first subregion starts the union, so that the initial value of u takes no part in it.
    // After that (0, 0, 10, 10) with (5, 5, 20, 8) gives (0, 0, 20, 10).
    if (first) {
      u = s;
      first = false;
    } else {
      u = gfx::Rect::LTRB(std::min(u.left, s.left), std::min(u.top, s.top), std::max(u.right, s.right),
                          std::max(u.bottom, s.bottom));
    }
  }
  return u;
}

// A missing or empty attribute is simply no effect. An unknown name is no effect either, but sets
// unsupported so that the caller can report it.
CustomEffect read_custom_effect(const Node& filter, bool& unsupported) {
  const Attr* a = filter.find_attr("data-vxm-sksl");
  if (!a) return CustomEffect::None;
  std::string v = lower_ascii(trim(a->value));
  if (v.empty()) return CustomEffect::None;
  if (v == "duotone") return CustomEffect::Duotone;
  if (v == "grain") return CustomEffect::Grain;
  if (v == "halftone") return CustomEffect::Halftone;
  unsupported = true;
  return CustomEffect::None;
}

void color_uniform(gfx::RuntimeShaderBuilder& b, const char* name, const Node& filter, const char* attr,
                   uint32_t def) {
  uint32_t c = def;
  std::string t = trim(filter.attr(attr));
  if (!t.empty()) parse_color(t, c);
  // Colours are packed with alpha in the top byte, then red, green and blue: 0xFF000000 becomes
  // (0, 0, 0, 1). The kernels expect red first and alpha last.
  const float v[4] = {((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, (c >> 24) / 255.f};
  b.setUniform(name, v, 4);
}

gfx::ImageFilterRef apply_custom_effect(CustomEffect kind, const Node& filter, gfx::ImageFilterRef input) {
  gfx::RuntimeEffectRef effect = custom_effect(kind);
  // Without an effect the input passes through unchanged.
  if (!effect) return input;
  gfx::RuntimeShaderBuilder b(effect);
  auto num = [&](const char* attr, double def) { return parse_number_or(filter.attr(attr), def); };
  // Every parameter is read whichever effect is selected; each effect takes
  // the uniforms it declares.
  color_uniform(b, "shadowColor", filter, "data-vxm-sksl-shadow", 0xFF000000u);
  color_uniform(b, "highlightColor", filter, "data-vxm-sksl-highlight", 0xFFFFFFFFu);
  // Held to 0..1, so grain shifts a channel by at most a half.
  float amount = static_cast<float>(std::max(std::min(num("data-vxm-sksl-amount", 0.35), 1.0), 0.0));
  float seed = static_cast<float>(num("data-vxm-sksl-seed", 0));
  // At least 1, since the halftone kernel divides by the cell size.
  float cell = static_cast<float>(std::max(num("data-vxm-sksl-cell", 6), 1.0));
  double angle = num("data-vxm-sksl-angle", 45) * M_PI / 180;
  // Cosine and sine of one angle, hence the unit vector that halftone's rotation relies on.
  const float dir[2] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  b.setUniform("amount", &amount, 1);
  b.setUniform("seed", &seed, 1);
  b.setUniform("cell", &cell, 1);
  b.setUniform("dir", dir, 2);
  color_uniform(b, "inkColor", filter, "data-vxm-sksl-ink", 0xFF000000u);
  return gfx::ImageFilter::MakeRuntimeShader(b, std::move(input));
}

}  // namespace

gfx::ImageFilterRef build_filter(const Node& filter, const Rect& bbox, double vw, double vh, bool& unsupported,
                                 const FilterBasis& fonts, const FeImageDraw* image) {
  return build_filter_over(filter, bbox, vw, vh, unsupported, nullptr, fonts, image);
}

// Only "userSpaceOnUse", in any case, turns off bounding box units. Missing sides default to -10%
// and 120%: a box from 0 to 100 gets a region from -10 to 110, leaving a margin for blurs and the
// like. In user space the same defaults are taken of the viewport.
gfx::Rect filter_region(const Node& filter, const Rect& bbox, double vw, double vh, const FilterBasis& fonts) {
  bool bboxUnits = lower_ascii(trim(filter.attr("filterUnits"))) != "userspaceonuse";
  const double fs = fonts.size, rs = fonts.root;
  LengthAttr x = length_attr(filter, "x", fs, rs), y = length_attr(filter, "y", fs, rs),
             w = length_attr(filter, "width", fs, rs), h = length_attr(filter, "height", fs, rs);
  if (!x.given) x = {true, -10, true};
  if (!y.given) y = {true, -10, true};
  if (!w.given) w = {true, 120, true};
  if (!h.given) h = {true, 120, true};
  return units_rect(x.value, x.percent, y.value, y.percent, w.value, w.percent, h.value, h.percent, vw, vh, bboxUnits,
                    bbox);
}

// Builds the graph in document order, each primitive seeing only results recorded before it. There
// are two different "nothing" results: null, on which push_filter_layer leaves the element
// unfiltered, and a transparent shader, which makes the element disappear.
gfx::ImageFilterRef build_filter_over(const Node& filter, const Rect& bbox, double vw, double vh, bool& unsupported,
                                      gfx::ImageFilterRef input, const FilterBasis& fonts, const FeImageDraw* image) {
  FilterBuild b;
  b.filter = &filter;
  b.image = image;
  // The default is the reverse of filterUnits: user space unless objectBoundingBox is asked for.
  b.primitiveBox = lower_ascii(trim(filter.attr("primitiveUnits"))) == "objectboundingbox";
  b.bbox = bbox;
  b.viewportWidth = vw;
  b.viewportHeight = vh;
  b.basis = fonts;
  // Must be set before b.source and the loop, both of which use the region.
  b.region = filter_region(filter, bbox, vw, vh, fonts);
  CustomEffect effect = read_custom_effect(filter, unsupported);
  // The filter region clips what the primitives read of the element and
  // what the filter draws.
  b.source = gfx::ImageFilter::MakeOffset(0, 0, std::move(input), &b.region);

  for (const Node& c : filter.children) {
    if (!is_filter_primitive(c)) continue;
    std::string name = lower_ascii(local_name(c.name));
    // Past the limit the rest is dropped, but what has been built so far is still used as the
    // filter.
    if (b.primitives >= kMaxFilterPrimitives) {
      unsupported = true;
      break;
    }
    ++b.primitives;
    // Must run before b.previous is replaced below, as it reads the subregion of the primitive
    // before this one.
    gfx::Rect def = default_subregion(primitive_inputs(c, name), b);
    // A primitive's em is of its own font size, else the filter's.
    const double pfs = own_font_size(c, fonts.size, fonts.root), rs = fonts.root;
    LengthAttr px = length_attr(c, "x", pfs, rs), py = length_attr(c, "y", pfs, rs),
               pw = length_attr(c, "width", pfs, rs), ph = length_attr(c, "height", pfs, rs);
    // Absent sides get the placeholders 0 and 100% just to make the call; below, only the sides
    // that were given are read from comp.
    gfx::Rect comp = units_rect(px.given ? px.value : 0, px.percent, py.given ? py.value : 0, py.percent,
                                pw.given ? pw.value : 100, pw.given ? pw.percent : true, ph.given ? ph.value : 100,
                                ph.given ? ph.percent : true, vw, vh, b.primitiveBox, bbox);
    // Each side falls back on its own. With only x = 20 given and a default from 0 to 100, left is
    // 20 and the width stays 100, so the right edge is 120 before the cut to the region.
    double left = px.given ? comp.left : def.left, top = py.given ? comp.top : def.top;
    double width = pw.given ? comp.width() : def.width(), height = ph.given ? comp.height() : def.height();
    // No result reaches outside the filter region: the subregion is cut to it.
    gfx::Rect sub = gfx::Rect::LTRB(float(std::max(left, double(b.region.left))), float(std::max(top, double(b.region.top))),
                                    float(std::min(left + width, double(b.region.right))),
                                    float(std::min(top + height, double(b.region.bottom))));
    // A subregion wholly outside the region comes out inverted from the cut; it is collapsed to
    // zero size.
    if (sub.right < sub.left) sub.right = sub.left;
    if (sub.bottom < sub.top) sub.bottom = sub.top;
    // The rectangle before the cut. draw_fe_image places its content by it and clips to sub, so
    // the cut does not move or rescale a picture.
    const gfx::Rect area = gfx::Rect::LTRB(float(left), float(top), float(left + std::max(width, 0.0)),
                                           float(top + std::max(height, 0.0)));
    FilterColorSpace cs = primitive_color_space(c, filter, b.basis.colorSpace);
    // Called before its own result is recorded, so a primitive naming its own result gets an
    // earlier one of that name, or the fallback in resolve_filter_input.
    gfx::ImageFilterRef f = build_filter_primitive(c, cs, sub, area, b, unsupported);
    if (f) f = gfx::ImageFilter::Bounded(std::move(f), b.region);
    // A primitive that could not be built leaves the source graphic as its
    // result, and that is sRGB whatever space the primitive would have
    // worked in: recorded so, it is not converted as if it were linearRGB.
    FilterResult r{f, sub, f ? cs : FilterColorSpace::SRGB, area};
    const std::string& resultName = c.attr("result");
    // A name used twice is overwritten: later primitives see the latest result, earlier ones have
    // already resolved theirs.
    if (!resultName.empty()) b.results[resultName] = r;
    // Recorded even when f is null, so the next primitive reads the source graphic and not the
    // result of two steps before.
    b.previous = std::move(r);
    b.havePrevious = true;
  }
  gfx::ImageFilterRef out;
  if (b.havePrevious) {
    // The filter's output has to be sRGB, so a last result in linearRGB is converted back here,
    // before a custom effect reads it.
    out = b.previous.filter;
    if (b.previous.colorSpace == FilterColorSpace::LinearRGB)
      out = gfx::ImageFilter::MakeColorFilter(gfx::ColorFilter::MakeLinearToSRGBGamma(), out ? out : b.source);
  }
  // The custom effect runs last, on the primitives' output, or straight on the source graphic when
  // there is none.
  if (effect != CustomEffect::None) out = apply_custom_effect(effect, filter, out ? out : b.source);
  // A filter without primitives makes transparent black: the element is
  // not drawn. One that names a custom effect this build does not know
  // leaves the element as it is.
  if (b.primitives == 0 && effect == CustomEffect::None && !filter.find_attr("data-vxm-sksl"))
    return gfx::ImageFilter::MakeShader(gfx::Shader::MakeColor({0, 0, 0, 0}), false, &b.region);
  // Reached when the last primitive could not be built, or when an effect attribute selected
  // nothing and there are no primitives.
  if (!out) return nullptr;
  return gfx::ImageFilter::MakeOffset(0, 0, std::move(out), &b.region);
}

namespace {

bool has_primitives(const Node& filter) {
  return std::any_of(filter.children.begin(), filter.children.end(), is_filter_primitive);
}

}  // namespace

// Returns filter itself when it references no other, else a reference to merged, which the caller
// must keep alive as long as the result is used.
const Node& filter_with_references(const Ctx& ctx, const Node& filter, Node& merged) {
  // The chain of referenced filters, each once, at most 16 long.
  std::vector<const Node*> chain{&filter};
  for (const Node* cur = &filter; chain.size() < 16;) {
    std::string_view h = href_of(*cur);
    if (h.empty()) break;
    if (h[0] == '#') h.remove_prefix(1);
    const Node* next = lookup_id(ctx, h);
    // A missing target, an element that is not a filter, or one already in the chain ends the
    // walk; the last test is what stops filters that reference each other in a circle.
    if (!next || next->tag != kTagFilter || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
    cur = next;
  }
  if (chain.size() == 1) return filter;
  merged = Node();
  merged.kind = filter.kind;
  merged.tag = filter.tag;
  merged.nid = filter.nid;
  merged.name = filter.name;
  merged.attrs = filter.attrs;
  // Only these six attributes are taken over, each from the nearest filter in the chain that has
  // it. If A has x, and B, which A references, has x and width, the result has A's x and B's
  // width.
  for (const char* name : {"x", "y", "width", "height", "filterUnits", "primitiveUnits"}) {
    if (filter.find_attr(name)) continue;
    for (size_t i = 1; i < chain.size(); ++i)
      if (const Attr* a = chain[i]->find_attr(name)) {
        merged.attrs.push_back(*a);
        break;
      }
  }
  // Primitives come as a whole from the first filter that has some, beginning with the filter
  // itself; lists are never mixed.
  for (const Node* n : chain)
    if (has_primitives(*n)) {
      merged.children = n->children;
      break;
    }
  return merged;
}

namespace {

std::optional<std::string> style_value(const Node& el, std::string_view name) { return style_property(el, name); }

}  // namespace

// Resolves an explicit "inherit" for a property that does not inherit by itself: it climbs from el
// until some ancestor gives another answer, and that answer, even no value at all, is returned.
// Running out of ancestors also gives no value. read lets the caller replace the way a value is
// looked up; null means style_property.
std::optional<std::string> uninherited_value(const Ctx& ctx, const Node& el, std::string_view name,
                                             std::optional<std::string> (*read)(const Node&, std::string_view)) {
  if (!read) read = style_value;
  std::optional<std::string> v = read(el, name);
  auto inherits = [](const std::optional<std::string>& v) { return v && lower_ascii(trim(*v)) == "inherit"; };
  if (!inherits(v)) return v;
  // The parent of an instance's top element is the "use" element drawing
  // it; outside every instance (or for content of a marker, mask, ...
  // standing elsewhere) the document's own ancestors.
  const Node* at = &el;
  std::vector<const Node*> chain;
  // level counts the nested "use" instances still around the element, 0 being the document itself.
  // Every round either returns or lowers it, so the loop ends.
  for (size_t level = std::min(ctx.useChain.size(), ctx.useElements.size());;) {
    const Node* top = level ? ctx.useChain[level - 1] : ctx.root;
    if (!top) return std::nullopt;
    // Not inside this instance's content, so the next one outward is tried; at level 0 there is
    // nowhere left to look.
    if (at != top && !element_path_to(*top, *at, chain)) {
      if (!level) return std::nullopt;
      --level;
      continue;
    }
    if (at != top) {
      chain.insert(chain.begin(), top);
      // Backwards, from the nearest ancestor up to top, so the closest value wins.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        v = read(**it, name);
        if (!inherits(v)) return v;
      }
    }
    if (!level) return std::nullopt;
    // The top of the instance inherits too, so the search crosses to the "use" element and goes on
    // from there one level out.
    at = ctx.useElements[level - 1];
    v = read(*at, name);
    if (!inherits(v)) return v;
    --level;
  }
}

// Folds a missing value and "none" into an empty string, so callers need one test for "no effect".
std::string effect_value(const Ctx& ctx, const Node& el, std::string_view name) {
  std::optional<std::string> v = uninherited_value(ctx, el, name);
  if (!v) return {};
  std::string t = trim(*v);
  if (lower_ascii(t) == "none") t.clear();
  return t;
}

// Returns true only after a layer has been saved on the canvas, which the caller must then restore
// once el is drawn. On false no layer was opened and the element draws without its filter.
bool push_filter_layer(Ctx& ctx, const Node& el, const Rect& bbox) {
  if (ctx.quality == 0) return false;
  std::string f = effect_value(ctx, el, "filter");
  if (f.empty()) return false;
  gfx::ImageFilterRef filter;
  bool unsupported = false;
  if (is_single_reference(f)) {
    const Node* target = lookup_id(ctx, parse_paint(f).ref);
    if (!target || target->tag != kTagFilter) {
      ctx.result->add_unsupported("filter-unresolved");
      return false;
    }
    // A filter met again inside its own feImage content is left out.
    if (std::find(ctx.activeFilters.begin(), ctx.activeFilters.end(), target) != ctx.activeFilters.end())
      return false;
    // Declared outside the build call because filter_with_references may return a reference to it.
    Node merged;
    // An feImage of the filtered element itself makes the filter void: the
    // element draws unfiltered.
    bool itself = false;
    // The build keeps only a pointer to this callback, so it must stay in scope until build_filter
    // has returned.
    const FeImageDraw image = [&ctx, &el, &itself, target](const Node& fe, const gfx::Rect& sub,
                                                           const gfx::Rect& area) {
      std::string_view h = href_of(fe);
      if (!h.empty() && h[0] == '#' && lookup_id(ctx, h.substr(1)) == &el) {
        itself = true;
        return gfx::ImageFilterRef();
      }
      // Marks the filter as active just while the image's content is drawn, which is what a nested
      // push_filter_layer checks to stop the recursion.
      ctx.activeFilters.push_back(target);
      gfx::ImageFilterRef f = draw_fe_image(ctx, fe, sub, area);
      ctx.activeFilters.pop_back();
      return f;
    };
    filter = build_filter(filter_with_references(ctx, *target, merged), bbox, ctx.viewportWidth, ctx.viewportHeight,
                          unsupported, filter_basis(ctx, *target), &image);
    // Can be tested only after the build, since the callback that sets it runs during it. A void
    // filter returns before unsupported is reported.
    if (itself) return false;
  } else {
    // A list of filter functions (and references), each working on what
    // the one before made.
    bool valid = true;
    filter = build_filter_functions(ctx, el, f, bbox, unsupported, valid);
    if (!valid) {
      ctx.result->add_unsupported("filter-unresolved");
      return false;
    }
  }
  // Not fatal: whatever could be built is still applied, and the gap is reported.
  if (unsupported) ctx.result->add_unsupported("filter-primitive");
  if (!filter) return false;
  gfx::Paint p;
  p.setImageFilter(std::move(filter));
  gfx::SaveLayerRec rec;
  rec.paint = &p;
  rec.sharedFilterBudget = ctx.repeatedContent;
  ctx.canvas->saveLayer(rec);
  ++ctx.result->filtersApplied;
  return true;
}

// Records the content as a picture and wraps it in a shader cropped to sub. Null tells the build
// that there is no image, as for an empty reference or a subregion without area.
gfx::ImageFilterRef draw_fe_image(Ctx& ctx, const Node& fe, const gfx::Rect& sub, const gfx::Rect& area) {
  const std::string hrefText = trim(href_of(fe));
  std::string_view href = hrefText;
  if (href.empty() || sub.width() <= 0 || sub.height() <= 0) return nullptr;
  gfx::PictureRecorder rec;
  gfx::Canvas* canvas = rec.beginRecording(sub);
  // A separate context: the content goes to the recording canvas, and the cull rectangle, mask
  // scopes and context paints in force for the filtered element must not affect it. return_budgets
  // hands the budgets back to ctx at the end.
  Ctx s = content_context(ctx);
  s.canvas = canvas;
  s.cullRect = nullptr;
  s.maskScopes.clear();
  s.contextPaints = nullptr;
  if (href[0] == '#') {
    const Node* target = lookup_id(ctx, href.substr(1));
    if (!target || !target->is_element() || target->tag == kTagFilter) return nullptr;
    // Drawn as a use of it would be, its origin at the corner of the
    // subregion as given (x and y), kept inside the subregion as cut.
    const double tx = area.left, ty = area.top;
    // Clip before translating: sub is in the coordinates before the move, and the other order
    // would shift the clip by (tx, ty).
    canvas->clipRect(sub);
    canvas->translate(tx, ty);
    // It inherits from its own ancestors, as where it stands.
    draw_node(s, *target, style_handed_down_to(ctx, *target), Mat3::translate(tx, ty), 0);
  } else {
    // A picture: drawn as an image element over the subregion would be.
    Node img;
    img.kind = NodeKind::Element;
    img.tag = kTagImage;
    img.name = "image";
    auto add = [&](std::string name, std::string value) {
      Attr a;
      a.ws = " ";
      a.name = std::move(name);
      a.hasValue = true;
      a.value = std::move(value);
      a.dirty = true;
      img.attrs.push_back(std::move(a));
    };
    auto num = [](double v) {
      char buf[32];
      // Nine significant digits are enough to bring any float back exactly when the attribute is
      // parsed.
      std::snprintf(buf, sizeof buf, "%.9g", v);
      return std::string(buf);
    };
    add("x", num(area.left));
    add("y", num(area.top));
    add("width", num(area.width()));
    add("height", num(area.height()));
    add("href", std::string(href));
    for (const char* name : {"preserveAspectRatio", "image-rendering", "style"})
      if (const Attr* a = fe.find_attr(name)) add(name, a->value);
    // The image is sized to the uncut area and only clipped to sub, so its aspect ratio fitting
    // does not depend on how much of it the filter region cuts off.
    canvas->clipRect(sub);
    draw_node(s, img, Style{}, Mat3{}, 0);
  }
  return_budgets(ctx, s);
  gfx::PictureRef pic = rec.finishRecordingAsPicture();
  if (!pic) return nullptr;
  return gfx::ImageFilter::MakeShader(
      gfx::Shader::MakePicture(std::move(pic), gfx::TileMode::Decal, gfx::TileMode::Decal, gfx::FilterMode::Linear,
                               nullptr, &sub),
      false, &sub);
}

}  // namespace svgscene
