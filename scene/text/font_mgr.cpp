/*
 * Picks a typeface for a CSS font-family list by asking the system font manager for one family
 * after another. Before a named family is asked for, the wanted weight is swapped for the one the
 * CSS matching rule would take from the family's faces. Generic keywords map to fixed family
 * names, and these, like the default, go through a chain of fallbacks in resolveFamily.
 */
#include "scene/text/font_mgr.h"

#include <algorithm>

#include "gfx/font_manager.h"

namespace vxmfont {

namespace {

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

WebKitCompatFontMgr::WebKitCompatFontMgr(const gfx::FontManager& system) : system_(system) {}

std::shared_ptr<WebKitCompatFontMgr> WebKitCompatFontMgr::MakeDefault() {
  auto mgr = std::make_shared<WebKitCompatFontMgr>(gfx::FontManager::Default());
  // A manager that cannot give even a default face is not handed out, so callers must be ready for
  // null.
  if (!mgr->defaultTypeface(gfx::FontStyle::Normal())) return nullptr;
  return mgr;
}

std::vector<std::string> WebKitCompatFontMgr::splitFamilyList(std::string_view list) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The test is <= so that a list ending in a comma gets a last round with an empty name, which is
  // then dropped; substr accepts a start equal to the size.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string_view name = list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    while (!name.empty() && is_css_space(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_css_space(name.back())) name.remove_suffix(1);
    // Quotes come off after the outer spaces and only as a matching pair, so spaces inside them
    // are kept.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
      name = name.substr(1, name.size() - 2);
    if (!name.empty()) out.emplace_back(name);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

// An empty result means that the name is not a generic keyword; legacyMakeTypeface relies on this.
// Case is ignored, as for CSS keywords.
std::string WebKitCompatFontMgr::genericFamily(std::string_view name) {
  std::string l(name);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, std::string_view> kGeneric[] = {
      {"serif", "Times"},   {"sans-serif", "Helvetica"}, {"monospace", "Courier"},
      {"cursive", "Apple Chancery"}, {"fantasy", "Papyrus"}, {"system-ui", "Helvetica Neue"},
  };
  for (const auto& [keyword, family] : kGeneric)
    if (l == keyword) return std::string(family);
  return {};
}

// From 400 to 500 the search goes up to 500, then down, then above 500. Below 400 it goes down
// first, and above 500 up first. With 300 and 700 available, 400 gives 300 and 600 gives 700. An
// empty list returns the weight asked for.
int WebKitCompatFontMgr::cssMatchedWeight(int desired, const std::vector<int>& available) {
  if (available.empty()) return desired;
  // The nearest of the weights in [lo, hi], from the given side; 0 for none.
  auto nearest = [&](int lo, int hi, bool fromBelow) {
    int best = 0;
    // From below, the smallest weight in the range wins, otherwise the largest; either way that is
    // the one closest to where the search starts. Zero doubles as the mark for nothing found.
    for (int w : available)
      if (w >= lo && w <= hi && (best == 0 || (fromBelow ? w < best : w > best))) best = w;
    return best;
  };
  int w = 0;
  if (desired >= 400 && desired <= 500) {
    if (!(w = nearest(desired, 500, true)) && !(w = nearest(0, desired - 1, false))) w = nearest(501, 100000, true);
  } else if (desired < 400) {
    if (!(w = nearest(0, desired, false))) w = nearest(desired + 1, 100000, true);
  } else if (!(w = nearest(desired, 100000, true))) {
    w = nearest(0, desired - 1, false);
  }
  return w ? w : desired;
}

gfx::FontStyle WebKitCompatFontMgr::cssWeighted(const std::string& family, const gfx::FontStyle& style) const {
  std::vector<int> weights;
  std::vector<int> anySlant;
  for (const gfx::FontFaceInfo& f : system_.familyMembers(family)) {
    // One variable face is enough to leave the style as asked, since such a face is not tied to a
    // single listed weight.
    if (f.variable) return style;
    anySlant.push_back(f.fontStyle.weight);
    if (f.fontStyle.slant == style.slant) weights.push_back(f.fontStyle.weight);
  }
  gfx::FontStyle out = style;
  // Faces of the wanted slant decide, and the others count only if there are none. With an upright
  // 400 and an italic 700, an italic request for 400 becomes 700. An unknown family has no members
  // and keeps the weight.
  out.weight = cssMatchedWeight(style.weight, weights.empty() ? anySlant : weights);
  return out;
}

gfx::TypefaceRef WebKitCompatFontMgr::legacyMakeTypeface(std::string_view familyList,
                                                         const gfx::FontStyle& style) const {
  for (const std::string& name : splitFamilyList(familyList)) {
    std::string generic = genericFamily(name);
    // A generic keyword ends the walk whatever its family gives.
    if (!generic.empty()) {
      std::string keyword(name);
      for (char& c : keyword)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // The lower-case keyword goes along because resolveFamily may pass it to the font system as
      // a family name. In a list such as Foo, serif, Bar the last name is therefore not tried.
      return resolveFamily(generic, keyword, style);
    }
    // A null result means that the system lacks the family, and the walk goes on to the next name.
    if (gfx::TypefaceRef tf = system_.matchFamilyStyle(name, cssWeighted(name, style))) return tf;
  }
  return defaultTypeface(style);
}

gfx::TypefaceRef WebKitCompatFontMgr::resolveFamily(const std::string& family, const std::string& keyword,
                                                    const gfx::FontStyle& style) const {
  if (gfx::TypefaceRef tf = system_.matchFamilyStyle(family, style)) return tf;
  // Without the family, the family the font configuration chooses for its
  // generic keyword (any face it lists for it, as it orders them), its face
  // picked by the weight as a named family's is: the configuration itself
  // takes the nearest weight, not the one the CSS rule finds.
  if (gfx::TypefaceRef tf = system_.matchFamilyStyleCharacter(keyword, style, 'a')) {
    const std::string& chosen = tf->familyName();
    if (!chosen.empty()) {
      const gfx::FontStyle weighted = cssWeighted(chosen, style);
      // The second request is made only when the CSS rule wants another weight; if it finds
      // nothing, the face already in hand is returned.
      if (weighted.weight != style.weight)
        if (gfx::TypefaceRef w = system_.matchFamilyStyle(chosen, weighted)) return w;
    }
    return tf;
  }
  // The last resort, reached when neither the family nor its keyword gave a face.
  return system_.legacyMakeTypeface(family, style);
}

gfx::TypefaceRef WebKitCompatFontMgr::defaultTypeface(const gfx::FontStyle& style) const {
  return resolveFamily(std::string(kDefaultFamily), "serif", style);
}

gfx::TypefaceRef WebKitCompatFontMgr::matchFamilyStyleCharacter(const std::string& family,
                                                                const gfx::FontStyle& style,
                                                                uint32_t codePoint) const {
  return system_.matchFamilyStyleCharacter(family, style, codePoint);
}

}  // namespace vxmfont
