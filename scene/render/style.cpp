#include "scene/render/style.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scene/core/prepare.h"
#include "scene/core/text_scan.h"
#include "scene/paint/color_values.h"

namespace svgscene {

namespace {

bool is_space6(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// strtod on a bounded view: copies into a small buffer first.
bool read_double(std::string_view s, double& out, size_t* used = nullptr) {
  char buf[128];
  size_t n = std::min(s.size(), sizeof(buf) - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  if (end == buf) return false;
  out = v;
  if (used) *used = static_cast<size_t>(end - buf);
  return true;
}

long round_half_away(double v) { return std::lround(v); }

std::string strip_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

struct StretchRow {
  const char* name;
  int cls;
  double pct;
};
constexpr StretchRow kStretch[] = {
    {"ultra-condensed", 1, 50},   {"extra-condensed", 2, 62.5}, {"condensed", 3, 75},
    {"semi-condensed", 4, 87.5},  {"normal", 5, 100},           {"semi-expanded", 6, 112.5},
    {"expanded", 7, 125},         {"extra-expanded", 8, 150},   {"ultra-expanded", 9, 200},
};

void apply_paint(const PaintSpec& p, const Style& s, bool& none, std::string& ref, uint32_t& color, bool& fallback,
                 bool& current) {
  none = p.none;
  ref.clear();
  fallback = false;
  current = p.currentColor && !p.none;
  if (p.none) return;
  if (!p.ref.empty()) {
    ref = p.ref;
    if (p.hasColor) color = p.color;
    else if (p.currentColor) color = s.color;
    fallback = p.hasColor || p.currentColor;
  } else if (p.currentColor) {
    color = s.color;
  } else if (p.hasColor) {
    color = p.color;
  }
}

// The marker a marker property names: empty for none, nothing for a value
// that is neither none nor a reference (which leaves the inherited marker).
std::optional<std::string> marker_ref(std::string_view v) {
  PaintSpec p = parse_paint(v);
  if (p.none) return std::string();
  if (p.ref.empty()) return std::nullopt;
  return p.ref;
}

}  // namespace

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space6(s[b])) ++b;
  while (e > b && is_space6(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double parse_number_or(std::string_view s, double def) {
  double v;
  return read_double(s, v) ? v : def;
}

double parse_opacity(std::string_view s, double def) {
  std::string t = trim(s);
  const bool percent = ends_with(t, "%");
  if (percent) t.pop_back();
  double v;
  size_t used = 0;
  if (t.empty() || !read_double(t, v, &used) || used != t.size() || !std::isfinite(v)) return def;
  return std::clamp(percent ? v / 100 : v, 0.0, 1.0);
}

double parse_number_or_percent(std::string_view s, double def) {
  std::string t = trim(s);
  if (t.empty()) return def;
  double v = parse_number_or(t, def);
  if (ends_with(t, "%")) v /= 100;
  return v;
}

double parse_length(std::string_view s, double fontSize) {
  std::string t = strip_lower(s);
  if (t.empty() || ends_with(t, "%")) return 0;
  double v;
  if (read_length(t, LengthAxis::X, LengthBasis{0, 0, fontSize}, v)) return v;
  return parse_number_or(t, 0);
}

namespace {

// Reads the numbers of a list; strict stops at the first thing that is not
// one (answering false), otherwise it is skipped.
bool scan_number_list(std::string_view s, std::vector<double>& out, bool strict) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_space6(c) || c == ',') {
      ++i;
      continue;
    }
    double v;
    size_t used = 0;
    if (read_double(s.substr(i), v, &used) && used > 0) {
      out.push_back(v);
      i += used;
      // A number must end at a separator (or where the next sign starts one).
      if (strict && i < s.size() && !is_space6(s[i]) && s[i] != ',' && s[i] != '-' && s[i] != '+' &&
          s[i] != '.')
        return false;
    } else if (strict) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

}  // namespace

std::vector<double> parse_number_list(std::string_view s) {
  std::vector<double> out;
  scan_number_list(s, out, false);
  return out;
}

bool read_number_list(std::string_view s, std::vector<double>& out) { return scan_number_list(s, out, true); }

bool read_length_list(std::string_view s, LengthAxis axis, const LengthBasis& basis, std::vector<double>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (is_space6(s[i]) || s[i] == ',')) ++i;
    const size_t b = i;
    while (i < s.size() && !is_space6(s[i]) && s[i] != ',') ++i;
    if (i == b) break;
    double v;
    if (!read_length(s.substr(b, i - b), axis, basis, v)) return false;
    out.push_back(v);
  }
  return true;
}

namespace {

// A property name as its CSS escapes spell it ("f\\69 ll" is "fill"): a
// backslash before one to six hexadecimal digits (and one blank after them)
// stands for that character, before any other character for itself.
std::string unescape_css_name(std::string_view in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const size_t e = in[i] == '\\' ? read_css_escape(in, i, out) : i;
    if (e == i) {
      out += in[i++];
    } else {
      i = e;
    }
  }
  return out;
}

bool apply_font_shorthand(std::string_view value, double parentSize, int parentWeight, Style& s,
                          const LengthBasis& viewport = {});

// The properties the font shorthand sets, each to its initial value when
// the shorthand does not name it.
constexpr std::string_view kFontShorthandParts[] = {
    "font-style",   "font-variant", "font-variant-caps",       "font-weight", "font-stretch",
    "font-size",    "font-family",  "font-variation-settings", "font-kerning"};

bool sets_by_font_shorthand(std::string_view name) {
  return std::find(std::begin(kFontShorthandParts), std::end(kFontShorthandParts), name) !=
         std::end(kFontShorthandParts);
}

// Gives the element the parent's value of one of the font shorthand's
// properties.
void take_parent_font_part(std::string_view name, const Style& parent, Style& s) {
  if (name == "font-size") s.fontSize = parent.fontSize;
  else if (name == "font-family") s.fontFamily = parent.fontFamily;
  else if (name == "font-weight") s.fontWeight = parent.fontWeight;
  else if (name == "font-style") s.fontStyle = parent.fontStyle;
  else if (name == "font-variation-settings") s.fontVariations = parent.fontVariations;
  else if (name == "font-kerning") s.kerning = parent.kerning;
  else if (name == "font-stretch") {
    s.fontStretch = parent.fontStretch;
    s.fontStretchPercent = parent.fontStretchPercent;
  } else if (name == "font-variant" || name == "font-variant-caps") {
    s.smallCaps = parent.smallCaps;
    s.allSmallCaps = parent.allSmallCaps;
    if (name == "font-variant") s.fontFeatures = parent.fontFeatures;
  }
}
}  // namespace

StyleDecls parse_style_declarations(std::string_view input) {
  StyleDecls out;
  out.max_load_factor(1.0f);
  // CSS comments are no part of a declaration (an unclosed one runs to the end).
  std::string uncommented;
  std::string_view text = input;
  if (input.find("/*") != std::string_view::npos) {
    for (size_t i = 0; i < input.size();) {
      if (input.compare(i, 2, "/*") == 0) {
        const size_t close = input.find("*/", i + 2);
        if (close == std::string_view::npos) break;
        i = close + 2;
        continue;
      }
      uncommented.push_back(input[i++]);
    }
    text = uncommented;
  }
  // Names whose value came with "!important", which a later declaration
  // without it does not replace; the annotation is no part of the value.
  std::vector<std::string> important;
  size_t pos = 0;
  while (pos <= text.size()) {
    // The end of the text closes whatever the declaration left open.
    int depth = 0;
    bool quote = false;
    size_t semi = css_declaration_end(text, pos, &depth, &quote);
    if (semi == text.size()) semi = std::string_view::npos;
    std::string_view piece = text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      std::string name = lower_ascii(trim(piece.substr(0, colon)));
      if (name.find('\\') != std::string::npos) name = lower_ascii(unescape_css_name(name));
      std::string value = trim(piece.substr(colon + 1));
      if (value.find('\\') != std::string::npos) value = trim(css_value_unescaped(value));
      if (semi == std::string_view::npos && !quote) value.append(size_t(depth), ')');
      bool isImportant = false;
      if (const size_t bang = value.rfind('!');
          bang != std::string::npos && lower_ascii(trim(std::string_view(value).substr(bang + 1))) == "important") {
        isImportant = true;
        value = trim(std::string_view(value).substr(0, bang));
      }
      const bool held = std::find(important.begin(), important.end(), name) != important.end();
      if (!name.empty() && !(isImportant && value.empty()) && (isImportant || !held) &&
          !css_declaration_invalid(name, value)) {
        // A font shorthand that reads sets every font property it stands
        // for: the declarations of them before it no longer count.
        Style probe;
        if (name == "font" &&
            (lower_ascii(value) == "inherit" || apply_font_shorthand(value, probe.fontSize, 400, probe)))
          for (std::string_view part : kFontShorthandParts)
            if (std::find(important.begin(), important.end(), part) == important.end()) out.erase(std::string(part));
        // So does the marker shorthand for the three marker properties.
        if (name == "marker")
          for (std::string_view part : {"marker-start", "marker-mid", "marker-end"})
            if (std::find(important.begin(), important.end(), part) == important.end()) out.erase(std::string(part));
        out[name] = std::move(value);
        if (isImportant && !held) important.push_back(name);
      }
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

namespace {

// A bit of a 64-bit set for the local name of an attribute's qualified name
// (what follows its last colon), or for a property name: an attribute whose
// bit a name lacks cannot be found by that name. It is read from the last
// two letters, which a local name shares with every qualified name that
// ends in it (one letter: with the colon before it or nothing).
inline uint64_t local_name_bit(std::string_view name) {
  if (name.empty()) return ~uint64_t(0);
  const uint32_t last = uint8_t(name.back());
  const uint32_t before = name.size() > 1 && name[name.size() - 2] != ':' ? uint8_t(name[name.size() - 2]) : 0;
  return uint64_t(1) << ((last * 0x9E3779B1u + before * 0x85EBCA77u) >> 26);
}

}  // namespace

namespace {

// Whether a value ends in "!important" ("!" and the word in any case,
// blanks allowed around them).
bool marked_important(std::string_view value) {
  const size_t bang = value.rfind('!');
  return bang != std::string_view::npos && lower_ascii(trim(value.substr(bang + 1))) == "important";
}

}  // namespace

std::optional<std::string> style_property(const StyleDecls& decls, const Node& el, std::string_view name) {
  if (!decls.empty()) {
    auto it = decls.find(std::string(name));
    if (it != decls.end()) return it->second;
  }
  // A presentation attribute takes the property's value alone: one marked
  // "!important" is not a value of it and counts as not given.
  const Attr* a = el.find_attr(name);
  if (a && a->hasValue && !marked_important(a->value)) return a->value;
  return std::nullopt;
}

std::optional<std::string> style_property(const Node& el, std::string_view name) {
  const std::string& st = el.attr("style");
  if (!st.empty() && (st.find(name) != std::string::npos || st.find('\\') != std::string::npos))
    return style_property(parse_style_declarations(st), el, name);
  return style_property(StyleDecls(), el, name);
}

namespace {

// One argument of a CSS colour function: a number, a percentage or an angle.
struct ColorArg {
  double value = 0;
  bool percent = false;
  std::string unit;  // lower-cased unit after the number ("deg", "turn", ...)
};

bool read_color_arg(std::string_view text, ColorArg& arg) {
  std::string t = lower_ascii(trim(text));
  if (t.empty()) return false;
  double v;
  size_t used = 0;
  if (!read_double(t, v, &used) || used == 0 || !std::isfinite(v)) return false;
  arg.value = v;
  std::string rest = t.substr(used);
  if (rest == "%") arg.percent = true;
  else if (!rest.empty()) arg.unit = rest;
  return true;
}

uint32_t channel_byte(double v) { return static_cast<uint32_t>(round_half_away(std::clamp(v, 0.0, 255.0))); }

// rgb(), rgba(), hsl() and hsla() in the comma and the space forms of CSS
// colours (the comma form wants its three channels all numbers or all
// percentages); false for anything else.
bool parse_color_function(const std::string& l, uint32_t& out) {
  size_t open = l.find('(');
  if (open == std::string::npos || l.back() != ')') return false;
  std::string name = trim(std::string_view(l).substr(0, open));
  bool hsl = name == "hsl" || name == "hsla";
  if (!hsl && name != "rgb" && name != "rgba") return false;
  std::string_view inner = std::string_view(l).substr(open + 1, l.size() - open - 2);
  std::vector<std::string> parts;
  bool commas = inner.find(',') != std::string_view::npos;
  std::string_view alphaText;
  if (commas) {
    size_t p = 0;
    while (true) {
      size_t c = inner.find(',', p);
      parts.push_back(std::string(inner.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p)));
      if (c == std::string_view::npos) break;
      p = c + 1;
    }
    // A comma stands before each channel after the first and the alpha
    // only: one with nothing after it voids the colour.
    if (parts.size() == 4) alphaText = parts[3];
    else if (parts.size() != 3) return false;
    if (parts.size() == 4 && trim(alphaText).empty()) return false;
  } else {
    size_t slash = inner.find('/');
    std::string_view main = inner.substr(0, slash);
    if (slash != std::string_view::npos) {
      alphaText = inner.substr(slash + 1);
      if (trim(alphaText).empty()) return false;
    }
    size_t i = 0;
    while (i < main.size()) {
      while (i < main.size() && is_space6(main[i])) ++i;
      size_t b = i;
      while (i < main.size() && !is_space6(main[i])) ++i;
      if (i > b) parts.emplace_back(main.substr(b, i - b));
    }
    if (parts.size() != 3) return false;
  }
  ColorArg a[3];
  for (int k = 0; k < 3; ++k)
    if (!read_color_arg(parts[size_t(k)], a[k])) return false;
  double alpha = 1;
  if (!alphaText.empty()) {
    ColorArg al;
    if (!read_color_arg(alphaText, al) || !al.unit.empty()) return false;
    alpha = std::clamp(al.percent ? al.value / 100 : al.value, 0.0, 1.0);
  }
  double rgb[3];
  if (!hsl) {
    for (int k = 0; k < 3; ++k) {
      if (!a[k].unit.empty()) return false;
      if (commas && a[k].percent != a[0].percent) return false;
      rgb[k] = a[k].percent ? a[k].value * 2.55 : a[k].value;
    }
  } else {
    double h = a[0].value;
    const std::string& u = a[0].unit;
    if (a[0].percent) return false;
    if (u == "rad") h = h * 180 / M_PI;
    else if (u == "grad") h = h * 0.9;
    else if (u == "turn") h = h * 360;
    else if (!u.empty() && u != "deg") return false;
    for (int k = 1; k < 3; ++k)
      if (!a[k].unit.empty() || (commas && !a[k].percent)) return false;
    h = std::fmod(h, 360);
    if (h < 0) h += 360;
    double sat = std::clamp(a[1].value / 100, 0.0, 1.0), light = std::clamp(a[2].value / 100, 0.0, 1.0);
    auto f = [&](double n) {
      double k = std::fmod(n + h / 30, 12);
      double amp = sat * std::min(light, 1 - light);
      return light - amp * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    rgb[0] = f(0) * 255;
    rgb[1] = f(8) * 255;
    rgb[2] = f(4) * 255;
  }
  out = static_cast<uint32_t>(round_half_away(alpha * 255)) << 24 | channel_byte(rgb[0]) << 16 |
        channel_byte(rgb[1]) << 8 | channel_byte(rgb[2]);
  return true;
}

}  // namespace

bool parse_color(std::string_view value, uint32_t& out) {
  std::string t = trim(value);
  if (t.empty()) return false;
  std::string l = lower_ascii(t);
  if (l == "transparent") {
    out = 0;
    return true;
  }
  if (t[0] == '#') {
    std::string_view h = std::string_view(t).substr(1);
    for (char c : h)
      if (hex_digit_value(c) < 0) return false;
    auto d = [&](size_t i) { return static_cast<uint32_t>(hex_digit_value(h[i])); };
    switch (h.size()) {
      case 3: out = 0xFF000000u | (d(0) * 17) << 16 | (d(1) * 17) << 8 | d(2) * 17; return true;
      case 4: out = (d(3) * 17) << 24 | (d(0) * 17) << 16 | (d(1) * 17) << 8 | d(2) * 17; return true;
      case 6: out = 0xFF000000u | (d(0) * 16 + d(1)) << 16 | (d(2) * 16 + d(3)) << 8 | (d(4) * 16 + d(5)); return true;
      case 8:
        out = (d(6) * 16 + d(7)) << 24 | (d(0) * 16 + d(1)) << 16 | (d(2) * 16 + d(3)) << 8 | (d(4) * 16 + d(5));
        return true;
      default: return false;
    }
  }
  if (l.find('(') != std::string::npos) {
    // The value's end closes the function left open, as the end of any CSS
    // text does ("rgb(0, 128, 0" in an attribute).
    const auto opened = std::count(l.begin(), l.end(), '('), closed = std::count(l.begin(), l.end(), ')');
    if (opened > closed) l.append(size_t(opened - closed), ')');
    return parse_color_function(l, out);
  }
  // The CSS colour keywords, from the one shared table.
  const auto& names = named_colors();
  auto it = names.find(l);
  if (it == names.end()) return false;
  const RGB& c = it->second;
  out = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
  return true;
}

PaintSpec parse_paint(std::string_view value) {
  PaintSpec p;
  std::string t = trim(value);
  if (t.empty()) return p;
  std::string l = lower_ascii(t);
  if (l == "none") {
    p.none = true;
    return p;
  }
  if (l == "currentcolor") {
    p.currentColor = true;
    return p;
  }
  if (l.rfind("url(", 0) != 0) {
    uint32_t c;
    if (parse_color(t, c)) {
      p.hasColor = true;
      p.color = c;
    }
    return p;
  }
  size_t close = t.find(')', 4);
  std::string ref = trim(std::string_view(t).substr(4, close == std::string::npos ? std::string::npos : close - 4));
  if (ref.size() >= 2 && (ref[0] == '"' || ref[0] == '\'')) {
    ref = ref.substr(1, ref.size() - 2);
    if (ref.find('\\') != std::string::npos) ref = css_value_unescaped(ref);
    // The URL inside the quotes, as URLs are read, without the spaces and
    // control characters around it.
    const auto outside = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!ref.empty() && outside(ref.back())) ref.pop_back();
    size_t lead = 0;
    while (lead < ref.size() && outside(ref[lead])) ++lead;
    ref.erase(0, lead);
  } else {
    // An unquoted URL holds no blank but the one that may end an escape's
    // hexadecimal digits: otherwise no paint. CSS escapes stand for the
    // characters they name ("url(\#g)"), as in a style declaration.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    for (size_t i = 0; i < ref.size(); ++i) {
      if (ref[i] == '\\' && i + 1 < ref.size()) {
        size_t e = i + 1;
        while (e < ref.size() && e < i + 7 && hex(ref[e])) ++e;
        if (e == i + 1) e = i + 2;
        else if (e < ref.size() && blank(ref[e])) ++e;
        i = e - 1;
      } else if (blank(ref[i])) {
        return PaintSpec{};
      }
    }
    if (ref.find('\\') != std::string::npos) ref = css_value_unescaped(ref);
  }
  if (!ref.empty() && ref[0] == '#') {
    ref.erase(0, 1);
  } else if (!ref.empty()) {
    // A URL without a fragment, or with one after a file's name, names
    // another document, which is never read: a reference to nothing here
    // (no element's id begins with NUL).
    ref.insert(ref.begin(), '\0');
  }
  p.ref = ref;
  if (close != std::string::npos) {
    std::string rest = trim(std::string_view(t).substr(close + 1));
    // A fallback of none paints nothing where the reference cannot paint,
    // as no fallback does; a reference that can paint still paints.
    if (lower_ascii(rest) == "none") {
    } else if (lower_ascii(rest) == "currentcolor") {
      p.currentColor = true;
    } else if (!rest.empty()) {
      // A fallback that is no colour ("red junk") makes the whole value
      // no paint.
      uint32_t c;
      if (!parse_color(rest, c)) return PaintSpec{};
      p.hasColor = true;
      p.color = c;
    }
  }
  return p;
}

namespace {

// The whole text (blanks around it allowed) is one finite number.
bool read_whole_number(std::string_view text, double& out) {
  std::string t = trim(text);
  double v;
  size_t used = 0;
  if (t.empty() || !read_double(t, v, &used) || used != t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// A CSS angle: a number with deg, rad, grad or turn, or a bare 0.
bool read_css_angle(std::string_view text, double& deg) {
  const std::string t = lower_ascii(trim(text));
  double v;
  size_t used = 0;
  if (t.empty() || !read_double(t, v, &used) || !std::isfinite(v)) return false;
  const std::string unit = t.substr(used);
  if (unit == "deg") deg = v;
  else if (unit == "rad") deg = v * 180 / M_PI;
  else if (unit == "grad") deg = v * 0.9;
  else if (unit == "turn") deg = v * 360;
  else if (unit.empty() && v == 0) deg = 0;
  else return false;
  return true;
}

// The font size the keyword medium stands for, and the other absolute sizes
// one step of 1.2 apart each (xx-small three steps below medium): the scale
// SVG renderers share, with medium at the 12 user units drawings assume.
constexpr double kMediumFontSize = 12;
struct SizeKeyword {
  const char* name;
  int steps;
};
constexpr SizeKeyword kSizeKeywords[] = {
    {"xx-small", -3}, {"x-small", -2}, {"small", -1},    {"medium", 0},
    {"large", 1},     {"x-large", 2},  {"xx-large", 3}, {"xxx-large", 4},
};
// larger and smaller scale the parent's size by this.
constexpr double kRelativeSizeStep = 1.2;

// The keywords of the font-variant shorthand other than the capitals, each
// with the OpenType features it turns on (or off, after a minus), in
// HarfBuzz's feature syntax.
struct VariantWord {
  std::string_view word, features;
};
constexpr VariantWord kVariantWords[] = {
    {"none", "-liga,-clig,-dlig,-hlig,-calt"},
    {"common-ligatures", "liga,clig"},
    {"no-common-ligatures", "-liga,-clig"},
    {"discretionary-ligatures", "dlig"},
    {"no-discretionary-ligatures", "-dlig"},
    {"historical-ligatures", "hlig"},
    {"no-historical-ligatures", "-hlig"},
    {"contextual", "calt"},
    {"no-contextual", "-calt"},
    {"lining-nums", "lnum"},
    {"oldstyle-nums", "onum"},
    {"proportional-nums", "pnum"},
    {"tabular-nums", "tnum"},
    {"diagonal-fractions", "frac"},
    {"stacked-fractions", "afrc"},
    {"ordinal", "ordn"},
    {"slashed-zero", "zero"},
    {"jis78", "jp78"},
    {"jis83", "jp83"},
    {"jis90", "jp90"},
    {"jis04", "jp04"},
    {"simplified", "smpl"},
    {"traditional", "trad"},
    {"full-width", "fwid"},
    {"proportional-width", "pwid"},
    {"ruby", "ruby"},
    {"sub", "subs"},
    {"super", "sups"},
    {"historical-forms", "hist"},
};

const VariantWord* font_variant_word(std::string_view w) {
  for (const VariantWord& k : kVariantWords)
    if (w == k.word) return &k;
  return nullptr;
}

bool is_stretch_keyword(const std::string& k) {
  for (const auto& r : kStretch)
    if (k == r.name) return true;
  return false;
}

// The "font" shorthand: style, variant, weight and stretch in any order,
// then the size with an optional "/line-height", then the family list. It
// sets every font property, the ones it does not name to their initial
// values. False, changing nothing, when the value is not of that form (a size
// must have a unit, a percentage or a keyword: a plain number is a weight).
bool apply_font_shorthand(std::string_view value, double parentSize, int parentWeight, Style& s,
                          const LengthBasis& viewport) {
  std::string t = trim(value);
  int style = 0, weight = 400, stretch = 5;
  double stretchPct = 100;
  bool smallCaps = false, haveStyle = false, haveWeight = false, haveVariant = false, haveStretch = false;
  size_t i = 0;
  auto next_token = [&]() {
    while (i < t.size() && is_space6(t[i])) ++i;
    size_t b = i;
    while (i < t.size() && !is_space6(t[i]) && t[i] != '/') ++i;
    if (i == b && i < t.size()) ++i;  // a lone "/"
    return t.substr(b, i - b);
  };
  for (int prefix = 0;; ++prefix) {
    const std::string k = lower_ascii(next_token());
    if (k.empty()) return false;
    double n;
    if (prefix < 4 && k == "normal") continue;
    if (prefix < 4 && !haveStyle && (k == "italic" || k == "oblique")) {
      style = k == "italic" ? 1 : 2;
      haveStyle = true;
      // An angle may follow oblique.
      const size_t afterStyle = i;
      if (k == "oblique" && !read_font_style("oblique " + next_token(), style)) i = afterStyle;
      continue;
    }
    if (prefix < 4 && !haveVariant && k == "small-caps") {
      smallCaps = haveVariant = true;
      continue;
    }
    if (prefix < 4 && !haveWeight && (k == "bold" || k == "bolder" || k == "lighter" || read_whole_number(k, n))) {
      if (!read_font_weight(k, parentWeight, weight)) return false;
      haveWeight = true;
      continue;
    }
    if (prefix < 4 && !haveStretch && is_stretch_keyword(k)) {
      parse_font_stretch(k, stretch, stretchPct);
      haveStretch = true;
      continue;
    }
    // The size.
    double size;
    if (read_whole_number(k, n) || !read_font_size(k, parentSize, size, viewport)) return false;
    size_t afterSize = i;
    if (lower_ascii(next_token()) == "/") {
      if (next_token().empty()) return false;  // the line height, which text here does not use
    } else {
      i = afterSize;
    }
    std::string family = trim(std::string_view(t).substr(i));
    if (family.empty()) return false;
    s.fontStyle = style;
    s.smallCaps = smallCaps;
    s.allSmallCaps = false;
    s.fontFeatures.clear();
    s.fontWeight = weight;
    s.fontStretch = stretch;
    s.fontStretchPercent = stretchPct;
    s.fontSize = size;
    s.fontFamily = family;
    s.fontVariations.clear();
    s.kerning = true;
    return true;
  }
}

}  // namespace

bool read_font_size(std::string_view value, double parentSize, double& out, double rootSize) {
  LengthBasis basis{0, 0, parentSize, rootSize};
  return read_font_size(value, parentSize, out, basis);
}

bool read_font_size(std::string_view value, double parentSize, double& out, const LengthBasis& viewport) {
  LengthBasis basis = viewport;
  basis.fontSize = parentSize;
  const std::string k = lower_ascii(trim(value));
  if (k.empty()) return false;
  for (const SizeKeyword& w : kSizeKeywords)
    if (k == w.name) {
      out = kMediumFontSize * std::pow(kRelativeSizeStep, w.steps);
      return true;
    }
  double v;
  if (k == "larger" || k == "smaller") {
    v = k == "larger" ? parentSize * kRelativeSizeStep : parentSize / kRelativeSizeStep;
  } else if (ends_with(k, "%")) {
    if (!read_whole_number(std::string_view(k).substr(0, k.size() - 1), v)) return false;
    v = parentSize * v / 100;
  } else if (!read_length(k, LengthAxis::X, basis, v)) {
    return false;
  }
  if (!(v >= 0) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool read_font_style(std::string_view value, int& out) {
  const std::string k = lower_ascii(trim(value));
  if (k == "normal" || k == "italic" || k == "oblique") {
    out = k == "normal" ? 0 : k == "italic" ? 1 : 2;
    return true;
  }
  if (k.rfind("oblique", 0) != 0 || k.size() == 7 || !is_space6(k[7])) return false;
  double deg;
  if (!read_css_angle(std::string_view(k).substr(8), deg) || deg < -90 || deg > 90) return false;
  // An upright face is the nearest to a slant of none or one leaning back.
  out = deg > 0 ? 2 : 0;
  return true;
}

bool read_font_weight(std::string_view value, int parentWeight, int& out) {
  const std::string k = lower_ascii(trim(value));
  const int p = parentWeight;
  double n;
  if (k == "normal") out = 400;
  else if (k == "bold") out = 700;
  else if (k == "bolder") out = p < 350 ? 400 : p < 550 ? 700 : p < 900 ? 900 : p;
  else if (k == "lighter") out = p < 100 ? p : p < 550 ? 100 : p < 750 ? 400 : 700;
  else if (read_whole_number(k, n) && n >= 1 && n <= 1000) out = static_cast<int>(round_half_away(n));
  else return false;
  return true;
}

int text_baseline_named(std::string_view k, bool alignment) {
  static const std::pair<std::string_view, int> names[] = {
      {"auto", 0},         {"alphabetic", 1},       {"ideographic", 2},     {"middle", 3},
      {"central", 4},      {"mathematical", 5},     {"hanging", 6},         {"text-before-edge", 7},
      {"text-top", 7},     {"text-after-edge", 8},  {"text-bottom", 8},
  };
  for (const auto& [name, value] : names)
    if (k == name) return value;
  if (alignment) {
    if (k == "baseline") return 0;
    if (k == "before-edge") return 7;
    if (k == "after-edge") return 8;
  } else if (k == "use-script" || k == "reset-size") {
    return 0;
  }
  return -1;
}

namespace {

// The initial value of a property resolve_style reads, as it would be
// written; nothing for one whose initial value is the reader's own default
// (a font family).
std::optional<std::string> initial_value_of(std::string_view name) {
  static const std::unordered_map<std::string_view, std::string_view> values = {
      {"fill", "black"},           {"stroke", "none"},          {"color", "black"},
      {"fill-opacity", "1"},       {"stroke-opacity", "1"},     {"stroke-width", "1"},
      {"fill-rule", "nonzero"},    {"stroke-linecap", "butt"},  {"stroke-linejoin", "miter"},
      {"stroke-miterlimit", "4"},  {"stroke-dasharray", "none"}, {"stroke-dashoffset", "0"},
      {"marker-start", "none"},    {"marker-mid", "none"},      {"marker-end", "none"},
      {"paint-order", "normal"},   {"visibility", "visible"},   {"font-size", "medium"},
      {"font-style", "normal"},    {"font-weight", "normal"},   {"font-stretch", "normal"},
      {"font-variant", "normal"},  {"font-variant-caps", "normal"}, {"font-variation-settings", "normal"},
      {"letter-spacing", "normal"}, {"word-spacing", "normal"}, {"text-anchor", "start"},
      {"text-decoration", "none"}, {"text-transform", "none"},  {"writing-mode", "horizontal-tb"},
      {"text-orientation", "mixed"}, {"white-space", "normal"}, {"dominant-baseline", "auto"},
      {"alignment-baseline", "auto"}, {"baseline-shift", "baseline"}, {"kerning", "auto"}};
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace

bool commas_separate(std::string_view list) {
  bool item = false;  // an item since the last comma
  for (char c : list) {
    if (c == ',') {
      if (!item) return false;
      item = false;
    } else if (!is_space6(c)) {
      item = true;
    }
  }
  return item || list.find(',') == std::string_view::npos;
}

Style resolve_style(const Style& parent, const Node& el, const LengthBasis& viewport) {
  Style s = parent;
  s.baselineShiftKind = 0;
  s.baselineShift = 0;
  s.alignmentBaseline = 0;
  const Attr* styleAttr = el.find_attr("style");
  StyleDecls decls;
  if (styleAttr && !styleAttr->value.empty()) decls = parse_style_declarations(styleAttr->value);
  // The local names the attributes have, as bits: most of the properties
  // below are no attribute of the element, and those are not searched for.
  uint64_t names = 0;
  for (const Attr& a : el.attrs) names |= local_name_bit(a.name);
  // "inherit" takes the parent's value: the property is as if not declared;
  // so does "unset" (every property here is inherited but the two baseline
  // ones). "initial" takes the property's initial value.
  auto prop = [&](std::string_view name) {
    std::optional<std::string> v;
    if (!decls.empty() || (names & local_name_bit(name)) != 0) v = style_property(decls, el, name);
    if (v && v->size() >= 5 && v->size() <= 9) {
      const std::string k = lower_ascii(trim(*v));
      const bool own = name == "baseline-shift" || name == "alignment-baseline";
      if (k == "inherit" || (k == "unset" && !own)) v.reset();
      else if (k == "initial" || k == "unset") v = initial_value_of(name);
    }
    return v;
  };
  auto kw = [](const std::string& v) { return lower_ascii(trim(v)); };

  // The font size first: lengths in em anywhere below are of the element's
  // own size, and em, ex and percentages in it of the parent's.
  // The "font" shorthand is a property only: a style declaration sets it, an
  // attribute of its name does not.
  // A font shorthand that reads (or is inherit) stands above the attributes
  // of the properties it sets; only declarations after it in the style
  // override it.
  bool fontShorthand = false;
  if (auto it = decls.find("font"); it != decls.end())
    fontShorthand = lower_ascii(trim(it->second)) == "inherit" ||
                    apply_font_shorthand(it->second, parent.fontSize, parent.fontWeight, s, viewport);
  auto fontProp = [&](std::string_view name) -> std::optional<std::string> {
    if (fontShorthand && sets_by_font_shorthand(name)) {
      const auto it = decls.find(std::string(name));
      if (it == decls.end()) return std::nullopt;
      // Declared after the shorthand, "inherit" (or "unset": every font
      // property is inherited) takes back the parent's value the shorthand
      // replaced.
      const std::string k = lower_ascii(trim(it->second));
      if (k == "inherit" || k == "unset") {
        take_parent_font_part(name, parent, s);
        return std::nullopt;
      }
    }
    return prop(name);
  };
  if (auto v = fontProp("font-size")) read_font_size(*v, parent.fontSize, s.fontSize, viewport);

  if (auto v = prop("color")) {
    uint32_t c;
    if (parse_color(*v, c)) s.color = c;
  }
  // "context-fill" and "context-stroke" name another element's paint.
  auto contextPaint = [&](const std::string& v) {
    const std::string k = kw(v);
    return k == "context-fill" ? 1 : k == "context-stroke" ? 2 : 0;
  };
  // A value that is no paint leaves the inherited one in force.
  auto paintValue = [&](std::string_view name) {
    auto v = prop(name);
    if (v && !contextPaint(*v)) {
      const PaintSpec p = parse_paint(*v);
      if (!p.none && !p.currentColor && !p.hasColor && p.ref.empty()) v.reset();
    }
    return v;
  };
  if (auto v = paintValue("fill")) {
    s.fillContext = contextPaint(*v);
    s.fillSpace.reset();
    if (s.fillContext) {
      s.fillNone = false;
      s.fillRef.clear();
      s.fillFallback = false;
      s.fillCurrentColor = false;
    } else {
      apply_paint(parse_paint(*v), s, s.fillNone, s.fillRef, s.fillColor, s.fillFallback, s.fillCurrentColor);
    }
  }
  if (auto v = prop("fill-opacity")) s.fillOpacity = parse_opacity(*v, s.fillOpacity);
  // A fill rule that is neither keyword leaves the inherited one.
  if (auto v = prop("fill-rule")) {
    const std::string k = kw(*v);
    if (k == "evenodd" || k == "nonzero") s.fillRule = k == "evenodd";
  }
  if (auto v = paintValue("stroke")) {
    s.strokeContext = contextPaint(*v);
    s.strokeSpace.reset();
    if (s.strokeContext) {
      s.strokeNone = false;
      s.strokeRef.clear();
      s.strokeFallback = false;
      s.strokeCurrentColor = false;
    } else {
      apply_paint(parse_paint(*v), s, s.strokeNone, s.strokeRef, s.strokeColor, s.strokeFallback,
                  s.strokeCurrentColor);
    }
  }
  if (s.fillCurrentColor) s.fillColor = s.color;
  if (s.strokeCurrentColor) s.strokeColor = s.color;
  if (auto v = prop("stroke-opacity"))
    s.strokeOpacity = parse_opacity(*v, s.strokeOpacity);
  // Stroke lengths: units converted (em of the element's own font size),
  // percentages of the viewport's normalised diagonal.
  LengthBasis basis = viewport;
  basis.fontSize = s.fontSize;
  // Percentages inherited stay percentages: of this element's viewport.
  double diagonal = 0;
  if (s.strokeWidthPercent || s.dashOffsetPercent || !s.dashPercents.empty())
    read_length("100%", LengthAxis::Diagonal, basis, diagonal);
  if (s.strokeWidthPercent) s.strokeWidth = *s.strokeWidthPercent / 100 * diagonal;
  if (s.dashOffsetPercent) s.dashOffset = *s.dashOffsetPercent / 100 * diagonal;
  if (s.dashPercents.size() == s.dashArray.size())
    for (size_t i = 0; i < s.dashArray.size(); ++i)
      if (s.dashPercents[i] >= 0) s.dashArray[i] = static_cast<float>(s.dashPercents[i] / 100 * diagonal);
  // The percentage a length is written as, if it is one.
  auto percentOf = [](std::string_view v) -> std::optional<double> {
    v = trim_xml_space(v);
    if (v.empty() || v.back() != '%') return std::nullopt;
    double n;
    if (!read_double(v.substr(0, v.size() - 1), n)) return std::nullopt;
    return n;
  };
  // A value that is no length ("20 px", "20px;", "20e") leaves the
  // inherited one.
  auto strokeLength = [&](const std::string& v, double current, std::optional<double>& percent) {
    double n;
    if (!read_length(v, LengthAxis::Diagonal, basis, n)) return current;
    percent = percentOf(v);
    return n;
  };
  if (auto v = prop("stroke-width")) s.strokeWidth = strokeLength(*v, s.strokeWidth, s.strokeWidthPercent);
  // A word that is no cap or join leaves the inherited one.
  if (auto v = prop("stroke-linecap")) {
    std::string k = kw(*v);
    if (k == "butt" || k == "round" || k == "square") s.lineCap = k == "round" ? 1 : k == "square" ? 2 : 0;
  }
  if (auto v = prop("stroke-linejoin")) {
    std::string k = kw(*v);
    // "arcs" draws as a miter: straight edges have no curvature to extend,
    // and curves are drawn as their flattened segments.
    if (k == "miter" || k == "miter-clip" || k == "arcs" || k == "round" || k == "bevel") {
      s.lineJoin = k == "round" ? 1 : k == "bevel" ? 2 : 0;
      s.miterClip = k == "miter-clip";
    }
  }
  if (auto v = prop("stroke-miterlimit")) {
    // A number, not a length: "4mm" is not read. A negative one is an error
    // and ignored; one under 1 is 1, so that every join bevels.
    double n;
    if (read_whole_number(*v, n) && n >= 0) s.miterLimit = std::max(n, 1.0);
  }
  if (auto v = prop("stroke-dashoffset")) s.dashOffset = strokeLength(*v, s.dashOffset, s.dashOffsetPercent);
  if (auto v = prop("stroke-dasharray")) {
    // "none", or lengths with their units (em of the element's font,
    // percentages of the viewport's normalised diagonal), none negative, their
    // commas between items. A value of another form ("20 10foo", "30,,10",
    // "20 -10", empty) is no value of the property: the inherited dashes stay.
    // Lengths that add up to 0 are a valid list that dashes nothing.
    const std::string k = kw(*v);
    std::vector<double> lengths;
    if (k == "none") {
      s.dashArray.clear();
      s.dashPercents.clear();
    } else if (!k.empty() && read_length_list(*v, LengthAxis::Diagonal, basis, lengths) && commas_separate(*v) &&
               std::none_of(lengths.begin(), lengths.end(), [](double d) { return d < 0; })) {
      s.dashArray.clear();
      s.dashPercents.clear();
      if (std::any_of(lengths.begin(), lengths.end(), [](double d) { return d > 0; })) {
        for (double d : lengths) s.dashArray.push_back(static_cast<float>(d));
        // Which of them are percentages (the list's items as written).
        bool anyPercent = false;
        for (size_t i = 0; i < v->size();) {
          while (i < v->size() && (is_space6((*v)[i]) || (*v)[i] == ',')) ++i;
          const size_t b = i;
          while (i < v->size() && !is_space6((*v)[i]) && (*v)[i] != ',') ++i;
          if (i == b) break;
          const std::optional<double> pc = percentOf(std::string_view(*v).substr(b, i - b));
          s.dashPercents.push_back(pc ? static_cast<float>(*pc) : -1.f);
          anyPercent = anyPercent || pc.has_value();
        }
        if (!anyPercent || s.dashPercents.size() != s.dashArray.size()) s.dashPercents.clear();
      }
      if (s.dashArray.size() % 2 == 1) {
        size_t n = s.dashArray.size();
        for (size_t i = 0; i < n; ++i) s.dashArray.push_back(s.dashArray[i]);
        for (size_t i = 0; i < n && !s.dashPercents.empty(); ++i) s.dashPercents.push_back(s.dashPercents[i]);
      }
    }
  }
  if (auto v = prop("visibility")) {
    std::string k = kw(*v);
    if (k == "hidden" || k == "collapse") s.visible = false;
    else if (k == "visible") s.visible = true;
  }
  // The marker shorthand is a property only: a style declaration sets it, an
  // attribute of its name does not. As a declaration it stands above the
  // attributes of the three it sets; only their own declarations override it.
  bool markerShorthand = false;
  if (auto it = decls.find("marker"); it != decls.end() && lower_ascii(trim(it->second)) != "inherit") {
    if (auto m = marker_ref(it->second)) {
      s.markerStart = s.markerMid = s.markerEnd = *m;
      markerShorthand = true;
    }
  }
  auto markerProp = [&](std::string_view name) -> std::optional<std::string> {
    if (markerShorthand && decls.find(std::string(name)) == decls.end()) return std::nullopt;
    return prop(name);
  };
  for (auto [name, marker] : {std::pair<std::string_view, std::string*>{"marker-start", &s.markerStart},
                               {"marker-mid", &s.markerMid}, {"marker-end", &s.markerEnd}})
    if (auto v = markerProp(name))
      if (auto m = marker_ref(*v)) *marker = std::move(*m);
  if (auto v = fontProp("font-family")) {
    std::string t = trim(*v);
    if (!t.empty()) s.fontFamily = t;
  }
  if (auto v = fontProp("font-weight")) read_font_weight(*v, parent.fontWeight, s.fontWeight);
  if (auto v = fontProp("font-style")) read_font_style(*v, s.fontStyle);
  if (auto v = fontProp("font-stretch")) parse_font_stretch(*v, s.fontStretch, s.fontStretchPercent);
  if (auto v = fontProp("font-variation-settings")) s.fontVariations = parse_font_variation_settings(*v);
  if (auto v = prop("text-anchor")) {
    const std::string k = kw(*v);
    if (k == "start" || k == "middle" || k == "end") s.textAnchor = k == "middle" ? 1 : k == "end" ? 2 : 0;
  }
  if (const Attr* a = el.find_attr("space"); a && a->hasValue) s.preserveSpace = kw(a->value) == "preserve";
  // The white-space property, which stands above xml:space: pre, pre-wrap
  // and break-spaces keep every space as xml:space="preserve" does; normal,
  // nowrap and pre-line collapse them (a line of SVG text has no breaks).
  if (auto v = prop("white-space")) {
    const std::string k = kw(*v);
    if (k == "pre" || k == "pre-wrap" || k == "break-spaces") s.preserveSpace = true;
    else if (k == "normal" || k == "nowrap" || k == "pre-line") s.preserveSpace = false;
  }
  // Decoration lines: a list of underline, overline, line-through and blink
  // (with line styles and a colour, not drawn differently), or none. They add
  // to the ancestors' lines; anything else is not read.
  int ownDecorations = 0;
  if (auto v = prop("text-decoration")) {
    int bits = 0;
    bool none = false, valid = true;
    const std::string k = lower_ascii(*v);
    for (size_t i = 0; i < k.size() && valid;) {
      while (i < k.size() && is_space6(k[i])) ++i;
      size_t b = i;
      while (i < k.size() && !is_space6(k[i])) ++i;
      const std::string word = k.substr(b, i - b);
      uint32_t c;
      if (word.empty()) break;
      if (word == "underline") bits |= 1;
      else if (word == "overline") bits |= 2;
      else if (word == "line-through") bits |= 4;
      else if (word == "none") none = true;
      else if (word != "blink" && word != "solid" && word != "double" && word != "dotted" && word != "dashed" &&
               word != "wavy" && !parse_color(word, c))
        valid = false;
    }
    if (valid && !(none && bits)) ownDecorations = bits;
  }
  // Case changes: upper and lower; the other values change none, and a
  // value that is none of them leaves the inherited one.
  if (auto v = prop("text-transform")) {
    const std::string k = kw(*v);
    if (k == "uppercase" || k == "lowercase") s.textTransform = k == "uppercase" ? 1 : 2;
    else if (k == "none" || k == "capitalize" || k == "full-width" || k == "full-size-kana") s.textTransform = 0;
  }
  // Capitals: the font-variant shorthand's caps value, then the
  // font-variant-caps property; petite capitals stand in as small ones
  // (the fallback CSS gives where a font has none).
  auto caps = [&](const std::string& value, bool shorthand) {
    const std::string k = kw(value);
    bool small = false, all = false, known = shorthand;
    std::string features;
    auto feature = [&](std::string_view f) {
      if (!features.empty()) features += ',';
      features += f;
    };
    const bool functions = k.find('(') != std::string::npos;  // not split into words here
    int words = 0;
    for (size_t i = 0; i < k.size();) {
      while (i < k.size() && is_space6(k[i])) ++i;
      const size_t b = i;
      while (i < k.size() && !is_space6(k[i])) ++i;
      const std::string_view word(k.data() + b, i - b);
      if (word.empty()) continue;
      // The capitals' property takes one of its keywords alone.
      if (!shorthand && ++words > 1) return;
      if (word == "small-caps" || word == "petite-caps") small = known = true;
      else if (word == "all-small-caps" || word == "all-petite-caps") small = all = known = true;
      else if (word == "normal") known = true;
      else if (word == "unicase" || word == "titling-caps") {
        known = true;
        if (shorthand) feature(word == "unicase" ? "unic" : "titl");
      } else if (const VariantWord* v = shorthand ? font_variant_word(word) : nullptr) {
        feature(v->features);
      }
      // A word the property does not have voids the declaration.
      else if (!shorthand || !functions) return;
    }
    if (!known) return;
    s.smallCaps = small;
    s.allSmallCaps = all;
    // The shorthand sets every feature of the variants; the capitals'
    // property leaves those of the other variants.
    if (shorthand) s.fontFeatures = features;
  };
  if (auto v = fontProp("font-variant")) caps(*v, true);
  if (auto v = fontProp("font-variant-caps")) caps(*v, false);
  // Text spacing: percentages of the viewport's width (none without one);
  // em of the element's own size, rem and the viewport units as everywhere.
  // A value that is no length leaves the inherited spacing.
  auto spacing = [&](const std::string& v, double& out) {
    std::string k = kw(v);
    double n;
    LengthBasis own = basis;
    own.fontSize = s.fontSize;
    if (k == "normal" || k.empty()) out = 0.0;
    else if (ends_with(k, "%")) out = basis.viewportWidth > 0 && read_length(k, LengthAxis::X, basis, n) ? n : 0.0;
    else if (read_length(k, LengthAxis::X, own, n)) out = n;
  };
  if (auto v = prop("letter-spacing")) spacing(*v, s.letterSpacing);
  if (auto v = prop("word-spacing")) spacing(*v, s.wordSpacing);
  // The older "kerning" property: auto, or a length, which turns the font's
  // kerning off.
  if (auto v = prop("kerning")) {
    std::string k = kw(*v);
    double n;
    if (k == "auto") s.kerning = true;
    else if (!ends_with(k, "%") && read_length(k, LengthAxis::X, basis, n)) s.kerning = false;
  }
  // "font-kerning" is a CSS property with no attribute of its name: only a
  // style declaration sets it.
  if (decls.count("font-kerning"))
    if (auto v = fontProp("font-kerning")) {
      std::string k = kw(*v);
      if (k == "none") s.kerning = false;
      else if (k == "normal" || k == "auto") s.kerning = true;
    }
  if (auto v = prop("data-vxm-kerning")) {
    std::string k = kw(*v);
    if (k == "off" || k == "none" || k == "0") s.kerning = false;
    else if (k == "auto" || k == "normal") s.kerning = true;
  }
  auto scale = [&](std::string_view name, double& field) {
    if (auto v = prop(name)) {
      double n = parse_number_or(trim(*v), field * 100);
      if (n > 0 && std::isfinite(n)) field = n / 100;
    }
  };
  scale("data-vxm-hscale", s.hScale);
  scale("data-vxm-vscale", s.vScale);
  if (auto v = prop("paint-order")) {
    // Named parts first, each once, then the others in the usual order;
    // an unknown or repeated word makes the whole value invalid.
    std::array<uint8_t, 3> order{};
    size_t n = 0;
    bool valid = true, seen[3] = {false, false, false};
    std::string k = kw(*v);
    if (k != "normal") {
      size_t i = 0;
      while (i < k.size() && valid) {
        while (i < k.size() && is_space6(k[i])) ++i;
        size_t e = i;
        while (e < k.size() && !is_space6(k[e])) ++e;
        if (e == i) break;
        const std::string_view w = std::string_view(k).substr(i, e - i);
        const int part = w == "fill" ? 0 : w == "stroke" ? 1 : w == "markers" ? 2 : -1;
        if (part < 0 || seen[part]) valid = false;
        else {
          seen[part] = true;
          order[n++] = static_cast<uint8_t>(part);
        }
        i = e;
      }
      if (valid && n > 0) {
        for (uint8_t part = 0; part < 3; ++part)
          if (!seen[part]) order[n++] = part;
        s.paintOrder = order;
      }
    } else {
      s.paintOrder = {0, 1, 2};
    }
  }
  // The writing mode is the text element's: spans inside it (tspan,
  // textPath, tref) cannot turn their own part of the line.
  const std::string_view ln = local_name(el.name);
  const bool inlineText = el.tag == kTagTspan || ln == "textPath" || ln == "tref";
  if (auto v = prop("writing-mode"); v && !inlineText) {
    const std::string k = kw(*v);
    if (k == "tb" || k == "tb-rl" || k == "vertical-rl" || k == "vertical-lr") {
      s.verticalText = true;
    } else if (k == "sideways-rl") {
      // Vertical lines with every glyph on its side.
      s.verticalText = true;
      s.textOrientation = 2;
    } else if (k == "lr" || k == "lr-tb" || k == "rl" || k == "rl-tb" || k == "horizontal-tb") {
      s.verticalText = false;
    }
  }
  // "text-orientation" is a CSS property with no presentation attribute:
  // only a style declaration sets it (an attribute of its name is no more
  // than any unknown attribute).
  if (auto it = decls.find("text-orientation"); it != decls.end()) {
    std::string k = kw(it->second);
    if (k == "initial") k = "mixed";
    if (k == "mixed") s.textOrientation = 0;
    else if (k == "upright") s.textOrientation = 1;
    else if (k == "sideways" || k == "sideways-right") s.textOrientation = 2;
  }
  if (auto v = prop("dominant-baseline")) {
    const std::string k = kw(*v);
    // "no-change" keeps the parent's; unknown keywords too.
    if (k != "no-change") {
      int b = text_baseline_named(k);
      if (b >= 0) s.dominantBaseline = b;
    }
  }
  // The two baseline properties are not inherited, so "inherit" on them
  // takes the parent's value explicitly (a shift then adds to the parent's).
  auto inherits = [&](std::string_view name) {
    if (decls.empty() && (names & local_name_bit(name)) == 0) return false;
    auto v = style_property(decls, el, name);
    return v && kw(*v) == "inherit";
  };
  if (inherits("alignment-baseline")) s.alignmentBaseline = parent.alignmentBaseline;
  if (inherits("baseline-shift")) {
    s.baselineShiftKind = parent.baselineShiftKind;
    s.baselineShift = parent.baselineShift;
  }
  if (auto v = prop("alignment-baseline")) s.alignmentBaseline = std::max(0, text_baseline_named(kw(*v), true));
  if (auto v = prop("baseline-shift")) {
    std::string k = kw(*v);
    if (k == "super") s.baselineShiftKind = 1;
    else if (k == "sub") s.baselineShiftKind = 2;
    else if (k.empty() || k == "baseline" || k == "0" || k == "0px" || k == "initial") {
    } else if (ends_with(k, "%")) {
      double p = parse_number_or(k, 0);
      if (p != 0) {
        s.baselineShiftKind = 3;
        s.baselineShift = p / 100 * s.fontSize;
      }
    } else {
      double sh = parse_length(k, s.fontSize);
      if (sh != 0) {
        s.baselineShiftKind = 3;
        s.baselineShift = sh;
      }
    }
  }
  // A text element paints the lines it declares and those it takes from
  // the elements around it; a span inside it, the lines it declares.
  if (s.textDecoration && lower_ascii(local_name(el.name)) == "text") ownDecorations |= s.textDecoration;
  if (ownDecorations) {
    s.textDecoration |= ownDecorations;
    auto self = std::make_shared<const Style>(s);
    for (int i = 0; i < 3; ++i)
      if (ownDecorations & (1 << i)) s.decorationStyles[i] = self;
  }
  return s;
}

bool parse_font_stretch(std::string_view value, int& widthClass, double& percent) {
  std::string probe = strip_lower(value);
  if (probe.empty()) return false;
  for (const auto& r : kStretch)
    if (probe == r.name) {
      widthClass = r.cls;
      percent = r.pct;
      return true;
    }
  if (!ends_with(probe, "%")) return false;
  double v;
  if (!read_double(probe, v) || !(v > 0)) return false;
  int best = 0;
  for (int i = 1; i < 9; ++i)
    if (std::fabs(kStretch[i].pct - v) < std::fabs(kStretch[best].pct - v)) best = i;
  widthClass = kStretch[best].cls;
  percent = v;
  return true;
}

uint32_t font_tag_from_string(std::string_view s) {
  if (s.size() != 4) return 0;
  uint32_t t = 0;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) return 0;
    t = t << 8 | u;
  }
  return t;
}

std::string font_tag_to_string(uint32_t tag) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::vector<FontVarAxis> parse_font_variation_settings(std::string_view value) {
  std::vector<FontVarAxis> out;
  std::string probe = strip_lower(value);
  if (probe.empty() || probe == "normal" || probe == "initial" || probe == "inherit" || probe == "unset" ||
      probe == "revert" || probe == "none")
    return out;
  auto sp = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0, n = value.size();
  while (true) {
    while (i < n && sp(value[i])) ++i;
    if (i >= n) break;
    std::string tag;
    bool hasValue = true;
    if (value[i] == '"' || value[i] == '\'') {
      char q = value[i];
      size_t close = value.find(q, i + 1);
      if (close == std::string_view::npos) {
        tag = std::string(value.substr(i + 1));
        i = n;
        hasValue = false;
      } else {
        tag = std::string(value.substr(i + 1, close - i - 1));
        i = close + 1;
      }
    } else {
      size_t b = i;
      while (i < n && !sp(value[i]) && value[i] != ',') ++i;
      tag = std::string(value.substr(b, i - b));
    }
    while (i < n && sp(value[i])) ++i;
    size_t vb = i;
    while (i < n && value[i] != ',' && !sp(value[i])) ++i;
    std::string vtext(value.substr(vb, i - vb));
    while (i < n && sp(value[i])) ++i;
    if (i < n && value[i] == ',') ++i;
    uint32_t t = font_tag_from_string(tag);
    double v;
    if (hasValue && t != 0 && !vtext.empty() && read_double(vtext, v)) {
      bool replaced = false;
      for (auto& a : out)
        if (a.tag == t) {
          a.value = static_cast<float>(v);
          replaced = true;
        }
      if (!replaced) out.push_back({t, static_cast<float>(v)});
    }
    if (vb == i && tag.empty()) ++i;  // never stall
  }
  return out;
}

std::string decode_xml_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t p = text.find(';', i + 1);
    if (p == std::string_view::npos || p - i >= 13) {
      out.push_back('&');
      ++i;
      continue;
    }
    std::string_view name = text.substr(i + 1, p - i - 1);
    const char* lit = nullptr;
    if (name == "lt") lit = "<";
    else if (name == "gt") lit = ">";
    else if (name == "amp") lit = "&";
    else if (name == "quot") lit = "\"";
    else if (name == "apos") lit = "'";
    if (lit) {
      out += lit;
      i = p + 1;
      continue;
    }
    bool valid = false;
    uint32_t v = 0;
    if (name.size() >= 2 && name[0] == '#') {
      if (name[1] == 'x' || name[1] == 'X') {
        std::string_view d = name.substr(2);
        valid = !d.empty();
        for (char h : d) {
          int x = hex_digit_value(h);
          if (x < 0) {
            valid = false;
            break;
          }
          v = v * 16 + static_cast<uint32_t>(x);
          if (v > 0x10FFFF) {  // no character; stop before the value wraps
            valid = false;
            break;
          }
        }
      } else {
        std::string_view d = name.substr(1);
        valid = !d.empty();
        for (char h : d) {
          if (h < '0' || h > '9') {
            valid = false;
            break;
          }
          v = v * 10 + static_cast<uint32_t>(h - '0');
          if (v > 0x10FFFF) {
            valid = false;
            break;
          }
        }
      }
    }
    // Values beyond Unicode and surrogates are no characters: such
    // references stay as written rather than become invalid UTF-8.
    if (valid && v != 0 && !(v >= 0xD800 && v <= 0xDFFF)) {
      append_utf8(out, v);
      i = p + 1;
    } else {
      out.push_back('&');
      ++i;
    }
  }
  return out;
}

double node_width(const Node& el, double def) { return el.attr_num("width", def); }
double node_height(const Node& el, double def) { return el.attr_num("height", def); }

Mat3 affine_multiply(const Mat3& A, const Mat3& B) {
  return {A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b, A.a * B.c + A.c * B.d,
          A.b * B.c + A.d * B.d, A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f};
}

}  // namespace svgscene
