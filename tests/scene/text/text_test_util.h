// Helpers of the text engine tests: the installed fonts they measure with,
// corpus fonts registered by name, and a run handler that records runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/font_manager.h"
#include "platform/core/folders.h"
#include "scene/text/run_handlers.h"
#include "scene/text/text_engine.h"

namespace ttest {

// DejaVu and Liberation are in the project's package list.
inline bool have_system_fonts() {
  auto& fm = gfx::FontManager::Default();
  return fm.matchPostScriptName("DejaVuSans") && fm.matchPostScriptName("LiberationSerif");
}

// Points fontconfig at a configuration without fonts. For a child process
// only (death-test style): fontconfig reads its configuration once.
// The file sits in a folder named for the child, which the next test program
// removes once the child is gone.
inline void use_no_fonts() {
  std::error_code ec;
  const std::string conf =
      (platform::make_private_temp_folder("no-fonts", ec).value_or(testing::TempDir()) / "vxm-no-fonts.conf").string();
  std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

inline std::string corpus_font(const std::string& file) {
  return std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/fonts/" + file;
}

// A corpus font registered under a name of its own; null when the corpus is absent.
inline gfx::TypefaceRef register_corpus_font(const std::string& name, const std::string& file) {
  gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(corpus_font(file));
  if (tf) svgscene::TextEngine::register_typeface(name, tf);
  return tf;
}

inline svgscene::TextFont font(const std::string& family, double size) {
  svgscene::TextFont f;
  f.familyList = family;
  f.size = size;
  return f;
}

// Records every run the shaper hands over, in order.
struct RecordingHandler : svgscene::RunHandler {
  struct Run {
    gfx::TypefaceRef typeface;
    uint8_t level;
    std::vector<uint16_t> glyphs;
    std::vector<uint32_t> clusters;
    std::vector<gfx::Point> positions;
    size_t begin, end;
  };
  std::vector<Run> runs;
  std::vector<uint16_t> g;
  std::vector<uint32_t> c;
  std::vector<gfx::Point> p;
  svgscene::RunBuffer runBuffer(const svgscene::ShapedRunInfo& info) override {
    g.assign(info.glyphCount, 0);
    c.assign(info.glyphCount, 0);
    p.assign(info.glyphCount, {});
    return {g.data(), p.data(), nullptr, c.data(), {}};
  }
  void commitRunBuffer(const svgscene::ShapedRunInfo& info) override {
    runs.push_back({info.font.typeface, info.bidiLevel, g, c, p, info.utf8Begin, info.utf8End});
  }
};

// Records the draw calls text makes.
class RecordingCanvas : public gfx::Canvas {
 public:
  RecordingCanvas() : gfx::Canvas(gfx::Rect::WH(1000, 1000)) {}
  struct Call {
    char kind;  // 'g' glyph run, 'p' path, 'r' rect, 'i' image (rect: where it lands)
    gfx::PaintStyle style;
    gfx::Color color;
    gfx::Rect rect;
  };
  std::vector<Call> calls;

 protected:
  void onDrawPaint(const gfx::Paint&) override {}
  void onDrawPath(const gfx::Path& p, const gfx::Paint& paint) override {
    calls.push_back({'p', paint.style(), paint.color(), p.bounds()});
  }
  void onDrawRect(const gfx::Rect& r, const gfx::Paint& paint) override {
    calls.push_back({'r', paint.style(), paint.color(), r});
  }
  void onDrawGlyphRun(const gfx::GlyphRun& run, const gfx::Paint& paint) override {
    calls.push_back({'g', paint.style(), paint.color(), gfx::glyphRunPath(run).bounds()});
  }
  void onDrawImageRect(const gfx::ImageRef&, const gfx::Rect&, const gfx::Rect& dst, gfx::SamplingOptions,
                       const gfx::Paint* paint, gfx::SrcRectConstraint) override {
    calls.push_back({'i', gfx::PaintStyle::Fill, paint ? paint->color() : gfx::Color(0xFF000000u), dst});
  }
  void onDrawPatch(const gfx::Point*, const gfx::Color*, const gfx::Paint&) override {}
};

}  // namespace ttest
