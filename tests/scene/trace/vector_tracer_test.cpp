// The vector tracer: its answers on bad input, the SVG it writes, and that
// what it writes covers the traced shapes when drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "scene/core/reader.h"
#include "scene/render/test_util.h"
#include "scene/trace/vector_tracer.h"

using namespace svgscene;

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Image(int w, int h) : w(w), h(h), px(size_t(w) * size_t(h) * 4, 0) {}
  void set(int x, int y, uint32_t rgb, uint8_t a = 255) {
    uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = a;
  }
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// A blue field with a red disc and a red square with a square hole.
Image two_colours() {
  Image im(80, 60);
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const bool disc = (x - 22) * (x - 22) + (y - 30) * (y - 30) < 15 * 15;
      const bool ring = x >= 45 && x < 75 && y >= 15 && y < 45 && !(x >= 55 && x < 65 && y >= 25 && y < 35);
      im.set(x, y, disc || ring ? 0xFF0000 : 0x0000FF);
    }
  return im;
}

// Black letter-like shape (a thick L with a hole) on transparent ground.
Image black_shape() {
  Image im(50, 50);
  for (int y = 5; y < 45; ++y)
    for (int x = 5; x < 45; ++x) {
      const bool bar = x < 20 || y >= 32;
      const bool hole = x >= 9 && x < 15 && y >= 10 && y < 25;
      if (bar && !hole) im.set(x, y, 0x101010);
    }
  return im;
}

// Share of pixels whose drawn colour matches the image (alpha and colour
// within a small tolerance; anti-aliased edges may miss).
double coverage(const Image& im, const std::string& svg) {
  rtest::Raster r = rtest::render_svg(svg, im.w, im.h);
  size_t good = 0;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const uint32_t got = r.at(x, y);
      const uint8_t a = im.px[(size_t(y) * size_t(im.w) + size_t(x)) * 4 + 3];
      const int ga = int(got >> 24);
      bool ok;
      if (a < 128) {
        ok = ga < 64;
      } else {
        const uint32_t want = im.rgb(x, y);
        ok = ga > 192;
        for (int s : {16, 8, 0}) ok = ok && std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) < 40;
      }
      good += ok;
    }
  return double(good) / double(size_t(im.w) * size_t(im.h));
}

}  // namespace

TEST(VectorTracer, RefusesBadInput) {
  const TraceOptions opts;
  std::vector<uint8_t> one(4, 255);
  struct Row {
    const uint8_t* px;
    int32_t w, h;
    const char* error;
  };
  const Row rows[] = {
      {nullptr, 4, 4, "empty RGBA"},
      {one.data(), 0, 1, "empty RGBA"},
      {one.data(), 1, -3, "empty RGBA"},
      // More than 2^28 pixels: refused before a byte is read.
      {one.data(), 70000, 70000, "vector tracer failed"},
      {one.data(), INT32_MAX, INT32_MAX, "vector tracer failed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.w);
    const TraceResult t = trace_with_vector_tracer(r.px, r.w, r.h, opts);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, r.error);
    EXPECT_TRUE(t.svg.empty());
  }
  EXPECT_EQ(vxm_trace_rgba_to_svg(one.data(), 1, 1, nullptr), nullptr);
  vxm_trace_free_svg(nullptr);
}

TEST(VectorTracer, ParameterRecordFollowsOptions) {
  for (int mode : {0, 1, 2, 7}) {
    TraceOptions o;
    o.mode = mode;
    o.layering = 1;
    o.curveMode = 2;
    o.segmentLength = 7.5;
    const VXMTraceParams p = trace_params(o);
    EXPECT_EQ(p.monochrome, mode == 2 ? 1 : 0) << mode;
    EXPECT_EQ(p.layering, 1);
    EXPECT_EQ(p.curveMode, 2);
    EXPECT_EQ(p.filterSpeckle, 4);
    EXPECT_EQ(p.colorPrecision, 6);
    EXPECT_EQ(p.gradientStep, 16);
    EXPECT_EQ(p.cornerThreshold, 60);
    EXPECT_EQ(p.segmentLength, 7.5);
    EXPECT_EQ(p.iterations, 10);
    EXPECT_EQ(p.spliceAngle, 45);
    EXPECT_EQ(p.decimals, 8);
  }
}

// Every curve form and both layerings trace both fixtures into SVG that the
// reader takes, with paths that cover the shapes when drawn.
TEST(VectorTracer, TracedPathsCoverTheShapes) {
  const Image colour = two_colours();
  const Image mono = black_shape();
  for (int curve : {0, 1, 2})
    for (int layering : {0, 1}) {
      SCOPED_TRACE(curve * 10 + layering);
      TraceOptions o;
      o.curveMode = uint8_t(curve);
      o.layering = uint8_t(layering);
      const TraceResult c = trace_with_vector_tracer(colour.px.data(), colour.w, colour.h, o);
      ASSERT_TRUE(c.ok) << c.error;
      const Document doc = parse_svg(c.svg);
      EXPECT_GE(count_path_elements(doc.root), 2);
      std::set<std::string> fills;
      for (size_t at = c.svg.find("fill=\""); at != std::string::npos; at = c.svg.find("fill=\"", at + 1))
        fills.insert(c.svg.substr(at + 6, 7));
      EXPECT_EQ(fills, (std::set<std::string>{"#0000FF", "#FF0000"}));
      EXPECT_GT(coverage(colour, c.svg), 0.97);

      o.mode = 2;
      const TraceResult m = trace_with_vector_tracer(mono.px.data(), mono.w, mono.h, o);
      ASSERT_TRUE(m.ok) << m.error;
      EXPECT_GE(count_path_elements(parse_svg(m.svg).root), 1);
      EXPECT_NE(m.svg.find("fill=\"#000000\""), std::string::npos);
      EXPECT_GT(coverage(mono, m.svg), 0.97);
    }
}

TEST(VectorTracer, TextShape) {
  const Image mono = black_shape();
  TraceOptions o;
  o.mode = 2;
  o.decimals = 0;
  const TraceResult m = trace_with_vector_tracer(mono.px.data(), mono.w, mono.h, o);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--", 0), 0u);
  EXPECT_NE(m.svg.find("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\">"),
            std::string::npos);
  EXPECT_EQ(m.svg.substr(m.svg.size() - 7), "</svg>\n");
  // One shape: its outline and its hole in one path, placed by a translation.
  EXPECT_EQ(count_path_elements(parse_svg(m.svg).root), 1);
  EXPECT_NE(m.svg.find("transform=\"translate(5,5)\""), std::string::npos);
  EXPECT_EQ(m.svg.find('.', m.svg.find("<path")), std::string::npos);  // whole numbers
  // Nothing opaque: a document without shapes, still an answer.
  Image clear(8, 8);
  const TraceResult e = trace_with_vector_tracer(clear.px.data(), 8, 8, o);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(count_path_elements(parse_svg(e.svg).root), 0);
}

// Noise at full precision: without speckle filtering every pixel is a
// colour of its own, and the layers stay within their cap; with it the
// specks fold into a few large shapes.
TEST(VectorTracer, NoiseStaysBounded) {
  Image noise(64, 64);
  std::mt19937 rng(11);
  for (int y = 0; y < noise.h; ++y)
    for (int x = 0; x < noise.w; ++x) noise.set(x, y, rng() & 0xFFFFFF);
  auto fills_of = [](const std::string& svg) {
    std::set<std::string> fills;
    for (size_t at = svg.find("fill=\""); at != std::string::npos; at = svg.find("fill=\"", at + 1))
      fills.insert(svg.substr(at + 6, 7));
    return fills;
  };
  TraceOptions o;
  o.colorPrecision = 8;
  o.gradientStep = 0;
  o.filterSpeckle = 0;
  o.layering = 1;
  const TraceResult raw = trace_with_vector_tracer(noise.px.data(), noise.w, noise.h, o);
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(fills_of(raw.svg).size(), 256u);
  o.filterSpeckle = 4;
  o.layering = 0;
  const TraceResult filtered = trace_with_vector_tracer(noise.px.data(), noise.w, noise.h, o);
  ASSERT_TRUE(filtered.ok);
  EXPECT_LT(count_path_elements(parse_svg(filtered.svg).root), 64);
}
