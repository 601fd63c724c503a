// Corpus drawings through the export engine, for export_corpus_floor.py:
//   export_corpus DRAWING.svg OUT_PREFIX
// writes OUT_PREFIX.png (the PNG export at 144 dpi), OUT_PREFIX.rgba (the
// renderer's own picture at that size, straight RGBA, for comparing how
// another reader decodes the PNG), OUT_PREFIX.size ("W H") and OUT_PREFIX.pdf
// (the vector PDF export). Exit 0 when all were made, 1 otherwise.
//   export_corpus --batch
// does the same for each line "DRAWING.svg<TAB>OUT_PREFIX" of standard input
// and answers each with a line "0" or "1" (flushed), so one process serves a
// whole run: starting one per drawing cost more than most exports.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "export/engine/svg_export.h"
#include "gfx/surface.h"

namespace {

bool write(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

// Exports one drawing; 0 when every file was made.
int export_one(const std::string& path, const std::string& prefix) {
  std::ifstream in(path, std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(in)), {});
  const svg_export::RasterRequest request{144, true};
  std::vector<uint8_t> png, pdf;
  const svg_export::RasterResult whole = svg_export::render_raster(svg, ".", request);
  if (!whole.surface || !svg_export::render_png(svg, ".", request, png) ||
      !svg_export::render_pdf(svg, ".", false, true, pdf))
    return 1;
  std::vector<uint8_t> rgba(size_t(whole.width) * whole.height * 4);
  const gfx::PixmapView px = whole.surface->peekPixels();
  for (int y = 0; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x) {
      const uint32_t v = px.row(y)[x], a = v >> 24;
      uint8_t* d = &rgba[(size_t(y) * whole.width + x) * 4];
      for (int k = 0; k < 3; ++k) {
        uint32_t c = (v >> (16 - 8 * k)) & 0xFF;
        c = a == 0 ? 0 : a == 255 ? c : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
        d[k] = uint8_t(c);
      }
      d[3] = uint8_t(a);
    }
  const std::string size = std::to_string(whole.width) + " " + std::to_string(whole.height);
  return write(prefix + ".png", png.data(), png.size()) && write(prefix + ".rgba", rgba.data(), rgba.size()) &&
                 write(prefix + ".size", size.data(), size.size()) && write(prefix + ".pdf", pdf.data(), pdf.size())
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool batch = argc == 2 && std::string(argv[1]) == "--batch";
  if (argc != 3 && !batch) {
    std::fprintf(stderr, "usage: export_corpus DRAWING.svg OUT_PREFIX | export_corpus --batch\n");
    return 2;
  }
#ifdef VXM_CORPUS_FONTCONFIG
  // The corpus's own fonts, as the renderer's corpus tests use them.
  ::setenv("FONTCONFIG_FILE", VXM_CORPUS_FONTCONFIG, 0);
#endif
  if (!batch)
    return export_one(argv[1], argv[2]);
  for (std::string line; std::getline(std::cin, line);) {
    const size_t tab = line.find('\t');
    const int rc = tab == std::string::npos ? 1 : export_one(line.substr(0, tab), line.substr(tab + 1));
    std::printf("%d\n", rc);
    std::fflush(stdout);
  }
  return 0;
}
