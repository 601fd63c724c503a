/*
 * Builds colour filters and runs them over single colours or runs of premultiplied pixels. Each
 * Make function fills the fields its kind needs, and apply() switches on that kind for one
 * unpremultiplied float colour. filterPixels() sends compositions to their two parts and gamma
 * curves to lookup tables, and calls apply() per pixel for matrices. Tables and blends are coded
 * in both apply() and filterPixels(), so a change to one needs the same change in the other.
 */
#include "gfx/color_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/color_profile.h"

namespace gfx {

std::array<float, 20> ColorFilter::IdentityMatrix() {
  return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
}

std::array<float, 20> ColorFilter::ScaleMatrix(float r, float g, float b, float a) {
  return {r, 0, 0, 0, 0, 0, g, 0, 0, 0, 0, 0, b, 0, 0, 0, 0, 0, a, 0};
}

// Each row sums to 1 because the three weights do, so greys keep their value at any s. Pure red at
// s = 0.5 gives 0.213 + 0.787 * 0.5 = 0.6065 in red and 0.1065 in green and blue.
std::array<float, 20> ColorFilter::SaturationMatrix(float s) {
  const float R = 0.213f, G = 0.715f, B = 0.072f;
  return {R + (1 - R) * s, G - G * s, B - B * s, 0, 0,
          R - R * s, G + (1 - G) * s, B - B * s, 0, 0,
          R - R * s, G - G * s, B + (1 - B) * s, 0, 0,
          0, 0, 0, 1, 0};
}

ColorFilterRef ColorFilter::MakeMatrix(const float m[20]) {
  if (!m) return nullptr;
  auto f = std::shared_ptr<ColorFilter>(new ColorFilter(Kind::Matrix));
  // A NaN or infinite coefficient becomes 0, so it cannot reach the sums in apply().
  for (int i = 0; i < 20; ++i) f->matrix_[i] = std::isfinite(m[i]) ? m[i] : 0.f;
  return f;
}

ColorFilterRef ColorFilter::MakeTableARGB(const uint8_t a[256], const uint8_t r[256], const uint8_t g[256],
                                          const uint8_t b[256]) {
  auto f = std::shared_ptr<ColorFilter>(new ColorFilter(Kind::Table));
  // Stored in the order A, R, G, B, unlike the matrix rows, and copied, so the caller's arrays
  // need not outlive the call.
  const uint8_t* src[4] = {a, r, g, b};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) f->tables_[c][i] = src[c] ? src[c][i] : static_cast<uint8_t>(i);
  return f;
}

ColorFilterRef ColorFilter::MakeSRGBToLinearGamma() {
  return std::shared_ptr<ColorFilter>(new ColorFilter(Kind::SRGBToLinear));
}
ColorFilterRef ColorFilter::MakeLinearToSRGBGamma() {
  return std::shared_ptr<ColorFilter>(new ColorFilter(Kind::LinearToSRGB));
}

// Two null arguments give null. A Compose filter therefore has two non-null parts, which apply()
// and filterPixels() dereference without a check.
ColorFilterRef ColorFilter::MakeCompose(ColorFilterRef outer, ColorFilterRef inner) {
  if (!outer) return inner;
  if (!inner) return outer;
  auto f = std::shared_ptr<ColorFilter>(new ColorFilter(Kind::Compose));
  f->outer_ = std::move(outer);
  f->inner_ = std::move(inner);
  return f;
}

ColorFilterRef ColorFilter::MakeBlend(Color color, BlendMode mode) {
  auto f = std::shared_ptr<ColorFilter>(new ColorFilter(Kind::Blend));
  f->blendColor_ = color;
  f->blendMode_ = mode;
  return f;
}

Color4f ColorFilter::apply(Color4f c) const {
  switch (kind_) {
    case Kind::Matrix: {
      const auto& m = matrix_;
      // The fifth column is an offset in 0..1 units: m[4] = 0.5 adds half of full red.
      Color4f o{m[0] * c.r + m[1] * c.g + m[2] * c.b + m[3] * c.a + m[4],
                m[5] * c.r + m[6] * c.g + m[7] * c.b + m[8] * c.a + m[9],
                m[10] * c.r + m[11] * c.g + m[12] * c.b + m[13] * c.a + m[14],
                m[15] * c.r + m[16] * c.g + m[17] * c.b + m[18] * c.a + m[19]};
      return o.pinned();
    }
    case Kind::Table: {
      Color q = c.pinned().toColor();
      return Color4f::FromColor(ColorSetARGB(tables_[0][ColorGetA(q)], tables_[1][ColorGetR(q)],
                                             tables_[2][ColorGetG(q)], tables_[3][ColorGetB(q)]));
    }
    case Kind::SRGBToLinear: {
      Color4f p = c.pinned();
      return {srgbToLinear(p.r), srgbToLinear(p.g), srgbToLinear(p.b), p.a};
    }
    case Kind::LinearToSRGB: {
      Color4f p = c.pinned();
      return {linearToSrgb(p.r), linearToSrgb(p.g), linearToSrgb(p.b), p.a};
    }
    // The inner result reaches the outer filter as floats, whereas filterPixels() rounds to 8-bit
    // premultiplied pixels between the two.
    case Kind::Compose: return outer_->apply(inner_->apply(c));
    case Kind::Blend: {
      Color4f p = c.pinned();
      uint32_t dst = premultiply(p.toColor());
      return Color4f::FromColor(unpremultiply(blendPixel(blendMode_, premultiply(blendColor_), dst)));
    }
  }
  return c;
}

Color4f ColorFilter::filterColor4f(Color4f c) const { return apply(c); }

bool ColorFilter::keepsTransparent() const {
  return apply(Color4f{0, 0, 0, 0}).toColor() == 0;
}

namespace {

// The sRGB transfer curves as tables: 256 entries for opaque pixels (exact
// 8-bit in, 8-bit out), 4096 for unpremultiplied fractions of translucent ones.
struct TransferTables {
  uint8_t opaque[256];
  float fine[4096];
};

const TransferTables& transfer_tables(bool toLinear) {
  // Built once, on the first call, and never freed, so the returned reference stays valid until
  // the process ends. Index 1 is sRGB to linear, index 0 the reverse.
  static const TransferTables* tables = [] {
    auto* t = new TransferTables[2];
    for (int k = 0; k < 2; ++k) {
      auto f = [k](float v) { return k == 1 ? srgbToLinear(v) : linearToSrgb(v); };
      for (int i = 0; i < 256; ++i)
        t[k].opaque[i] = static_cast<uint8_t>(std::clamp(f(i / 255.f), 0.f, 1.f) * 255.f + 0.5f);
      for (int i = 0; i < 4096; ++i) t[k].fine[i] = std::clamp(f(i / 4095.f), 0.f, 1.f);
    }
    return t;
  }();
  return tables[toLinear ? 1 : 0];
}

void transfer_pixels(uint32_t* px, int count, bool toLinear) {
  const TransferTables& t = transfer_tables(toLinear);
  for (int i = 0; i < count; ++i) {
    uint32_t p = px[i];
    uint32_t a = p >> 24;
    if (a == 0) continue;
    if (a == 255) {
      px[i] = 0xFF000000u | uint32_t(t.opaque[(p >> 16) & 0xFF]) << 16 | uint32_t(t.opaque[(p >> 8) & 0xFF]) << 8 |
              t.opaque[p & 0xFF];
      continue;
    }
    // Colour v under alpha a becomes the table index v * 4095 / a, and the result is multiplied by
    // a again. To linear, v = 32 at a = 64 gives index 2048, a value near 0.214, and 14 after
    // rounding.
    const float scale = 4095.f / a, back = static_cast<float>(a);
    auto ch = [&](uint32_t v) {
      // A colour above its alpha would index past the table. Pinned to 4095 it ends at most at a,
      // so it cannot spill into the next channel.
      int idx = std::min(4095, static_cast<int>(v * scale + 0.5f));
      return static_cast<uint32_t>(t.fine[idx] * back + 0.5f);
    };
    px[i] = a << 24 | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
  }
}

}  // namespace

void ColorFilter::filterPixels(uint32_t* px, int count) const {
  if (kind_ == Kind::Compose) {
    inner_->filterPixels(px, count);
    outer_->filterPixels(px, count);
    return;
  }
  if (kind_ == Kind::SRGBToLinear || kind_ == Kind::LinearToSRGB) {
    transfer_pixels(px, count, kind_ == Kind::SRGBToLinear);
    return;
  }
  // Work through unpremultiplied 8-bit colour; a small cache covers runs of equal pixels.
  uint32_t lastIn = 0, lastOut = premultiply(apply(Color4f{}).toColor());
  bool haveLast = true;
  for (int i = 0; i < count; ++i) {
    uint32_t p = px[i];
    if (haveLast && p == lastIn) {
      px[i] = lastOut;
      continue;
    }
    uint32_t out;
    if (kind_ == Kind::Table) {
      Color u = unpremultiply(p);
      out = premultiply(ColorSetARGB(tables_[0][ColorGetA(u)], tables_[1][ColorGetR(u)], tables_[2][ColorGetG(u)],
                                     tables_[3][ColorGetB(u)]));
    } else if (kind_ == Kind::Blend) {
      out = blendPixel(blendMode_, premultiply(blendColor_), p);
    } else {
      // Unpremultiply in float so dark translucent pixels keep their precision.
      float a = (p >> 24) / 255.f;
      Color4f c{0, 0, 0, a};
      // Alpha 0 cannot be divided by; the colour then stays black. 0x80400000 has red 64 under
      // alpha 128, so c.r is 0.5.
      if (a > 0) {
        c.r = ((p >> 16) & 0xFF) / 255.f / a;
        c.g = ((p >> 8) & 0xFF) / 255.f / a;
        c.b = (p & 0xFF) / 255.f / a;
      }
      Color4f o = apply(c);
      // Needs v in 0..1, which the pinning in apply() gives; a larger value would run into the
      // neighbouring channel's bits.
      auto q = [](float v) { return static_cast<uint32_t>(v * 255.f + 0.5f); };
      uint32_t oa = q(o.a);
      out = (oa << 24) | (q(o.r * o.a) << 16) | (q(o.g * o.a) << 8) | q(o.b * o.a);
    }
    px[i] = out;
    lastIn = p;
    lastOut = out;
  }
}

}  // namespace gfx
