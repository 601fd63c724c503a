// The rendering test over one PDF file, for the corpus figures
// (tests/tools/render_test_corpus.py): every page measured against poppler
// with OURS' text inked twice and once, and, for the pages at MAD 12 or more,
// mutool as a second opinion at the same pixel size.
//
//   render_test_corpus [--scale S] [--mutool] FILE
//
// One line per page on standard output, tab-separated:
//   page  pxW  pxH  mad(double ink)  frac32(double ink)  mad(single ink)  frac32(single ink)
//         [mad(mutool, ours)  mad(mutool, poppler)]
// or "page  FAIL  reason". Exits 2 when the file cannot be opened (the
// reason on standard error).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "services/compare/raster.h"
#include "services/compare/render_test.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// mutool's drawing of a page at exactly pxW x pxH (fitted), or an empty raster.
Raster mutoolDraw(const std::string& file, int64_t page, int32_t pxW, int32_t pxH) {
  char out[] = "/tmp/vxm-rt-corpus-XXXXXX.png";
  const int fd = mkstemps(out, 4);
  if (fd < 0) return {};
  close(fd);
  const std::string command = "mutool draw -q -o '" + std::string(out) + "' -w " + std::to_string(pxW) + " -h " +
                              std::to_string(pxH) + " -F png '" + file + "' " + std::to_string(page + 1) +
                              " >/dev/null 2>&1";
  Raster r;
  if (std::system(command.c_str()) == 0) r = decode_raster(readAll(out));
  std::remove(out);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 2;
  bool mutool = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) scale = std::atof(argv[++i]);
    else if (a == "--mutool") mutool = true;
    else file = a;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: render_test_corpus [--scale S] [--mutool] FILE\n");
    return 64;
  }
  VXMEngineError error;
  std::unique_ptr<VXMRenderTestRunner> runner = VXMRenderTestRunner::open(readAll(file), scale, &error);
  if (!runner) {
    std::fprintf(stderr, "%s (%ld): %s\n", error.domain.c_str(), error.code, error.description.c_str());
    return 2;
  }
  for (int64_t i = 0; i < runner->pageCount(); ++i) {
    runner->setDoubleInk(true);
    const VXMRenderTestPage on = runner->comparePageAtIndex(i, false);
    if (on.failureReason) {
      std::printf("%lld\tFAIL\t%s\n", (long long)(i + 1), on.failureReason->c_str());
      std::fflush(stdout);
      continue;
    }
    // The images of a flagged page, for the second opinion (double ink, as measured).
    const VXMRenderTestPage shots = mutool && on.mad >= 12 ? runner->comparePageAtIndex(i, true) : VXMRenderTestPage();
    runner->setDoubleInk(false);
    const VXMRenderTestPage off = runner->comparePageAtIndex(i, false);
    std::printf("%lld\t%lld\t%lld\t%.4f\t%.5f\t%.4f\t%.5f", (long long)(i + 1), (long long)on.pixelWidth,
                (long long)on.pixelHeight, on.mad, on.frac32, off.mad, off.frac32);
    if (shots.oursPNG && shots.referencePNG) {
      const Raster third = mutoolDraw(file, i, int32_t(on.pixelWidth), int32_t(on.pixelHeight));
      if (third.valid()) {
        const Raster ours = decode_raster(*shots.oursPNG), poppler = decode_raster(*shots.referencePNG);
        std::printf("\t%.4f\t%.4f", diff_rasters(third, ours, false).mad, diff_rasters(third, poppler, false).mad);
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
