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
  svgscene::PrepareResult prepared = svgscene::prepare_svg(text);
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
// channels: a pass along the rows, then one across them.
inline void neighbourhood_ranges(const std::vector<int16_t>& p, int w, int h, int c, std::vector<int16_t>& lo,
                                 std::vector<int16_t>& hi) {
  const size_t row = size_t(w) * c;
  std::vector<int16_t> rowLo(p.size()), rowHi(p.size());
  for (int y = 0; y < h; ++y) {
    const int16_t* s = &p[size_t(y) * row];
    int16_t* l = &rowLo[size_t(y) * row];
    int16_t* u = &rowHi[size_t(y) * row];
    for (size_t k = 0; k < row; ++k) {
      int16_t mn = s[k], mx = s[k];
      if (k >= size_t(c)) {
        mn = std::min(mn, s[k - c]);
        mx = std::max(mx, s[k - c]);
      }
      if (k + c < row) {
        mn = std::min(mn, s[k + c]);
        mx = std::max(mx, s[k + c]);
      }
      l[k] = mn;
      u[k] = mx;
    }
  }
  lo.resize(p.size());
  hi.resize(p.size());
  for (int y = 0; y < h; ++y) {
    const size_t above = size_t(std::max(y - 1, 0)) * row, at = size_t(y) * row,
                 below = size_t(std::min(y + 1, h - 1)) * row;
    for (size_t k = 0; k < row; ++k) {
      lo[at + k] = std::min({rowLo[above + k], rowLo[at + k], rowLo[below + k]});
      hi[at + k] = std::max({rowHi[above + k], rowHi[at + k], rowHi[below + k]});
    }
  }
}

// "The same picture up to anti-aliasing": both images over white and over
// black (six channels), a pixel unexplained when a channel lies more than the
// tolerance outside the 3×3 neighbourhood range of the other image, checked
// both ways; passes with at most 0.03% unexplained at 32 and 1% at 16.
inline bool same_picture(const uint32_t* a, const uint32_t* b, int w, int h) {
  if (w <= 0 || h <= 0 || std::equal(a, a + size_t(w) * h, b)) return true;
  auto planes = [&](const uint32_t* p) {
    std::vector<int16_t> out(size_t(w) * h * 6);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      uint32_t c = p[i];
      int al = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
      int16_t* o = &out[i * 6];
      o[0] = int16_t(r);
      o[1] = int16_t(g);
      o[2] = int16_t(bl);
      o[3] = int16_t(std::min(255, r + 255 - al));
      o[4] = int16_t(std::min(255, g + 255 - al));
      o[5] = int16_t(std::min(255, bl + 255 - al));
    }
    return out;
  };
  std::vector<int16_t> pa = planes(a), pb = planes(b);
  std::vector<int16_t> loA, hiA, loB, hiB;
  neighbourhood_ranges(pa, w, h, 6, loA, hiA);
  neighbourhood_ranges(pb, w, h, 6, loB, hiB);
  auto count = [&](int tol) {
    int64_t n = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      bool bad = false;
      for (int c = 0; c < 6 && !bad; ++c) {
        size_t k = i * 6 + c;
        if (pa[k] < loB[k] - tol || pa[k] > hiB[k] + tol || pb[k] < loA[k] - tol || pb[k] > hiA[k] + tol) bad = true;
      }
      n += bad;
    }
    return n;
  };
  double total = double(w) * h;
  return count(32) <= 0.0003 * total && count(16) <= 0.01 * total;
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
