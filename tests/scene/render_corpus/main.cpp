// Renders SVG test files to PNG files in one process on all cores, for
// scoring against their reference images.
//
//   scene_render_corpus_tests CORPUS OUTDIR [ID...]
//
// Each ID is a test path relative to CORPUS without ".svg"
// ("tests/shapes/rect/simple-case"); with none, ids are read from standard
// input, one per line. Each PNG is written to OUTDIR/ID.png at the size of the
// reference CORPUS/ID.png. Prints the rendered count and the time spent
// reading and drawing (without PNG encoding). VXM_CORPUS_THREADS sets the
// number of threads (all cores by default); VXM_CORPUS_SCALE draws each file
// at that multiple of the reference size. The PNG files are only read back
// for scoring: they are written at zlib's fastest level, each on the thread
// that drew it (VXM_CORPUS_PNG_LEVEL sets another level; "none" draws
// without writing, for timing the drawing alone). Text is drawn with
// the corpus fonts unless FONTCONFIG_FILE names another configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "gfx/codec_png_bands.h"
#include "scene/render_corpus/corpus_render.h"

int main(int argc, char** argv) {
  corpus::use_corpus_fonts();
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest", 0) == 0) {
      testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CORPUS OUTDIR [ID...]\n", argv[0]);
    return 2;
  }
  std::string corpusDir = argv[1], outDir = argv[2];
  std::vector<std::string> ids;
  for (int i = 3; i < argc; ++i) ids.push_back(argv[i]);
  if (ids.empty())
    for (std::string line; std::getline(std::cin, line);)
      if (!line.empty()) ids.push_back(line);
  const double scale = std::getenv("VXM_CORPUS_SCALE") ? std::atof(std::getenv("VXM_CORPUS_SCALE")) : 1.0;
  gfx::PngEncodeOptions pngOptions;
  const char* pngLevel = std::getenv("VXM_CORPUS_PNG_LEVEL");
  const bool writePng = !pngLevel || std::string(pngLevel) != "none";
  pngOptions.zlibLevel = pngLevel && writePng ? std::atoi(pngLevel) : 1;
  std::atomic<int> ok{0};
  std::atomic<int64_t> drawNs{0};
  auto t0 = std::chrono::steady_clock::now();
  corpus::parallel_for(ids.size(), [&](size_t i) {
    const std::string& id = ids[i];
    int w = 0, h = 0;
    if (!corpus::png_size(corpusDir + "/" + id + ".png", w, h)) return;
    if (scale > 0 && scale != 1) {
      w = std::max(1, int(std::lround(w * scale)));
      h = std::max(1, int(std::lround(h * scale)));
    }
    auto s0 = std::chrono::steady_clock::now();
    corpus::Rendered r = corpus::render_svg_file(corpusDir + "/" + id + ".svg", w, h);
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - s0).count();
    drawNs += ns;
    if (std::getenv("VXM_CORPUS_TIMES")) std::printf("%8.2f ms %s\n", ns / 1e6, id.c_str());
    if (!r.surface) return;
    if (!writePng) {
      ++ok;
      return;
    }
    std::vector<uint8_t> png;
    if (!gfx::codec_detail::encodePngRoad(r.surface->peekPixels(), &png, pngOptions, 1)) return;
    std::filesystem::path out = std::filesystem::path(outDir) / (id + ".png");
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (FILE* f = std::fopen(out.c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
      ++ok;
    }
  });
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("rendered %d of %zu files in %.2f s; reading and drawing %.2f ms a file\n", ok.load(), ids.size(), wall,
              ids.empty() ? 0.0 : drawNs.load() / 1e6 / double(ids.size()));
  return 0;
}
