#include "scene/geometry/lengths.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace svgscene {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool unit_is(std::string_view u, const char* name) {
  size_t n = std::strlen(name);
  if (u.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = u[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number of a sign, digits and a point (no exponent) at the start of
// [text, last) read as from_chars reads it, without its cost: its digits
// make a whole number below 2^53 and a power of ten up to 10^22 divides it,
// both exact, so the quotient is the correctly rounded value. The end of the
// number, or null for anything else (an exponent, a hexadecimal number, too
// many digits), which is left to from_chars.
const char* read_plain_decimal(const char* text, const char* last, double& out) {
  const char* p = text;
  if (p < last && (*p == '+' || *p == '-')) ++p;
  uint64_t whole = 0;
  int significant = 0, digits = 0, fraction = 0;
  auto gather = [&](char c) {
    ++digits;
    if (significant == 0 && c == '0') return;
    if (++significant <= 19) whole = whole * 10 + uint64_t(c - '0');
  };
  for (; p < last && *p >= '0' && *p <= '9'; ++p) gather(*p);
  if (p < last && *p == '.') {
    ++p;
    for (; p < last && *p >= '0' && *p <= '9'; ++p) gather(*p), ++fraction;
  }
  if (digits == 0 || significant > 19 || whole >= (uint64_t(1) << 53) || fraction > 22) return nullptr;
  if (p < last && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')) return nullptr;
  const double v = double(whole) / kPow10[fraction];
  out = *text == '-' ? -v : v;
  return p;
}

}  // namespace

bool read_length(std::string_view text, LengthAxis axis, const LengthBasis& b, double& out) {
  size_t i = 0, e = text.size();
  while (i < e && is_blank(text[i])) ++i;
  while (e > i && is_blank(text[e - 1])) --e;
  if (i == e) return false;
  // A plain decimal (most lengths) is read in place by read_plain_decimal;
  // another decimal number from a copy by from_chars (both correctly
  // rounded, as strtod, at a fraction of its cost: boxes read every length
  // of the shapes they measure); what from_chars leaves to strtod (a
  // hexadecimal number, one out of range) is read as before. A text of the
  // copy's size or more is longer than any length.
  char buf[64];
  const char* first = text.data() + i;
  const char* last = text.data() + e;
  double v = 0;
  std::string_view unit;
  if (const char* stop = e - i < sizeof buf ? read_plain_decimal(first, last, v) : nullptr) {
    unit = std::string_view(stop, static_cast<size_t>(last - stop));
  } else {
    size_t n = std::min(e - i, sizeof buf - 1);
    std::memcpy(buf, first, n);
    buf[n] = 0;
    // A number starts with a sign, a digit or a point ("inf" and "nan" are none).
    const char* q = buf;
    if (*q == '+' || *q == '-') ++q;
    if (!((*q >= '0' && *q <= '9') || *q == '.')) return false;
    const char* end = nullptr;
    if (const auto [stop, ec] = std::from_chars(buf + (*buf == '+'), buf + n, v);
        ec == std::errc() && *stop != 'x' && *stop != 'X') {
      end = stop;
    } else {
      char* e_end = nullptr;
      v = std::strtod(buf, &e_end);
      end = e_end;
    }
    if (end == buf || !std::isfinite(v)) return false;
    unit = std::string_view(end, static_cast<size_t>(buf + n - end));
    if (n < e - i) return false;
  }
  const double vw = b.viewportWidth, vh = b.viewportHeight, em = b.fontSize;
  const bool viewport = vw > 0 && vh > 0;
  // Viewport units are of the outermost viewport.
  const bool rootKnown = b.rootWidth > 0 && b.rootHeight > 0;
  const double rw = rootKnown ? b.rootWidth : vw, rh = rootKnown ? b.rootHeight : vh;
  const bool units = rootKnown || viewport;
  auto percentOf = [&](double p) {
    if (!viewport) return p;  // nothing to take it of: the bare number
    double base = axis == LengthAxis::X ? vw : axis == LengthAxis::Y ? vh : std::sqrt((vw * vw + vh * vh) / 2);
    return p / 100 * base;
  };
  double r;
  if (unit.empty() || unit_is(unit, "px")) r = v;
  else if (unit == "%") r = percentOf(v);
  else if (unit_is(unit, "pt")) r = v * 96 / 72;
  else if (unit_is(unit, "pc")) r = v * 16;
  else if (unit_is(unit, "mm")) r = v * 96 / 25.4;
  else if (unit_is(unit, "cm")) r = v * 96 / 2.54;
  else if (unit_is(unit, "in")) r = v * 96;
  else if (unit_is(unit, "q")) r = v * 96 / 25.4 / 4;
  else if (unit_is(unit, "em") || unit_is(unit, "ic") || unit_is(unit, "lh")) r = v * em;
  else if (unit_is(unit, "ex") || unit_is(unit, "ch")) r = v * em / 2;
  else if (unit_is(unit, "rem") || unit_is(unit, "rlh")) r = v * b.rootFontSize;
  else if (unit_is(unit, "vw") || unit_is(unit, "vi")) r = units ? v / 100 * rw : v;
  else if (unit_is(unit, "vh") || unit_is(unit, "vb")) r = units ? v / 100 * rh : v;
  else if (unit_is(unit, "vmin")) r = units ? v / 100 * std::min(rw, rh) : v;
  else if (unit_is(unit, "vmax")) r = units ? v / 100 * std::max(rw, rh) : v;
  else return false;
  out = r;
  return true;
}

int length_relativity(std::string_view text) {
  // The unit is what follows the number; read_length accepts no other text.
  size_t e = text.size();
  while (e > 0 && is_blank(text[e - 1])) --e;
  size_t u = e;
  while (u > 0 && ((text[u - 1] >= 'a' && text[u - 1] <= 'z') || (text[u - 1] >= 'A' && text[u - 1] <= 'Z') ||
                   text[u - 1] == '%'))
    --u;
  if (u == e || u == 0) return 0;
  const char d = text[u - 1];
  if (!((d >= '0' && d <= '9') || d == '.')) return 0;
  std::string_view unit = text.substr(u, e - u);
  if (unit == "%") return kLengthOfViewport;
  for (const char* f : {"em", "ex", "ch", "ic", "lh"})
    if (unit_is(unit, f)) return kLengthOfFont;
  for (const char* r : {"rem", "rlh", "vw", "vh", "vi", "vb", "vmin", "vmax"})
    if (unit_is(unit, r)) return kLengthOfRoot;
  return 0;
}

double attr_length(const Node& el, std::string_view name, LengthAxis axis, const LengthBasis& basis, double def) {
  const Attr* a = el.find_attr(name);
  if (!a) return def;
  double v;
  return read_length(a->value, axis, basis, v) ? v : def;
}

bool read_transform_origin(std::string_view text, const LengthBasis& b, double& x, double& y) {
  std::string_view items[4];
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !is_blank(text[j])) ++j;
    if (j == i) break;
    if (count == 4) return false;
    items[count++] = text.substr(i, j - i);
    i = j;
  }
  if (count == 0 || count > 3) return false;
  // Each of the first two items: a keyword of an axis (or center, of
  // either), or a length of the axis its place gives it.
  enum Axis { kAny, kX, kY, kLength };
  struct Item {
    Axis axis = kLength;
    double fraction = 0;  // keywords: the share of the box
    std::string_view text;
  };
  auto read_item = [](std::string_view t) {
    Item it;
    it.text = t;
    if (unit_is(t, "left")) it = {kX, 0, t};
    else if (unit_is(t, "right")) it = {kX, 1, t};
    else if (unit_is(t, "top")) it = {kY, 0, t};
    else if (unit_is(t, "bottom")) it = {kY, 1, t};
    else if (unit_is(t, "center")) it = {kAny, 0.5, t};
    return it;
  };
  Item first = read_item(items[0]);
  Item second = count > 1 ? read_item(items[1]) : Item{kAny, 0.5, {}};
  // A vertical keyword first, or a horizontal one second: the pair is
  // written y before x.
  if (first.axis == kY || second.axis == kX) {
    if (first.axis == kLength || second.axis == kLength) return false;  // a length in the wrong place
    std::swap(first, second);
  }
  if (first.axis == kY || second.axis == kX) return false;  // two keywords of one axis
  if (count == 3) {
    double z;
    if (items[2].back() == '%' || !read_length(items[2], LengthAxis::X, b, z)) return false;
  }
  const double w = b.viewportWidth > 0 ? b.viewportWidth : 0, h = b.viewportHeight > 0 ? b.viewportHeight : 0;
  double ox, oy;
  if (first.axis == kLength) {
    if (!read_length(first.text, LengthAxis::X, b, ox)) return false;
  } else {
    ox = first.fraction * w;
  }
  if (second.axis == kLength) {
    if (!read_length(second.text, LengthAxis::Y, b, oy)) return false;
  } else {
    oy = second.fraction * h;
  }
  x = ox;
  y = oy;
  return true;
}

}  // namespace svgscene
