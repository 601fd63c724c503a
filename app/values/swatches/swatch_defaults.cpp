// The default swatches, the seeding of a loaded library (legacy names, folded
// repeats, missing defaults), the ink swatches of PDF documents and the
// three stable orderings of the swatches model.
#include <algorithm>
#include <cmath>
#include <locale>
#include <numeric>

#include <nlohmann/json.hpp>

#include "app/values/colour/colour_values.h"
#include "app/values/swatches/swatches_vm.h"

namespace {

// Works byte by byte through the C locale; the cast keeps bytes from 0x80 up within what tolower
// accepts.
std::string defaultsLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string defaultsUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string defaultsTrim(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  return text.substr(from, to - from);
}

double defaultsClamp(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The display hex of CMYK percentages.
std::string defaultsConverted(double c, double m, double y, double k) {
  const VXMColorValue rgb = rgbFromCMYK(c / 100, m / 100, y / 100, k / 100);
  return hexStringFromRGB(defaultsClamp(rgb.r), defaultsClamp(rgb.g), defaultsClamp(rgb.b));
}

// The hex is derived from the four percentages, so the display colour and the CMYK values agree
// from the start.
VXMSwatch defaultsProcess(std::string name, double c, double m, double y, double k) {
  VXMSwatch s;
  s.id = VXMSwatch::newId();
  s.name = std::move(name);
  s.c = c, s.m = m, s.y = y, s.k = k;
  s.hex = defaultsConverted(c, m, y, k);
  return s;
}

// The hex is stored as given; "none" makes the none swatch.
VXMSwatch defaultsRGB(std::string name, std::string hex) {
  VXMSwatch s;
  s.id = VXMSwatch::newId();
  s.name = std::move(name);
  s.hex = std::move(hex);
  return s;
}

// True for none and gradient swatches without all four values too, so callers that mean RGB
// colours exclude those themselves.
bool defaultsLacksCMYK(const VXMSwatch& s) { return !s.isProcess(); }
bool defaultsPlain(const VXMSwatch& s) { return !s.isTint(); }

char defaultsFold(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Equal but for the case of ASCII letters; nothing is copied.
bool defaultsIEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return defaultsFold(x) == defaultsFold(y); });
}

// Stable order by a comes-before rule; ties keep the earlier position.
template <class Less>
std::vector<VXMSwatch> defaultsStableSorted(const std::vector<VXMSwatch>& list, Less less) {
  // Positions are sorted instead of swatches, so each swatch, with its strings and gradient, is
  // copied just once, at the end.
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(list[a], list[b]); });
  std::vector<VXMSwatch> out;
  out.reserve(list.size());
  for (size_t i : order) out.push_back(list[i]);
  return out;
}

}  // namespace

// The base comes first and its tints follow in the order of `percents`, each pointing at base.id.
// The base must therefore already have its final id.
std::vector<VXMSwatch> VXMSwatchesVM::tintFamily(const VXMSwatch& base, const std::vector<double>& percents) {
  std::vector<VXMSwatch> out{base};
  for (double p : percents) {
    VXMSwatch t;
    t.id = VXMSwatch::newId();
    // Set before the name and the refresh, which both read it; refreshTint does nothing without
    // it.
    t.tintPercent = std::isnan(p) ? 0 : std::clamp(p, 0.0, 100.0);
    t.name = VXMSwatch::tintName(base.name, *t.tintPercent);
    t.parentId = base.id;
    t.hex = base.hex;
    t.refreshTint(base);
    out.push_back(std::move(t));
  }
  return out;
}

// Each call makes new ids, so ids and parent links only match within one returned list. The RGB
// and the process "Red", "Green" and "Blue" share their names and are told apart by their colour
// model.
std::vector<VXMSwatch> VXMSwatchesVM::defaultSwatches() {
  std::vector<VXMSwatch> out;
  auto add = [&out](std::vector<VXMSwatch> family) {
    for (VXMSwatch& s : family) out.push_back(std::move(s));
  };
  // Full strength is missing here because the base itself stands for 100 percent.
  const std::vector<double> quarters{75, 50, 25};
  add({defaultsRGB("[None]", "none")});
  add({defaultsProcess("[Registration]", 100, 100, 100, 100)});
  add({defaultsProcess("White", 0, 0, 0, 0)});
  add(tintFamily(defaultsProcess("Black", 0, 0, 0, 100), {80, 60, 40, 20}));
  add({defaultsProcess("Cyan", 100, 0, 0, 0)});
  add({defaultsProcess("Magenta", 0, 100, 0, 0)});
  add(tintFamily(defaultsProcess("Yellow", 0, 0, 100, 0), quarters));
  add({defaultsRGB("Red", "#FF0000")});
  add({defaultsRGB("Green", "#00FF00")});
  add({defaultsRGB("Blue", "#0000FF")});
  add(tintFamily(defaultsProcess("Red", 0, 100, 100, 0), quarters));
  add(tintFamily(defaultsProcess("Green", 80, 0, 100, 0), quarters));
  add(tintFamily(defaultsProcess("Blue", 100, 50, 0, 0), quarters));
  add(tintFamily(defaultsProcess("Orange", 0, 50, 100, 0), quarters));
  add(tintFamily(defaultsProcess("Violet", 50, 90, 0, 0), quarters));
  add(tintFamily(defaultsProcess("Azure", 80, 0, 0, 0), quarters));
  return out;
}

// Decides whether library swatch `e` already fills the place of default `d`. The none and colour
// model tests come first, so an RGB "Red" never stands for the process "Red".
bool VXMSwatchesVM::isSameSwatch(const VXMSwatch& e, const VXMSwatch& d) {
  if (e.isGradient()) return false;
  if (d.isNone()) return e.isNone();
  if (e.isNone()) return false;
  if (e.isProcess() != d.isProcess()) return false;
  // Only the name decides for a tint, and `e` need not be one itself: a plain process swatch
  // called "black 80%" stands for the default tint "Black 80%".
  if (d.isTint()) return VXMSwatch::tintKey(e.name) == VXMSwatch::tintKey(d.name);
  if (e.isTint()) return false;
  // Either is enough: a default the user recoloured is still known by its name, and a renamed one
  // by its hex.
  if (defaultsIEquals(e.name, d.name)) return true;
  return defaultsIEquals(e.hex, d.hex);
}

// The order of the steps matters: names restored in the first count as taken in the second, and
// the third regenerates only names that did not become a primary's.
std::vector<VXMSwatch> VXMSwatchesVM::migrateLegacySwatches(std::vector<VXMSwatch> list) {
  // 1. Legacy names of the RGB primaries.
  for (VXMSwatch& s : list) {
    if (!defaultsLacksCMYK(s) || s.isGradient()) continue;
    if (s.name == "RGB Red") s.name = "Red";
    else if (s.name == "RGB Green") s.name = "Green";
    else if (s.name == "RGB Blue") s.name = "Blue";
  }
  // 2. Names of pure primaries.
  std::set<std::string> taken;
  // Only plain swatches without full CMYK values block a name, so a process "Red" does not keep
  // the RGB red from being called "Red".
  for (const VXMSwatch& s : list)
    if (defaultsPlain(s) && defaultsLacksCMYK(s)) taken.insert(defaultsLower(s.name));
  for (VXMSwatch& s : list) {
    if (!defaultsLacksCMYK(s) || !defaultsPlain(s) || s.isNone() || s.isGradient()) continue;
    const std::string hex = defaultsUpper(s.hex);
    const char* primary = hex == "#FF0000" ? "Red" : hex == "#00FF00" ? "Green" : hex == "#0000FF" ? "Blue" : nullptr;
    // The name goes to the first swatch that qualifies. A second "#FF0000" finds "red" taken and
    // keeps its own name at this step.
    if (!primary || taken.count(defaultsLower(primary))) continue;
    const std::string trimmed = defaultsTrim(s.name);
    // hasAutoName covers the hex with its "#"; the last test adds the bare form, such as "ff0000".
    if (trimmed.empty() || s.hasAutoName() || defaultsIEquals(trimmed, hex.substr(1))) {
      s.name = primary;
      taken.insert(defaultsLower(primary));
    }
  }
  // 3. Generated names in the current form.
  for (VXMSwatch& s : list)
    if (s.hasAutoName() && s.name != s.autoName()) s.name = s.autoName();
  // 4. Stray registration swatches nothing is a tint of.
  std::set<std::string> parents;
  // Collected before the removal, so a registration swatch that still has tints stays and their
  // parent links keep a target.
  for (const VXMSwatch& s : list)
    if (s.parentId) parents.insert(*s.parentId);
  // isProcess() has to come before the comparisons, which read the four values without checking
  // them.
  std::erase_if(list, [&](const VXMSwatch& s) {
    return defaultsIEquals(s.name, "Register") && defaultsPlain(s) && s.isProcess() && *s.c == 100 &&
           *s.m == 100 && *s.y == 100 && *s.k == 100 && !parents.count(s.id);
  });
  return list;
}

// Folds plain library swatches that repeat the same default into the first of them and hands their
// tints over to it. One default is handled at a time, and since the list is rebuilt after each
// fold, the positions are gathered afresh for every default.
std::vector<VXMSwatch> VXMSwatchesVM::mergeDuplicateDefaults(std::vector<VXMSwatch> list) {
  for (const VXMSwatch& d : defaultSwatches()) {
    if (d.isTint()) continue;
    std::vector<size_t> matches;
    for (size_t i = 0; i < list.size(); ++i) {
      const VXMSwatch& s = list[i];
      // A swatch past this test has the same colour model as the default, so the values read below
      // are present on both sides.
      if (s.isGradient() || !defaultsPlain(s) || s.isNone() != d.isNone() || s.isProcess() != d.isProcess() ||
          !defaultsIEquals(s.name, d.name))
        continue;
      if (!d.isNone()) {
        // The percentages must be equal exactly: a "Cyan" with 99 instead of 100 is the user's own
        // colour and is not folded.
        if (d.isProcess() ? !(*s.c == *d.c && *s.m == *d.m && *s.y == *d.y && *s.k == *d.k)
                          : !defaultsIEquals(s.hex, d.hex))
          continue;
      }
      matches.push_back(i);
    }
    if (matches.size() < 2) continue;
    // Copied, not referenced, because the swatches are moved out of the list further down.
    const std::string keeper = list[matches[0]].id;
    std::set<std::string> repeats;
    for (size_t j = 1; j < matches.size(); ++j) repeats.insert(list[matches[j]].id);
    std::set<size_t> drop;
    for (size_t j = 1; j < matches.size(); ++j) drop.insert(matches[j]);
    for (size_t i = 0; i < list.size(); ++i) {
      VXMSwatch& f = list[i];
      if (!f.parentId || !repeats.count(*f.parentId)) continue;
      // Links changed earlier in this loop count too. If repeats B and C each have a 50 percent
      // tint and keeper A has none, B's tint moves to A, and C's then finds it as a twin and is
      // dropped.
      const bool twin = std::any_of(list.begin(), list.end(), [&](const VXMSwatch& o) {
        return o.id != f.id && o.parentId && *o.parentId == keeper && o.tintPercent == f.tintPercent;
      });
      if (twin)
        drop.insert(i);
      else
        f.parentId = keeper;
    }
    // Dropping waits until here so that the positions in `drop` stay valid through the loop above.
    std::vector<VXMSwatch> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (!drop.count(i)) kept.push_back(std::move(list[i]));
    list = std::move(kept);
  }
  return list;
}

// Answers the missing defaults followed by the whole cleaned library. A default is missing when
// neither a library swatch stands for it nor a tomb says it was deleted.
std::vector<VXMSwatch> VXMSwatchesVM::seedDefaultSwatches(const std::vector<VXMSwatch>& library,
                                                          const std::set<std::string>& tombs) {
  // Migration runs first because it can give two swatches the same default name, which merging
  // then folds.
  const std::vector<VXMSwatch> L = mergeDuplicateDefaults(migrateLegacySwatches(library));
  // Made once and kept for the whole method: a second call would give other ids, and the
  // comparisons by id below would all fail.
  const std::vector<VXMSwatch> D = defaultSwatches();
  std::set<std::string> tombedIds;
  if (!tombs.empty())
    for (const VXMSwatch& d : D)
      if (d.isTombed(tombs)) tombedIds.insert(d.id);
  // The tint keys of the library, made once: every tint default is matched
  // against all of them.
  // (A key is never empty: it holds "|".)
  std::vector<std::string> tintKeys(L.size());
  // Gives the same answer as isSameSwatch, whose tint rules are repeated here only to reuse the
  // stored keys, so a change to one has to be made in both. The pointer leads into `L`, which does
  // not change afterwards.
  auto standsFor = [&](const VXMSwatch& d) -> const VXMSwatch* {
    if (d.isTint() && !d.isNone()) {
      const std::string key = VXMSwatch::tintKey(d.name);
      for (size_t i = 0; i < L.size(); ++i) {
        const VXMSwatch& e = L[i];
        if (e.isGradient() || e.isNone() || e.isProcess() != d.isProcess()) continue;
        // An empty string marks a key not yet made, so only swatches that are actually compared
        // pay for one.
        if (tintKeys[i].empty()) tintKeys[i] = VXMSwatch::tintKey(e.name);
        if (tintKeys[i] == key) return &e;
      }
      return nullptr;
    }
    for (const VXMSwatch& e : L)
      if (isSameSwatch(e, d)) return &e;
    return nullptr;
  };
  std::vector<VXMSwatch> A;
  for (const VXMSwatch& d : D) {
    // A tint is also left out when its base is tombed: deleting "Orange" keeps its 75, 50 and 25
    // percent tints from coming back without it.
    if (tombedIds.count(d.id) || (d.parentId && tombedIds.count(*d.parentId)) || standsFor(d)) continue;
    A.push_back(d);
  }
  for (VXMSwatch& a : A) {
    if (!a.parentId) continue;
    auto p = std::find_if(D.begin(), D.end(), [&](const VXMSwatch& d) { return d.id == *a.parentId; });
    if (p == D.end()) continue;
    // When the library holds the base, the added tint is linked to that swatch's id. With a
    // library "Black" but no tints of it, the four added ones point to the library's "Black".
    // Their colours stay those computed from the default base.
    if (const VXMSwatch* e = standsFor(*p)) {
      a.parentId = e->id;
    } else if (std::none_of(A.begin(), A.end(), [&](const VXMSwatch& o) { return o.id == *a.parentId; })) {
      // Both fields go together, leaving a plain colour with the hex and CMYK values it has.
      a.parentId.reset();
      a.tintPercent.reset();
    }
  }
  A.insert(A.end(), L.begin(), L.end());
  return A;
}

// Answers the base colours of the document's colour mode, then one spot swatch for each remaining
// ink. The ids are built from the names, not at random, so the same input gives the same ids on
// every call. If the ink text cannot be read, the base colours are still answered.
std::vector<VXMSwatch> VXMSwatchesVM::pdfInkSwatches(const std::string& inksJSON, const std::string& colorMode) {
  std::vector<VXMSwatch> out;
  std::set<std::string> skip;
  if (colorMode == "rgb") {
    const std::pair<const char*, const char*> bases[] = {{"Red", "#FF0000"},     {"Green", "#00FF00"},
                                                         {"Blue", "#0000FF"},    {"Cyan", "#00FFFF"},
                                                         {"Magenta", "#FF00FF"}, {"Yellow", "#FFFF00"},
                                                         {"Black", "#000000"},   {"White", "#FFFFFF"}};
    for (const auto& [name, hex] : bases) {
      VXMSwatch s = defaultsRGB(name, hex);
      // Replaces the random id defaultsRGB gave, as the process branch does with its own prefix.
      s.id = "pdfrgb:" + defaultsLower(name);
      out.push_back(std::move(s));
    }
  } else {
    const std::tuple<const char*, double, double, double, double> bases[] = {
        {"Cyan", 100, 0, 0, 0}, {"Magenta", 0, 100, 0, 0}, {"Yellow", 0, 0, 100, 0}, {"Black", 0, 0, 0, 100}};
    for (const auto& [name, c, m, y, k] : bases) {
      VXMSwatch s = defaultsProcess(name, c, m, y, k);
      s.id = "pdfprocess:" + defaultsLower(name);
      out.push_back(std::move(s));
      // Keeps the four process inks from appearing a second time among the spot swatches. The
      // match is exact, so an ink named "cyan" is kept. In the rgb mode nothing is skipped, and an
      // ink "Cyan" then stands beside the RGB one.
      skip.insert(name);
    }
  }
  // Every row must carry its seven keys with their types; one bad row makes
  // the whole text unreadable.
  const nlohmann::json rows = nlohmann::json::parse(inksJSON, nullptr, false);
  if (rows.is_discarded() || !rows.is_array()) return out;
  // Held apart until every row has passed, so a bad third row does not leave the first two inks in
  // the result.
  std::vector<VXMSwatch> inks;
  for (const nlohmann::json& row : rows) {
    if (!row.is_object()) return out;
    auto has = [&row](const char* key, auto test) {
      auto it = row.find(key);
      return it != row.end() && test(*it);
    };
    auto isBool = [](const nlohmann::json& v) { return v.is_boolean(); };
    auto isArray = [](const nlohmann::json& v) {
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const nlohmann::json& n) { return n.is_number(); });
    };
    // These tests must come before the row is read: the row is const, and asking a const JSON
    // object for a missing key with [] is undefined. The array test checks only the element type,
    // so any length passes, even an empty one.
    if (!has("name", [](const nlohmann::json& v) { return v.is_string(); }) || !has("process", isBool) ||
        !has("minted", isBool) || !has("deviceN", isBool) ||
        !has("space", [](const nlohmann::json& v) { return v.is_string(); }) || !has("hasTint", isBool) ||
        !has("rgb", isArray))
      return out;
    const std::string name = row["name"].get<std::string>();
    if (skip.count(name)) continue;
    VXMSwatch s;
    s.id = "pdfink:" + name;
    s.name = name;
    // Stays black unless the row gives exactly three components; an ink with "rgb" of [] or [0.5]
    // is still listed, as "#000000".
    s.hex = "#000000";
    const nlohmann::json& rgb = row["rgb"];
    if (rgb.size() == 3)
      s.hex = hexStringFromRGB(defaultsClamp(rgb[0].get<double>()), defaultsClamp(rgb[1].get<double>()),
                               defaultsClamp(rgb[2].get<double>()));
    s.isSpot = true;
    inks.push_back(std::move(s));
  }
  out.insert(out.end(), inks.begin(), inks.end());
  return out;
}

std::vector<VXMSwatch> VXMSwatchesVM::sortedByKind(const std::vector<VXMSwatch>& list) {
  // None, process, RGB, then gradients. The gradient test comes before the process test, so a
  // gradient goes last whatever CMYK values it carries.
  auto rank = [](const VXMSwatch& s) { return s.isNone() ? 0 : s.isGradient() ? 3 : !s.isProcess() ? 2 : 1; };
  return defaultsStableSorted(list, [&](const VXMSwatch& a, const VXMSwatch& b) { return rank(a) < rank(b); });
}

std::vector<VXMSwatch> VXMSwatchesVM::sortedByName(const std::vector<VXMSwatch>& list) {
  // Taken from the program's global locale, so the order of accented letters depends on which
  // locale is set.
  const std::collate<char>& collate = std::use_facet<std::collate<char>>(std::locale());
  return defaultsStableSorted(list, [&](const VXMSwatch& a, const VXMSwatch& b) {
    const std::string x = defaultsLower(a.name), y = defaultsLower(b.name);
    return collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size()) < 0;
  });
}

// Puts the none swatch first, then the colours by hue and, within one hue, from dark to light, and
// last the greys from dark to light. Gradient swatches are placed by their hex like the others.
std::vector<VXMSwatch> VXMSwatchesVM::sortedByColor(const std::vector<VXMSwatch>& list) {
  struct Key {
    int group = 0;
    double first = 0, second = 0;
  };
  auto key = [](const VXMSwatch& s) {
    if (s.isNone()) return Key{0, 0, 0};
    const VXMColorValue c = rgbFromHex(s.hex);
    const double v = std::max({c.r, c.g, c.b});
    const double chroma = v - std::min({c.r, c.g, c.b});
    // Black is tested first, as the ratio would divide by zero. Below 2 percent saturation the hue
    // means little: "#FAFAFF" has 5/255, about 0.0196, and counts as grey, while "#F9F9FF" has
    // 6/255, about 0.0235, and gets a hue.
    if (v == 0 || chroma / v < 0.02) return Key{2, v, 0};
    double h;
    // Exact comparison works because `v` is a copy of one of the channels. On a tie red wins over
    // green and green over blue.
    if (v == c.r) h = std::fmod((c.g - c.b) / chroma, 6.0);
    else if (v == c.g) h = (c.b - c.r) / chroma + 2;
    else h = (c.r - c.g) / chroma + 4;
    h *= 60;
    // Reds leaning to blue come out negative: "#FF0080" gives about -30 degrees and becomes about
    // 330, after the blues instead of before pure red.
    if (h < 0) h += 360;
    return Key{1, h, v};
  };
  return defaultsStableSorted(list, [&](const VXMSwatch& a, const VXMSwatch& b) {
    const Key x = key(a), y = key(b);
    if (x.group != y.group) return x.group < y.group;
    if (x.first != y.first) return x.first < y.first;
    return x.second < y.second;
  });
}
