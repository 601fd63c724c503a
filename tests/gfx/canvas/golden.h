// Golden-image comparison for canvas tests: PNGs under tests/fixtures/gfx/golden.
// Set VXM_UPDATE_GOLDENS=1 to (re)write a missing or changed golden from the
// current output (only after checking the output by eye).
#pragma once

#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/surface.h"

namespace gfxtest {

inline std::string goldenPath(const std::string& name) {
  return std::string(VXM_FIXTURES_DIR) + "/gfx/golden/" + name + ".png";
}

// Pixels with a colour channel above alpha (which some blend arithmetic yields)
// cannot survive a PNG round trip; compare them as their valid neighbour.
inline uint32_t clampPremul(uint32_t p) {
  // Alpha is the ceiling for the other three channels: 0x80FF4000 has alpha 0x80, so red drops
  // from 0xFF to 0x80 and the result is 0x80804000.
  uint32_t a = p >> 24;
  uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a), b = std::min(p & 0xFF, a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Takes the largest gap over all four bytes, alpha included, so 0xFF102030 against 0xFF132031
// gives 3, not the sum 4.
inline int channelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return m;
}

// Compares the surface with the golden; every pixel's channels must be within
// tolerance.
inline ::testing::AssertionResult matchesGolden(gfx::Surface& s, const std::string& name, int tolerance = 2) {
  std::string path = goldenPath(name);
  gfx::PixmapView pm = s.peekPixels();
  const char* update = std::getenv("VXM_UPDATE_GOLDENS");
  // Cairo hands back a surface in an error state rather than null when loading fails, so the
  // status decides, and even a failed one is destroyed below.
  cairo_surface_t* gold = cairo_image_surface_create_from_png(path.c_str());
  bool missing = cairo_surface_status(gold) != CAIRO_STATUS_SUCCESS;
  auto write = [&]() {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pm.width, pm.height);
    unsigned char* od = cairo_image_surface_get_data(out);
    // Cairo picks the stride, so rows are stepped in bytes and only then read as 32-bit pixels.
    int os = cairo_image_surface_get_stride(out);
    for (int y = 0; y < pm.height; ++y)
      for (int x = 0; x < pm.width; ++x) reinterpret_cast<uint32_t*>(od + y * os)[x] = clampPremul(pm.row(y)[x]);
    cairo_surface_mark_dirty(out);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
  };
  if (missing) {
    cairo_surface_destroy(gold);
    // Only the first character counts: an unset, empty or "0" variable leaves the golden alone.
    if (update && *update == '1') {
      write();
      return ::testing::AssertionSuccess() << "wrote " << path;
    }
    return ::testing::AssertionFailure() << "missing golden " << path;
  }
  // A loaded PNG may have another pixel format, for instance one without alpha, so it is repainted
  // into ARGB32 before its pixels are read as 32-bit words.
  cairo_surface_t* g = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(gold),
                                                  cairo_image_surface_get_height(gold));
  cairo_t* cr = cairo_create(g);
  cairo_set_source_surface(cr, gold, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(gold);
  cairo_surface_flush(g);
  int gw = cairo_image_surface_get_width(g), gh = cairo_image_surface_get_height(g);
  // The loop below indexes both images with the golden's bounds, so unequal sizes must leave here.
  if (gw != pm.width || gh != pm.height) {
    cairo_surface_destroy(g);
    if (update && *update == '1') {
      write();
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << name << ": size " << pm.width << "x" << pm.height << " vs golden " << gw
                                         << "x" << gh;
  }
  int bad = 0, worst = 0, wx = 0, wy = 0;
  uint32_t got = 0, want = 0;
  const unsigned char* gd = cairo_image_surface_get_data(g);
  int gs = cairo_image_surface_get_stride(g);
  for (int y = 0; y < gh; ++y) {
    for (int x = 0; x < gw; ++x) {
      uint32_t a = pm.row(y)[x];
      uint32_t b = reinterpret_cast<const uint32_t*>(gd + y * gs)[x];
      int d = channelDiff(clampPremul(a), b);
      if (d > tolerance) ++bad;
      // The strict test keeps the first of equally bad pixels in row order. The reported value is
      // the unclamped one, so it can show a channel above alpha that the comparison had lowered.
      if (d > worst) { worst = d; wx = x; wy = y; got = a; want = b; }
    }
  }
  cairo_surface_destroy(g);
  if (bad == 0) return ::testing::AssertionSuccess();
  // Reached only when some pixel exceeded the tolerance, so an update run leaves goldens that
  // still match untouched.
  if (update && *update == '1') {
    write();
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d pixels differ; worst at (%d,%d): got %08X want %08X", bad, wx, wy, got, want);
  return ::testing::AssertionFailure() << name << ": " << buf;
}

// Writes the surface to a PNG for looking at.
inline void dumpPng(gfx::Surface& s, const std::string& file) {
  gfx::PixmapView pm = s.peekPixels();
  // Wraps the surface's own pixels without copying or clamping them, so they must stay valid until
  // the PNG is written; the cast only satisfies Cairo's signature, as writing just reads.
  cairo_surface_t* out = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pm.pixels)), CAIRO_FORMAT_ARGB32, pm.width, pm.height,
      static_cast<int>(pm.rowBytes));
  cairo_surface_write_to_png(out, file.c_str());
  cairo_surface_destroy(out);
}

}  // namespace gfxtest
