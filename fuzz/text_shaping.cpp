// The text engine's shaping on a hostile font: HarfBuzz reads the program,
// characters it lacks take fallback faces from the installed fonts (asked by
// the hostile font's own family name and style). The last input byte gives
// the length of a text (up to 63 bytes, the ones before it), shaped after a
// fixed text of several scripts; what comes before the text is the font
// program (so a font file read whole is a font and a few bytes of text).
// When the font is read, the runs cover the text's bytes exactly once
// between them, come with their calls in order, keep their clusters inside
// their bytes, have finite positions and advances, and shaping again gives
// the same glyphs.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "gfx/data.h"
#include "gfx/font.h"
#include "gfx/typeface.h"
#include "scene/text/font_mgr.h"
#include "scene/text/shaper.h"

namespace {

struct Run {
  size_t begin = 0, end = 0;
  std::vector<uint16_t> glyphs;
  std::vector<gfx::Point> positions;
  std::vector<uint32_t> clusters;
};

class Collector final : public svgscene::RunHandler {
 public:
  std::vector<Run> runs;
  int stage = 0;  // 0 nothing, 1 line begun, 2 run infos committed, 3 line committed

  void beginLine() override {
    FUZZ_CHECK(stage == 0);
    stage = 1;
  }
  void runInfo(const svgscene::ShapedRunInfo& info) override {
    FUZZ_CHECK(stage == 1);
    FUZZ_CHECK(info.font.typeface != nullptr);
    FUZZ_CHECK(std::isfinite(info.advance.x) && std::isfinite(info.advance.y));
    ++infos;
  }
  void commitRunInfo() override {
    FUZZ_CHECK(stage == 1);
    stage = 2;
  }
  svgscene::RunBuffer runBuffer(const svgscene::ShapedRunInfo& info) override {
    FUZZ_CHECK(stage == 2);
    Run& r = runs.emplace_back();
    r.begin = info.utf8Begin;
    r.end = info.utf8End;
    r.glyphs.resize(info.glyphCount);
    r.positions.resize(info.glyphCount);
    r.clusters.resize(info.glyphCount);
    svgscene::RunBuffer b;
    b.glyphs = r.glyphs.data();
    b.positions = r.positions.data();
    b.clusters = r.clusters.data();
    return b;
  }
  void commitRunBuffer(const svgscene::ShapedRunInfo&) override { FUZZ_CHECK(stage == 2); }
  void commitLine() override {
    FUZZ_CHECK(stage == 2);
    FUZZ_CHECK_MSG(static_cast<size_t>(infos) == runs.size(), "run infos and run buffers differ in number");
    stage = 3;
  }

 private:
  int infos = 0;
};

const svgscene::Shaper& shaper() {
  static const svgscene::Shaper s(vxmfont::WebKitCompatFontMgr::MakeDefault());
  return s;
}

void check_runs(const Collector& c, size_t bytes) {
  FUZZ_CHECK(c.stage == 0 || c.stage == 3);
  if (c.stage == 0) return;
  std::vector<std::pair<size_t, size_t>> spans;
  for (const Run& r : c.runs) {
    FUZZ_CHECK(r.begin < r.end && r.end <= bytes);
    spans.emplace_back(r.begin, r.end);
    for (size_t g = 0; g < r.glyphs.size(); ++g) {
      FUZZ_CHECK_MSG(r.clusters[g] >= r.begin && r.clusters[g] < r.end, "a cluster lies outside its run");
      FUZZ_CHECK(std::isfinite(r.positions[g].x) && std::isfinite(r.positions[g].y));
    }
  }
  std::sort(spans.begin(), spans.end());
  size_t at = 0;
  for (const auto& [b, e] : spans) {
    FUZZ_CHECK_MSG(b == at, "the runs do not cover the text exactly once");
    at = e;
  }
  FUZZ_CHECK(at == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t n = std::min<size_t>(data[size - 1] & 63, size - 1);
  const size_t program = size - 1 - n;
  const std::string text = "Ag \xC3\xA9\xE2\x82\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE4\xB8\xAD " +
                           vxmfuzz::bytes(data + program, n);
  gfx::TypefaceRef face = gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(data, program));
  if (!face) return 0;
  gfx::Font font;
  font.typeface = face;
  font.size = 16;
  for (bool kern : {true, false}) {
    Collector first, second;
    shaper().shape(text.data(), text.size(), font, kern, first);
    check_runs(first, text.size());
    shaper().shape(text.data(), text.size(), font, kern, second);
    FUZZ_CHECK(first.runs.size() == second.runs.size());
    for (size_t r = 0; r < first.runs.size(); ++r)
      FUZZ_CHECK_MSG(first.runs[r].glyphs == second.runs[r].glyphs, "shaping again gave other glyphs");
  }
  return 0;
}
