// Typefaces from font-program bytes: a typeface that opens answers finite
// metrics, advances, outlines and boxes for its glyphs (plain and emboldened),
// tables taken from the program itself, and positions in its variation space
// clamped to each axis.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/typeface.h"

using namespace gfx;

namespace {

constexpr int kMaxGlyphsChecked = 48;

bool finite_rect(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

bool finite_path(const Path& p) {
  return std::all_of(p.points().begin(), p.points().end(),
                     [](const Point& q) { return std::isfinite(q.x) && std::isfinite(q.y); });
}

void check_glyph(const Typeface& face, uint16_t glyph) {
  FUZZ_CHECK(std::isfinite(face.glyphAdvance(glyph, 16)));
  Path path;
  const bool has_path = face.glyphPath(glyph, 16, &path);
  FUZZ_CHECK(!has_path || finite_path(path));
  auto outline = face.glyphOutline(glyph);
  FUZZ_CHECK_MSG((outline != nullptr) == has_path, "the outline and the sized path disagree");
  if (outline) FUZZ_CHECK(finite_path(*outline));
  if (auto bold = face.glyphOutline(glyph, 0.04)) FUZZ_CHECK(finite_path(*bold));
  FUZZ_CHECK(finite_rect(face.glyphBounds(glyph, 16)));
  if (face.hasGlyphNames()) face.glyphForName(face.glyphName(glyph));
}

void check_face(const Typeface& face, size_t program_size) {
  FUZZ_CHECK(face.unitsPerEm() > 0);
  FUZZ_CHECK(face.glyphCount() >= 0);
  const FontMetrics m = face.metrics(16);
  for (double v : {m.ascent, m.descent, m.leading, m.capHeight, m.xHeight, m.underlinePosition,
                   m.underlineThickness, m.avgCharWidth, m.maxCharWidth})
    FUZZ_CHECK(std::isfinite(v));
  FUZZ_CHECK(finite_rect(m.bounds));

  const int glyphs = std::min(face.glyphCount(), kMaxGlyphsChecked);
  for (int g = 0; g < glyphs; ++g) check_glyph(face, static_cast<uint16_t>(g));
  // Glyphs past the end are unknown, never read out of bounds.
  check_glyph(face, static_cast<uint16_t>(std::min(face.glyphCount(), 0xFFFF)));
  for (uint16_t g : face.textToGlyphs("Ag\xC3\xA9\xE2\x82\xAC")) check_glyph(face, g);
  FUZZ_CHECK(face.textToGlyphs("a\xFF" "b").size() == 3);
  FUZZ_CHECK(std::isfinite(face.measureText("Hamburgefonts", 12)));

  for (uint32_t tag : face.tableTags()) FUZZ_CHECK(face.tableData(tag).size() <= program_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TypefaceRef face = Typeface::MakeFromData(Data::MakeWithCopy(data, size));
  if (!face) return 0;
  check_face(*face, size);

  // The far corner of the variation space, and past it: positions are clamped.
  std::vector<VariationAxis> axes = face->variationAxes();
  if (axes.empty()) return 0;
  std::vector<VariationCoordinate> far;
  for (const VariationAxis& a : axes) far.push_back({a.tag, a.maximum + 1000});
  TypefaceRef clone = face->makeClone(far);
  FUZZ_CHECK(clone != nullptr);
  // One position per axis, in the axes' order (tags can repeat).
  const std::vector<VariationCoordinate>& position = clone->variationPosition();
  FUZZ_CHECK(position.size() == axes.size());
  for (size_t i = 0; i < axes.size(); ++i) {
    FUZZ_CHECK(position[i].tag == axes[i].tag);
    if (axes[i].minimum <= axes[i].maximum)
      FUZZ_CHECK(position[i].value >= axes[i].minimum && position[i].value <= axes[i].maximum);
  }
  check_face(*clone, size);
  return 0;
}
