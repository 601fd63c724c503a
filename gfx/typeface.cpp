/*
 * Opens font files with FreeType and answers questions about their characters, glyph outlines,
 * advances, metrics and raw tables. MakeFromData does the one-time work: it opens the face,
 * settles the em size, the names, the style and the variation position, and hands out a finished
 * typeface. Later queries work on that one FreeType face, whose current glyph is overwritten by
 * the next load, so they hold the typeface's mutex_ while they use it. Text goes through
 * charToGlyph to glyph ids, and these go to glyphAdvances or glyphOutline. Outlines are cached at
 * a size of one em with y pointing down, and callers scale them to the size they want.
 */
#include "gfx/typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TYPE1_TABLES_H
#include FT_FONT_FORMATS_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_IDS_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>
#include <cstring>

#include "platform/tolvendi/code_point.h"

namespace gfx {

namespace {

// One FreeType library for the process. Creating and destroying faces touches
// the library's lists, so those calls take this lock; everything else on a
// face takes the owning typeface's lock.
std::mutex& libraryMutex() {
  static std::mutex m;
  return m;
}

FT_Library library() {
  // The first call sets FreeType up; if that fails, the null is kept and later calls get it again
  // without another try.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Atomic, so typefaces made on two threads at once get different ids. A clone is made through
// MakeFromData too and gets an id of its own.
std::atomic<uint32_t> g_nextTypefaceId{1};

// Decodes big-endian UTF-16; an odd last byte is ignored. The units D83D DE00 form a pair and
// become the single code point U+1F600, with the extra step of 2 passing over the low half.
std::string utf16beToUtf8(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t c = uint32_t(p[i]) << 8 | p[i + 1];
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
      uint32_t lo = uint32_t(p[i + 2]) << 8 | p[i + 3];
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = tolvendi::joined_surrogates(c, lo);
        i += 2;
      }
    }
    tolvendi::append_utf8(out, c);  // a lone surrogate: U+FFFD
  }
  return out;
}

// An SFNT name record by id: Windows Unicode first, then Macintosh Roman.
std::string sfntName(FT_Face face, FT_UShort id) {
  // Holds the first Macintosh Roman record while the search goes on, since a Unicode record may
  // still follow and would be returned at once. Empty when the font has no record of the kinds
  // accepted here. The record's bytes carry no terminating zero, so the length has to go with
  // them.
  std::string mac;
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != id) continue;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4))
      return utf16beToUtf8(n.string, n.string_len);
    if (n.platform_id == TT_PLATFORM_APPLE_UNICODE) return utf16beToUtf8(n.string, n.string_len);
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN && mac.empty())
      mac.assign(reinterpret_cast<const char*>(n.string), n.string_len);
  }
  return mac;
}

// Reads a weight out of a style name, ignoring case, spaces and hyphens: "Semi-Bold" becomes
// "semibold" and gives 600. Returns 0 when no word is found, which tells the caller to try its
// next source.
int weightFromName(std::string w) {
  std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  w.erase(std::remove_if(w.begin(), w.end(), [](char c) { return c == ' ' || c == '-'; }), w.end());
  // The first entry found anywhere in the name wins, so a word that contains another must stand
  // before it: with "bold" ahead of "extrabold", an extra bold font would come out as 700 instead
  // of 800.
  struct Entry {
    const char* name;
    int weight;
  } static const table[] = {{"thin", 100}, {"hairline", 100}, {"extralight", 200}, {"ultralight", 200},
                            {"light", 300}, {"book", 400}, {"regular", 400}, {"normal", 400}, {"roman", 400},
                            {"medium", 500}, {"semibold", 600}, {"demibold", 600}, {"demi", 600},
                            {"extrabold", 800}, {"ultrabold", 800}, {"heavy", 800}, {"bold", 700},
                            {"black", 900}};
  for (const auto& e : table)
    if (w.find(e.name) != std::string::npos) return e.weight;
  return 0;
}

// The callbacks FT_Outline_Decompose calls for each piece of an outline, with this struct as their
// user pointer. Font coordinates have y pointing up, so y is negated: with 1000 units to the em,
// the point (500, 700) becomes (0.5, -0.7). A return of 0 tells FreeType to go on.
struct Decomposer {
  Path* path;
  double s;  // font units to em
  static int moveTo(const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->path->moveTo(to->x * d->s, -to->y * d->s);
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->path->lineTo(to->x * d->s, -to->y * d->s);
    return 0;
  }
  static int conicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->path->quadTo(c->x * d->s, -c->y * d->s, to->x * d->s, -to->y * d->s);
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->path->cubicTo(c1->x * d->s, -c1->y * d->s, c2->x * d->s, -c2->y * d->s, to->x * d->s, -to->y * d->s);
    return 0;
  }
};

}  // namespace

// Owns the FreeType face. Its destructor takes the library lock, which is not recursive, so a Face
// that holds an open face must not be destroyed by code already holding that lock.
struct Typeface::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) {
      std::lock_guard<std::mutex> lock(libraryMutex());
      FT_Done_Face(face);
    }
  }
};

Typeface::~Typeface() = default;

TypefaceRef Typeface::MakeFromFile(const std::string& path, int index) {
  DataRef d = Data::MakeFromFileNameMapped(path);
  if (!d) return nullptr;
  return MakeFromData(std::move(d), index);
}

TypefaceRef Typeface::MakeFromData(DataRef data, int index) { return MakeFromData(std::move(data), index, {}); }

TypefaceRef Typeface::MakeFromData(DataRef data, int index, const std::vector<VariationCoordinate>& position) {
  // A negative index would make FreeType merely probe the format. The size limit of 1 GiB keeps
  // the length within FT_Long where that has 32 bits.
  if (!data || data->empty() || index < 0 || data->size() > (1u << 30)) return nullptr;
  auto face = std::make_unique<Face>();
  {
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Library lib = library();
    if (!lib) return nullptr;
    // FreeType reads from these bytes for as long as the face is open instead of copying them, so
    // the data is kept in the typeface beside the face.
    if (FT_New_Memory_Face(lib, data->bytes(), static_cast<FT_Long>(data->size()), index, &face->face) != 0) {
      face->face = nullptr;
      return nullptr;
    }
  }
  FT_Face f = face->face;
  // Outline fonts, and SFNT fonts whose glyphs are (partly) colour bitmaps:
  // those still have an em, a character map and advances.
  int upem = f->units_per_EM;
  if (upem <= 0 && FT_IS_SFNT(f)) {  // FreeType leaves bitmap-only faces without an em
    if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(f, FT_SFNT_HEAD))) upem = head->Units_Per_EM;
  }
  // A scalable face passes whatever its em. A bitmap-only one has to be an SFNT font with an em
  // from 16 to 16384, because advances and metrics are divided by it.
  const bool usable = FT_IS_SCALABLE(f) || (FT_IS_SFNT(f) && upem >= 16 && upem <= 16384);
  if (!usable || f->num_glyphs <= 0) return nullptr;

  std::shared_ptr<Typeface> tf(new Typeface());
  tf->data_ = std::move(data);
  tf->index_ = index;
  tf->uniqueId_ = g_nextTypefaceId++;
  tf->glyphCount_ = static_cast<int>(f->num_glyphs);
  tf->unitsPerEm_ = upem > 0 ? upem : 1000;
  // An em of under 16 units is too coarse for whole-number coordinates. Such a face is set to 256
  // pixels per em and loaded scaled, and the em is then counted in FreeType's 26.6 units: 256 * 64
  // = 16384. An advance of half an em comes back as 8192, and 8192 / 16384 is 0.5 again.
  // scaledPpem_ tells glyphAdvances and loadOutline to load this way.
  if (upem > 0 && upem < 16 && FT_IS_SCALABLE(f) && FT_Set_Char_Size(f, 0, 256 * 64, 72, 72) == 0) {
    tf->scaledPpem_ = 256;
    tf->unitsPerEm_ = 256 * 64;
  }
  tf->fixedPitch_ = FT_IS_FIXED_WIDTH(f);
  tf->hasGlyphNames_ = FT_HAS_GLYPH_NAMES(f);
  // FreeType selects a Unicode map by itself when it opens a face, so a null charmap here means it
  // found none.
  if (!f->charmap) {
    // No Unicode map: use a symbol map (codes U+F0xx), else whatever the font has.
    if (FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL) == 0) tf->symbolMap_ = true;
    else if (f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
  }
  const char* fmt = FT_Get_Font_Format(f);
  std::string format = fmt ? fmt : "";
  tf->format_ = format == "TrueType" ? FontFormat::TrueType
                : format == "CFF"    ? FontFormat::CFF
                : (format == "Type 1" || format == "CID Type 1") ? FontFormat::Type1
                                                                  : FontFormat::Other;
  tf->family_ = f->family_name ? f->family_name : "";
  tf->style_ = f->style_name ? f->style_name : "";
  if (const char* ps = FT_Get_Postscript_Name(f)) tf->postScriptName_ = ps;
  tf->fullName_ = sfntName(f, TT_NAME_ID_FULL_NAME);

  // The weight is taken from the first source that knows it: the OS/2 table, the PostScript font
  // info, the style name, and last the bold flag. Until then it stays 0.
  FontStyle st;
  st.slant = (f->style_flags & FT_STYLE_FLAG_ITALIC) ? FontStyle::Slant::Italic : FontStyle::Slant::Upright;
  int weight = 0;
  // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer alone does not
  // prove that the fields mean anything.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    weight = os2->usWeightClass;
    if (weight >= 1 && weight <= 9) weight *= 100;  // some fonts use the 1..9 scale
    if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) st.width = os2->usWidthClass;
    // Bit 9 is the oblique flag and bit 0 the italic one. Oblique is tested first because a font
    // may set both.
    if (os2->fsSelection & (1 << 9)) st.slant = FontStyle::Slant::Oblique;
    else if (os2->fsSelection & 1) st.slant = FontStyle::Slant::Italic;
  }
  PS_FontInfoRec info;
  if (FT_Get_PS_Font_Info(f, &info) == 0) {
    if (!weight && info.weight) weight = weightFromName(info.weight);
    if (tf->fullName_.empty() && info.full_name) tf->fullName_ = info.full_name;
    if (info.italic_angle != 0 && st.slant == FontStyle::Slant::Upright) st.slant = FontStyle::Slant::Italic;
  }
  if (!weight) weight = weightFromName(tf->style_);
  if (!weight) weight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? FontStyle::kBold : FontStyle::kNormal;
  st.weight = std::clamp(weight, 1, 1000);
  // Older fonts have no oblique flag and just say so in the style name; this turns an italic found
  // above into an oblique.
  if (st.slant == FontStyle::Slant::Italic) {
    std::string lower = tf->style_;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("oblique") != std::string::npos) st.slant = FontStyle::Slant::Oblique;
  }
  tf->fontStyle_ = st;
  if (tf->fullName_.empty()) tf->fullName_ = tf->style_.empty() ? tf->family_ : tf->family_ + " " + tf->style_;
  // Variable fonts: works out a value for each axis, in 16.16 fixed point (350.5 is 22970368), and
  // applies them all together. Axes that position does not name keep their start value, tags the
  // font lacks are ignored, and of several entries for one tag the last finite one counts.
  if (FT_HAS_MULTIPLE_MASTERS(f)) {
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(f, &mm) == 0 && mm) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      // A named instance (face index above 0xFFFF) starts at its own
      // coordinates, any other face at the axes' defaults.
      std::vector<FT_Fixed> start(mm->num_axis);
      if ((index >> 16) == 0 || FT_Get_Var_Design_Coordinates(f, mm->num_axis, start.data()) != 0)
        for (FT_UInt i = 0; i < mm->num_axis; ++i) start[i] = mm->axis[i].def;
      for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& ax = mm->axis[i];
        FT_Fixed v = start[i];
        for (const auto& c : position)
          if (c.tag == ax.tag && std::isfinite(c.value))
            // Clamped in floating point: a huge value rounds to no integer.
            v = static_cast<FT_Fixed>(std::lround(
                std::max<double>(ax.minimum, std::min<double>(ax.maximum, c.value * 65536.0))));
        coords[i] = v;
        // Records the value after clamping, so position_ holds what the face was asked to show. It
        // stays empty for a font without axes, which makeClone relies on.
        tf->position_.push_back({static_cast<uint32_t>(ax.tag), v / 65536.0});
      }
      if (!coords.empty()) FT_Set_Var_Design_Coordinates(f, mm->num_axis, coords.data());
      std::lock_guard<std::mutex> lock(libraryMutex());
      FT_Done_MM_Var(library(), mm);
    }
  }
  tf->face_ = std::move(face);
  // A weak reference, from which makeClone can hand out the typeface itself; an owning one would
  // keep the typeface alive for good.
  tf->self_ = tf;
  return tf;
}

// Lists the axes with their ranges converted from 16.16 fixed point; empty for a font without
// axes.
std::vector<VariationAxis> Typeface::variationAxes() const {
  std::vector<VariationAxis> out;
  std::lock_guard<std::mutex> lock(mutex_);
  FT_Face f = face_->face;
  if (!FT_HAS_MULTIPLE_MASTERS(f)) return out;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(f, &mm) != 0 || !mm) return out;
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& ax = mm->axis[i];
    FT_UInt flags = 0;
    FT_Get_Var_Axis_Flags(mm, i, &flags);
    out.push_back({static_cast<uint32_t>(ax.tag), ax.minimum / 65536.0, ax.def / 65536.0, ax.maximum / 65536.0,
                   (flags & FT_VAR_AXIS_FLAG_HIDDEN) != 0});
  }
  // Taken while mutex_ is held. Keep this order, typeface lock first and library lock second: code
  // nesting them the other way round could deadlock with this method.
  std::lock_guard<std::mutex> libLock(libraryMutex());
  FT_Done_MM_Var(library(), mm);
  return out;
}

// Gives this same typeface back when nothing would change: the font has no axes, or position names
// none of them with a new value. Otherwise it opens the same data again at the merged position:
// from weight 400 and width 100, a request for weight 700 alone gives 700 and 100. If the new face
// cannot be opened, the result is this typeface at its old position.
TypefaceRef Typeface::makeClone(const std::vector<VariationCoordinate>& position) const {
  TypefaceRef self = self_.lock();
  if (position_.empty()) return self;
  bool changes = false;
  for (const auto& c : position)
    for (const auto& p : position_)
      if (c.tag == p.tag && c.value != p.value) changes = true;
  if (!changes) return self;
  std::vector<VariationCoordinate> merged = position_;
  for (auto& m : merged)
    for (const auto& c : position)
      if (c.tag == m.tag) m.value = c.value;
  TypefaceRef clone = MakeFromData(data_, index_, merged);
  return clone ? clone : self;
}

// Returns 0, the missing glyph, when the font has no map or no entry for cp, and also for a glyph
// id that does not fit in 16 bits.
uint16_t Typeface::charToGlyph(uint32_t cp) const {
  std::lock_guard<std::mutex> lock(mutex_);
  FT_Face f = face_->face;
  if (!f->charmap) return 0;
  FT_UInt g = FT_Get_Char_Index(f, cp);
  // Symbol fonts keep their characters at U+F000 to U+F0FF, so a plain 'A' (0x41) is looked up
  // again as 0xF041.
  if (!g && symbolMap_ && cp <= 0xFF) g = FT_Get_Char_Index(f, 0xF000 + cp);
  return g <= 0xFFFF ? static_cast<uint16_t>(g) : 0;
}

void Typeface::charsToGlyphs(const uint32_t* cps, int count, uint16_t* glyphs) const {
  for (int i = 0; i < count; ++i) glyphs[i] = charToGlyph(cps[i]);
}

// Decodes UTF-8 up to the end or the first zero byte and gives one glyph for each code point.
// Malformed input does not stop it: U+FFFD is looked up in place of the broken part.
std::vector<uint16_t> Typeface::textToGlyphs(std::string_view s) const {
  std::vector<uint16_t> out;
  size_t i = 0;
  while (i < s.size() && s[i] != '\0') {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte gives the length: 0xE2 >> 4 is 14, so three bytes. A stray continuation byte
    // or a lead byte of 0xF8 and above gives 0 and is replaced on its own.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 1) {
      cp = b;
    } else if (len > 1) {
      // A broken or cut sequence is one replacement character for its valid start.
      uint32_t v = b & (0xFF >> (len + 1));
      // Each continuation byte adds six bits: for E2 82 AC, v goes from 2 to 0x82 to 0x20AC. A
      // byte that is no continuation ends the loop and is left for the next round.
      int k = 1;
      for (; k < len && i + k < s.size(); ++k) {
        const uint8_t c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) break;
        v = v << 6 | (c & 0x3F);
      }
      // A value that would have fitted in fewer bytes is refused: C0 80 decodes to 0, below the
      // minimum of 0x80. Surrogates and values above 0x10FFFF are refused as well.
      const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (k == len && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000)) cp = v;
      // Steps over just the bytes that belonged together: in E2 82 41, k is 2 and the 41 is read
      // next as 'A'. k is at least 1, so the outer loop moves on each time.
      len = k;
    } else {
      len = 1;
    }
    out.push_back(charToGlyph(cp));
    i += static_cast<size_t>(len);
  }
  return out;
}

// The plain sum of the glyphs' advances at this size, with no kerning or shaping; 0 for empty
// text.
double Typeface::measureText(std::string_view utf8, double size) const {
  std::vector<uint16_t> glyphs = textToGlyphs(utf8);
  std::vector<double> adv(glyphs.size());
  glyphAdvances(glyphs.data(), static_cast<int>(glyphs.size()), size, adv.data());
  double sum = 0;
  for (double a : adv) sum += a;
  return sum;
}

std::string Typeface::glyphName(uint16_t glyph) const {
  if (!hasGlyphNames_ || glyph >= glyphCount_) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // FreeType cuts a longer name to fit the buffer and ends it with a zero.
  char buf[256] = {};
  if (FT_Get_Glyph_Name(face_->face, glyph, buf, sizeof buf) != 0) return {};
  return buf;
}

// The first lookup reads the names of all glyphs into a map, so that later ones need not search
// the font. Returns 0 for an unknown name, which is also the answer for the name of glyph 0.
uint16_t Typeface::glyphForName(const std::string& name) const {
  if (!hasGlyphNames_ || name.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  char buf[512];
  // A name of 511 characters or more could have been cut when read through this buffer, so the map
  // cannot answer for it and FreeType is asked directly.
  if (name.size() >= sizeof buf - 1) {
    // Longer than a name read into the table can be.
    FT_UInt g = FT_Get_Name_Index(face_->face, name.c_str());
    return g <= 0xFFFF ? static_cast<uint16_t>(g) : 0;
  }
  if (!glyphsByNameRead_) {
    glyphsByNameRead_ = true;
    const int count = std::min(glyphCount_, 0x10000);
    glyphsByName_.reserve(static_cast<size_t>(count));
    for (int g = 0; g < count; ++g) {
      buf[0] = 0;
      // Glyphs without a name are left out. When several glyphs share a name, emplace keeps the
      // first, which has the lowest id.
      if (FT_Get_Glyph_Name(face_->face, static_cast<FT_UInt>(g), buf, sizeof buf) == 0 && buf[0])
        glyphsByName_.emplace(buf, static_cast<uint16_t>(g));
    }
  }
  const auto it = glyphsByName_.find(name);
  return it == glyphsByName_.end() ? 0 : it->second;
}

double Typeface::glyphAdvance(uint16_t glyph, double size) const {
  double a = 0;
  glyphAdvances(&glyph, 1, size, &a);
  return a;
}

// Writes one advance per glyph, scaled from font units: 512 units in an em of 2048 at size 16 give
// 4. A glyph id out of range or a failed load gives 0, so the whole output is always filled.
void Typeface::glyphAdvances(const uint16_t* glyphs, int count, double size, double* advances) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const double s = size / unitsPerEm_;
  for (int i = 0; i < count; ++i) {
    FT_Fixed adv = 0;
    if (glyphs[i] >= glyphCount_) {
      adv = 0;
    } else if (scaledPpem_) {
      // The font dictionary's matrix reaches the advance only through a
      // scaled load; it comes in 26.6 pixels, the units of this em.
      FT_Face f = face_->face;
      adv = FT_Load_Glyph(f, glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 ? f->glyph->advance.x : 0;
    } else if (FT_Get_Advance(face_->face, glyphs[i], FT_LOAD_NO_SCALE, &adv) != 0) {
      adv = 0;
    }
    advances[i] = static_cast<double>(adv) * s;
  }
}

// Loads one outline at a size of one em; the caller must hold mutex_. Null means that there is no
// outline to draw, while an empty path means a blank glyph such as a space. glyphBounds depends on
// the difference.
std::shared_ptr<const Path> Typeface::loadOutline(uint16_t glyph, double emboldenEm) const {
  FT_Face f = face_->face;
  if (glyph >= glyphCount_) return nullptr;
  // Unscaled loads give whole font units. With scaledPpem_ set, the flag is left out and the
  // coordinates come in 26.6 pixels, which unitsPerEm_ then counts.
  if (FT_Load_Glyph(f, glyph, (scaledPpem_ ? 0 : FT_LOAD_NO_SCALE) | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return nullptr;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  // The bitmap check loads the glyph again into the same slot, so the outline must not be read
  // after it; both ways out of this block return.
  if (f->glyph->outline.n_points == 0 && !FT_IS_SCALABLE(f)) {
    // A bitmap-only face answers an empty outline for every glyph: a glyph
    // with a bitmap has ink but no outline.
    if (!bitmapBoundsLocked(glyph, 1).isEmpty()) return nullptr;
    return std::make_shared<Path>();
  }
  if (emboldenEm > 0) {
    // FreeType grows the right and top edges; moving back by half keeps the
    // growth even on every side.
    FT_Pos half = static_cast<FT_Pos>(std::lround(emboldenEm * unitsPerEm_ / 2));
    // In an em of 1000, an emboldening of 0.04 gives a half of 20: the outline grows by 40 units
    // and moves back by 20. A growth that rounds to 0 leaves the outline as it is.
    if (half > 0) {
      FT_Outline_EmboldenXY(&f->glyph->outline, 2 * half, 2 * half);
      FT_Outline_Translate(&f->glyph->outline, -half, -half);
    }
  }
  auto path = std::make_shared<Path>();
  Decomposer d{path.get(), 1.0 / unitsPerEm_};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Decomposer::moveTo;
  funcs.line_to = &Decomposer::lineTo;
  funcs.conic_to = &Decomposer::conicTo;
  funcs.cubic_to = &Decomposer::cubicTo;
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &d) != 0) return nullptr;
  // FreeType leaves contours open; they are closed shapes.
  if (!path->isEmpty()) {
    Path closed;
    Path::Iter it(*path);
    Verb v;
    Point pts[4];
    bool open = false;
    while (it.next(&v, pts)) {
      switch (v) {
        case Verb::Move:
          // A Move is the one sign that the contour before it has ended, so that contour is closed
          // here; the last one has no Move after it and is closed after the loop.
          if (open) closed.close();
          closed.moveTo(pts[0]);
          open = true;
          break;
        case Verb::Line: closed.lineTo(pts[1]); break;
        case Verb::Quad: closed.quadTo(pts[1], pts[2]); break;
        case Verb::Cubic: closed.cubicTo(pts[1], pts[2], pts[3]); break;
        case Verb::Conic: closed.quadTo(pts[1], pts[2]); break;
        case Verb::Close: closed.close(); open = false; break;
      }
    }
    if (open) closed.close();
    *path = std::move(closed);
  }
  return path;
}

// Returns the cached outline, loading it on first use. The strength is in ems; zero, negative, NaN
// or more than 1 means no emboldening.
std::shared_ptr<const Path> Typeface::glyphOutline(uint16_t glyph, double emboldenEm) const {
  if (!(emboldenEm > 0) || emboldenEm > 1) emboldenEm = 0;
  // The glyph fills bits 0 to 15 and the strength, in steps of 1/65536 em, the bits above.
  // Strengths that round to the same step share one outline, made with the strength that was asked
  // for first.
  const uint64_t key = uint64_t(glyph) | uint64_t(std::lround(emboldenEm * 65536)) << 16;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = outlines_.find(key);
  if (it != outlines_.end()) return it->second;
  auto p = loadOutline(glyph, emboldenEm);
  // A null result is stored too, so a glyph without an outline is not loaded again on every
  // request.
  outlines_.emplace(key, p);
  return p;
}

// Scales the cached outline to size. Returns false, with out emptied, when the glyph has no
// outline; out may be null to ask just that.
bool Typeface::glyphPath(uint16_t glyph, double size, Path* out) const {
  auto p = glyphOutline(glyph);
  if (!p) {
    if (out) out->reset();
    return false;
  }
  if (out) *out = p->transformed(Matrix::Scale(size, size));
  return true;
}

// The bounds of the ink with y pointing down, so top is negative above the baseline. A glyph
// without an outline is measured from its bitmap, and a blank one gives an empty rectangle.
Rect Typeface::glyphBounds(uint16_t glyph, double size) const {
  auto p = glyphOutline(glyph);
  if (!p) return bitmapBounds(glyph, size);
  if (p->isEmpty()) return Rect();
  Rect r = p->tightBounds();
  return Rect::LTRB(r.left * size, r.top * size, r.right * size, r.bottom * size);
}

Rect Typeface::bitmapBounds(uint16_t glyph, double size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bitmapBoundsLocked(glyph, size);
}

// The caller must hold mutex_, as loadOutline does when it calls this. Returns an empty rectangle
// when the font has no strikes or the glyph has no bitmap in the largest one.
Rect Typeface::bitmapBoundsLocked(uint16_t glyph, double size) const {
  FT_Face f = face_->face;
  if (glyph >= glyphCount_ || !FT_HAS_FIXED_SIZES(f) || f->num_fixed_sizes <= 0) return Rect();
  // The largest strike describes the glyph best.
  int best = 0;
  for (int i = 1; i < f->num_fixed_sizes; ++i)
    if (f->available_sizes[i].y_ppem > f->available_sizes[best].y_ppem) best = i;
  if (FT_Select_Size(f, best) != 0) return Rect();
  if (FT_Load_Glyph(f, glyph, FT_LOAD_COLOR) != 0 || f->glyph->format != FT_GLYPH_FORMAT_BITMAP) return Rect();
  // The strike's size is in 26.6 pixels: 6400 means 100 pixels per em. At size 20 the scale is
  // then 0.2, and a bitmap 120 pixels wide measures 24.
  const double ppem = f->available_sizes[best].y_ppem / 64.0;
  const FT_Bitmap& bm = f->glyph->bitmap;
  if (ppem <= 0 || bm.width == 0 || bm.rows == 0) return Rect();
  const double s = size / ppem;
  return Rect::LTRB(f->glyph->bitmap_left * s, -f->glyph->bitmap_top * s, (f->glyph->bitmap_left + double(bm.width)) * s,
                    (double(bm.rows) - f->glyph->bitmap_top) * s);
}

// Distances point down, so the ascent comes out negative and the descent positive: ascender 800,
// descender -200 and height 1200 in an em of 1000 at size 10 give -8, 2 and a leading of 2.
FontMetrics Typeface::metrics(double size) const {
  FontMetrics m;
  const double s = size / unitsPerEm_;
  {
    // The lock covers this block alone: charToGlyph and glyphBounds below take the same mutex,
    // which is not recursive, and would deadlock inside it.
    std::lock_guard<std::mutex> lock(mutex_);
    FT_Face f = face_->face;
    double asc = f->ascender, desc = f->descender, height = f->height;
    if (asc == 0 && desc == 0) {  // bitmap-only faces: FreeType leaves these empty
      if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA))) {
        asc = hhea->Ascender;
        desc = hhea->Descender;
        height = asc - desc + hhea->Line_Gap;
      }
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & (1 << 7))) {  // USE_TYPO_METRICS
      asc = os2->sTypoAscender;
      desc = os2->sTypoDescender;
      height = asc - desc + os2->sTypoLineGap;
    }
    m.ascent = -asc * s;
    m.descent = -desc * s;
    // A line height smaller than ascent plus descent gives no leading, not a negative one.
    m.leading = std::max(0.0, height - (asc - desc)) * s;
    // FreeType gives the underline's centre; the top lies half a thickness above.
    if (f->underline_thickness > 0) {
      m.underlineThickness = f->underline_thickness * s;
      // Position -100 with thickness 50 puts the top at 75 units below the baseline.
      m.underlinePosition = -(f->underline_position + f->underline_thickness / 2.0) * s;
      m.underlineDeclared = true;
    }
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      m.strikeoutThickness = os2->yStrikeoutSize * s;
      m.strikeoutPosition = -os2->yStrikeoutPosition * s;
      m.strikeoutDeclared = true;
    }
    m.maxCharWidth = f->max_advance_width * s;
    m.bounds = Rect::LTRB(f->bbox.xMin * s, -f->bbox.yMax * s, f->bbox.xMax * s, -f->bbox.yMin * s);
    if (os2 && os2->version != 0xFFFF) {
      m.avgCharWidth = os2->xAvgCharWidth * s;
      // The cap height and x-height fields came with version 2 of the table; for older ones the
      // letters are measured below.
      if (os2->version >= 2) {
        m.capHeight = os2->sCapHeight * s;
        m.xHeight = os2->sxHeight * s;
      }
    }
  }
  // Fonts without the OS/2 heights: measure the letters.
  if (m.capHeight <= 0) {
    // The top of 'H' is negative above the baseline, hence the sign. Without that letter the
    // height stays as it was.
    if (uint16_t g = charToGlyph('H')) m.capHeight = -glyphBounds(g, size).top;
  }
  if (m.xHeight <= 0) {
    if (uint16_t g = charToGlyph('x')) m.xHeight = -glyphBounds(g, size).top;
  }
  return m;
}

std::vector<uint32_t> Typeface::tableTags() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> tags;
  if (!FT_IS_SFNT(face_->face)) return tags;
  // Asks for one table after another until FreeType reports an error, which it does past the last
  // one.
  for (FT_UInt i = 0;; ++i) {
    FT_ULong tag = 0, len = 0;
    if (FT_Sfnt_Table_Info(face_->face, i, &tag, &len) != 0) break;
    tags.push_back(static_cast<uint32_t>(tag));
  }
  return tags;
}

// Returns a copy of one table, empty when the font is no SFNT, lacks the table or fails to read
// it. FreeType takes a tag of 0 to mean the whole font file.
std::vector<uint8_t> Typeface::tableData(uint32_t tag) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  if (!FT_IS_SFNT(face_->face)) return out;
  FT_ULong len = 0;
  // A null buffer with a length of 0 makes FreeType report the table's size; the second call then
  // fills a buffer of exactly that size.
  if (FT_Load_Sfnt_Table(face_->face, tag, 0, nullptr, &len) != 0 || len == 0) return out;
  out.resize(len);
  if (FT_Load_Sfnt_Table(face_->face, tag, 0, out.data(), &len) != 0) out.clear();
  return out;
}

}  // namespace gfx
