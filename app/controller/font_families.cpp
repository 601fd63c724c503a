/*
 * Answers questions about installed fonts by asking the font manager once per family and keeping
 * the result, and turns axis settings and font descriptions from text or JSON into values and
 * back. The yes-or-no questions share one path: trim the name, look in that question's cache, and
 * only on a miss read the family's faces and store the answer. The prewarm pass fills the same
 * caches ahead of time from a utility thread, so later questions need only a lookup. The axes
 * cache takes part too, since axes already read also settle whether a family is variable. The
 * parsing and formatting functions keep no state.
 */
#include "app/controller/font_families.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/fields/numeric_input.h"
#include "gfx/font_manager.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/text.h"

namespace {

// Unpacks the tag from its highest byte down, so 0x77676874 gives "wght".
std::string font_families_tag(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((tag >> shift) & 0xFF);
  return s;
}

// The registered axes by their names; others by their tag.
std::string font_families_axis_name(const std::string& tag) {
  static const std::map<std::string, std::string> names = {
      {"wght", "Weight"}, {"wdth", "Width"}, {"opsz", "Optical Size"}, {"ital", "Italic"}, {"slnt", "Slant"}};
  auto it = names.find(tag);
  return it == names.end() ? tag : it->second;
}

// One process-wide answer cache: never destroyed, since a utility thread may
// still be asking while the process exits.
template <class Value>
struct FontFamiliesCache {
  // Guards `values`. Lookups hand out copies, so no reference into the map outlives the lock and a
  // concurrent clear() can't invalidate an answer.
  std::mutex mutex;
  std::map<std::string, Value> values;

  std::optional<Value> find(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& name, const Value& value) {
    std::lock_guard lock(mutex);
    values[name] = value;
  }
  void clear() {
    std::lock_guard lock(mutex);
    values.clear();
  }
};

// The cache is allocated once and reached through a reference, so no destructor runs for it at
// exit. Initialising a function-local static is thread-safe, so two first callers still get one
// cache.
FontFamiliesCache<std::map<std::string, SVGFontAxis>>& font_families_axes_cache() {
  static auto& cache = *new FontFamiliesCache<std::map<std::string, SVGFontAxis>>;
  return cache;
}
FontFamiliesCache<bool>& font_families_variable_cache() {
  static auto& cache = *new FontFamiliesCache<bool>;
  return cache;
}
FontFamiliesCache<bool>& font_families_faces_cache() {
  static auto& cache = *new FontFamiliesCache<bool>;
  return cache;
}
FontFamiliesCache<bool>& font_families_colour_cache() {
  static auto& cache = *new FontFamiliesCache<bool>;
  return cache;
}

std::atomic<bool>& font_families_prewarmed() {
  static std::atomic<bool> prewarmed{false};
  return prewarmed;
}

// The three answers from the family's listed faces; what needs a font opened
// (the axes, the matched face) only when the faces leave it open.
bool font_families_variable(const std::string& name, const std::vector<gfx::FontFaceInfo>& members) {
  // none_of is true for an empty list, so the emptiness test matters: a family without listed
  // faces goes on to the match below instead of being answered false here.
  if (!members.empty() &&
      std::none_of(members.begin(), members.end(), [](const gfx::FontFaceInfo& m) { return m.variable; }))
    return false;
  gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle(name, gfx::FontStyle());
  if (!face) return false;
  // The same test as in fontAxesOfFace. Keep the two alike, or isVariableFontFamily would answer
  // differently depending on which cache is filled.
  for (const gfx::VariationAxis& a : face->variationAxes())
    if (!a.hidden && a.minimum < a.maximum) return true;
  return false;
}

bool font_families_colour(const std::string& name, const std::vector<gfx::FontFaceInfo>& members) {
  // An empty face list also ends here, because none_of is true for it.
  if (std::none_of(members.begin(), members.end(), [](const gfx::FontFaceInfo& m) { return m.color; })) return false;
  // The matched face is found again among the listed ones by its PostScript name, because the
  // colour flag is read from the listed record. If nothing matches or the name is not in the list,
  // the answer is true, as at least one face is known to have colour.
  if (gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle(name, gfx::FontStyle()))
    for (const gfx::FontFaceInfo& m : members)
      if (!m.postScriptName.empty() && m.postScriptName == face->postScriptName()) return m.color;
  return true;
}

// The three questions answered at once for a family that is not cached yet.
void font_families_prewarm_one(const std::string& family) {
  const std::string name = tolvendi::trim(family);
  if (name.empty()) return;
  // Presence in a cache counts here, not the stored answer: a cached false or an empty axes map is
  // still known.
  const bool variableKnown = font_families_variable_cache().find(name) || font_families_axes_cache().find(name);
  const bool facesKnown = font_families_faces_cache().find(name).has_value();
  const bool colourKnown = font_families_colour_cache().find(name).has_value();
  if (variableKnown && facesKnown && colourKnown) return;
  // One face listing serves whichever of the three answers are missing. It comes after the cache
  // checks so that a known family costs no font-system call.
  const std::vector<gfx::FontFaceInfo> members = gfx::FontManager::Default().familyMembers(name);
  if (!variableKnown) font_families_variable_cache().store(name, font_families_variable(name, members));
  if (!facesKnown) font_families_faces_cache().store(name, members.size() > 1);
  if (!colourKnown) font_families_colour_cache().store(name, font_families_colour(name, members));
}

// Accepts a JSON number or a text holding one. Booleans, null, arrays and objects give nothing.
std::optional<double> font_families_number(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return parseDoubleCLocale(v.get<std::string>());
  return std::nullopt;
}

// A trait of the family of that name (trimmed), read from its faces once
// and kept in `cache`; false for a blank name.
template <class Read>
bool font_families_trait(const std::string& family, FontFamiliesCache<bool>& cache, Read read) {
  const std::string name = tolvendi::trim(family);
  if (name.empty()) return false;
  // Tests whether an entry exists, then returns its value, so a cached false is a hit and is not
  // computed again.
  if (auto cached = cache.find(name)) return *cached;
  const bool trait = read(name, gfx::FontManager::Default().familyMembers(name));
  cache.store(name, trait);
  return trait;
}

}  // namespace

std::vector<std::string> vxmSortedFontFamilies() {
  std::vector<std::string> names = gfx::FontManager::Default().familyNames();
  // std::unique drops only neighbours that are equal. The comparison falls back to bytes and so
  // treats only identical names as equal, which puts repeats side by side.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return vxmLocalizedStandardLess(a, b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool vxmLocalizedStandardLess(std::string_view a, std::string_view b) {
  // Letters compared case-folded, code point by code point; a run of digits
  // against a run of digits by its value (then by its length: "02" after "2").
  const std::u32string x = QString::fromUtf8(a.data(), qsizetype(a.size())).toCaseFolded().toStdU32String();
  const std::u32string y = QString::fromUtf8(b.data(), qsizetype(b.size())).toCaseFolded().toStdU32String();
  auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      size_t ei = i, ej = j;
      while (ei < x.size() && digit(x[ei])) ++ei;
      while (ej < y.size() && digit(y[ej])) ++ej;
      // Leading zeros are skipped, but the last digit of the run stays, so "000" is compared as
      // "0".
      size_t si = i, sj = j;
      while (si + 1 < ei && x[si] == U'0') ++si;
      while (sj + 1 < ej && y[sj] == U'0') ++sj;
      // Without leading zeros the longer run is the larger number: "9" has one digit and "10" has
      // two, so 9 comes first. Nothing is converted to an integer, so a long run of digits can't
      // overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      for (size_t k = 0; k < ei - si; ++k)
        if (x[si + k] != y[sj + k]) return x[si + k] < y[sj + k];
      if (ei - i != ej - j) return ei - i < ej - j;
      i = ei;
      j = ej;
      continue;
    }
    if (x[i] != y[j]) return x[i] < y[j];
    ++i;
    ++j;
  }
  // At least one text is used up here. The one with nothing left is a prefix of the other and
  // comes first: "Font" before "Font 2".
  if (x.size() - i != y.size() - j) return x.size() - i < y.size() - j;
  // Reached when the texts differ at most in case: "Arial" comes before "arial" because 'A' is the
  // smaller byte.
  return a < b;
}

// An axis from 100 to 900 spans 800 and steps by 1; one from -10 to 0 spans 10 and steps by 0.01.
double fontAxisStep(double span) {
  if (span >= 100) return 1;
  if (span >= 20) return 0.5;
  if (span >= 2) return 0.01;
  return 0.001;
}

std::map<std::string, SVGFontAxis> fontAxesOfFace(const std::vector<gfx::VariationAxis>& records) {
  std::map<std::string, SVGFontAxis> axes;
  for (const gfx::VariationAxis& a : records) {
    // Written as a negated comparison so that a NaN bound is left out too.
    if (a.hidden || !(a.minimum < a.maximum)) continue;
    const std::string tag = font_families_tag(a.tag);
    axes[tag] = {font_families_axis_name(tag), {a.minimum, a.maximum}, a.defaultValue,
                 fontAxisStep(a.maximum - a.minimum)};
  }
  return axes;
}

std::map<std::string, SVGFontAxis> fontAxesForFamily(const std::string& family) {
  const std::string name = tolvendi::trim(family);
  if (name.empty()) return {};
  // An empty map is a valid cached answer, so a static or missing family is not matched a second
  // time.
  if (auto cached = font_families_axes_cache().find(name)) return *cached;
  std::map<std::string, SVGFontAxis> axes;
  if (gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle(name, gfx::FontStyle()))
    axes = fontAxesOfFace(face->variationAxes());
  font_families_axes_cache().store(name, axes);
  return axes;
}

bool isVariableFontFamily(const std::string& family) {
  const std::string name = tolvendi::trim(family);
  // Axes already read answer at once.
  if (!name.empty())
    if (auto axes = font_families_axes_cache().find(name)) return !axes->empty();
  // Fills only the yes-or-no cache. A blank name skips the axes lookup and gets its false from
  // font_families_trait.
  return font_families_trait(name, font_families_variable_cache(), font_families_variable);
}

bool familyHasMultipleFaces(const std::string& family) {
  return font_families_trait(family, font_families_faces_cache(),
                             [](const std::string&, const std::vector<gfx::FontFaceInfo>& members) {
                               return members.size() > 1;
                             });
}

bool familyHasColorGlyphs(const std::string& family) {
  return font_families_trait(family, font_families_colour_cache(), font_families_colour);
}

void prewarmFontFamilies(std::vector<std::string> families, std::function<void()> completion) {
  if (families.empty()) {
    // Even with nothing to do the completion goes through the queue, so it does not run inside
    // this call. The prewarmed flag stays as it was.
    if (completion) platform::MainQueue::shared().post(std::move(completion));
    return;
  }
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([families = std::move(families), completion = std::move(completion)] {
        for (const std::string& family : families) font_families_prewarm_one(family);
        // Set after the last family is stored and before the completion is posted, so the caches
        // are filled by the time either is seen.
        font_families_prewarmed().store(true);
        if (completion) platform::MainQueue::shared().post(completion);
      });
}

bool fontCatalogPrewarmed() { return font_families_prewarmed().load(); }

// The caches are emptied one after another, not in one step. A prewarm pass still running goes on
// storing answers and sets the flag again when it ends.
void fontCatalogueForget() {
  font_families_axes_cache().clear();
  font_families_variable_cache().clear();
  font_families_faces_cache().clear();
  font_families_colour_cache().clear();
  font_families_prewarmed().store(false);
}

std::map<std::string, double> parseFontVariationSettings(std::string_view text) {
  std::map<std::string, double> out;
  const std::string trimmed = tolvendi::trim(text);
  if (trimmed.empty()) return out;
  // Only the keyword test uses the lower-cased copy. Tags are case-sensitive and are read from
  // `trimmed`.
  std::string lower = trimmed;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* keyword : {"normal", "inherit", "initial", "unset", "revert"})
    if (lower == keyword) return out;
  size_t start = 0;
  // With `<=`, a trailing comma gives one last empty piece, which has no tokens and is skipped.
  // After the final piece `start` is size + 1, which ends the loop.
  while (start <= trimmed.size()) {
    const size_t comma = std::min(trimmed.find(',', start), trimmed.size());
    const std::string_view piece(trimmed.data() + start, comma - start);
    start = comma + 1;
    std::vector<std::string> tokens;
    std::string token;
    for (char c : piece) {
      if (c == ' ' || c == '\t' || c == '\n') {
        if (!token.empty()) tokens.push_back(std::move(token));
        token.clear();
      } else {
        token += c;
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    if (tokens.size() < 2) continue;
    std::string tag = tokens[0];
    // The length test keeps a lone quote from counting as its own closing partner, which would
    // make size() - 2 wrap around.
    if (tag.size() > 1 && (tag.front() == '"' || tag.front() == '\'') && tag.back() == tag.front())
      tag = tag.substr(1, tag.size() - 2);
    const std::optional<double> value = parseDoubleCLocale(tokens[1]);
    if (tag.size() != 4 || !value || !std::isfinite(*value)) continue;
    out[tag] = *value;
  }
  return out;
}

std::string formatFontVariationSettings(const std::map<std::string, double>& values,
                                        const std::vector<std::string>& preferredOrder) {
  std::string out;
  std::vector<std::string> done;
  // Records each tag it writes in `done`, so a tag repeated in preferredOrder appears once and the
  // second loop adds only what is left.
  auto add = [&](const std::string& tag, double value) {
    if (!out.empty()) out += ", ";
    out += "\"" + tag + "\" " + formatAxisValue(value);
    done.push_back(tag);
  };
  for (const std::string& tag : preferredOrder) {
    auto it = values.find(tag);
    if (it == values.end() || std::find(done.begin(), done.end(), tag) != done.end()) continue;
    add(tag, it->second);
  }
  // std::map orders the rest by their bytes, which for tags is code-point order.
  for (const auto& [tag, value] : values)
    if (std::find(done.begin(), done.end(), tag) == done.end()) add(tag, value);
  return out;
}

std::string formatAxisValue(double value) {
  const double rounded = std::round(value * 1000) / 1000;
  // Adding no sign to zero matters for values like -0.0001, which round to negative zero and would
  // print as "-0". Below 10^15 the text has at most 15 digits and a sign, well within the buffer.
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
    char whole[32];
    std::snprintf(whole, sizeof whole, "%.0f", rounded == 0 ? 0.0 : rounded);
    return whole;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", rounded);
  std::string s = text;
  // 87.5 arrives as "87.500" and leaves as "87.5". A whole number from 10^15 up arrives with
  // ".000", loses the zeros and then the point. Text without a point is left alone.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::optional<SVGFontAxis> svgFontAxisFromJSON(const nlohmann::json& description) {
  if (!description.is_object()) return std::nullopt;
  auto name = description.find("name");
  auto range = description.find("range");
  auto value = description.find("value");
  if (name == description.end() || !name->is_string()) return std::nullopt;
  if (range == description.end() || !range->is_array()) return std::nullopt;
  if (value == description.end()) return std::nullopt;
  SVGFontAxis axis;
  axis.name = name->get<std::string>();
  // One unreadable bound rejects the whole axis. An empty array passes, so code using `range` must
  // check its size before taking a minimum and maximum.
  for (const nlohmann::json& bound : *range) {
    std::optional<double> v = font_families_number(bound);
    if (!v) return std::nullopt;
    axis.range.push_back(*v);
  }
  std::optional<double> def = font_families_number(*value);
  if (!def) return std::nullopt;
  axis.value = *def;
  if (auto step = description.find("step"); step != description.end()) axis.step = font_families_number(*step);
  return axis;
}

std::optional<SVGFont> svgFontFromJSON(const std::string& family, const nlohmann::json& description) {
  if (!description.is_object()) return std::nullopt;
  auto axes = description.find("axes");
  if (axes == description.end() || !axes->is_object()) return std::nullopt;
  SVGFont font;
  font.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  font.font_name = family;
  for (const auto& [tag, axis] : axes->items())
    if (std::optional<SVGFontAxis> a = svgFontAxisFromJSON(axis)) font.axes[tag] = std::move(*a);
  return font;
}

SVGFontCollection SVGFontCollectionBuilder::build(const nlohmann::json& description) {
  SVGFontCollection collection;
  if (!description.is_object()) return collection;
  std::vector<std::string> names;
  for (const auto& [name, value] : description.items()) names.push_back(name);
  // The JSON object iterates its keys by bytes, which would put "Font 10" before "Font 2", so the
  // names are sorted again.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return vxmLocalizedStandardLess(a, b); });
  for (const std::string& name : names)
    if (std::optional<SVGFont> font = svgFontFromJSON(name, description.at(name)))
      collection.fonts.push_back(std::move(*font));
  return collection;
}
