/*
 * Builds the pattern catalogue and turns its presets into SVG elements or preview paths. all()
 * creates the presets on first use, and the id index holds pointers into that vector, so lookups
 * return pointers that stay valid while the catalogue lives. tileElements resolves an ink's tone
 * and shape into text attributes, and previewPath separately parses path data into line segments.
 * Attribute values are left unescaped by tileElements; xmlEscaped is there for whoever writes them
 * into XML.
 */
#include "palettes/patterns/pattern_fills.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "scene/geometry/numfmt.h"

namespace VXMPatternFills {

std::string_view rawValue(Group g) {
  switch (g) {
    case Group::circles: return "circles";
    case Group::dots: return "dots";
    case Group::stripes: return "stripes";
    case Group::other: return "other";
  }
  // Reached just for a value outside the enumerators, which a cast could produce.
  return "other";
}

std::optional<Group> groupFromRaw(std::string_view raw) {
  for (Group g : kGroups)
    if (rawValue(g) == raw) return g;
  return std::nullopt;
}

std::string_view title(Group g) {
  switch (g) {
    case Group::circles: return "Circles";
    case Group::dots: return "Dots";
    case Group::stripes: return "Stripes";
    case Group::other: return "Textures";
  }
  return "Textures";
}

namespace {

// The long stroke crosses a 10 unit tile from corner to corner. The two short ones pass through
// the other corners, (0,0) and (10,10), filling in the parts of the neighbouring tiles' stripes
// that spill over there.
constexpr const char* kPatternFillsDiagonal = "M-1,1 l2,-2 M0,10 l10,-10 M9,11 l2,-2";

std::vector<Preset> pattern_fills_build() {
  std::vector<Preset> out;
  // Nine circles, six diagonals, nine each of dots, horizontal and vertical stripes, and seven
  // textures make 49.
  out.reserve(49);
  const auto n = [](int i) { return std::to_string(i); };
  // Radius and centre grow together, so the circle keeps touching the tile's top and left edges:
  // number 1 has radius 1 at (1,1), and number 9 has radius 5 at (5,5), filling the tile's width.
  for (int i = 1; i <= 9; ++i)
    out.push_back({"circles-" + n(i), "Circles " + n(i), Group::circles, 10,
                   {{Circle{(i + 1) / 2.0, (i + 1) / 2.0, (i + 1) / 2.0}, InkTone{}}}});
  for (int i = 1; i <= 3; ++i)
    out.push_back({"diagonal-stripe-" + n(i), "Diagonal Stripe " + n(i), Group::stripes, 10,
                   {{Stroke{kPatternFillsDiagonal, double(i)}, InkTone{}}}});
  // The heavier diagonals are inverted: the tile is filled with ink and a paper stripe is painted
  // over it. The stripe narrows from 3 to 1 as i goes from 4 to 6, so the ink keeps gaining area.
  // The rectangle must come first or it would cover the stripe.
  for (int i = 4; i <= 6; ++i)
    out.push_back({"diagonal-stripe-" + n(i), "Diagonal Stripe " + n(i), Group::stripes, 10,
                   {{Rect{0, 0, 10, 10}, InkTone{}}, {Stroke{kPatternFillsDiagonal, double(7 - i)}, PaperTone{}}}});
  for (int i = 1; i <= 9; ++i)
    out.push_back({"dots-" + n(i), "Dots " + n(i), Group::dots, 10, {{Rect{0, 0, double(i), double(i)}, InkTone{}}}});
  for (int i = 1; i <= 9; ++i)
    out.push_back({"horizontal-stripe-" + n(i), "Horizontal Stripe " + n(i), Group::stripes, 10,
                   {{Rect{0, 0, 10, double(i)}, InkTone{}}}});
  for (int i = 1; i <= 9; ++i)
    out.push_back({"vertical-stripe-" + n(i), "Vertical Stripe " + n(i), Group::stripes, 10,
                   {{Rect{0, 0, double(i), 10}, InkTone{}}}});
  out.push_back({"crosshatch", "Crosshatch (light)", Group::other, 8,
                 {{Stroke{"M0 0L8 8ZM8 0L0 8Z", 0.5}, Shade{0.3333}}}});
  out.push_back({"houndstooth", "Houndstooth", Group::other, 10,
                 {{FillStroke{"M0 0L4 4", 1}, Shade{0.3333}},
                  {FillStroke{"M2.5 0L5 2.5L5 5L9 9L5 5L10 5L10 0", 1}, Shade{0.3333}},
                  {FillStroke{"M5 10L5 7.5L7.5 10", 1}, Shade{0.3333}}}});
  out.push_back({"lightstripe", "Light Stripe", Group::other, 5,
                 {{Stroke{"M0 5L5 0ZM6 4L4 6ZM-1 1L1 -1Z", 1}, Shade{0.4667}}}});
  out.push_back({"smalldot", "Small Dot", Group::other, 5, {{Rect{0, 0, 1, 1}, Shade{0.2}}}});
  out.push_back({"subtle-patch", "Subtle Patch", Group::other, 5, {{Rect{2, 2, 1, 1}, InkTone{}}}});
  out.push_back({"verticalstripe", "Vertical Stripe (thin)", Group::other, 6, {{Rect{3, 0, 1, 6}, Shade{0.2}}}});
  // The translucent rectangles overlap on purpose of the shading: rows 1 to 3 of the first square
  // get both layers, about 0.236 opacity in total, while its top row stays at 0.098.
  out.push_back({"whitecarbon", "White Carbon", Group::other, 6,
                 {{Rect{0, 0, 3, 3}, Shade{0.098}},
                  {Rect{0, 1, 3, 2}, Shade{0.1529}},
                  {Rect{3, 3, 3, 3}, Shade{0.098}},
                  {Rect{3, 4, 3, 2}, Shade{0.1529}}}});
  return out;
}

const std::map<std::string, const Preset*, std::less<>>& pattern_fills_index() {
  // Calling all() in the initialiser builds the catalogue first, and that vector is not changed
  // afterwards, so the stored addresses hold. std::less<> lets find take a string_view without
  // building a string.
  static const std::map<std::string, const Preset*, std::less<>> index = [] {
    std::map<std::string, const Preset*, std::less<>> m;
    for (const Preset& p : all()) m.emplace(p.id, &p);
    return m;
  }();
  return index;
}

std::string pattern_fills_num(double v) { return svgscene::fmt_g6(v); }

}  // namespace

const std::vector<Preset>& all() {
  static const std::vector<Preset> catalogue = pattern_fills_build();
  return catalogue;
}

const Preset* byID(std::string_view id) {
  const auto& index = pattern_fills_index();
  const auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

const Preset* fromTileType(std::string_view type) {
  // substr(0, 3) accepts texts shorter than the prefix, so they simply fail the comparison.
  // "pf:dots-3" looks up "dots-3"; a bare "pf:" looks up an empty id and finds nothing.
  if (type.substr(0, 3) != "pf:") return nullptr;
  return byID(type.substr(3));
}

std::vector<const Preset*> presets(Group g) {
  std::vector<const Preset*> out;
  for (const Preset& p : all())
    if (p.group == g) out.push_back(&p);
  return out;
}

std::vector<TileElement> tileElements(const Preset& preset, std::string_view color, std::string_view paper,
                                      std::string_view background) {
  const std::string ink = color.empty() ? std::string("#000000") : std::string(color);
  const std::string paperColour = paper.empty() ? std::string("#ffffff") : std::string(paper);
  std::vector<TileElement> out;
  if (!background.empty() && background != "none") {
    const std::string side = pattern_fills_num(preset.tile);
    out.push_back({"rect", {{"x", "0"}, {"y", "0"}, {"width", side}, {"height", side}, {"fill", std::string(background)}}});
  }
  for (const Ink& i : preset.ink) {
    std::string colour = ink;
    double opacity = 1;
    if (const auto* shade = std::get_if<Shade>(&i.tone)) {
      // NaN becomes 0 explicitly, since it would pass through clamp and then fail the opacity < 1
      // test, painting the ink opaque.
      opacity = std::isnan(shade->opacity) ? 0 : std::clamp(shade->opacity, 0.0, 1.0);
    } else if (std::holds_alternative<PaperTone>(i.tone)) {
      colour = paperColour;
    }
    // Opacity attributes are written just for translucent inks; leaving them out means fully
    // opaque in SVG.
    const bool translucent = opacity < 1;
    const std::string alpha = pattern_fills_num(opacity);
    TileElement e;
    if (const auto* r = std::get_if<Rect>(&i.kind)) {
      e = {"rect",
           {{"x", pattern_fills_num(r->x)},
            {"y", pattern_fills_num(r->y)},
            {"width", pattern_fills_num(r->w)},
            {"height", pattern_fills_num(r->h)},
            {"fill", colour}}};
      if (translucent) e.attributes.emplace_back("fill-opacity", alpha);
    } else if (const auto* c = std::get_if<Circle>(&i.kind)) {
      e = {"circle",
           {{"cx", pattern_fills_num(c->cx)},
            {"cy", pattern_fills_num(c->cy)},
            {"r", pattern_fills_num(c->r)},
            {"fill", colour}}};
      if (translucent) e.attributes.emplace_back("fill-opacity", alpha);
    } else if (const auto* s = std::get_if<Stroke>(&i.kind)) {
      e = {"path", {{"d", s->d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", pattern_fills_num(s->width)}}};
      if (translucent) e.attributes.emplace_back("stroke-opacity", alpha);
    } else if (const auto* f = std::get_if<FillStroke>(&i.kind)) {
      e = {"path", {{"d", f->d}, {"fill", colour}, {"stroke", colour}, {"stroke-width", pattern_fills_num(f->width)}}};
      // Fill and stroke have separate opacities in SVG, so a shape with both needs both attributes
      // to be translucent throughout.
      if (translucent) {
        e.attributes.emplace_back("fill-opacity", alpha);
        e.attributes.emplace_back("stroke-opacity", alpha);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

gfx::Path previewPath(std::string_view d) {
  gfx::Path path;
  gfx::Point current{0, 0}, start{0, 0};
  bool opened = false;
  char command = 0;
  std::vector<double> numbers;

  // Runs the pending command on the numbers gathered since its letter, then empties the list.
  // Numbers gathered before the first letter, or after a letter not handled here, are discarded by
  // that clearing.
  const auto apply = [&] {
    const bool rel = command >= 'a' && command <= 'z';
    const char upper = char(std::toupper(static_cast<unsigned char>(command)));
    if (upper == 'M' || upper == 'L') {
      // Stepping in pairs drops an odd number at the end. Pairs after the first one of an M draw
      // lines, as SVG specifies: "M0 0 5 5" moves to (0,0) and draws to (5,5).
      for (size_t k = 0; k + 1 < numbers.size(); k += 2) {
        gfx::Point p{numbers[k], numbers[k + 1]};
        // Relative pairs start from the point just reached: after "M-1,1", "l2,-2" ends at (1,-1).
        if (rel) p = {current.x + p.x, current.y + p.y};
        if (upper == 'M' && k == 0) {
          path.moveTo(p);
          start = p;
          opened = true;
        } else {
          path.lineTo(p);
        }
        current = p;
      }
    } else if (upper == 'H' || upper == 'V') {
      for (double v : numbers) {
        if (upper == 'H') current.x = rel ? current.x + v : v;
        else current.y = rel ? current.y + v : v;
        path.lineTo(current);
      }
    }
    numbers.clear();
  };

  size_t i = 0;
  while (i < d.size()) {
    const char ch = d[i];
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      // A letter ends the previous command's numbers, so that command is drawn before the new
      // letter replaces it.
      apply();
      command = ch;
      // Closing acts at once, as Z takes no numbers, and returns the current point to the
      // subpath's start, from which a following relative command counts.
      if ((ch == 'Z' || ch == 'z') && opened) {
        path.close();
        current = start;
      }
      ++i;
      continue;
    }
    if (ch == ' ' || ch == ',' || ch == '\n' || ch == '\t') {
      ++i;
      continue;
    }
    size_t j = i;
    // A sign is accepted just at the start of a number, so "10-5" reads as 10 and then -5 without
    // a separator.
    if (d[j] == '-' || d[j] == '+') ++j;
    while (j < d.size() && (std::isdigit(static_cast<unsigned char>(d[j])) || d[j] == '.')) ++j;
    // from_chars takes no leading "+"; the sign is read by hand.
    const size_t digits = (d[i] == '-' || d[i] == '+') ? i + 1 : i;
    double value = 0;
    const char* first = d.data() + digits;
    const char* last = d.data() + j;
    const auto parsed = std::from_chars(first, last, value, std::chars_format::fixed);
    // The text must contain something after the sign and be consumed in full. Otherwise one
    // character is skipped, which guarantees that the loop moves on.
    if (j > digits && parsed.ec == std::errc() && parsed.ptr == last) {
      numbers.push_back(d[i] == '-' ? -value : value);
      i = j;
    } else {
      i += 1;
    }
  }
  // No letter follows the last command, so its numbers are still pending; without this call "M0
  // 0L4 4" would lose its line.
  apply();
  return path;
}

std::string xmlEscaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A single pass over the input, so inserted entities are not escaped again, but ones already
  // present are: "&lt;" becomes "&amp;lt;". Bytes of multi-byte UTF-8 characters match no case and
  // are copied through.
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace VXMPatternFills
