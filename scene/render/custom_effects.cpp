// The built-in custom filter effects ("data-vxm-sksl"): duotone, grain and
// halftone, as per-pixel kernels over the filter's input, made once per
// process and shared by every renderer.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "scene/render/filter.h"

namespace svgscene {

namespace {

using gfx::Color4f;
using gfx::Point;

// Colour with alpha divided out, plus its luminance l.
struct Unpremul {
  float r, g, b, l;
};

// Divides by alpha unchecked, so each kernel returns early for c.a <= 0 before calling it. The
// three weights sum to 1: premultiplied (0.25, 0.25, 0.25, 0.5) gives channels of 0.5 and l = 0.5.
inline Unpremul unpremul(const Color4f& c) {
  Unpremul u{c.r / c.a, c.g / c.a, c.b / c.a, 0};
  u.l = 0.2126f * u.r + 0.7152f * u.g + 0.0722f * u.b;
  return u;
}

inline float fract(float v) { return v - std::floor(v); }

// Uniforms: shadowColor (float4), highlightColor (float4).
Color4f duotone(const float* u, Point, Color4f c) {
  if (c.a <= 0) return {};
  Unpremul p = unpremul(c);
  const float* s = u;
  const float* h = u + 4;
  // l = 0 gives the shadow colour and l = 1 the highlight. The product with c.a makes the result
  // premultiplied again; the alphas of the two uniform colours are not read.
  return {(s[0] + (h[0] - s[0]) * p.l) * c.a, (s[1] + (h[1] - s[1]) * p.l) * c.a, (s[2] + (h[2] - s[2]) * p.l) * c.a,
          c.a};
}

// Uniforms: amount, seed.
Color4f grain(const float* u, Point p, Color4f c) {
  if (c.a <= 0) return {};
  float amount = u[0], seed = u[1];
  float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  // A hash of position and seed in [0, 1): it keeps no state, so the same pixel and seed give the
  // same noise on every draw.
  float n = fract(std::sin((x + seed) * 12.9898f + (y + 1.7f * seed) * 78.233f) * 43758.5453f);
  Unpremul q = unpremul(c);
  // One offset serves all three channels. An amount of 0.35 moves them by at most 0.175 either
  // way.
  float d = (n - 0.5f) * amount;
  auto ch = [&](float v) { return std::clamp(v + d, 0.f, 1.f) * c.a; };
  return {ch(q.r), ch(q.g), ch(q.b), c.a};
}

inline float smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

// Uniforms: cell, dir (float2), inkColor (float4).
Color4f halftone(const float* u, Point p, Color4f c) {
  if (c.a <= 0) return {};
  float cell = u[0], dx = u[1], dy = u[2];
  const float* ink = u + 3;
  float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  // Turns the pixel into the grid's axes. (dx, dy) must be of unit length, or the cells would
  // change size.
  float rx = x * dx + y * dy, ry = -x * dy + y * dx;
  float gx = fract(rx / cell) - 0.5f, gy = fract(ry / cell) - 0.5f;
  // 0 at the centre of a cell, 1 at the middle of its sides, about 1.41 at its corners.
  float d = 2 * std::sqrt(gx * gx + gy * gy);
  // The square root makes the dot's area, not its radius, follow darkness: l = 0.75 gives radius
  // 0.5, a quarter of the area at l = 0.
  float radius = std::sqrt(std::clamp(1 - unpremul(c).l, 0.f, 1.f));
  float coverage = 1 - smoothstep(radius - 0.12f, radius + 0.12f, d);
  float a = c.a * coverage;
  return {ink[0] * a, ink[1] * a, ink[2] * a, a};
}

// The kernels read their uniforms by position, so the order and sizes here must match their
// offsets: for halftone, cell is u[0], dir u[1] and u[2], inkColor u[3] to u[6].
gfx::RuntimeEffectRef compile(CustomEffect kind) {
  switch (kind) {
    case CustomEffect::Duotone: return gfx::RuntimeEffect::Make({{"shadowColor", 4}, {"highlightColor", 4}}, duotone);
    case CustomEffect::Grain: return gfx::RuntimeEffect::Make({{"amount", 1}, {"seed", 1}}, grain);
    case CustomEffect::Halftone:
      return gfx::RuntimeEffect::Make({{"cell", 1}, {"dir", 2}, {"inkColor", 4}}, halftone);
    case CustomEffect::None: break;
  }
  return nullptr;
}

}  // namespace

gfx::RuntimeEffectRef custom_effect(CustomEffect kind) {
  static std::mutex mutex;
  // Allocated once and not deleted, so effects stay usable while other statics are destroyed at
  // exit.
  static std::unordered_map<int32_t, gfx::RuntimeEffectRef>* cache = [] {
    auto* m = new std::unordered_map<int32_t, gfx::RuntimeEffectRef>();
    m->max_load_factor(1.0f);
    return m;
  }();
  // Held across compile() too, so two threads asking for the same kind cannot both build it. A
  // null result is cached like any other.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache->find(static_cast<int32_t>(kind));
  if (it != cache->end()) return it->second;
  gfx::RuntimeEffectRef e = compile(kind);
  cache->emplace(static_cast<int32_t>(kind), e);
  return e;
}

}  // namespace svgscene
