/*
 * Turns UTF-8 text in a requested font into positioned glyph runs, and answers questions about
 * typefaces through their HarfBuzz fonts. Shaper::shape decodes the text, finds bidi levels and
 * scripts, cuts it into items of one level, script and face, and shapes these in logical order.
 * The handler then gets the runs in visual order: beginLine, runInfo for every run, commitRunInfo,
 * a runBuffer and commitRunBuffer pair for every run, and commitLine. HarfBuzz fonts come from one
 * process-wide cache behind a mutex, and each user holds its own reference. Scratch objects that
 * outlast a call are thread_local, so threads do not share them.
 */
#include "scene/text/shaper.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gfx/data.h"
#include "scene/text/font_mgr.h"

namespace svgscene {

namespace {

// HarfBuzz fonts are made at sixteen times the em in font units, so that
// variable-font deltas keep fractions of a unit.
constexpr int kHbScaleFactor = 16;
// HarfBuzz fonts kept at once (one per typeface); the cache starts over when full.
constexpr size_t kMaxHbFonts = 256;

// Owns one reference to a HarfBuzz font. Copying is deleted because two owners would release the
// same reference twice; move assignment swaps, so the old font is released by the moved-from
// object.
struct HbFontRef {
  hb_font_t* font = nullptr;
  HbFontRef() = default;
  explicit HbFontRef(hb_font_t* f) : font(f) {}
  HbFontRef(const HbFontRef&) = delete;
  HbFontRef& operator=(const HbFontRef&) = delete;
  HbFontRef(HbFontRef&& o) noexcept : font(o.font) { o.font = nullptr; }
  HbFontRef& operator=(HbFontRef&& o) noexcept {
    std::swap(font, o.font);
    return *this;
  }
  ~HbFontRef() {
    if (font) hb_font_destroy(font);
  }
};

// HarfBuzz calls this when the last reference to a blob goes. It deletes the heap-held DataRef
// made for that blob, and with it the blob's share in the font bytes.
void release_data(void* user) { delete static_cast<gfx::DataRef*>(user); }

// The HarfBuzz font of a typeface, made once per typeface for the process.
// The font keeps the program's bytes alive itself, so it outlives the
// typeface safely; hb fonts are immutable once made and shared by threads.
class HbFontCache {
 public:
  // Returns a reference of the caller's own, so a font stays valid even when the cache drops it
  // during use.
  HbFontRef get(const gfx::Typeface& tf) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = fonts_.find(tf.uniqueId());
      if (it != fonts_.end()) return HbFontRef(hb_font_reference(it->second));
    }
    // Made outside the lock, so that other threads need not wait for a font to be parsed. Two
    // threads may then build the same font; the later one finds the entry on the second look,
    // destroys its own and takes the cached one.
    hb_font_t* made = make(tf);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = fonts_.find(tf.uniqueId());
    if (it != fonts_.end()) {
      hb_font_destroy(made);
      return HbFontRef(hb_font_reference(it->second));
    }
    // Only the cache's references are dropped here. Fonts in use live on through their callers'
    // references, and the next get makes a new one.
    if (fonts_.size() >= kMaxHbFonts) {
      for (auto& [id, f] : fonts_) hb_font_destroy(f);
      fonts_.clear();
    }
    fonts_.emplace(tf.uniqueId(), made);
    return HbFontRef(hb_font_reference(made));
  }

 private:
  static hb_font_t* make(const gfx::Typeface& tf) {
    const gfx::DataRef& data = tf.data();
    // Missing data, or data longer than a signed 32-bit length can hold, leaves the empty blob.
    // The face then has no glyphs, which font_readable reports.
    hb_blob_t* blob = hb_blob_get_empty();
    if (data && data->size() > 0 && data->size() <= 0x7FFFFFFFu)
      blob = hb_blob_create(reinterpret_cast<const char*>(data->bytes()), static_cast<unsigned>(data->size()),
                            HB_MEMORY_MODE_READONLY, new gfx::DataRef(data), release_data);
    // The high half of a face index names a variable font's instance, which
    // the typeface's variation position already holds.
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(std::max(tf.collectionIndex(), 0)) & 0xFFFFu);
    // The face holds its own reference to the blob, and the font below one to the face, so these
    // calls give up only the local references.
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    const int upem = static_cast<int>(hb_face_get_upem(face));
    hb_face_destroy(face);
    // With 1000 units per em the scale is 16000, so an advance of 500.25 units is kept as 8004
    // instead of being rounded to 500.
    hb_font_set_scale(font, upem * kHbScaleFactor, upem * kHbScaleFactor);
    const auto& position = tf.variationPosition();
    if (!position.empty()) {
      std::vector<hb_variation_t> vars;
      for (const auto& c : position) vars.push_back({c.tag, static_cast<float>(c.value)});
      hb_font_set_variations(font, vars.data(), static_cast<unsigned>(vars.size()));
    }
    // This has to come last: HarfBuzz ignores scale and variation changes on an immutable font.
    hb_font_make_immutable(font);
    return font;
  }

  std::mutex mutex_;
  std::unordered_map<uint32_t, hb_font_t*> fonts_;
};

HbFontCache& hb_fonts() {
  // It is not deleted, so no destructor at exit can take fonts from a thread that is still
  // shaping.
  static HbFontCache* cache = new HbFontCache();  // lives for the process
  return *cache;
}

// HarfBuzz makes a face even from data it cannot parse, so a glyph count of zero is the sign of
// failure.
bool font_readable(hb_font_t* font) { return font && hb_face_get_glyph_count(hb_font_get_face(font)) > 0; }

// The factor from HarfBuzz's scaled units to text size. At size 12 and 1000 units per em it is 12
// / 16000 = 0.00075, so an advance of 8000 becomes 6. A font without a scale gives 0 rather than a
// division by zero.
double units_to_size(hb_font_t* font, double size) {
  int x = 0, y = 0;
  hb_font_get_scale(font, &x, &y);
  return x > 0 ? size / x : 0;
}

// One decoded character of the text: its code point and first byte.
struct Char {
  uint32_t cp;
  uint32_t at;
};

// UTF-8 decoding as HarfBuzz does it: a malformed sequence is U+FFFD for its
// first byte alone, and decoding goes on with the next byte.
void decode_utf8(const char* s, size_t n, std::vector<Char>& out) {
  out.clear();
  out.reserve(n);
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  size_t i = 0;
  while (i < n) {
    const uint32_t at = static_cast<uint32_t>(i);
    uint32_t c = p[i++];
    if (c >= 0x80) {
      // Takes one continuation byte and appends its six bits, but moves on only when the byte lies
      // within the bounds. A failed two-byte sequence therefore has nothing to give back.
      auto cont = [&](uint8_t lo, uint8_t hi, uint32_t& v) {
        if (i >= n || p[i] < lo || p[i] > hi) return false;
        v = v << 6 | (p[i++] & 0x3F);
        return true;
      };
      uint32_t v;
      bool ok = false;
      if (c >= 0xC2 && c <= 0xDF) {
        v = c & 0x1F;
        ok = cont(0x80, 0xBF, v);
      } else if (c >= 0xE0 && c <= 0xEF) {
        v = c & 0x0F;
        // The second byte's bounds shut out overlong forms after E0 and the surrogates after ED.
        // The four-byte case likewise keeps the result between U+10000 and U+10FFFF.
        const uint8_t lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        const size_t start = i;
        ok = cont(lo, hi, v) && cont(0x80, 0xBF, v);
        // Bytes already taken are given back, to be decoded one by one: E2 82 41 gives U+FFFD at
        // 0, U+FFFD at 1 and "A" at 2.
        if (!ok) i = start;
      } else if (c >= 0xF0 && c <= 0xF4) {
        v = c & 0x07;
        const uint8_t lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        const size_t start = i;
        ok = cont(lo, hi, v) && cont(0x80, 0xBF, v) && cont(0x80, 0xBF, v);
        if (!ok) i = start;
      } else {
        v = 0;
      }
      if (!ok) v = 0xFFFD;
      c = v;
    }
    out.push_back({c, at});
  }
}

// Characters that never ask for a font of their own: they stay with the
// font of the characters around them.
bool joins_neighbours(uint32_t cp, hb_unicode_funcs_t* uf) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;
  // A fallback font for one of these, or for a combining mark, would put it in another item than
  // its base, and HarfBuzz could not combine the two.
  if (cp == 0xAD || cp == 0x34F || cp == 0x61C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF ||
      (cp >= 0xE0000 && cp <= 0xE0FFF))
    return true;
  const hb_unicode_general_category_t gc = hb_unicode_general_category(uf, cp);
  return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// Per-thread scratch objects of ICU and HarfBuzz, made once per thread.
struct IcuBidi {
  UBiDi* bidi = ubidi_open();
  ~IcuBidi() {
    if (bidi) ubidi_close(bidi);
  }
};
// Opened without text, because opening is the costly part; grapheme_boundaries gives the iterator
// its text on every call.
struct IcuGraphemes {
  UBreakIterator* iter = nullptr;
  IcuGraphemes() {
    UErrorCode err = U_ZERO_ERROR;
    iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err);
    if (U_FAILURE(err)) iter = nullptr;
  }
  ~IcuGraphemes() {
    if (iter) ubrk_close(iter);
  }
};
struct HbBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  ~HbBuffer() { hb_buffer_destroy(buffer); }
};

// Such characters do not settle a script by themselves; shape gives them one from their
// neighbours.
bool weak_script(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Bidi embedding levels per character, base level 0. All zero for text
// that holds nothing right-to-left.
void bidi_levels(const std::vector<Char>& chars, std::vector<uint8_t>& levels) {
  levels.assign(chars.size(), 0);
  bool maybeRtl = false;
  for (const Char& c : chars)
    if (c.cp >= 0x590) {
      maybeRtl = true;
      break;
    }
  // A character takes up to two UTF-16 units, and this bound keeps their number within int32_t.
  if (!maybeRtl || chars.size() > 0x3FFFFFFF) return;
  std::vector<UChar> u16;
  std::vector<int32_t> index(chars.size());
  u16.reserve(chars.size() + 8);
  for (size_t i = 0; i < chars.size(); ++i) {
    // ICU gives a level for each UTF-16 unit; the index of a character's first unit leads back to
    // the level of the character.
    index[i] = static_cast<int32_t>(u16.size());
    uint32_t cp = chars[i].cp;
    if (cp >= 0x10000) {
      u16.push_back(static_cast<UChar>(0xD800 + ((cp - 0x10000) >> 10)));
      u16.push_back(static_cast<UChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      u16.push_back(static_cast<UChar>(cp));
    }
  }
  thread_local IcuBidi holder;
  UBiDi* bidi = holder.bidi;
  if (!bidi) return;
  UErrorCode err = U_ZERO_ERROR;
  ubidi_setPara(bidi, u16.data(), static_cast<int32_t>(u16.size()), 0, nullptr, &err);
  // On an ICU failure the levels stay zero, and the text is laid out left to right.
  if (U_FAILURE(err)) return;
  const UBiDiLevel* lv = ubidi_getLevels(bidi, &err);
  if (U_FAILURE(err) || !lv) return;
  for (size_t i = 0; i < chars.size(); ++i) levels[i] = lv[index[i]];
}

// One itemised run of the text.
struct Item {
  uint32_t begin = 0, end = 0;  // byte range
  uint8_t level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  int face = 0;  // index into the faces of the call
};

struct ShapedRun {
  Item item;
  std::vector<uint16_t> glyphs;
  std::vector<gfx::Point> positions;  // pen-relative, y-down
  std::vector<uint32_t> clusters;
  gfx::Point advance;
};

}  // namespace

Shaper::Shaper(std::shared_ptr<const vxmfont::WebKitCompatFontMgr> fontMgr) : fontMgr_(std::move(fontMgr)) {}
Shaper::~Shaper() = default;

bool Shaper::readable(const gfx::Typeface& typeface) { return font_readable(hb_fonts().get(typeface).font); }

// Returns 0, the missing glyph, for an unreadable font, an uncovered character or a glyph id
// beyond 16 bits.
uint16_t Shaper::nominalGlyph(const gfx::Typeface& typeface, uint32_t codePoint) {
  HbFontRef f = hb_fonts().get(typeface);
  hb_codepoint_t g = 0;
  if (!font_readable(f.font) || !hb_font_get_nominal_glyph(f.font, codePoint, &g) || g > 0xFFFF) return 0;
  return static_cast<uint16_t>(g);
}

bool Shaper::has_substitution(const gfx::Typeface& typeface, const char tag[4]) {
  HbFontRef f = hb_fonts().get(typeface);
  if (!font_readable(f.font)) return false;
  const hb_tag_t want = HB_TAG(tag[0], tag[1], tag[2], tag[3]);
  hb_face_t* face = hb_font_get_face(f.font);
  hb_tag_t tags[64];
  // Reads the tags in pages of 64: a font with 100 takes two rounds, of 64 and 36, and then start
  // reaches the total. The tags are those of the whole table, whatever script or language uses
  // them.
  for (unsigned start = 0;;) {
    unsigned count = 64;
    const unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, start, &count, tags);
    for (unsigned i = 0; i < count; ++i)
      if (tags[i] == want) return true;
    start += count;
    if (count == 0 || start >= total) return false;
  }
}

void Shaper::shape(const char* utf8, size_t bytes, const gfx::Font& font, bool kern, RunHandler& handler,
                   bool verticalForms, bool smallCaps, bool spaced, std::string_view fontFeatures) const {
  if (!font.typeface || !utf8 || bytes == 0) return;
  if (bytes > kMaxShapedBytes) {
    // Moves the cut back over continuation bytes so that no character is split. Reading
    // utf8[bytes] stays within the text, which is longer than the limit here.
    bytes = kMaxShapedBytes;
    while (bytes > 0 && (static_cast<uint8_t>(utf8[bytes]) & 0xC0) == 0x80) --bytes;
    if (bytes == 0) return;
  }
  // The faces of this call: the requested one first, then the fallbacks in
  // the order they were found, so that later characters try them before the
  // font manager is asked again.
  std::vector<gfx::TypefaceRef> faces{font.typeface};
  // Runs parallel to faces: a face index is valid in both, so the two must grow together.
  std::vector<HbFontRef> hbFonts;
  hbFonts.push_back(hb_fonts().get(*font.typeface));
  // With an unreadable requested font the handler is not called at all, not even for an empty
  // line.
  if (!font_readable(hbFonts[0].font)) return;

  thread_local std::vector<Char> chars;
  thread_local std::vector<uint8_t> levels;
  decode_utf8(utf8, bytes, chars);
  bidi_levels(chars, levels);
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();

  auto covers = [&](int face, uint32_t cp) {
    hb_codepoint_t g;
    return hb_font_get_nominal_glyph(hbFonts[face].font, cp, &g) != 0;
  };
  // The index of a face for a character the current face lacks, or -1. The search starts at 1
  // because the caller has already ruled out the requested face.
  auto fallback_for = [&](uint32_t cp) -> int {
    for (size_t f = 1; f < faces.size(); ++f)
      if (covers(static_cast<int>(f), cp)) return static_cast<int>(f);
    if (!fontMgr_) return -1;
    gfx::TypefaceRef tf =
        fontMgr_->matchFamilyStyleCharacter(font.typeface->familyName(), font.typeface->fontStyle(), cp);
    if (!tf) return -1;
    // The font manager may name a face the call already has. Reusing its index keeps neighbouring
    // characters in one item, since items are compared by face index.
    for (size_t f = 0; f < faces.size(); ++f)
      if (faces[f]->uniqueId() == tf->uniqueId()) return static_cast<int>(f);
    HbFontRef hf = hb_fonts().get(*tf);
    if (!font_readable(hf.font)) return -1;
    faces.push_back(std::move(tf));
    hbFonts.push_back(std::move(hf));
    return static_cast<int>(faces.size() - 1);
  };

  // Scripts: characters of no script of their own (spaces, digits, marks)
  // take the script before them, or the first real script when none is.
  thread_local std::vector<hb_script_t> scripts;
  scripts.assign(chars.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (size_t i = 0; i < chars.size(); ++i) {
    hb_script_t s = hb_unicode_script(uf, chars[i].cp);
    if (weak_script(s)) {
      scripts[i] = last;
      continue;
    }
    // Runs once at most, at the first real script: in "12 abc" the digits and the space become
    // Latin when "a" is reached.
    if (weak_script(last)) std::fill(scripts.begin(), scripts.begin() + static_cast<std::ptrdiff_t>(i), s);
    scripts[i] = last = s;
  }

  // Itemise: a new item starts where the bidi level, the script or the face changes.
  std::vector<Item> items;
  int current = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const uint32_t cp = chars[i].cp;
    int face;
    // Marks and controls are held back from this return even when the requested face has them, so
    // they stay with the fallback that shows their base.
    if (current != 0 && covers(0, cp) && !joins_neighbours(cp, uf)) {
      face = 0;  // back to the requested face as soon as it can show the text
    } else if (covers(current, cp) || joins_neighbours(cp, uf)) {
      face = current;
    } else {
      int f = fallback_for(cp);
      // When no font has the character, the current face shows its missing glyph and the item is
      // not broken.
      face = f >= 0 ? f : current;
    }
    current = face;
    // An item ends where the next character starts, so items cover the text without gaps,
    // malformed bytes included.
    const uint32_t end = i + 1 < chars.size() ? chars[i + 1].at : static_cast<uint32_t>(bytes);
    if (!items.empty()) {
      Item& prev = items.back();
      if (prev.level == levels[i] && prev.script == scripts[i] && prev.face == face) {
        prev.end = end;
        continue;
      }
    }
    items.push_back({chars[i].at, end, levels[i], scripts[i], face});
  }

  // Shape every item.
  thread_local HbBuffer holder;
  hb_buffer_t* buffer = holder.buffer;
  std::vector<hb_feature_t> features;
  if (!kern) features.push_back({HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  if (verticalForms)
    for (hb_tag_t tag : {HB_TAG('v', 'e', 'r', 't'), HB_TAG('v', 'r', 't', '2')})
      features.push_back({tag, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  if (smallCaps) features.push_back({HB_TAG('s', 'm', 'c', 'p'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  // The features the text's style turns on or off, comma-separated; one
  // HarfBuzz cannot read is passed over.
  for (size_t at = 0; at < fontFeatures.size();) {
    size_t comma = fontFeatures.find(',', at);
    if (comma == std::string_view::npos) comma = fontFeatures.size();
    hb_feature_t f;
    if (comma > at && hb_feature_from_string(fontFeatures.data() + at, static_cast<int>(comma - at), &f))
      features.push_back(f);
    at = comma + 1;
  }
  // Letter spacing parts what optional ligatures would join; the scripts
  // whose letters join take no spacing and keep theirs.
  std::vector<hb_feature_t> unligated = features;
  // These come after the style's own features because HarfBuzz lets the later of two settings for
  // one tag win; spacing thus turns off even a ligature feature the style asks for.
  if (spaced)
    for (hb_tag_t tag : {HB_TAG('l', 'i', 'g', 'a'), HB_TAG('c', 'l', 'i', 'g'), HB_TAG('d', 'l', 'i', 'g'),
                         HB_TAG('h', 'l', 'i', 'g')})
      unligated.push_back({tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  auto joining = [](hb_script_t s) {
    switch (s) {
      case HB_SCRIPT_ARABIC: case HB_SCRIPT_SYRIAC: case HB_SCRIPT_THAANA: case HB_SCRIPT_NKO:
      case HB_SCRIPT_MANDAIC: case HB_SCRIPT_MONGOLIAN: case HB_SCRIPT_PHAGS_PA: case HB_SCRIPT_HANIFI_ROHINGYA:
      case HB_SCRIPT_ADLAM: return true;
      default: return false;
    }
  };
  std::vector<ShapedRun> runs(items.size());
  for (size_t r = 0; r < items.size(); ++r) {
    const Item& it = items[r];
    ShapedRun& run = runs[r];
    run.item = it;
    const bool apart = spaced && !joining(it.script);
    const hb_feature_t* itemFeatures = apart ? unligated.data() : features.data();
    const unsigned itemFeatureCount = static_cast<unsigned>(apart ? unligated.size() : features.size());
    hb_font_t* hf = hbFonts[it.face].font;
    hb_buffer_clear_contents(buffer);
    // Odd bidi levels run right to left, even ones left to right.
    hb_buffer_set_direction(buffer, (it.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, it.script);
    hb_buffer_set_language(buffer, hb_language_get_default());
    // The whole text is passed with the item's range, so HarfBuzz sees the characters around the
    // item, which cursive joining needs. It also makes clusters byte offsets into the whole text,
    // not into the item.
    hb_buffer_add_utf8(buffer, utf8, static_cast<int>(bytes), it.begin, static_cast<int>(it.end - it.begin));
    hb_shape(hf, buffer, itemFeatureCount ? itemFeatures : nullptr, itemFeatureCount);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    const double k = units_to_size(hf, font.size);
    run.glyphs.resize(n);
    run.positions.resize(n);
    run.clusters.resize(n);
    double x = 0, y = 0;
    // HarfBuzz gives the glyphs from left to right even in a right-to-left run, so the pen just
    // adds up advances. Its y points up and ours down, hence the minus signs. An offset moves only
    // its own glyph, not the pen.
    for (unsigned g = 0; g < n; ++g) {
      run.glyphs[g] = info[g].codepoint <= 0xFFFF ? static_cast<uint16_t>(info[g].codepoint) : 0;
      run.clusters[g] = info[g].cluster;
      run.positions[g] = {x + pos[g].x_offset * k, y - pos[g].y_offset * k};
      x += pos[g].x_advance * k;
      y -= pos[g].y_advance * k;
    }
    run.advance = {x, y};
  }

  // Visual order of the runs.
  std::vector<int32_t> order(runs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  bool anyRtl = false;
  for (const auto& run : runs) anyRtl = anyRtl || run.item.level != 0;
  if (anyRtl && !runs.empty()) {
    std::vector<UBiDiLevel> runLevels(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) runLevels[i] = runs[i].item.level;
    // Fills order with the logical run index for each visual place: levels 0, 1, 1, 0 give 0, 2,
    // 1, 3.
    ubidi_reorderVisual(runLevels.data(), static_cast<int32_t>(runs.size()), order.data());
  }

  // Each face's font keeps the requested size and settings and changes only the typeface.
  std::vector<gfx::Font> runFonts(faces.size(), font);
  for (size_t f = 0; f < faces.size(); ++f) runFonts[f].typeface = faces[f];
  auto info_of = [&](const ShapedRun& run) {
    return ShapedRunInfo{runFonts[run.item.face], run.item.level, run.advance, run.glyphs.size(), run.item.begin,
                         run.item.end};
  };
  handler.beginLine();
  // Every run is announced before the first buffer is asked for, so a handler can know the whole
  // line before it places a glyph.
  for (int32_t idx : order) handler.runInfo(info_of(runs[idx]));
  handler.commitRunInfo();
  for (int32_t idx : order) {
    const ShapedRun& run = runs[idx];
    ShapedRunInfo ri = info_of(run);
    RunBuffer buf = handler.runBuffer(ri);
    // A handler leaves null the arrays it does not want. Positions are moved to the buffer's
    // point, and the offsets are zero because the positions already include them.
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
      if (buf.glyphs) buf.glyphs[g] = run.glyphs[g];
      if (buf.positions) buf.positions[g] = buf.point + run.positions[g];
      if (buf.offsets) buf.offsets[g] = {};
      if (buf.clusters) buf.clusters[g] = run.clusters[g];
    }
    handler.commitRunBuffer(ri);
  }
  handler.commitLine();
}

bool font_base_baseline(const gfx::Font& font, const char tag[4], double& height) {
  if (!font.typeface) return false;
  HbFontRef hf = hb_fonts().get(*font.typeface);
  if (!font_readable(hf.font)) return false;
  const hb_ot_layout_baseline_tag_t wanted =
      static_cast<hb_ot_layout_baseline_tag_t>(HB_TAG(tag[0], tag[1], tag[2], tag[3]));
  // The first of these scripts that gives the baseline decides. The height is measured from the
  // same script's roman baseline, taken as 0 when absent: -1920 at 1000 units per em and size 10
  // gives -1.2.
  for (hb_tag_t script : {HB_TAG('D', 'F', 'L', 'T'), HB_TAG('l', 'a', 't', 'n'), HB_TAG('h', 'a', 'n', 'i')}) {
    hb_position_t at = 0, roman = 0;
    if (!hb_ot_layout_get_baseline(hf.font, wanted, HB_DIRECTION_LTR, script, HB_TAG_NONE, &at)) continue;
    if (!hb_ot_layout_get_baseline(hf.font, HB_OT_LAYOUT_BASELINE_TAG_ROMAN, HB_DIRECTION_LTR, script, HB_TAG_NONE,
                                   &roman))
      roman = 0;
    height = double(at - roman) * units_to_size(hf.font, font.size);
    return std::isfinite(height);
  }
  return false;
}

// False when the font lacks the offset or gives it as zero, so that the caller can use a measure
// of its own.
bool font_script_offset(const gfx::Font& font, bool superscript, double& offset) {
  if (!font.typeface) return false;
  HbFontRef hf = hb_fonts().get(*font.typeface);
  if (!font_readable(hf.font)) return false;
  hb_position_t at = 0;
  if (!hb_ot_metrics_get_position(hf.font,
                                  superscript ? HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET
                                              : HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET,
                                  &at) ||
      at == 0)
    return false;
  offset = double(at) * units_to_size(hf.font, font.size);
  return std::isfinite(offset);
}

bool font_has_png_glyphs(const gfx::Typeface& typeface) {
  HbFontRef hf = hb_fonts().get(typeface);
  return font_readable(hf.font) && hb_ot_color_has_png(hb_font_get_face(hf.font));
}

bool font_png_glyph(const gfx::Typeface& typeface, uint32_t glyph, std::vector<uint8_t>& png, gfx::Rect& em,
                    bool& sbix) {
  HbFontRef hf = hb_fonts().get(typeface);
  if (!font_readable(hf.font)) return false;
  // The shared fonts set no pixels per em: HarfBuzz takes the largest strike.
  hb_blob_t* blob = hb_ot_color_glyph_reference_png(hf.font, glyph);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(blob, &length);
  if (bytes && length > 0) png.assign(bytes, bytes + length);
  hb_blob_destroy(blob);
  hb_glyph_extents_t ext{};
  // A picture without a box could not be scaled to the text, so a glyph with zero width or height
  // counts as having none.
  if (png.empty() || !hb_font_get_glyph_extents(hf.font, glyph, &ext) || ext.width == 0 || ext.height == 0)
    return false;
  // Extents are y up from the baseline, the height negative downwards.
  const double s = units_to_size(hf.font, 1);
  em = gfx::Rect::LTRB(ext.x_bearing * s, -ext.y_bearing * s, (ext.x_bearing + ext.width) * s,
                       -(ext.y_bearing + ext.height) * s);
  hb_blob_t* strikes = hb_face_reference_table(hb_font_get_face(hf.font), HB_TAG('s', 'b', 'i', 'x'));
  // An absent table comes back as an empty blob, so its length tells whether the font has one.
  sbix = hb_blob_get_length(strikes) > 0;
  hb_blob_destroy(strikes);
  return true;
}

// The byte offsets run from 0 to the length of the text, capped at kMaxShapedBytes; empty text
// gives just 0. An "e" with a combining acute (three bytes) and then "x" give 0, 3, 4. If ICU
// fails, the whole text counts as one grapheme.
std::vector<size_t> grapheme_boundaries(const char* utf8, size_t bytes) {
  std::vector<size_t> out{0};
  if (!utf8 || bytes == 0) return out;
  bytes = std::min(bytes, kMaxShapedBytes);
  thread_local IcuGraphemes holder;
  UBreakIterator* iter = holder.iter;
  UErrorCode err = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, utf8, static_cast<int64_t>(bytes), &err);
  if (iter && U_SUCCESS(err)) {
    ubrk_setUText(iter, &text, &err);
    if (U_SUCCESS(err)) {
      // Over a UTF-8 UText the iterator's positions are byte offsets. The boundary at the end is
      // left out here because it is added below in every case.
      for (int32_t b = ubrk_next(iter); b != UBRK_DONE; b = ubrk_next(iter))
        if (b > 0 && static_cast<size_t>(b) < bytes) out.push_back(static_cast<size_t>(b));
    }
  }
  utext_close(&text);
  out.push_back(bytes);
  return out;
}

}  // namespace svgscene
