// Installed fonts through fontconfig: lookup by family and style, by
// PostScript or full name, and fallback for a character; and the faces made
// from font data for this process (fonts embedded in imported drawings),
// which every lookup by name consults first and which are never removed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/typeface.h"

namespace gfx {

// One installed face, as the font list describes it.
struct FontFaceInfo {
  std::string family;
  std::string style;
  std::string postScriptName;
  std::string fullName;
  std::string path;
  int index = 0;
  FontStyle fontStyle;
  // The face's file is a variable font (the default instance or a named one).
  bool variable = false;
  // The face draws colour glyphs (fontconfig's "color").
  bool color = false;
};

// The process-wide font manager. Thread-safe: every fontconfig call runs under
// its lock, and the same installed face always gives the same typeface.
class FontManager {
 public:
  static FontManager& Default();
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  std::vector<std::string> familyNames() const;
  // The faces of a family (exact family name, case-insensitive), one per
  // PostScript name; OpenType and TrueType files are preferred over Type 1 copies.
  std::vector<FontFaceInfo> familyMembers(const std::string& family) const;

  // The installed face of the family closest to the style. The family may be
  // an alias the font configuration defines ("sans-serif", "Helvetica" for its
  // metric twin). Null when neither the family nor an alias of it is installed.
  TypefaceRef matchFamilyStyle(const std::string& family, const FontStyle& style) const;
  // Exact PostScript name.
  TypefaceRef matchPostScriptName(const std::string& name) const;
  // A face whose PostScript name, full name or family name equals the name.
  TypefaceRef matchName(const std::string& name) const;
  // A face that has a glyph for the code point, preferring the family and style.
  TypefaceRef matchFamilyStyleCharacter(const std::string& family, const FontStyle& style, uint32_t codePoint) const;
  // matchFamilyStyle with fallback to the default sans-serif face, and then to
  // any installed face; null only when no font is installed at all.
  TypefaceRef legacyMakeTypeface(const std::string& family, const FontStyle& style) const;

  TypefaceRef makeFromData(DataRef data, int index = 0) const { return Typeface::MakeFromData(std::move(data), index); }
  // Registers a face made from font data under its PostScript name for the
  // rest of the process: matchPostScriptName, matchName and matchFamilyStyle
  // answer it for that name before any installed face. Answers the name,
  // empty when the data makes no face or the face has no PostScript name; a
  // name registered before keeps its first face.
  std::string registerDataFace(DataRef data);
  // The registered face of a PostScript name, or null.
  TypefaceRef dataFace(const std::string& postScriptName) const;
  TypefaceRef makeFromData(DataRef data, int index, const std::vector<VariationCoordinate>& position) const {
    return Typeface::MakeFromData(std::move(data), index, position);
  }
  // A typeface from an installed file, shared with every other lookup of it.
  TypefaceRef makeFromFile(const std::string& path, int index = 0) const;

  // Runs use with the fontconfig configuration every lookup here reads (an
  // FcConfig*, null when none loaded), under the manager's lock: another
  // reader of the installed fonts shares it instead of loading its own (a
  // load reads every configuration file and font cache, tens of millions of
  // instructions). use must not call back into the manager.
  void withConfig(const std::function<void(void* config)>& use) const;

 private:
  FontManager();
  TypefaceRef typefaceFor(const std::string& path, int index) const;  // lock held
  TypefaceRef matchFamilyStyleLocked(const std::string& family, const FontStyle& style) const;
  TypefaceRef matchCharacterLocked(const std::string& family, const FontStyle& style, uint32_t codePoint) const;
  void remember(const std::string& key, const TypefaceRef& tf) const;  // lock held

  // The fontconfig configuration, loaded by the first lookup that reads the
  // installed fonts (lock held): a face made from data needs none, and the
  // load costs a program that only draws embedded fonts milliseconds at each
  // start.
  void* config() const;
  mutable void* config_ = nullptr;  // FcConfig*
  mutable bool configLoaded_ = false;
  mutable std::mutex mutex_;
  mutable std::map<std::pair<std::string, int>, TypefaceRef> cache_;
  // Answers of matchFamilyStyle and matchFamilyStyleCharacter (null included):
  // a fontconfig sort costs about half a millisecond. Emptied when full.
  mutable std::map<std::string, TypefaceRef> matches_;
  // Faces registered from data, by PostScript name.
  std::map<std::string, TypefaceRef> dataFaces_;
};

}  // namespace gfx
