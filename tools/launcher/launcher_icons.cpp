// vxm_launcher_icons SVG FOLDER: the launcher's icon drawn by the scene
// renderer as FOLDER/<n>x<n>/apps/vxm.png for the sizes of the desktop icon
// theme layout (the installed hicolor theme also gets the SVG itself).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/engine/svg_export.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SVG FOLDER\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  svg_export::Prepared prepared;
  std::string error;
  if (!in || !svg_export::prepare(text.str(), prepared, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.empty() ? "unreadable" : error.c_str());
    return 1;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    svg_export::RasterRequest request;
    request.dpi = 72.0 * size / prepared.pageWidth;
    std::vector<uint8_t> png;
    if (!svg_export::render_png(text.str(), "", request, png, &error)) {
      std::fprintf(stderr, "%s at %d: %s\n", argv[1], size, error.c_str());
      return 1;
    }
    const std::string edge = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / (edge + "x" + edge) / "apps";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "vxm.png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / "vxm.png").c_str());
      return 1;
    }
  }
  return 0;
}
