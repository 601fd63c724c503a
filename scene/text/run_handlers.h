// The run handlers of the text engine: each receives the runs of one shaping
// call and keeps what its caller needs of them. Handlers live for one call
// (or one run's layout) and are never shared between threads.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/font.h"
#include "gfx/glyph_run.h"
#include "scene/text/shaper.h"
#include "scene/text/text_engine.h"

namespace svgscene {

// Feeds the shaped-run cache: runs with positions from the start of the text.
class CapturingRunHandler : public RunHandler {
 public:
  std::vector<CapturedRun> runs;
  gfx::Point advance;

  RunBuffer runBuffer(const ShapedRunInfo& info) override;
  void commitRunBuffer(const ShapedRunInfo& info) override;
};

// Shapes straight into positioned glyph runs (a text blob) from a pen.
class BaselineRunHandler : public RunHandler {
 public:
  std::vector<gfx::GlyphRun> blob;
  gfx::Point pen;

  RunBuffer runBuffer(const ShapedRunInfo& info) override;
  void commitRunBuffer(const ShapedRunInfo& info) override;

 private:
  std::vector<uint16_t> glyphs_;
};

struct CollectedGlyph {
  uint16_t glyph = 0;
  gfx::Point position;
  uint32_t cluster = 0;
};
struct CollectedRun {
  gfx::Font font;
  std::vector<CollectedGlyph> glyphs;
};

// A handler that takes each run into scratch arrays (glyphs, positions and
// clusters) before keeping what it needs of them.
class ScratchRunHandler : public RunHandler {
 protected:
  RunBuffer scratch(const ShapedRunInfo& info, gfx::Point origin);
  std::vector<uint16_t> glyphs_;
  std::vector<gfx::Point> positions_;
  std::vector<uint32_t> clusters_;
};

// Collects runs with their clusters, for drawing and outlining; the caller
// sets pen.x to where the run starts.
class CollectRunHandler : public ScratchRunHandler {
 public:
  std::vector<CollectedRun> runs;
  gfx::Point pen;

  RunBuffer runBuffer(const ShapedRunInfo& info) override { return scratch(info, pen); }
  void commitRunBuffer(const ShapedRunInfo& info) override;
};

struct GlyphSpan {
  double x = 0;
  double advance = 0;
  uint32_t cluster = 0;
};

// Records the x, advance and cluster of every glyph, for measuring.
class MeasuringRunHandler : public ScratchRunHandler {
 public:
  MeasuringRunHandler(float x, float y) : penX(x), penY(y) {}
  std::vector<GlyphSpan> spans;
  float penX, penY;
  gfx::Font lastRunFont;
  bool hasRun = false;

  RunBuffer runBuffer(const ShapedRunInfo& info) override { return scratch(info, {penX, penY}); }
  void commitRunBuffer(const ShapedRunInfo& info) override;
};

}  // namespace svgscene
