// Filter primitives: each "fe..." element as one gfx image filter, with its
// attributes, defaults and the primitive subregion as crop.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/shader.h"
#include "scene/render/context.h"
#include "scene/render/filter.h"
#include "scene/render/style.h"

namespace svgscene {

namespace {

// A number attribute; one that is not a single number (a unit or a
// percentage after it, say) is as if not given.
double num_attr(const Node& el, std::string_view name, double def) {
  std::vector<double> v;
  return read_number_list(el.attr(name), v) && v.size() == 1 && std::isfinite(v[0]) ? v[0] : def;
}

// Both numbers of a list attribute: none gives (d, d), one gives it twice.
// A list that is not all numbers (a unit after one, say) is as if not given.
std::pair<double, double> pair_attr(const Node& el, std::string_view name, double def) {
  std::vector<double> v;
  if (!read_number_list(el.attr(name), v) || v.empty()) return {def, def};
  if (v.size() == 1) return {v[0], v[0]};
  return {v[0], v[1]};
}

// A colour property of a primitive: "inherit" takes the filter element's
// value (which may itself be inherited), and "currentColor" the "color" in
// force, the primitive's own or else that of the filter element where it
// stands.
std::string primitive_property(const Node& el, const FilterBuild& b, std::string_view name) {
  std::string t = trim(style_property(el, name).value_or(""));
  if (lower_ascii(t) != "inherit") return t;
  if (name == "flood-color") return b.basis.floodColor;
  if (name == "flood-opacity") return b.basis.floodOpacity;
  if (name == "lighting-color") return b.basis.lightingColor;
  return b.filter ? trim(style_property(*b.filter, name).value_or("")) : std::string();
}

bool read_primitive_color(const Node& el, const FilterBuild& b, std::string_view name, uint32_t& out) {
  std::string t = primitive_property(el, b, name);
  if (t.empty()) return false;
  if (lower_ascii(t) == "currentcolor") {
    t = trim(style_property(el, "color").value_or(""));
    const std::string lower = lower_ascii(t);
    if (t.empty() || lower == "inherit" || lower == "currentcolor" || !parse_color(t, out)) out = b.basis.color;
    return true;
  }
  return parse_color(t, out);
}

// A colour as written (sRGB) in the primitive's colour space: one that works
// in linearRGB gets it converted, so that it comes out as written.
uint32_t in_primitive_space(uint32_t c, FilterColorSpace cs) {
  if (cs != FilterColorSpace::LinearRGB) return c;
  return gfx::ColorFilter::MakeSRGBToLinearGamma()->filterColor4f(gfx::Color4f::FromColor(c)).toColor();
}

// Flood colour and opacity (also of drop shadows): the opacity scales the
// colour's own alpha; "inherit" takes the value of the filter element.
uint32_t flood_color(const Node& el, FilterColorSpace cs, const FilterBuild& b) {
  auto value = [&](std::string_view name) { return primitive_property(el, b, name); };
  uint32_t c = 0xFF000000u;
  read_primitive_color(el, b, "flood-color", c);
  const double o = parse_opacity(value("flood-opacity"), 1);
  c = (c & 0x00FFFFFFu) | static_cast<uint32_t>(std::lround(o * double(c >> 24))) << 24;
  return in_primitive_space(c, cs);
}

// The result of a primitive in error: transparent black over its subregion.
gfx::ImageFilterRef nothing(const gfx::Rect* crop) {
  return gfx::ImageFilter::MakeShader(gfx::Shader::MakeColor({0, 0, 0, 0}), false, crop);
}

// A number read for a primitive as a whole count, rounded and kept within
// [-limit, limit]; not-a-number (an infinite region's width) gives 0.
int rounded_count(double v, double limit) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -limit, limit)));
}

// The same for the kernel's order and target, integers that a fraction
// after them does not change: cut toward zero ("3.5" is 3).
int whole_count(double v, double limit) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -limit, limit)));
}

gfx::ImageFilterRef build_convolution(const Node& el, gfx::ImageFilterRef in, const gfx::Rect* crop,
                                      bool& unsupported) {
  std::vector<double> order = parse_number_list(el.attr("order"));
  int ox = 3, oy = 3;
  if (order.size() == 1) ox = oy = whole_count(order[0], 1e6);
  else if (order.size() >= 2) {
    ox = whole_count(order[0], 1e6);
    oy = whole_count(order[1], 1e6);
  }
  if (ox < 1 || oy < 1) return nullptr;
  // A kernel larger than the renderer convolves with is left out and reported.
  if (int64_t(ox) * oy > gfx::kMaxConvolutionCells) {
    unsupported = true;
    return nullptr;
  }
  std::vector<double> km;
  if (!read_number_list(el.attr("kernelMatrix"), km) || km.size() != size_t(ox) * size_t(oy)) return nullptr;
  std::vector<float> kernel(km.rbegin(), km.rend());
  double sum = 0;
  for (double k : km) sum += k;
  // A divisor of 0, or one that is no number, is an error that leaves the
  // default: the kernel's sum, or 1 when that is 0.
  double divisor = sum == 0 ? 1 : sum;
  if (const Attr* d = el.find_attr("divisor"); d && d->hasValue) {
    const double given = parse_number_or(d->value, 0);
    if (given != 0 && std::isfinite(given)) divisor = given;
  }
  float gain = static_cast<float>(1 / divisor);
  int tx = ox / 2, ty = oy / 2;
  if (const Attr* a = el.find_attr("targetX"); a && a->hasValue)
    tx = whole_count(parse_number_or(a->value, 0), 1e6);
  if (const Attr* a = el.find_attr("targetY"); a && a->hasValue)
    ty = whole_count(parse_number_or(a->value, 0), 1e6);
  if (tx < 0 || tx >= ox || ty < 0 || ty >= oy) return nullptr;
  std::string edge = lower_ascii(trim(el.attr("edgeMode")));
  if (edge.empty()) edge = "duplicate";
  gfx::TileMode tile = edge == "wrap" ? gfx::TileMode::Repeat : edge == "none" ? gfx::TileMode::Decal
                                                                                : gfx::TileMode::Clamp;
  bool convolveAlpha = lower_ascii(trim(el.attr("preserveAlpha"))) != "true";
  float bias = static_cast<float>(num_attr(el, "bias", 0) * 255);
  return gfx::ImageFilter::MakeMatrixConvolution(ox, oy, std::move(kernel), gain, bias, tx, ty, tile, convolveAlpha,
                                                 std::move(in), crop);
}

gfx::ColorChannel channel_selector(const Node& el, std::string_view name) {
  std::string s = trim(el.attr(name));
  if (s == "R") return gfx::ColorChannel::R;
  if (s == "G") return gfx::ColorChannel::G;
  if (s == "B") return gfx::ColorChannel::B;
  return gfx::ColorChannel::A;
}

gfx::ImageFilterRef build_lighting(const Node& el, bool specular, FilterColorSpace cs, const gfx::Rect* crop,
                                   const FilterBuild& b) {
  const Node* light = nullptr;
  for (const Node& c : el.children) {
    if (!c.is_element()) continue;
    const std::string_view n = local_name(c.name);
    if (n == "feDistantLight" || n == "fePointLight" || n == "feSpotLight") {
      light = &c;
      break;
    }
  }
  // Without a light, or with a specular exponent outside 1 to 128, the
  // primitive is in error and makes transparent black.
  if (!light) return nothing(crop);
  gfx::ImageFilterRef in = convert_filter_input(parse_filter_input(el.attr("in")), cs, b);
  // The light is of the colour written: a surface facing it reflects that
  // colour whatever space the primitive works in.
  uint32_t color = 0xFFFFFFFFu;
  read_primitive_color(el, b, "lighting-color", color);
  color = in_primitive_space(color, cs);
  double ss = num_attr(el, "surfaceScale", 1), kd = num_attr(el, "diffuseConstant", 1),
         ks = num_attr(el, "specularConstant", 1), se = num_attr(el, "specularExponent", 1);
  if (specular && !(se >= 1 && se <= 128)) return nothing(crop);
  auto [sw, sh] = primitive_unit_scale(b);
  auto place = [&](double x, double y, double z) {
    if (!b.primitiveBox) return gfx::Point3{x, y, z};
    return gfx::Point3{b.bbox.xmin + x * sw, b.bbox.ymin + y * sh, z * std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0)};
  };
  std::string kind = lower_ascii(local_name(light->name));
  if (kind == "fedistantlight") {
    double az = num_attr(*light, "azimuth", 0) * M_PI / 180, el_ = num_attr(*light, "elevation", 0) * M_PI / 180;
    gfx::Point3 dir{std::cos(az) * std::cos(el_), std::sin(az) * std::cos(el_), std::sin(el_)};
    return specular ? gfx::ImageFilter::MakeDistantLitSpecular(dir, color, ss, ks, se, std::move(in), crop)
                    : gfx::ImageFilter::MakeDistantLitDiffuse(dir, color, ss, kd, std::move(in), crop);
  }
  gfx::Point3 loc = place(num_attr(*light, "x", 0), num_attr(*light, "y", 0), num_attr(*light, "z", 0));
  if (kind == "fepointlight")
    return specular ? gfx::ImageFilter::MakePointLitSpecular(loc, color, ss, ks, se, std::move(in), crop)
                    : gfx::ImageFilter::MakePointLitDiffuse(loc, color, ss, kd, std::move(in), crop);
  gfx::Point3 target =
      place(num_attr(*light, "pointsAtX", 0), num_attr(*light, "pointsAtY", 0), num_attr(*light, "pointsAtZ", 0));
  double falloff = num_attr(*light, "specularExponent", 1);
  double cutoff = 180;
  if (const Attr* a = light->find_attr("limitingConeAngle"); a && a->hasValue) cutoff = parse_number_or(a->value, 180);
  return specular ? gfx::ImageFilter::MakeSpotLitSpecular(loc, target, falloff, cutoff, color, ss, ks, se,
                                                          std::move(in), crop)
                  : gfx::ImageFilter::MakeSpotLitDiffuse(loc, target, falloff, cutoff, color, ss, kd, std::move(in),
                                                         crop);
}

}  // namespace

std::vector<uint8_t> transfer_table(const Node& func) {
  std::string type = lower_ascii(trim(func.attr("type")));
  if (type.empty() || type == "identity") return {};
  std::vector<double> t;
  // An unreadable list is as if not given: the identity.
  if (!read_number_list(func.attr("tableValues"), t)) t.clear();
  if ((type == "table" || type == "discrete") && t.empty()) return {};
  double slope = num_attr(func, "slope", 1), intercept = num_attr(func, "intercept", 0),
         amplitude = num_attr(func, "amplitude", 1), exponent = num_attr(func, "exponent", 1),
         offset = num_attr(func, "offset", 0);
  std::vector<uint8_t> out(256);
  const size_t n = t.size();
  for (int i = 0; i < 256; ++i) {
    double c = i / 255.0, v;
    if (type == "table") {
      if (n == 1) {
        v = t[0];
      } else {
        size_t k = std::min(static_cast<size_t>(std::floor(c * double(n - 1))), n - 2);
        v = t[k] + (c * double(n - 1) - double(k)) * (t[k + 1] - t[k]);
      }
    } else if (type == "discrete") {
      size_t k = std::min(static_cast<size_t>(std::floor(c * double(n))), n - 1);
      v = t[k];
    } else if (type == "linear") {
      v = slope * c + intercept;
    } else if (type == "gamma") {
      v = amplitude * std::pow(c, exponent) + offset;
    } else {
      v = c;
    }
    if (!std::isfinite(v)) v = v > 0 ? 1 : 0;
    out[size_t(i)] = static_cast<uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
  }
  return out;
}

gfx::ImageFilterRef build_filter_primitive(const Node& el, FilterColorSpace& cs, const gfx::Rect& subregion,
                                           const gfx::Rect& area, const FilterBuild& b, bool& unsupported) {
  const std::string name = lower_ascii(local_name(el.name));
  const gfx::Rect* crop = &area;
  auto [sw, sh] = primitive_unit_scale(b);
  auto in = [&](std::string_view attr) { return convert_filter_input(parse_filter_input(el.attr(attr)), cs, b); };

  if (name == "fegaussianblur") {
    auto [sx, sy] = pair_attr(el, "stdDeviation", 0);
    return gfx::ImageFilter::MakeBlur(sw * sx, sh * sy, gfx::TileMode::Decal, in("in"), crop);
  }
  if (name == "feoffset")
    return gfx::ImageFilter::MakeOffset(sw * num_attr(el, "dx", 0), sh * num_attr(el, "dy", 0), in("in"), crop);
  if (name == "feflood") {
    uint32_t c = flood_color(el, cs, b);
    return gfx::ImageFilter::MakeShader(gfx::Shader::MakeColor(gfx::Color4f::FromColor(c)), false, crop);
  }
  if (name == "fecolormatrix") {
    std::vector<double> values;
    if (!read_number_list(el.attr("values"), values)) values.clear();  // unreadable: as if not given
    auto m = color_matrix(el.attr("type"), values);
    return gfx::ImageFilter::MakeColorFilter(gfx::ColorFilter::MakeMatrix(m.data()), in("in"), crop);
  }
  if (name == "fecomposite") {
    std::string op = lower_ascii(trim(el.attr("operator")));
    if (op == "arithmetic")
      return gfx::ImageFilter::MakeArithmetic(
          static_cast<float>(num_attr(el, "k1", 0)), static_cast<float>(num_attr(el, "k2", 0)),
          static_cast<float>(num_attr(el, "k3", 0)), static_cast<float>(num_attr(el, "k4", 0)), true, in("in2"),
          in("in"), crop);
    gfx::BlendMode mode = op == "in"     ? gfx::BlendMode::SrcIn
                          : op == "out"  ? gfx::BlendMode::SrcOut
                          : op == "atop" ? gfx::BlendMode::SrcATop
                          : op == "xor"  ? gfx::BlendMode::Xor
                                         : gfx::BlendMode::SrcOver;
    return gfx::ImageFilter::MakeBlend(mode, in("in2"), in("in"), crop);
  }
  if (name == "femerge") {
    std::vector<gfx::ImageFilterRef> inputs;
    for (const Node& c : el.children)
      if (c.is_element() && local_name(c.name) == "feMergeNode")
        inputs.push_back(convert_filter_input(parse_filter_input(c.attr("in")), cs, b));
    return gfx::ImageFilter::MakeMerge(std::move(inputs), crop);
  }
  if (name == "fecomponenttransfer") {
    std::vector<uint8_t> t[4];  // a, r, g, b
    for (const Node& c : el.children) {
      if (!c.is_element()) continue;
      // Names as written: another element (another case) is no function.
      const std::string_view n = local_name(c.name);
      int k = n == "feFuncA" ? 0 : n == "feFuncR" ? 1 : n == "feFuncG" ? 2 : n == "feFuncB" ? 3 : -1;
      if (k >= 0) t[k] = transfer_table(c);
    }
    auto p = [](const std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); };
    if (!p(t[0]) && !p(t[1]) && !p(t[2]) && !p(t[3])) return gfx::ImageFilter::MakeOffset(0, 0, in("in"), crop);
    return gfx::ImageFilter::MakeColorFilter(gfx::ColorFilter::MakeTableARGB(p(t[0]), p(t[1]), p(t[2]), p(t[3])),
                                             in("in"), crop);
  }
  if (name == "fetile") {
    FilterInput ref = parse_filter_input(el.attr("in"));
    gfx::Rect src = b.region;
    if (ref.kind == FilterInput::Previous && b.havePrevious) {
      src = b.previous.area;
    } else if (ref.kind == FilterInput::Named) {
      auto it = b.results.find(ref.name);
      if (it != b.results.end()) src = it->second.area;
    }
    // The tile and what it fills are cut to the region by the bound.
    return gfx::ImageFilter::MakeTile(src, area, in("in"));
  }
  if (name == "feconvolvematrix") {
    bool tooLarge = false;
    gfx::ImageFilterRef f = build_convolution(el, in("in"), crop, tooLarge);
    if (tooLarge) {
      unsupported = true;
      return nullptr;
    }
    // A kernel in error (its order, matrix or target) makes nothing.
    return f ? f : nothing(crop);
  }
  if (name == "fedropshadow") {
    auto [sx, sy] = pair_attr(el, "stdDeviation", 2);
    return gfx::ImageFilter::MakeDropShadow(sw * num_attr(el, "dx", 2), sh * num_attr(el, "dy", 2), sw * sx,
                                            sh * sy, flood_color(el, cs, b), in("in"), crop);
  }
  if (name == "femorphology") {
    // As browsers draw it: a radius that does not read as one or two numbers
    // is one unit, and so is a zero in either direction. A negative radius
    // turns the primitive off: its input, whichever result that names,
    // passes as it is.
    std::vector<double> v;
    double rx = 1, ry = 1;
    if (read_number_list(el.attr("radius"), v) && (v.size() == 1 || v.size() == 2)) {
      rx = v[0];
      ry = v.back();
    }
    if (rx < 0 || ry < 0) return gfx::ImageFilter::MakeOffset(0, 0, in("in"), crop);
    if (rx == 0) rx = 1;
    if (ry == 0) ry = 1;
    if (lower_ascii(trim(el.attr("operator"))) == "dilate")
      return gfx::ImageFilter::MakeDilate(sw * rx, sh * ry, in("in"), crop);
    return gfx::ImageFilter::MakeErode(sw * rx, sh * ry, in("in"), crop);
  }
  if (name == "fedisplacementmap") {
    // The map is read in the primitive's own colour space; the picture it
    // moves stays in its own, which the result keeps.
    gfx::ImageFilterRef displacement = in("in2");
    auto [color, colorSpace] = resolve_filter_input(parse_filter_input(el.attr("in")), b);
    cs = colorSpace;
    double scale = num_attr(el, "scale", 0);
    if (b.primitiveBox) scale *= std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0);
    return gfx::ImageFilter::MakeDisplacementMap(channel_selector(el, "xChannelSelector"),
                                                 channel_selector(el, "yChannelSelector"), scale,
                                                 std::move(displacement), std::move(color), crop);
  }
  if (name == "feturbulence") {
    auto [fx, fy] = pair_attr(el, "baseFrequency", 0);
    // A negative frequency in either direction is an error that leaves the
    // default, no frequency at all.
    if (fx < 0 || fy < 0) fx = fy = 0;
    // The octaves are an integer: a number written otherwise ("2.0", "1.6")
    // is as if not given.
    int octaves = 1;
    if (const std::string t = trim(el.attr("numOctaves")); !t.empty()) {
      const size_t sign = t[0] == '+' || t[0] == '-' ? 1 : 0;
      const bool whole =
          sign < t.size() && std::all_of(t.begin() + sign, t.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (whole) octaves = t[0] == '-' ? 0 : rounded_count(parse_number_or(t, 1), 1e6);
    }
    double seed = num_attr(el, "seed", 0);
    // Stitching tiles the primitive's subregion, from its corner.
    gfx::Shader::NoiseTile tile{subregion.left, subregion.top, subregion.width(), subregion.height()};
    bool stitch = lower_ascii(trim(el.attr("stitchTiles"))) == "stitch" && tile.width > 0 && tile.height > 0;
    bool fractal = lower_ascii(trim(el.attr("type"))) == "fractalnoise";
    gfx::ShaderRef s = fractal ? gfx::Shader::MakeFractalNoise(fx, fy, octaves, seed, stitch ? &tile : nullptr)
                               : gfx::Shader::MakeTurbulence(fx, fy, octaves, seed, stitch ? &tile : nullptr);
    if (!s) return nullptr;
    return gfx::ImageFilter::MakeShader(std::move(s), false, crop);
  }
  if (name == "fediffuselighting") return build_lighting(el, false, cs, crop, b);
  if (name == "fespecularlighting") return build_lighting(el, true, cs, crop, b);
  if (name == "feblend") {
    gfx::BlendMode mode = gfx::BlendMode::SrcOver;
    if (!blend_mode_named(trim(el.attr("mode")), mode)) mode = gfx::BlendMode::SrcOver;
    return gfx::ImageFilter::MakeBlend(mode, in("in2"), in("in"), crop);
  }
  if (name == "feimage") {
    // The picture is in sRGB whatever space the primitive works in; it is
    // laid over the subregion as given and kept inside it as the region cuts it.
    cs = FilterColorSpace::SRGB;
    gfx::ImageFilterRef f = b.image ? (*b.image)(el, subregion, area) : nullptr;
    if (f) return f;
    return gfx::ImageFilter::MakeShader(gfx::Shader::MakeColor({0, 0, 0, 0}), false, &subregion);
  }
  // Not drawn here: the input passes through.
  unsupported = true;
  return in("in");
}

}  // namespace svgscene
