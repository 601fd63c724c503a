/*
 * Computes how a source pixel combines with a destination pixel, in floating point, for single
 * pixels and for rows. A packed pixel is unpacked to premultiplied floats, blended, then clamped
 * and packed again. Modes that work directly on premultiplied channels return from a first switch;
 * the others divide out alpha, blend the plain colours through the helper functions and composite
 * the result by both alphas. The row function calls the pixel function and mixes its result into
 * the destination by coverage.
 */
#include "gfx/blend_mode.h"

#include <algorithm>
#include <cmath>

namespace gfx {

const char* blendModeName(BlendMode mode) {
  // Indexed by the enum's numeric value, so the order here must follow the declaration order of
  // BlendMode.
  static const char* const kNames[kBlendModeCount] = {
      "clear",   "src",        "dst",        "src-over",   "dst-over",  "src-in",     "dst-in",
      "src-out", "dst-out",    "src-atop",   "dst-atop",   "xor",       "plus",       "modulate",
      "screen",  "overlay",    "darken",     "lighten",    "color-dodge", "color-burn", "hard-light",
      "soft-light", "difference", "exclusion", "multiply", "hue",       "saturation", "color",
      "luminosity"};
  int i = static_cast<int>(mode);
  return i >= 0 && i < kBlendModeCount ? kNames[i] : "unknown";
}

bool transparentSourceLeavesDst(BlendMode mode) {
  // These modes scale the destination by source alpha or drop it, so a zero source changes it. A
  // new mode falls into the default and counts as skippable unless it is listed here.
  switch (mode) {
    case BlendMode::Clear:
    case BlendMode::Src:
    case BlendMode::SrcIn:
    case BlendMode::DstIn:
    case BlendMode::SrcOut:
    case BlendMode::DstATop:
    case BlendMode::Modulate: return false;
    default: return true;
  }
}

namespace {

struct F4 {
  float r, g, b, a;
};

F4 load(uint32_t p) {
  return {((p >> 16) & 0xFF) / 255.f, ((p >> 8) & 0xFF) / 255.f, (p & 0xFF) / 255.f, (p >> 24) / 255.f};
}

uint32_t store(F4 c) {
  auto q = [](float v) -> uint32_t {
    // Written as a negated test so that NaN also becomes 0 instead of reaching the integer cast.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint32_t>(v * 255.f + 0.5f);
  };
  uint32_t a = q(c.a);
  // Rounding or a blend formula can leave a colour above its alpha, which a premultiplied pixel
  // may not hold, so each colour is capped at the quantised alpha.
  uint32_t r = std::min(q(c.r), a), g = std::min(q(c.g), a), b = std::min(q(c.b), a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Separable blend functions on unpremultiplied channels (W3C compositing).
float bMultiply(float s, float d) { return s * d; }
float bScreen(float s, float d) { return s + d - s * d; }
float bHardLight(float s, float d) { return s <= 0.5f ? bMultiply(d, 2 * s) : bScreen(d, 2 * s - 1); }
float bOverlay(float s, float d) { return bHardLight(d, s); }
float bDodge(float s, float d) {
  // Tested before the source, so a black backdrop stays black even under a full source; the next
  // test keeps the divisor above zero.
  if (d <= 0) return 0;
  if (s >= 1) return 1;
  return std::min(1.f, d / (1 - s));
}
float bBurn(float s, float d) {
  if (d >= 1) return 1;
  if (s <= 0) return 0;
  return 1 - std::min(1.f, (1 - d) / s);
}
float bSoftLight(float s, float d) {
  if (s <= 0.5f) return d - (1 - 2 * s) * d * (1 - d);
  float dd = d <= 0.25f ? ((16 * d - 12) * d + 4) * d : std::sqrt(d);
  return d + (2 * s - 1) * (dd - d);
}

struct RGB {
  float r, g, b;
};
float lum(RGB c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
// Pulls out-of-range channels towards the luminosity, which stays the same. For (1.2, 0.5, 0.5)
// the luminosity is 0.71 and the scale 0.29 / 0.49, giving about (1, 0.586, 0.586).
RGB clipColor(RGB c) {
  float l = lum(c);
  float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  if (n < 0 && l - n > 1e-7f) c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  if (x > 1 && x - l > 1e-7f)
    c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
  return c;
}
RGB setLum(RGB c, float l) {
  // The luminosity weights add up to 1, so adding d to each channel moves the luminosity by
  // exactly d.
  float d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}
float sat(RGB c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
RGB setSat(RGB c, float s) {
  // Sorting pointers rather than values lets the writes below land in the channels they came from.
  float* ch[3] = {&c.r, &c.g, &c.b};
  std::sort(ch, ch + 3, [](float* x, float* y) { return *x < *y; });
  float& mn = *ch[0];
  float& md = *ch[1];
  float& mx = *ch[2];
  if (mx > mn) {
    // The middle channel needs the old minimum and maximum, so it is computed before they are
    // overwritten. With s = 0.4, (0.2, 0.6, 1.0) becomes (0, 0.2, 0.4).
    md = (md - mn) * s / (mx - mn);
    mx = s;
  } else {
    md = mx = 0;
  }
  mn = 0;
  return c;
}

}  // namespace

uint32_t blendPixel(BlendMode mode, uint32_t srcPx, uint32_t dstPx) {
  F4 s = load(srcPx), d = load(dstPx);
  float sa = s.a, da = d.a;
  auto pd = [&](auto f) {  // Porter-Duff style: per channel including alpha
    return F4{f(s.r, d.r), f(s.g, d.g), f(s.b, d.b), f(s.a, d.a)};
  };
  switch (mode) {
    case BlendMode::Clear: return 0;
    // Returned as packed, without the clamping of colour to alpha that store applies.
    case BlendMode::Src: return srcPx;
    case BlendMode::Dst: return dstPx;
    case BlendMode::SrcOver: return store(pd([&](float x, float y) { return x + y * (1 - sa); }));
    case BlendMode::DstOver: return store(pd([&](float x, float y) { return y + x * (1 - da); }));
    case BlendMode::SrcIn: return store(pd([&](float x, float) { return x * da; }));
    case BlendMode::DstIn: return store(pd([&](float, float y) { return y * sa; }));
    case BlendMode::SrcOut: return store(pd([&](float x, float) { return x * (1 - da); }));
    case BlendMode::DstOut: return store(pd([&](float, float y) { return y * (1 - sa); }));
    case BlendMode::SrcATop: return store(pd([&](float x, float y) { return x * da + y * (1 - sa); }));
    case BlendMode::DstATop: return store(pd([&](float x, float y) { return y * sa + x * (1 - da); }));
    case BlendMode::Xor: return store(pd([&](float x, float y) { return x * (1 - da) + y * (1 - sa); }));
    case BlendMode::Plus: return store(pd([](float x, float y) { return std::min(1.f, x + y); }));
    case BlendMode::Modulate: return store(pd([](float x, float y) { return x * y; }));
    case BlendMode::Screen: return store(pd([](float x, float y) { return x + y - x * y; }));
    default: break;
  }
  // Separable and non-separable modes: blend unpremultiplied colours, composite.
  RGB cs = sa > 0 ? RGB{s.r / sa, s.g / sa, s.b / sa} : RGB{0, 0, 0};
  // A transparent pixel has no colour to recover; black stands in, and its zero alpha removes the
  // blend term below.
  RGB cd = da > 0 ? RGB{d.r / da, d.g / da, d.b / da} : RGB{0, 0, 0};
  RGB b{};
  auto sep = [&](float (*f)(float, float)) { b = {f(cs.r, cd.r), f(cs.g, cd.g), f(cs.b, cd.b)}; };
  switch (mode) {
    case BlendMode::Overlay: sep(bOverlay); break;
    case BlendMode::Darken: sep([](float x, float y) { return std::min(x, y); }); break;
    case BlendMode::Lighten: sep([](float x, float y) { return std::max(x, y); }); break;
    case BlendMode::ColorDodge: sep(bDodge); break;
    case BlendMode::ColorBurn: sep(bBurn); break;
    case BlendMode::HardLight: sep(bHardLight); break;
    case BlendMode::SoftLight: sep(bSoftLight); break;
    case BlendMode::Difference: sep([](float x, float y) { return std::fabs(x - y); }); break;
    case BlendMode::Exclusion: sep([](float x, float y) { return x + y - 2 * x * y; }); break;
    case BlendMode::Multiply: sep(bMultiply); break;
    // In these four modes the helpers move hue, saturation or luminosity between the two colours;
    // the first three keep the backdrop's luminosity.
    case BlendMode::Hue: b = setLum(setSat(cs, sat(cd)), lum(cd)); break;
    case BlendMode::Saturation: b = setLum(setSat(cd, sat(cs)), lum(cd)); break;
    case BlendMode::Color: b = setLum(cs, lum(cd)); break;
    case BlendMode::Luminosity: b = setLum(cd, lum(cs)); break;
    default: return dstPx;
  }
  // Share of the pixel covered by both layers. The blended colour counts only there, and each
  // layer shows through unblended where the other is absent: alphas of 0.5 and 0.5 give 0.25 for
  // both and 0.75 in total.
  float both = sa * da;
  F4 r{s.r * (1 - da) + d.r * (1 - sa) + both * b.r, s.g * (1 - da) + d.g * (1 - sa) + both * b.g,
       s.b * (1 - da) + d.b * (1 - sa) + both * b.b, sa + da - both};
  return store(r);
}

void blendRow(BlendMode mode, const uint32_t* src, const uint8_t* coverage, uint32_t* dst, int count) {
  // Remembers the last blended pair, so runs of equal pixels are blended once. Seeding it with the
  // real result for (0, 0) makes the cache valid from the first pixel.
  uint32_t lastS = 0, lastD = 0, lastR = blendPixel(mode, 0, 0);
  for (int i = 0; i < count; ++i) {
    unsigned cov = coverage ? coverage[i] : 255;
    if (cov == 0) continue;
    uint32_t s = src[i], d = dst[i], r;
    if (s == lastS && d == lastD) {
      r = lastR;
    } else {
      r = blendPixel(mode, s, d);
      lastS = s; lastD = d; lastR = r;
    }
    if (cov == 255) {
      dst[i] = r;
    } else {
      uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        int dv = (d >> sh) & 0xFF, rv = (r >> sh) & 0xFF;
        // Integer division truncates towards zero, so the rounding term takes the sign of the
        // difference. At coverage 128, 0 towards 255 gives 128 and 255 towards 0 gives 127, a step
        // of 128 either way.
        int v = dv + ((rv - dv) * static_cast<int>(cov) + (rv >= dv ? 127 : -127)) / 255;
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << sh;
      }
      dst[i] = out;
    }
  }
}

}  // namespace gfx
