// The font manager the text engine asks for typefaces: CSS family lists over
// the installed fonts (fontconfig, through gfx::FontManager), with a fixed
// family for each generic keyword (or, where the system lacks it, the face the
// font configuration gives the keyword) and "Times" for everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/typeface.h"

namespace gfx {
class FontManager;
}

namespace vxmfont {

class WebKitCompatFontMgr {
 public:
  explicit WebKitCompatFontMgr(const gfx::FontManager& system);

  // A manager over the process-wide font manager; null when no font is
  // installed at all (fontconfig sees none).
  static std::shared_ptr<WebKitCompatFontMgr> MakeDefault();

  // The family used when a list names no generic keyword and no installed
  // family (and for an empty list).
  static constexpr std::string_view kDefaultFamily = "Times";

  // The typeface of a CSS family list at a style. The list is split at commas
  // and its names are taken in order: a generic keyword (serif, sans-serif,
  // monospace, cursive, fantasy, system-ui; any letter case) decides at once
  // with its fixed family; any other name is asked of the installed fonts as
  // written, and the first match wins. An empty list, or one that matches
  // nothing, gives kDefaultFamily (a serif). A fixed family the system lacks
  // gives the face the font configuration chooses for the keyword, else the
  // system manager's fallback face.
  // Null only when no font is installed.
  gfx::TypefaceRef legacyMakeTypeface(std::string_view familyList, const gfx::FontStyle& style) const;

  // kDefaultFamily resolved at the style.
  gfx::TypefaceRef defaultTypeface(const gfx::FontStyle& style) const;

  // A face with a glyph for the code point, preferring the family and style;
  // null when no installed face has one.
  gfx::TypefaceRef matchFamilyStyleCharacter(const std::string& family, const gfx::FontStyle& style,
                                             uint32_t codePoint) const;

  // The names of a CSS family list: split at commas, trimmed of space, tab,
  // line feed, form feed and carriage return, the quotes removed from a name
  // of at least two characters that starts and ends with the same quote;
  // empty names dropped. An unbalanced quote stays part of the name.
  static std::vector<std::string> splitFamilyList(std::string_view list);
  // The family a generic keyword stands for (the keyword compared
  // lower-cased), or "" when the name is not a generic keyword.
  static std::string genericFamily(std::string_view name);
  // The weight CSS font matching takes among the weights a family has, for a
  // desired weight: from 400 to 500 the nearest of the weights from it up to
  // 500, else the nearest below it, else the nearest above 500; below 400
  // the nearest at or below it, else the nearest above; above 500 the
  // nearest at or above it, else the nearest below. The desired weight when
  // the list is empty.
  static int cssMatchedWeight(int desired, const std::vector<int>& available);

 private:
  // A generic keyword's fixed family at a style: the installed family (or a
  // family the font configuration makes an alias of it), else the face the
  // configuration chooses for the keyword, else the system manager's
  // fallback face. Null only when no font is installed.
  gfx::TypefaceRef resolveFamily(const std::string& family, const std::string& keyword,
                                 const gfx::FontStyle& style) const;

  // The style with the weight CSS matching takes among the family's own
  // static faces of the style's slant (the style as it is for an alias, an
  // unknown family or a variable one, whose weight axis takes any weight).
  gfx::FontStyle cssWeighted(const std::string& family, const gfx::FontStyle& style) const;

  const gfx::FontManager& system_;
};

}  // namespace vxmfont
