/*
 * Turns a font description into a ready gfx::Font and passes text on to the shaper. A request
 * first meets the one-entry memo in make_font, then resolve_typeface, which tries the process-wide
 * registry of named faces, then the engine's LRU cache, and only then the font manager. The
 * registry is shared by all engines under its own mutex, while the LRU cache, its counters and the
 * memo belong to one engine under the caches' mutex. Neither mutex is held while a face is created
 * or cloned, so threads may build the same face at once and the later store wins.
 */
#include "scene/text/text_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/text/font_mgr.h"
#include "scene/text/shaper.h"

namespace svgscene {

namespace {

struct TypefaceRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, gfx::TypefaceRef> faces;
};

TypefaceRegistry& registry() {
  // Allocated and never deleted, so code that runs during static destruction can still use the
  // registry.
  static TypefaceRegistry* r = new TypefaceRegistry();  // lives for the process
  return *r;
}

bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A registered typeface named by the whole family list, or by its first
// entry (trimmed, unquoted) when the list has more than one.
gfx::TypefaceRef registered_for(const std::string& familyList) {
  TypefaceRegistry& reg = registry();
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (reg.faces.empty()) return nullptr;
    // The whole list is tried before it is split, so a name that was registered with a comma in it
    // is still found.
    auto it = reg.faces.find(familyList);
    if (it != reg.faces.end()) return it->second;
  }
  size_t comma = familyList.find(',');
  if (comma == std::string::npos) return nullptr;
  // For the list "'My Face' , serif" the first entry is cut at the comma, trimmed to 'My Face' in
  // quotes, then looked up as My Face. The mutex is free meanwhile, so the second lookup takes it
  // again and may see a changed registry.
  std::string_view first(familyList.data(), comma);
  while (!first.empty() && is_trim_space(first.front())) first.remove_prefix(1);
  while (!first.empty() && is_trim_space(first.back())) first.remove_suffix(1);
  if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front())
    first = first.substr(1, first.size() - 2);
  if (first.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto it = reg.faces.find(std::string(first));
  return it == reg.faces.end() ? nullptr : it->second;
}

// Brings the request into the ranges used for matching and for the cache key: weight 0 becomes
// 400, 1200 becomes 1000, width 12 becomes 9, and a slant other than 1 or 2 is upright.
gfx::FontStyle normalised_style(const TextFont& f) {
  gfx::FontStyle st;
  st.weight = f.cssWeight < 1 ? 400 : std::min(f.cssWeight, 1000);
  st.width = std::clamp(f.width, 1, 9);
  st.slant = f.slant == 1 ? gfx::FontStyle::Slant::Italic
             : f.slant == 2 ? gfx::FontStyle::Slant::Oblique
                            : gfx::FontStyle::Slant::Upright;
  return st;
}

constexpr uint32_t kWdth = 0x77647468;  // 'wdth'
constexpr uint32_t kOpsz = 0x6f70737a;  // 'opsz'
constexpr uint32_t kWght = 0x77676874;  // 'wght'
constexpr uint32_t kSlnt = 0x736c6e74;  // 'slnt'
constexpr uint32_t kItal = 0x6974616c;  // 'ital'

}  // namespace

TextEngine::TextEngine() : caches(std::make_unique<TextEngineCaches>()) {
  fontMgr = vxmfont::WebKitCompatFontMgr::MakeDefault();
  // Without a font manager the shaper stays null and resolve_typeface returns null, even for
  // registered names.
  if (fontMgr) shaper = std::make_unique<Shaper>(fontMgr);
}

TextEngine::~TextEngine() = default;

// A null typeface removes the name; an empty name is ignored.
void TextEngine::register_typeface(const std::string& name, gfx::TypefaceRef typeface) {
  if (name.empty()) return;
  TypefaceRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  if (typeface) reg.faces[name] = std::move(typeface);
  else reg.faces.erase(name);
}

gfx::TypefaceRef TextEngine::find_registered_typeface(const std::string& name) {
  TypefaceRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  auto it = reg.faces.find(name);
  return it == reg.faces.end() ? nullptr : it->second;
}

// Removes each name that starts with the prefix; an empty prefix matches them all and clears the
// registry for the whole process.
size_t TextEngine::unregister_typefaces(const std::string& prefix) {
  TypefaceRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  size_t removed = 0;
  for (auto it = reg.faces.begin(); it != reg.faces.end();) {
    // A name shorter than the prefix compares unequal and stays.
    if (it->first.compare(0, prefix.size(), prefix) == 0) {
      it = reg.faces.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

size_t TextEngine::registered_typeface_count() {
  TypefaceRegistry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  return reg.faces.size();
}

// The cached entry under a key, moved to the front; null when absent. The
// caller holds the caches' mutex.
const TextEngineCaches::TypefaceEntry* TextEngine::cached_typeface(const std::string& key) {
  auto it = caches->typefaceIndex.find(key);
  if (it == caches->typefaceIndex.end()) {
    ++caches->misses;
    return nullptr;
  }
  // splice relinks the list node without moving it, so the iterators held in typefaceIndex stay
  // valid.
  caches->typefaceLru.splice(caches->typefaceLru.begin(), caches->typefaceLru, it->second);
  ++caches->hits;
  return &it->second->second;
}

// Stores an entry under a key (replacing one another thread stored meanwhile)
// and keeps the cache within its bound. The caller holds the caches' mutex.
void TextEngine::store_typeface(const std::string& key, TextEngineCaches::TypefaceEntry entry) {
  auto it = caches->typefaceIndex.find(key);
  if (it != caches->typefaceIndex.end()) {
    it->second->second = std::move(entry);
    caches->typefaceLru.splice(caches->typefaceLru.begin(), caches->typefaceLru, it->second);
    return;
  }
  caches->typefaceLru.emplace_front(key, std::move(entry));
  caches->typefaceIndex[key] = caches->typefaceLru.begin();
  while (caches->typefaceLru.size() > kMaxTypefaceCacheEntries) {
    // The index entry goes first because its key is read from the list node that pop_back
    // destroys.
    caches->typefaceIndex.erase(caches->typefaceLru.back().first);
    caches->typefaceLru.pop_back();
  }
}

gfx::TypefaceRef TextEngine::resolve_typeface(const TextFont& font) {
  if (!fontMgr) return nullptr;
  // A registered face is returned as it stands: weight, slant, axis settings and optical size are
  // not applied to it, and it never enters the LRU cache.
  if (gfx::TypefaceRef tf = registered_for(font.familyList)) return tf;
  const gfx::FontStyle st = normalised_style(font);
  // The key holds everything the base face depends on, with the normalised weight and width, so
  // weights 0 and 400 share an entry. Family "A" at weight 700, width 5, italic, stretch 100 gives
  // A, a separator, then "700,5,1,100"; each axis setting follows behind its own separator. Size
  // is left out because only optical sizing needs it.
  std::string key = font.familyList;
  char buf[96];
  std::snprintf(buf, sizeof buf, "\x1f%d,%d,%d,%.9g", st.weight, st.width, font.slant == 1 ? 1 : font.slant == 2 ? 2 : 0,
                font.stretchPct);
  key += buf;
  bool explicitOpsz = false;
  for (const FontVarAxis& a : font.axes) {
    std::snprintf(buf, sizeof buf, "\x1f%s=%.9g", font_tag_to_string(a.tag).c_str(), double(a.value));
    key += buf;
    explicitOpsz = explicitOpsz || a.tag == kOpsz;
  }
  TextEngineCaches::TypefaceEntry entry;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(caches->mutex);
    if (const TextEngineCaches::TypefaceEntry* e = cached_typeface(key)) {
      // Copied under the lock, since another thread may evict the entry once the mutex is
      // released.
      entry = *e;
      found = true;
    }
  }
  if (!found) {
    gfx::TypefaceRef tf = fontMgr->legacyMakeTypeface(font.familyList, st);
    // When the family yields nothing, the manager is asked again without a name but with the same
    // style.
    if (!tf) tf = fontMgr->legacyMakeTypeface(std::string_view(), st);
    std::vector<gfx::VariationCoordinate> coords;
    for (const FontVarAxis& a : font.axes) coords.push_back({a.tag, double(a.value)});
    std::vector<gfx::VariationAxis> axes;
    if (tf) axes = tf->variationAxes();
    // Stretch reaches the width axis only if it is positive, not 100 and not overridden by an
    // explicit setting; an axis with a maximum below 50 is left alone.
    if (tf && font.stretchPct > 0 && font.stretchPct != 100 &&
        std::none_of(coords.begin(), coords.end(), [](const auto& c) { return c.tag == kWdth; })) {
      for (const gfx::VariationAxis& ax : axes)
        if (ax.tag == kWdth && ax.maximum >= 50) {
          coords.push_back({kWdth, font.stretchPct});
          break;
        }
    }
    // The weight and an italic or oblique style set the face's weight,
    // italic and slant axes the settings do not name, as on a face of that
    // weight or style.
    auto unnamed = [&](uint32_t tag) {
      return std::none_of(coords.begin(), coords.end(), [&](const auto& c) { return c.tag == tag; });
    };
    for (const gfx::VariationAxis& ax : axes) {
      // The negated test also skips an axis whose bounds are NaN, which std::clamp could not
      // handle.
      if (!(ax.maximum >= ax.minimum) || !unnamed(ax.tag)) continue;
      // Weight 700 on an axis from 200 to 600 becomes 600; likewise a slant of -14 on an axis from
      // -10 to 0 becomes -10.
      if (ax.tag == kWght) coords.push_back({kWght, std::clamp(double(st.weight), ax.minimum, ax.maximum)});
      if (ax.tag == kSlnt && font.slant == 2) coords.push_back({kSlnt, std::clamp(-14.0, ax.minimum, ax.maximum)});
      if (ax.tag == kItal && font.slant == 1) coords.push_back({kItal, std::clamp(1.0, ax.minimum, ax.maximum)});
    }
    if (tf && !coords.empty())
      if (gfx::TypefaceRef clone = tf->makeClone(coords)) tf = std::move(clone);
    // A null face is stored too, so a failed lookup is not repeated while its entry stays cached.
    entry.typeface = tf;
    if (!explicitOpsz)
      for (const gfx::VariationAxis& ax : axes)
        if (ax.tag == kOpsz && ax.maximum >= ax.minimum) {
          entry.opszMin = ax.minimum;
          entry.opszMax = ax.maximum;
          break;
        }
    std::lock_guard<std::mutex> lock(caches->mutex);
    store_typeface(key, entry);
  }
  // Optical sizing: a face with an optical-size axis takes the text's size
  // on it, within the axis's range, unless the settings name the axis.
  if (!entry.typeface || entry.opszMax < entry.opszMin || !(font.size > 0) || !std::isfinite(font.size))
    return entry.typeface;
  // On an axis from 8 to 144, size 6 gives 8 and size 12 gives 12. The key uses the clamped value,
  // so all sizes below the range share one face.
  const double opsz = std::clamp(font.size, entry.opszMin, entry.opszMax);
  std::snprintf(buf, sizeof buf, "\x1eopsz=%.9g", opsz);
  key += buf;
  {
    std::lock_guard<std::mutex> lock(caches->mutex);
    if (const TextEngineCaches::TypefaceEntry* e = cached_typeface(key)) return e->typeface;
  }
  TextEngineCaches::TypefaceEntry sized;
  sized.typeface = entry.typeface->makeClone({{kOpsz, opsz}});
  // If cloning fails, the base face is cached under the sized key, and later calls do not try
  // again.
  if (!sized.typeface) sized.typeface = entry.typeface;
  std::lock_guard<std::mutex> lock(caches->mutex);
  store_typeface(key, sized);
  return sized.typeface;
}

// Keeps the last request with its finished font, so repeated calls with equal fields skip the
// registry and the cache. The edging is compared as well because it is written into the font. A
// NaN size never equals itself and is built anew each time.
gfx::Font TextEngine::make_font(const TextFont& font) {
  {
    std::lock_guard<std::mutex> lock(caches->mutex);
    const TextFont& l = caches->lastFont;
    if (caches->lastValid && caches->lastEdging == edging && font.size == l.size && font.cssWeight == l.cssWeight &&
        font.slant == l.slant && font.width == l.width && font.stretchPct == l.stretchPct &&
        font.familyList == l.familyList && font.axes == l.axes)
      return caches->lastSkFont;
  }
  gfx::Font f;
  // The memo's lock must be released before this call, because resolve_typeface locks the same
  // non-recursive mutex.
  f.typeface = resolve_typeface(font);
  f.size = static_cast<float>(font.size);
  f.hinting = false;
  f.subpixel = true;
  f.linearMetrics = true;
  f.baselineSnap = false;
  f.edging = static_cast<gfx::FontEdging>(edging);
  // Request, font and edging are stored under one lock, so a reader never pairs one thread's
  // request with another's font.
  std::lock_guard<std::mutex> lock(caches->mutex);
  caches->lastFont = font;
  caches->lastSkFont = f;
  caches->lastEdging = edging;
  caches->lastValid = true;
  return f;
}

std::vector<FontAxisInfo> TextEngine::variation_axes(const std::string& family, int32_t weight, int32_t slant) {
  std::vector<FontAxisInfo> out;
  if (!fontMgr || family.empty()) return out;
  TextFont f;
  f.familyList = family;
  f.cssWeight = weight;
  f.slant = slant;
  // Uses the same lookup as drawing, so registered faces and the fallback face report their axes
  // too.
  gfx::TypefaceRef tf = resolve_typeface(f);
  if (!tf) return out;
  for (const gfx::VariationAxis& ax : tf->variationAxes())
    out.push_back({static_cast<int32_t>(ax.tag), ax.minimum, ax.defaultValue, ax.maximum, ax.hidden});
  return out;
}

TextEngineCacheStats TextEngine::cache_stats() const {
  if (!caches) return {};
  std::lock_guard<std::mutex> lock(caches->mutex);
  // A single resolve can count two lookups, one for the base face and one for the optically sized
  // one; memo hits and registered faces count as neither hit nor miss.
  return {caches->hits, caches->misses, caches->typefaceLru.size()};
}

void TextEngine::shape(const char* utf8, size_t bytes, const gfx::Font& font, RunHandler& handler, bool kern,
                       bool verticalForms, bool smallCaps, bool spaced, std::string_view fontFeatures) const {
  if (!usable()) return;
  shaper->shape(utf8, bytes, font, kern, handler, verticalForms, smallCaps, spaced, fontFeatures);
}

}  // namespace svgscene
