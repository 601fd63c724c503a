// The text engine: every vector text of the system is turned into fonts,
// shaped, measured, drawn and outlined through one of these.
//
// An engine is a plain object owned by whoever makes it; several may exist
// and share only the process-wide typeface registry (and, in gfx and the
// shaper, the typefaces and HarfBuzz fonts themselves). An engine may be
// shared between threads: one mutex of its own guards its caches, the
// registry has its own, and the two are never held together.
//
// Failure is an empty answer (0, an empty list, a zero measure); nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/font.h"
#include "scene/render/style.h"

namespace gfx {
class Canvas;
}
namespace vxmfont {
class WebKitCompatFontMgr;
}

namespace svgscene {

class Shaper;
class RunHandler;
struct TextChunk;
struct TextOutlinePiece;
struct TextPathGeom;
struct TextPathOpts;
struct TextPathGlyph;
struct TextPathOutline;

// The font description of one run of text.
struct TextFont {
  std::string familyList = "Sans";  // CSS font-family: one family or a comma-separated list
  double size = 24;                 // user units
  int32_t cssWeight = 400;          // below 1 counts as 400, above 1000 as 1000
  int32_t slant = 0;                // 0 upright, 1 italic, 2 oblique; others upright
  double letterSpacing = 0;         // extra advance after every cluster
  double wordSpacing = 0;           // extra advance after every space
  bool kern = true;                 // false turns the OpenType kerning feature off
  int32_t width = 5;                // width class 1..9, clamped
  double stretchPct = 100;          // font-stretch as a percentage
  std::vector<FontVarAxis> axes;    // explicit variation settings, in order
  double hScale = 1;                // horizontal scale of laid-out text
  double vScale = 1;                // vertical scale of laid-out text
};

// One variation axis of a typeface.
struct FontAxisInfo {
  int32_t tag = 0;
  double min = 0, def = 0, max = 0;
  bool hidden = false;
};

// One grapheme cluster of a measured string: its bytes and where it starts and ends.
struct TextCluster {
  size_t start = 0, end = 0;
  double x0 = 0, x1 = 0;
};

// The measurement of one string.
struct TextMeasure {
  std::vector<TextCluster> clusters;  // one per grapheme cluster, in text order
  double advance = 0;
  double ascent = 0;   // negative: above the baseline
  double descent = 0;  // positive
};

// One shaped run kept by the shaped-run cache; positions from the start of the text.
struct CapturedRun {
  gfx::Font font;
  std::vector<uint16_t> glyphs;
  std::vector<gfx::Point> positions;
};
struct CapturedText {
  std::vector<CapturedRun> runs;
  gfx::Point advance;
};

struct TextEngineCacheStats {
  uint64_t hits = 0, misses = 0;
  size_t entries = 0;
};

// Bounds of the engine's caches.
inline constexpr size_t kMaxTypefaceCacheEntries = 128;
inline constexpr size_t kMaxShapeCacheEntries = 8192;

struct TextEngineCaches {
  // The one-entry font memo.
  TextFont lastFont;
  gfx::Font lastSkFont;
  bool lastValid = false;
  uint8_t lastEdging = 1;
  // Shaped runs by (typeface id, size, kern and edging, text).
  std::unordered_map<std::string, std::shared_ptr<const CapturedText>> shapeCache;
  std::mutex mutex;  // guards everything in this block
  // A resolved typeface and, when it has an optical-size axis that no
  // explicit setting names, that axis's range (opszMax < opszMin: none).
  struct TypefaceEntry {
    gfx::TypefaceRef typeface;
    double opszMin = 0, opszMax = -1;
  };
  // Typefaces by resolution key, most recently used first.
  std::list<std::pair<std::string, TypefaceEntry>> typefaceLru;
  std::unordered_map<std::string, std::list<std::pair<std::string, TypefaceEntry>>::iterator> typefaceIndex;
  uint64_t hits = 0, misses = 0;
};

class TextEngine {
 public:
  // Builds the engine over the installed fonts. Without any installed font
  // the engine exists but is not usable.
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  std::shared_ptr<vxmfont::WebKitCompatFontMgr> fontMgr;  // may be null
  std::unique_ptr<Shaper> shaper;                         // may be null
  std::unique_ptr<TextEngineCaches> caches;               // always present
  uint8_t edging = 1;                                     // anti-aliased; never changed

  // Both a font manager and a shaper: every operation below answers its
  // empty result otherwise.
  bool usable() const { return fontMgr && shaper; }

  // The process-wide registry of named typefaces (fonts of PDF pages are
  // registered as "pdf:<page>/<name>"). A null typeface removes the name;
  // an empty name does nothing.
  static void register_typeface(const std::string& name, gfx::TypefaceRef typeface);
  static gfx::TypefaceRef find_registered_typeface(const std::string& name);
  // Removes every name that begins with the prefix (all for an empty one);
  // answers how many were removed.
  static size_t unregister_typefaces(const std::string& prefix);
  static size_t registered_typeface_count();

  // The typeface of a font description: a registered typeface named by the
  // family list (or its first entry) as it is; otherwise the font manager's
  // match at the normalised style, with a "wdth" coordinate for a stretch and
  // the explicit axes applied; on a variable face the weight, an italic or
  // oblique style and the size set the "wght", "ital", "slnt" and "opsz"
  // axes the explicit ones do not name (clamped to their ranges). Null
  // without a font manager.
  gfx::TypefaceRef resolve_typeface(const TextFont& font);
  // The font (typeface, size and rendering flags) of a description.
  gfx::Font make_font(const TextFont& font);
  // The axes of the typeface a family resolves to at a weight and slant.
  std::vector<FontAxisInfo> variation_axes(const std::string& family, int32_t weight, int32_t slant);
  TextEngineCacheStats cache_stats() const;

  // Shapes UTF-8 text on one line of unbounded width into the handler
  // (verticalForms, smallCaps, spaced, fontFeatures: as Shaper::shape says).
  void shape(const char* utf8, size_t bytes, const gfx::Font& font, RunHandler& handler, bool kern,
             bool verticalForms = false, bool smallCaps = false, bool spaced = false,
             std::string_view fontFeatures = {}) const;
  // The shaped runs of the text, from the cache or shaped and cached now;
  // null for empty text or when nothing was shaped.
  std::shared_ptr<const CapturedText> shape_cached(const gfx::Font& font, std::string_view text, bool kern);
  // Clusters, advance and vertical metrics of a string, exactly as passed
  // (no white-space handling), with the description's spacing and scales.
  TextMeasure measure(std::string_view text, const TextFont& font);
  // The advance, ascent and descent `measure` gives, without the clusters
  // (no grapheme breaks are looked for): what a box needs.
  TextMeasure measure_extent(std::string_view text, const TextFont& font);
  // The x of every glyph of the chunk's runs, in order (no spacing applied).
  std::vector<double> glyph_positions(const TextChunk& chunk);

  // Draws straight chunks; answers the number of runs drawn.
  int draw_chunks(gfx::Canvas* canvas, const std::vector<TextChunk>& chunks, bool paintTwice);
  // The outlines of straight chunks: glyphs, colour-font layers and decorations.
  std::vector<TextOutlinePiece> outline_chunks(const std::vector<TextChunk>& chunks);
  // Lays one chunk out along a path, painting it on the canvas when one is
  // given and filling the optional lists; answers the glyphs painted.
  int layout_on_path(gfx::Canvas* canvas, const TextChunk& chunk, const TextPathGeom& geom, const TextPathOpts& opts,
                     std::vector<TextPathGlyph>* glyphs, std::vector<TextPathOutline>* outlines, bool paintTwice);

 private:
  const TextEngineCaches::TypefaceEntry* cached_typeface(const std::string& key);
  void store_typeface(const std::string& key, TextEngineCaches::TypefaceEntry entry);
};

// Byte offsets of a measure's cluster boundaries: the first start, then
// every end; {0} for a measure without clusters.
std::vector<size_t> grapheme_offsets(const TextMeasure& measure);
// The width of every cluster.
std::vector<double> cluster_widths(const TextMeasure& measure);

// SVG white-space handling of one run's text. With preserve, tabs, line
// feeds and carriage returns become spaces; otherwise line feeds and
// carriage returns are dropped, tabs become spaces
// and a space after a space (the flag tells the previous kept character was
// one, across runs) is dropped. The flag is updated.
std::string normalize_white_space(std::string_view text, bool preserveSpace, bool& prevSpace);

}  // namespace svgscene
