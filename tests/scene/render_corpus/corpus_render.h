// Rendering SVG test files the way the application shows a drawing (text
// prepared and read into a scene, the root's viewBox fitted to the target
// size, drawn on a raster surface), and comparing the result with a reference
// image up to anti-aliasing. Shared by the corpus tool and the corpus test.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/surface.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/renderer.h"

namespace corpus {

inline bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// Width and height from a PNG header.
inline bool png_size(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[24];
  if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return w > 0 && h > 0 && w < 10000 && h < 10000;
}

// Points fontconfig at the corpus fonts (as the scoring tool configures them)
// unless FONTCONFIG_FILE is already set. Call before the first font lookup.
inline void use_corpus_fonts() {
#ifdef VXM_CORPUS_FONTCONFIG
  setenv("FONTCONFIG_FILE", VXM_CORPUS_FONTCONFIG, 0);
#endif
}

struct Rendered {
  std::unique_ptr<gfx::Surface> surface;
  svgscene::DrawResult result;
};

// The camera the application sets for a drawing shown at w × h pixels: the
// root's viewBox (or its width and height) fitted with its preserveAspectRatio.
inline svgscene::Mat3 fit_camera(const svgscene::Node& root, int w, int h) {
  double vb[4];
  if (!svgscene::read_viewbox(root, vb)) {
    double rw = root.attr_num("width", 0), rh = root.attr_num("height", 0);
    std::string ws = root.attr("width"), hs = root.attr("height");
    if (!(rw > 0) || ws.find('%') != std::string::npos) rw = 100;
    if (!(rh > 0) || hs.find('%') != std::string::npos) rh = 100;
    vb[0] = vb[1] = 0;
    vb[2] = rw;
    vb[3] = rh;
  }
  return svgscene::viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                               svgscene::parse_preserve_aspect_ratio(root.attr("preserveAspectRatio")));
}

// Draws the renderer's scene, whose svg element is `root`, fitted to a
// w × h canvas.
inline svgscene::DrawResult draw_fitted(svgscene::SceneRenderer& renderer, const svgscene::Node& root,
                                        gfx::Canvas* canvas, int w, int h) {
  svgscene::Mat3 cam = fit_camera(root, w, h);
  svgscene::Mat3 inv;
  svgscene::Rect world;
  if (cam.invert(inv)) world = svgscene::transform_rect(svgscene::Rect{0, 0, double(w), double(h)}, inv);
  canvas->save();
  canvas->concat(svgscene::to_skmatrix(cam));
  renderer.strokeUnit = std::abs(cam.determinant()) > 0 ? 1 / std::sqrt(std::abs(cam.determinant())) : 1;
  svgscene::DrawResult result = renderer.draw(canvas, world);
  canvas->restore();
  return result;
}

// baseDir: the folder relative image references resolve against (the
// document's folder, as the application sets it).
inline Rendered render_svg_text(const std::string& text, int w, int h, const std::string& baseDir = {}) {
  Rendered out;
  out.surface = gfx::Surface::MakeRaster(w, h);
  if (!out.surface) return out;
  gfx::Canvas* canvas = out.surface->getCanvas();
  canvas->clear(0);
  // Sheets from outside the drawing are read from its folder, as when the
  // window opens it.
  svgscene::PrepareResult prepared = svgscene::prepare_svg(text, {svgscene::folder_sheet_reader(baseDir)});
  svgscene::Scene scene(svgscene::parse_svg(prepared.text));
  const svgscene::Node* root = svgscene::findSvgRoot(scene.root());
  if (!root) return out;
  svgscene::SceneRenderer renderer(&scene);
  renderer.baseDir = baseDir;
  out.result = draw_fitted(renderer, *root, canvas, w, h);
  return out;
}

inline Rendered render_svg_file(const std::string& path, int w, int h) {
  std::string text;
  if (!read_file(path, text)) return {};
  size_t slash = path.rfind('/');
  return render_svg_text(text, w, h, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

// Decodes a PNG into premultiplied ARGB words; false when it cannot be read.
inline bool decode_png(const std::string& path, std::vector<uint32_t>& px, int& w, int& h) {
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeFromFileName(path));
  if (!codec) return false;
  w = codec->width();
  h = codec->height();
  px.assign(size_t(w) * h, 0);
  return codec->decode(px.data(), size_t(w) * 4) != gfx::DecodeResult::Error;
}

// Per channel, the least and greatest value of each pixel's 3×3
// neighbourhood (the part inside the picture) in planes of `c` interleaved
// channels, w × h pixels: a pass along the rows, then one across them.
// (Written with plain loops and pointers: test code compiles at -Og, where
// std::min and vector indexing stay calls.)
inline void neighbourhood_ranges(const int16_t* p, int w, int h, int c, int16_t* lo, int16_t* hi) {
  const size_t row = size_t(w) * size_t(c), n = row * size_t(h), step = size_t(c);
  std::unique_ptr<int16_t[]> rowLo(new int16_t[n]), rowHi(new int16_t[n]);
  for (size_t at = 0; at < n; at += row) {
    const int16_t* s = p + at;
    int16_t* l = rowLo.get() + at;
    int16_t* u = rowHi.get() + at;
    for (size_t k = 0; k < row; ++k) {
      int16_t mn = s[k], mx = s[k];
      if (k >= step) {
        const int16_t v = s[k - step];
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
      }
      if (k + step < row) {
        const int16_t v = s[k + step];
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
      }
      l[k] = mn;
      u[k] = mx;
    }
  }
  for (int y = 0; y < h; ++y) {
    const size_t at = size_t(y) * row, above = y > 0 ? at - row : at, below = y + 1 < h ? at + row : at;
    const int16_t *l0 = rowLo.get() + above, *l1 = rowLo.get() + at, *l2 = rowLo.get() + below;
    const int16_t *u0 = rowHi.get() + above, *u1 = rowHi.get() + at, *u2 = rowHi.get() + below;
    int16_t* l = lo + at;
    int16_t* u = hi + at;
    for (size_t k = 0; k < row; ++k) {
      const int16_t mn = l0[k] < l1[k] ? l0[k] : l1[k], mx = u0[k] > u1[k] ? u0[k] : u1[k];
      l[k] = l2[k] < mn ? l2[k] : mn;
      u[k] = u2[k] > mx ? u2[k] : mx;
    }
  }
}

// The pixels two images differ in beyond anti-aliasing: both images over
// white and over black (six channels), a pixel unexplained when a channel
// lies more than the tolerance outside the 3×3 neighbourhood range of the
// other image, checked both ways; counted at tolerances 32 and 16.
inline void unexplained_pixels(const uint32_t* a, const uint32_t* b, int w, int h, int64_t& over32,
                               int64_t& over16) {
  over32 = over16 = 0;
  if (w <= 0 || h <= 0 || std::equal(a, a + size_t(w) * h, b)) return;
  const size_t pixels = size_t(w) * size_t(h), n = pixels * 6;
  auto planes = [&](const uint32_t* px) {
    std::unique_ptr<int16_t[]> out(new int16_t[n]);
    int16_t* o = out.get();
    for (size_t i = 0; i < pixels; ++i, o += 6) {
      const uint32_t c = px[i];
      const int al = int(c >> 24), r = int((c >> 16) & 255), g = int((c >> 8) & 255), bl = int(c & 255);
      o[0] = int16_t(r);
      o[1] = int16_t(g);
      o[2] = int16_t(bl);
      o[3] = int16_t(r + 255 - al < 255 ? r + 255 - al : 255);
      o[4] = int16_t(g + 255 - al < 255 ? g + 255 - al : 255);
      o[5] = int16_t(bl + 255 - al < 255 ? bl + 255 - al : 255);
    }
    return out;
  };
  const std::unique_ptr<int16_t[]> pa = planes(a), pb = planes(b);
  std::unique_ptr<int16_t[]> loA(new int16_t[n]), hiA(new int16_t[n]), loB(new int16_t[n]), hiB(new int16_t[n]);
  neighbourhood_ranges(pa.get(), w, h, 6, loA.get(), hiA.get());
  neighbourhood_ranges(pb.get(), w, h, 6, loB.get(), hiB.get());
  // A pixel's largest excess over the other image's range, of its channels
  // both ways: unexplained at a tolerance below it.
  for (size_t i = 0; i < n; i += 6) {
    int excess = 0;
    for (size_t k = i; k < i + 6; ++k) {
      const int e0 = loB[k] - pa[k], e1 = pa[k] - hiB[k], e2 = loA[k] - pb[k], e3 = pb[k] - hiA[k];
      const int e01 = e0 > e1 ? e0 : e1, e23 = e2 > e3 ? e2 : e3, e = e01 > e23 ? e01 : e23;
      excess = e > excess ? e : excess;
    }
    over32 += excess > 32;
    over16 += excess > 16;
  }
}

// "The same picture up to anti-aliasing": at most 0.03% of the pixels
// unexplained at 32 and 1% at 16.
inline bool same_picture(const uint32_t* a, const uint32_t* b, int w, int h) {
  int64_t over32 = 0, over16 = 0;
  unexplained_pixels(a, b, w, h, over32, over16);
  const double total = double(w > 0 && h > 0 ? size_t(w) * size_t(h) : 0);
  return over32 <= 0.0003 * total && over16 <= 0.01 * total;
}

// The test ids of a list file, one a line.
inline std::vector<std::string> read_id_list(const std::string& path) {
  std::ifstream list(path);
  std::vector<std::string> ids;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) ids.push_back(line);
  return ids;
}

inline void parallel_for(size_t n, const std::function<void(size_t)>& fn);

// Renders every test and compares it with its reference image, on every
// core; answers which passed, one flag per id.
inline std::vector<char> passes(const std::string& corpusDir, const std::vector<std::string>& ids) {
  std::vector<char> passed(ids.size(), 0);
  parallel_for(ids.size(), [&](size_t i) {
    std::vector<uint32_t> ref;
    int w = 0, h = 0;
    if (!decode_png(corpusDir + "/" + ids[i] + ".png", ref, w, h)) return;
    Rendered r = render_svg_file(corpusDir + "/" + ids[i] + ".svg", w, h);
    if (!r.surface) return;
    std::vector<uint32_t> out(size_t(w) * h);
    r.surface->readPixels(out.data(), size_t(w) * 4, 0, 0, w, h);
    passed[i] = same_picture(ref.data(), out.data(), w, h);
  });
  return passed;
}

// Runs fn(i) for i in [0, n) on every core.
inline void parallel_for(size_t n, const std::function<void(size_t)>& fn) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (const char* env = std::getenv("VXM_CORPUS_THREADS")) threads = std::max(1, std::atoi(env));
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    });
  for (auto& t : pool) t.join();
}

}  // namespace corpus
