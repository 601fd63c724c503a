// Colours: 8-bit ARGB (unpremultiplied, as callers write them) and float colour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gfx {

// Unpremultiplied 0xAARRGGBB.
using Color = uint32_t;
// Premultiplied 0xAARRGGBB in native byte order (the pixel format of every surface).
using PMColor = uint32_t;

constexpr Color ColorSetARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr Color ColorSetRGB(unsigned r, unsigned g, unsigned b) { return ColorSetARGB(0xFF, r, g, b); }
constexpr unsigned ColorGetA(Color c) { return (c >> 24) & 0xFF; }
constexpr unsigned ColorGetR(Color c) { return (c >> 16) & 0xFF; }
constexpr unsigned ColorGetG(Color c) { return (c >> 8) & 0xFF; }
constexpr unsigned ColorGetB(Color c) { return c & 0xFF; }
constexpr Color ColorSetA(Color c, unsigned a) { return (c & 0x00FFFFFFu) | ((a & 0xFFu) << 24); }

constexpr Color kColorTransparent = 0x00000000;
constexpr Color kColorBlack = 0xFF000000;
constexpr Color kColorWhite = 0xFFFFFFFF;
constexpr Color kColorRed = 0xFFFF0000;
constexpr Color kColorGreen = 0xFF00FF00;
constexpr Color kColorBlue = 0xFF0000FF;

// Rounds x/255 for x in [0, 255*255].
constexpr unsigned mulDiv255(unsigned a, unsigned b) {
  unsigned p = a * b + 128;
  return (p + (p >> 8)) >> 8;
}

constexpr PMColor premultiply(Color c) {
  unsigned a = ColorGetA(c);
  return (a << 24) | (mulDiv255(ColorGetR(c), a) << 16) | (mulDiv255(ColorGetG(c), a) << 8) | mulDiv255(ColorGetB(c), a);
}

constexpr Color unpremultiply(PMColor p) {
  unsigned a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto un = [a](unsigned v) { unsigned r = (v * 255 + a / 2) / a; return r > 255 ? 255u : r; };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

// Float colour, unpremultiplied, components nominally in [0, 1].
struct Color4f {
  float r = 0, g = 0, b = 0, a = 0;

  static Color4f FromColor(Color c) {
    return {ColorGetR(c) / 255.f, ColorGetG(c) / 255.f, ColorGetB(c) / 255.f, ColorGetA(c) / 255.f};
  }
  // Rounds to 8 bits per channel, clamping to [0, 1]; NaN becomes 0.
  Color toColor() const {
    auto q = [](float v) -> unsigned {
      if (!(v > 0)) return 0;
      if (v >= 1) return 255;
      return static_cast<unsigned>(std::lround(v * 255.f));
    };
    return ColorSetARGB(q(a), q(r), q(g), q(b));
  }
  // Clamped to [0, 1] with NaN as 0.
  Color4f pinned() const {
    auto p = [](float v) { return v > 0 ? (v < 1 ? v : 1.f) : 0.f; };
    return {p(r), p(g), p(b), p(a)};
  }
  Color4f withAlpha(float alpha) const { return {r, g, b, alpha}; }
  bool isOpaque() const { return a >= 1; }
  bool operator==(const Color4f&) const = default;
};

}  // namespace gfx
