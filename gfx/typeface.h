// Typefaces: font programs (TrueType, OpenType/CFF, Type 1, bare CFF) read
// through FreeType, with glyph mapping, names, advances, outlines and metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/data.h"
#include "gfx/geometry.h"
#include "gfx/path.h"

namespace gfx {

class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;

struct FontStyle {
  enum class Slant { Upright, Italic, Oblique };
  enum Weight { kThin = 100, kExtraLight = 200, kLight = 300, kNormal = 400, kMedium = 500,
                kSemiBold = 600, kBold = 700, kExtraBold = 800, kBlack = 900 };
  enum Width { kUltraCondensed = 1, kCondensed = 3, kSemiCondensed = 4, kNormalWidth = 5,
               kSemiExpanded = 6, kExpanded = 7, kUltraExpanded = 9 };

  int weight = kNormal;      // 1..1000
  int width = kNormalWidth;  // 1..9
  Slant slant = Slant::Upright;

  static FontStyle Normal() { return {}; }
  static FontStyle Bold() { return {kBold, kNormalWidth, Slant::Upright}; }
  static FontStyle Italic() { return {kNormal, kNormalWidth, Slant::Italic}; }
  static FontStyle BoldItalic() { return {kBold, kNormalWidth, Slant::Italic}; }
  bool operator==(const FontStyle&) const = default;
};

enum class FontFormat { TrueType, CFF, Type1, Other };

// One axis of a variable font, in design units.
struct VariationAxis {
  uint32_t tag = 0;  // big-endian four-character code, e.g. 'wght'
  double minimum = 0;
  double defaultValue = 0;
  double maximum = 0;
  bool hidden = false;  // the font asks that the axis not be offered to users
};

// A position on one axis.
struct VariationCoordinate {
  uint32_t tag = 0;
  double value = 0;
};

// Font-wide metrics at a size, y-down (ascent is negative, descent positive).
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;           // extra line gap
  double capHeight = 0;         // positive
  double xHeight = 0;           // positive
  // Decoration lines: y-down offsets of each line's top from the baseline and
  // their thicknesses, with whether the font declares them ('post' for the
  // underline, 'OS/2' for the strike-out); undeclared values are 0.
  double underlinePosition = 0;
  double underlineThickness = 0;
  double strikeoutPosition = 0;
  double strikeoutThickness = 0;
  bool underlineDeclared = false;
  bool strikeoutDeclared = false;
  double avgCharWidth = 0;
  double maxCharWidth = 0;
  Rect bounds;                  // union of all glyph boxes, y-down
};

// One face of a font program. Immutable to callers and safe to share between
// threads: every FreeType call on the face is made under the typeface's lock.
class Typeface {
 public:
  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;

  // A typeface from font-program bytes (face `index` of a collection). Null
  // when FreeType cannot read the program or it has no scalable outlines.
  static TypefaceRef MakeFromData(DataRef data, int index = 0);
  // Maps the file: for installed fonts, which are replaced rather than rewritten.
  static TypefaceRef MakeFromFile(const std::string& path, int index = 0);
  // The same, at a position in the font's variation space: coordinates for
  // axes the font lacks are ignored, values are clamped to each axis's range,
  // unnamed axes keep their defaults.
  static TypefaceRef MakeFromData(DataRef data, int index, const std::vector<VariationCoordinate>& position);

  // The variable-font axes, in the font's order; empty for other fonts.
  std::vector<VariationAxis> variationAxes() const;
  // The position this typeface was made at, one entry per axis (empty for other fonts).
  const std::vector<VariationCoordinate>& variationPosition() const { return position_; }
  // This typeface's program at another position (itself when nothing changes).
  TypefaceRef makeClone(const std::vector<VariationCoordinate>& position) const;

  const std::string& familyName() const { return family_; }
  const std::string& styleName() const { return style_; }
  const std::string& postScriptName() const { return postScriptName_; }
  const std::string& fullName() const { return fullName_; }
  FontStyle fontStyle() const { return fontStyle_; }
  bool isBold() const { return fontStyle_.weight >= FontStyle::kSemiBold; }
  bool isItalic() const { return fontStyle_.slant != FontStyle::Slant::Upright; }
  bool isFixedPitch() const { return fixedPitch_; }
  FontFormat format() const { return format_; }
  int unitsPerEm() const { return unitsPerEm_; }
  int glyphCount() const { return glyphCount_; }
  uint32_t uniqueId() const { return uniqueId_; }

  // The font program and its face index (for embedding and identity).
  const DataRef& data() const { return data_; }
  int collectionIndex() const { return index_; }

  // Glyph id for a Unicode code point through the font's character map; 0
  // when the font has none. Fonts with only a symbol map answer U+F000 + code.
  uint16_t charToGlyph(uint32_t codePoint) const;
  void charsToGlyphs(const uint32_t* codePoints, int count, uint16_t* glyphs) const;
  // Glyph ids of UTF-8 text, one per code point, without shaping; malformed
  // bytes count as U+FFFD. Stops at the first NUL.
  std::vector<uint16_t> textToGlyphs(std::string_view utf8) const;
  // The sum of the unhinted advances of textToGlyphs(utf8) at `size` (no kerning).
  double measureText(std::string_view utf8, double size) const;
  // Glyph names, where the font has them (Type 1, CFF, TrueType with a 'post' table).
  bool hasGlyphNames() const { return hasGlyphNames_; }
  std::string glyphName(uint16_t glyph) const;
  uint16_t glyphForName(const std::string& name) const;  // 0 when unknown

  // Unhinted horizontal advance at `size` (em size in user units); 0 for an unknown glyph.
  double glyphAdvance(uint16_t glyph, double size) const;
  void glyphAdvances(const uint16_t* glyphs, int count, double size, double* advances) const;
  // The outline at `size`, y-down, origin on the baseline. False when the glyph
  // has no outline (an unknown id, or a bitmap-only glyph); a blank glyph such
  // as a space answers true with an empty path.
  bool glyphPath(uint16_t glyph, double size, Path* out) const;
  // The outline in em units (size 1), shared from the cache; null when there is
  // none. `emboldenEm` > 0 grows the outline by that many ems in all (half on
  // each side), as synthetic bold does.
  std::shared_ptr<const Path> glyphOutline(uint16_t glyph, double emboldenEm = 0) const;
  // The box of the glyph's ink at `size`: its outline, or for a glyph that is
  // only a (colour) bitmap, the bitmap's box. Empty for blank or unknown glyphs.
  Rect glyphBounds(uint16_t glyph, double size) const;

  FontMetrics metrics(double size) const;

  // SFNT tables (none for Type 1 programs). Tags are big-endian four-character codes.
  std::vector<uint32_t> tableTags() const;
  std::vector<uint8_t> tableData(uint32_t tag) const;

 private:
  Typeface() = default;
  struct Face;
  std::shared_ptr<const Path> loadOutline(uint16_t glyph, double emboldenEm) const;  // lock held
  Rect bitmapBounds(uint16_t glyph, double size) const;
  Rect bitmapBoundsLocked(uint16_t glyph, double size) const;

  DataRef data_;
  int index_ = 0;
  std::unique_ptr<Face> face_;
  mutable std::mutex mutex_;
  // Em-unit outlines by glyph id and embolden strength; null = no outline.
  mutable std::unordered_map<uint64_t, std::shared_ptr<const Path>> outlines_;
  // Glyph names to the first glyph of each name, read on the first lookup:
  // the face's own lookup compares every glyph's name each time it is asked.
  mutable std::unordered_map<std::string, uint16_t> glyphsByName_;
  mutable bool glyphsByNameRead_ = false;
  std::string family_, style_, postScriptName_, fullName_;
  std::vector<VariationCoordinate> position_;
  std::weak_ptr<const Typeface> self_;
  FontStyle fontStyle_;
  FontFormat format_ = FontFormat::Other;
  bool fixedPitch_ = false;
  bool hasGlyphNames_ = false;
  bool symbolMap_ = false;
  int unitsPerEm_ = 1000;
  // Nonzero for a program whose font matrix leaves an em of a unit or a few
  // (a CFF top matrix of [1 0 0 1 0 0]): unscaled outlines would be rounded
  // to whole ems, so glyphs are loaded scaled at this many pixels per em, in
  // 26.6 units (unitsPerEm_ is then 64 times it).
  int scaledPpem_ = 0;
  int glyphCount_ = 0;
  uint32_t uniqueId_ = 0;
};

constexpr uint32_t fontTableTag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

}  // namespace gfx
