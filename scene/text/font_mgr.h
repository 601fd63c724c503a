// The font manager the text engine asks for typefaces: CSS family lists and
// generic family keywords over the installed fonts (fontconfig, through
// gfx::FontManager), with a default family for everything else.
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

  // The typeface of a CSS family list at a style: names are split at commas,
  // trimmed and unquoted; a generic keyword (serif, sans-serif, monospace,
  // cursive, fantasy, system-ui, ...) is answered with the family fontconfig
  // maps it to; any other name is asked of the installed fonts; the first
  // match wins. An empty list, or one that matches nothing, gives the default
  // family at the style. Null only when no font is installed.
  gfx::TypefaceRef legacyMakeTypeface(std::string_view familyList, const gfx::FontStyle& style) const;

  // Fontconfig's best match for a pattern that names no family, at the style.
  gfx::TypefaceRef defaultTypeface(const gfx::FontStyle& style) const;

  // A face with a glyph for the code point, preferring the family and style;
  // null when no installed face has one.
  gfx::TypefaceRef matchFamilyStyleCharacter(const std::string& family, const gfx::FontStyle& style,
                                             uint32_t codePoint) const;

  // The names of a CSS family list: split at commas, trimmed of white space,
  // one pair of matching quotes removed; empty names dropped.
  static std::vector<std::string> splitFamilyList(std::string_view list);
  // The fontconfig family a generic keyword stands for (the keyword compared
  // lower-cased), or "" when the name is not a generic keyword.
  static std::string genericFamily(std::string_view name);

 private:
  const gfx::FontManager& system_;
};

}  // namespace vxmfont
