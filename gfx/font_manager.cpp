/*
 * Answers font lookups by building fontconfig patterns, listing or sorting the installed faces
 * against them, and opening the first acceptable file as a typeface. Lookups that use fontconfig
 * or the shared maps do so under mutex_, which is not recursive, so a method that calls another
 * public lookup must not hold it. Opened faces are kept by path and index, while family and
 * character answers, misses included, are kept by a text key. Faces registered from data are found
 * by PostScript name ahead of installed ones, and registering one drops the kept answers.
 */
#include "gfx/font_manager.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <unistd.h>

namespace gfx {

namespace {

// These deleters let the lookups return early without leaking fontconfig objects. Strings and
// patterns read out of a set or pattern are borrowed, so the owner must outlive their use.
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// Turns a width class of 1 to 9 into fontconfig's scale. 0 and negative values give normal, and
// values above 9 give the widest.
int fcWidth(int w) {
  static const int table[10] = {FC_WIDTH_NORMAL, FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                FC_WIDTH_SEMICONDENSED, FC_WIDTH_NORMAL, FC_WIDTH_SEMIEXPANDED, FC_WIDTH_EXPANDED,
                                FC_WIDTH_EXTRAEXPANDED, FC_WIDTH_ULTRAEXPANDED};
  return table[std::clamp(w, 0, 9)];
}

// Picks the nearest table entry, since a font may report a width between the named ones: 80 is 5
// from condensed (75) and 7 from semi-condensed (87), so the answer is class 3. On a tie the
// narrower class stays, as only a strictly smaller distance replaces it.
int widthFromFc(int w) {
  static const int table[9] = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                               FC_WIDTH_SEMICONDENSED, FC_WIDTH_NORMAL, FC_WIDTH_SEMIEXPANDED,
                               FC_WIDTH_EXPANDED, FC_WIDTH_EXTRAEXPANDED, FC_WIDTH_ULTRAEXPANDED};
  int best = 4;
  for (int i = 0; i < 9; ++i)
    if (std::abs(table[i] - w) < std::abs(table[best] - w)) best = i;
  return best + 1;
}

// Fontconfig has its own weight scale, so the OpenType weight is converted: 400 becomes 80 and 700
// becomes 200. The clamp keeps the weight within the range the conversion covers.
void addStyle(FcPattern* p, const FontStyle& s) {
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(std::clamp(s.weight, 1, 1000)));
  FcPatternAddInteger(p, FC_WIDTH, fcWidth(s.width));
  FcPatternAddInteger(p, FC_SLANT,
                      s.slant == FontStyle::Slant::Italic    ? FC_SLANT_ITALIC
                      : s.slant == FontStyle::Slant::Oblique ? FC_SLANT_OBLIQUE
                                                             : FC_SLANT_ROMAN);
}

// Copies the value, because the pattern owns the string it hands out. A missing value or one of
// another type gives an empty string.
std::string getString(FcPattern* p, const char* object, int id = 0) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, id, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

bool getBool(FcPattern* p, const char* object) {
  FcBool v = FcFalse;
  return FcPatternGetBool(p, object, 0, &v) == FcResultMatch && v;
}

// The fallback also stands in for a value of another type: a variable font can carry its weight as
// a range, which does not read as an integer.
int getInt(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// Fontconfig can list a file this process may not read. The check holds only for the moment it is
// made, so callers still test whether the typeface opened.
bool accessible(FcPattern* font) {
  std::string file = getString(font, FC_FILE);
  return !file.empty() && access(file.c_str(), R_OK) == 0;
}

// Type 1 copies rank after OpenType and TrueType files of the same face.
int formatRank(FcPattern* font) {
  // A list query has to request FC_FONTFORMAT, otherwise the format reads as empty and every face
  // ranks 0.
  std::string fmt = getString(font, FC_FONTFORMAT);
  return fmt == "Type 1" ? 1 : 0;
}

// Drops the weak family values after the last strong one: they are the
// configuration's defaults, not the family asked for or its aliases.
void removeWeakFamilies(FcPattern* p) {
  // The pattern must hold at least one family, because only FcResultNoId, given for an id past the
  // last value, ends the scan. With strong, weak, strong, weak, weak, lastStrong is 2 and ids 4
  // and 3 go; the weak value at 1 stays, as it precedes a strong one. Without a strong value all
  // are removed.
  int lastStrong = -1, count = 0;
  for (int id = 0;; ++id) {
    FcValue v;
    FcValueBinding binding;
    FcResult r = FcPatternGetWithBinding(p, FC_FAMILY, id, &v, &binding);
    if (r == FcResultNoId) break;
    count = id + 1;
    if (r == FcResultMatch && binding != FcValueBindingWeak) lastStrong = id;
  }
  // Removing from the end keeps the ids still to be removed valid.
  for (int id = count - 1; id > lastStrong; --id) FcPatternRemove(p, FC_FAMILY, id);
}

// Compares names without regard to spaces or ASCII case, so "Noto Sans" equals "notosans". Each
// step takes the next character that is not a space, with 0 at the end, so trailing spaces do not
// matter either.
bool sameName(const FcChar8* a, const FcChar8* b) {
  auto next = [](const FcChar8*& p) {
    while (*p == ' ') ++p;
    return *p ? std::tolower(*p++) : 0;
  };
  for (;;) {
    int x = next(a), y = next(b);
    if (x != y) return false;
    if (!x) return true;
  }
}

// Both patterns can hold several families: a font its translated names, the request its aliases.
// One equal pair is enough.
bool anyFamilyMatches(FcPattern* font, FcPattern* wanted) {
  for (int i = 0;; ++i) {
    FcChar8* have = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, i, &have) != FcResultMatch) break;
    for (int j = 0;; ++j) {
      FcChar8* want = nullptr;
      if (FcPatternGetString(wanted, FC_FAMILY, j, &want) != FcResultMatch) break;
      if (sameName(have, want)) return true;
    }
  }
  return false;
}

// Reads the first value of each property. Properties left out of the list query's object set come
// back empty or as their fallback, so familyMembers must request all those read here.
FontFaceInfo infoOf(FcPattern* font) {
  FontFaceInfo i;
  i.family = getString(font, FC_FAMILY);
  i.style = getString(font, FC_STYLE);
  i.postScriptName = getString(font, FC_POSTSCRIPT_NAME);
  i.fullName = getString(font, FC_FULLNAME);
  i.path = getString(font, FC_FILE);
  i.index = getInt(font, FC_INDEX, 0);
  i.fontStyle.weight = static_cast<int>(FcWeightToOpenType(getInt(font, FC_WEIGHT, FC_WEIGHT_REGULAR)));
  i.fontStyle.width = widthFromFc(getInt(font, FC_WIDTH, FC_WIDTH_NORMAL));
  int slant = getInt(font, FC_SLANT, FC_SLANT_ROMAN);
  i.fontStyle.slant = slant == FC_SLANT_ITALIC    ? FontStyle::Slant::Italic
                      : slant == FC_SLANT_OBLIQUE ? FontStyle::Slant::Oblique
                                                  : FontStyle::Slant::Upright;
  // A named instance of a variable font is listed with its instance number
  // in the index's upper half and without the variable flag.
  i.variable = getBool(font, FC_VARIABLE) || (i.index >> 16) != 0;
  i.color = getBool(font, FC_COLOR);
  return i;
}

}  // namespace

// The instance is never deleted, so destructors of other static objects can still use it while the
// process exits.
FontManager& FontManager::Default() {
  static FontManager* m = new FontManager();  // lives for the process
  return *m;
}

FontManager::FontManager() = default;

void* FontManager::config() const {
  // The flag is separate from the pointer so that a failed load, which leaves null, is not
  // repeated by each lookup. The caller holds the lock.
  if (!configLoaded_) {
    config_ = FcInitLoadConfigAndFonts();
    configLoaded_ = true;
  }
  return config_;
}

FontManager::~FontManager() {
  if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

// Only successes are kept, so a file that failed to open is tried again next time. The index is
// part of the key because one file can hold several faces, and named instances differ in its upper
// half.
TypefaceRef FontManager::typefaceFor(const std::string& path, int index) const {
  auto key = std::make_pair(path, index);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  TypefaceRef tf = Typeface::MakeFromFile(path, index);
  if (tf) cache_.emplace(key, tf);
  return tf;
}

void FontManager::withConfig(const std::function<void(void* config)>& use) const {
  std::lock_guard<std::mutex> lock(mutex_);
  use(config());
}

TypefaceRef FontManager::makeFromFile(const std::string& path, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return typefaceFor(path, index);
}

std::vector<std::string> FontManager::familyNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The set sorts the names and merges the many faces that share a family.
  std::set<std::string> names;
  PatternPtr pat(FcPatternCreate());
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  ObjectSetPtr os(FcObjectSetBuild(FC_FAMILY, nullptr));
  FontSetPtr set(FcFontList(static_cast<FcConfig*>(config()), pat.get(), os.get()));
  if (set)
    for (int i = 0; i < set->nfont; ++i) {
      std::string f = getString(set->fonts[i], FC_FAMILY);
      if (!f.empty()) names.insert(f);
    }
  return {names.begin(), names.end()};
}

std::vector<FontFaceInfo> FontManager::familyMembers(const std::string& family) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FontFaceInfo> out;
  if (family.empty()) return out;
  PatternPtr pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  ObjectSetPtr os(FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FILE, FC_INDEX,
                                   FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_FONTFORMAT, FC_VARIABLE, FC_COLOR, nullptr));
  FontSetPtr set(FcFontList(static_cast<FcConfig*>(config()), pat.get(), os.get()));
  if (!set) return out;
  std::vector<FcPattern*> fonts(set->fonts, set->fonts + set->nfont);
  // Ranking comes before the duplicate check below, which keeps the first face of each PostScript
  // name: the stable sort puts OpenType and TrueType first and otherwise leaves fontconfig's
  // order.
  std::stable_sort(fonts.begin(), fonts.end(), [](FcPattern* a, FcPattern* b) { return formatRank(a) < formatRank(b); });
  std::set<std::string> seen;
  for (FcPattern* f : fonts) {
    // Unreadable files are skipped before their name is recorded, so they cannot hide a readable
    // copy of the same face.
    if (!accessible(f)) continue;
    FontFaceInfo info = infoOf(f);
    // Faces without a PostScript name are told apart by path, so two such faces in one file count
    // as one.
    if (!seen.insert(info.postScriptName.empty() ? info.path : info.postScriptName).second) continue;
    out.push_back(std::move(info));
  }
  std::sort(out.begin(), out.end(), [](const FontFaceInfo& a, const FontFaceInfo& b) {
    if (a.fontStyle.weight != b.fontStyle.weight) return a.fontStyle.weight < b.fontStyle.weight;
    if (a.fontStyle.width != b.fontStyle.width) return a.fontStyle.width < b.fontStyle.width;
    return a.fontStyle.slant < b.fontStyle.slant;
  });
  return out;
}

// Builds the key for matches_. The kind keeps family answers ("f") apart from character answers
// ("c"), and the separator keeps the family from running into the numbers: Arial at weight 700 and
// width 5 gives "farial", the separator, "700,5,", the slant's number and ",0". The cast matters
// because tolower is undefined for negative char values.
static std::string styleKey(const char* kind, const std::string& family, const FontStyle& s, uint32_t cp = 0) {
  std::string key = kind;
  for (char c : family) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  key += '\x1f' + std::to_string(s.weight) + ',' + std::to_string(s.width) + ',' +
         std::to_string(static_cast<int>(s.slant)) + ',' + std::to_string(cp);
  return key;
}

void FontManager::remember(const std::string& key, const TypefaceRef& tf) const {
  // The map is emptied whole rather than entry by entry; dropped answers are simply looked up
  // again.
  if (matches_.size() >= 4096) matches_.clear();
  matches_[key] = tf;
}

std::string FontManager::registerDataFace(DataRef data) {
  // The face is made before the lock is taken, so reading the font data does not hold up other
  // lookups.
  TypefaceRef tf = Typeface::MakeFromData(std::move(data), 0);
  if (!tf || tf->postScriptName().empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace leaves an existing entry alone, which is how the first face of a name is kept.
  dataFaces_.emplace(tf->postScriptName(), tf);
  // Earlier answers for the name may have been another face, or none.
  matches_.clear();
  return tf->postScriptName();
}

TypefaceRef FontManager::dataFace(const std::string& postScriptName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = dataFaces_.find(postScriptName);
  return it == dataFaces_.end() ? nullptr : it->second;
}

TypefaceRef FontManager::matchFamilyStyle(const std::string& family, const FontStyle& style) const {
  if (family.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Registered faces are compared by exact PostScript name, and the style plays no part.
  if (auto face = dataFaces_.find(family); face != dataFaces_.end()) return face->second;
  const std::string key = styleKey("f", family, style);
  auto it = matches_.find(key);
  if (it != matches_.end()) return it->second;
  // The lock stays held from the search to remember, so a registration cannot clear the answers in
  // between and then have an outdated one stored.
  TypefaceRef tf = matchFamilyStyleLocked(family, style);
  remember(key, tf);
  return tf;
}

TypefaceRef FontManager::matchFamilyStyleLocked(const std::string& family, const FontStyle& style) const {
  FcConfig* cfg = static_cast<FcConfig*>(config());
  PatternPtr pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  addStyle(pat.get(), style);
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  // Substitution adds the configured aliases and defaults to the families. It must precede the
  // copy below, or aliases would not count as matches.
  FcConfigSubstitute(cfg, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  PatternPtr strong(FcPatternDuplicate(pat.get()));
  removeWeakFamilies(strong.get());
  FcResult result;
  // The sort ranks the installed fonts even when the family is absent, so the first result may be
  // unrelated. For a missing family the default sans face may lead, but its name was only a weak
  // value and is gone from strong, so the loop passes it over and the answer is null.
  FontSetPtr set(FcFontSort(cfg, pat.get(), FcFalse, nullptr, &result));
  if (!set) return nullptr;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* f = set->fonts[i];
    if (!accessible(f) || !anyFamilyMatches(f, strong.get())) continue;
    if (TypefaceRef tf = typefaceFor(getString(f, FC_FILE), getInt(f, FC_INDEX, 0))) return tf;
  }
  return nullptr;
}

TypefaceRef FontManager::matchPostScriptName(const std::string& name) const {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto face = dataFaces_.find(name); face != dataFaces_.end()) return face->second;
  PatternPtr pat(FcPatternCreate());
  FcPatternAddString(pat.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  ObjectSetPtr os(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_POSTSCRIPT_NAME, nullptr));
  FontSetPtr set(FcFontList(static_cast<FcConfig*>(config()), pat.get(), os.get()));
  if (!set) return nullptr;
  std::vector<FcPattern*> fonts(set->fonts, set->fonts + set->nfont);
  std::stable_sort(fonts.begin(), fonts.end(), [](FcPattern* a, FcPattern* b) { return formatRank(a) < formatRank(b); });
  for (FcPattern* f : fonts) {
    // Fontconfig compares strings without regard to case, so the name is compared again exactly.
    // That is why the object set includes FC_POSTSCRIPT_NAME.
    if (!accessible(f) || getString(f, FC_POSTSCRIPT_NAME) != name) continue;
    if (TypefaceRef tf = typefaceFor(getString(f, FC_FILE), getInt(f, FC_INDEX, 0))) return tf;
  }
  return nullptr;
}

TypefaceRef FontManager::matchName(const std::string& name) const {
  if (name.empty()) return nullptr;
  if (TypefaceRef tf = matchPostScriptName(name)) return tf;
  {
    // The block releases the lock before familyMembers and matchFamilyStyle, which take it
    // themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    PatternPtr pat(FcPatternCreate());
    FcPatternAddString(pat.get(), FC_FULLNAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    ObjectSetPtr os(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr));
    FontSetPtr set(FcFontList(static_cast<FcConfig*>(config()), pat.get(), os.get()));
    if (set) {
      std::vector<FcPattern*> fonts(set->fonts, set->fonts + set->nfont);
      std::stable_sort(fonts.begin(), fonts.end(),
                       [](FcPattern* a, FcPattern* b) { return formatRank(a) < formatRank(b); });
      for (FcPattern* f : fonts)
        if (accessible(f))
          if (TypefaceRef tf = typefaceFor(getString(f, FC_FILE), getInt(f, FC_INDEX, 0))) return tf;
    }
  }
  // A family name proper (not an alias): its regular face.
  if (!familyMembers(name).empty()) return matchFamilyStyle(name, FontStyle::Normal());
  return nullptr;
}

TypefaceRef FontManager::matchFamilyStyleCharacter(const std::string& family, const FontStyle& style,
                                                    uint32_t codePoint) const {
  // Only installed fonts are searched; registered data faces are not consulted.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = styleKey("c", family, style, codePoint);
  auto it = matches_.find(key);
  if (it != matches_.end()) return it->second;
  TypefaceRef tf = matchCharacterLocked(family, style, codePoint);
  remember(key, tf);
  return tf;
}

TypefaceRef FontManager::matchCharacterLocked(const std::string& family, const FontStyle& style,
                                              uint32_t codePoint) const {
  FcConfig* cfg = static_cast<FcConfig*>(config());
  PatternPtr pat(FcPatternCreate());
  if (!family.empty()) FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  addStyle(pat.get(), style);
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, codePoint);
  FcPatternAddCharSet(pat.get(), FC_CHARSET, cs);
  // The pattern keeps its own reference to the set, so this one can be released.
  FcCharSetDestroy(cs);
  FcConfigSubstitute(cfg, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  FcResult result;
  FontSetPtr set(FcFontSort(cfg, pat.get(), FcFalse, nullptr, &result));
  if (!set) return nullptr;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* f = set->fonts[i];
    FcCharSet* have = nullptr;
    // The listed coverage rules out most fonts without opening their files; charToGlyph below then
    // confirms the glyph in the opened face.
    if (FcPatternGetCharSet(f, FC_CHARSET, 0, &have) != FcResultMatch || !FcCharSetHasChar(have, codePoint)) continue;
    if (!accessible(f)) continue;
    if (TypefaceRef tf = typefaceFor(getString(f, FC_FILE), getInt(f, FC_INDEX, 0)))
      if (tf->charToGlyph(codePoint)) return tf;
  }
  return nullptr;
}

TypefaceRef FontManager::legacyMakeTypeface(const std::string& family, const FontStyle& style) const {
  // Both calls lock for themselves, so the lock is taken only after them. An empty family falls
  // straight through to sans-serif.
  if (TypefaceRef tf = matchFamilyStyle(family, style)) return tf;
  if (TypefaceRef tf = matchFamilyStyle("sans-serif", style)) return tf;
  std::lock_guard<std::mutex> lock(mutex_);
  FcConfig* cfg = static_cast<FcConfig*>(config());
  PatternPtr pat(FcPatternCreate());
  addStyle(pat.get(), style);
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(cfg, pat.get(), FcMatchPattern);
  FcDefaultSubstitute(pat.get());
  FcResult result;
  FontSetPtr set(FcFontSort(cfg, pat.get(), FcFalse, nullptr, &result));
  if (!set) return nullptr;
  // No family is checked here: the first face that opens is the answer.
  for (int i = 0; i < set->nfont; ++i)
    if (accessible(set->fonts[i]))
      if (TypefaceRef tf = typefaceFor(getString(set->fonts[i], FC_FILE), getInt(set->fonts[i], FC_INDEX, 0)))
        return tf;
  return nullptr;
}

}  // namespace gfx
