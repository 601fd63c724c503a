/*
 * Turns numbers, strings and style declarations into the exact text that commands write, and names
 * attribute changes for undo. Trimmed decimals go through one shared writer, which first tries an
 * integer-based quick route for six digits and falls back to to_chars when that route answers 0;
 * the five-decimal format does its own integer arithmetic. JSON text is copied in runs, with a
 * UTF-8 check deciding what becomes a replacement character. Style text has two readers with
 * different rules: the list parser lower-cases names and strips all C white space, while the
 * single-property lookup compares names as written and strips blanks and tabs. Nothing is kept
 * between calls.
 */
#include "scene/paint/paint_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "scene/structure/symbols.h"

namespace svgscene {

namespace {

// Numbers the panels write are mostly of a few digits: those are scaled to
// an integer count of millionths and written from it, which gives the same
// text wherever the scaled value cannot round otherwise than the exact one
// (a ten-thousandth away from a half, and below 2^32 millionths, where the
// scaling errs by under 2^-20); the rest, and zero (which may be -0), are
// written by to_chars. The digits go out two at a time from a table.
constexpr char kPaintTextPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Answers the number of characters written, without a terminator, or 0 to decline. For 12.5 the
// scaled value is 12500000, so ip is 12 and fraction 500000; "12.500000" is written and cut back
// to "12.5". The longest result has 12 characters: sign, four digits, point and six decimals.
size_t paint_text_fixed6_fast(char* out, double v) {
  const double scaled = v * 1e6;
  // The negated comparison also turns away NaN and an overflowed infinity, so the conversion to
  // int64_t below stays in range.
  if (!(std::fabs(scaled) < 4294967296.0)) return 0;
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;
  if (std::fabs(frac - 0.5) < 1e-4) return 0;
  // floor goes downwards for negative values too, which keeps frac between 0 and 1: a scaled -1.2
  // gives whole -2 and frac 0.8, hence n = -1, the nearest integer.
  const int64_t n = int64_t(whole) + (frac > 0.5 ? 1 : 0);
  if (n == 0) return 0;
  const uint64_t m = n < 0 ? uint64_t(-n) : uint64_t(n);
  // Below 2^32 millionths the whole part has at most four digits.
  const uint32_t ip = uint32_t(m / 1000000), fraction = uint32_t(m % 1000000);
  char* p = out;
  if (n < 0) *p++ = '-';
  auto pair = [&](uint32_t two) {
    std::memcpy(p, kPaintTextPairs + 2 * two, 2);
    p += 2;
  };
  // The branch follows the number of digits so that no leading zero appears: 1234 goes out as "12"
  // and "34", 105 as "1" and "05".
  if (ip >= 1000) {
    pair(ip / 100);
    pair(ip % 100);
  } else if (ip >= 100) {
    *p++ = char('0' + ip / 100);
    pair(ip % 100);
  } else if (ip >= 10) {
    pair(ip);
  } else {
    *p++ = char('0' + ip);
  }
  if (fraction != 0) {
    *p++ = '.';
    // Pairs keep the zeros right after the point: 0.045 has fraction 45000, written as "04", "50",
    // "00" and trimmed to "045". As fraction is not zero, the trimming stops before it reaches the
    // point.
    pair(fraction / 10000);
    pair(fraction / 100 % 100);
    pair(fraction % 100);
    while (p[-1] == '0') --p;
  }
  return size_t(p - out);
}

// "%.{digits}f" in the C locale, trailing zeros and a trailing point removed,
// appended to out.
void append_fixed_trimmed(std::string& out, double v, int digits) {
  // Room for the largest double in fixed notation: a sign, 309 whole digits, the point and the few
  // decimals asked for here.
  char buf[400];
  if (digits == 6) {
    if (const size_t n = paint_text_fixed6_fast(buf, v)) {
      out.append(buf, n);
      return;
    }
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  const char* end = r.ptr;
  // Zeros are trimmed only behind a point; with digits 0, a number such as 1200 has none and must
  // not shrink to "12".
  if (std::string_view(buf, size_t(end - buf)).find('.') != std::string_view::npos) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  out.append(buf, size_t(end - buf));
}

std::string fixed_trimmed(double v, int digits) {
  std::string s;
  append_fixed_trimmed(s, v, digits);
  return s;
}

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && is_blank_or_tab(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_or_tab(s.back())) s.remove_suffix(1);
  return s;
}

// The white space of the C locale, spelled out so that the process locale has no influence.
bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view strip_space(std::string_view s) {
  while (!s.empty() && is_c_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_c_space(s.back())) s.remove_suffix(1);
  return s;
}

// Length of the valid UTF-8 sequence at s[i] (at least 2 bytes long), or the
// negated length of its longest valid prefix (at least 1) when it breaks off.
int utf8_sequence(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int len = 0;
  // These bounds narrow the second byte alone; the loop widens them again for the bytes after it.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // Below A0 after E0, or below 90 after F0, the sequence would be an overlong form; above 9F
    // after ED it would be a surrogate, and above 8F after F4 it would pass U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up cannot start a sequence, so one
    // byte is given up.
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    if (i + size_t(k) >= s.size()) return -k;
    const unsigned char b = static_cast<unsigned char>(s[i + size_t(k)]);
    // The offending byte is not counted: E2 82 followed by a quote answers -2, and the caller then
    // looks at the quote afresh.
    if (b < lo || b > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
  }
  return len;
}

}  // namespace

std::string fmt_paint_num(double v) {
  if (!std::isfinite(v)) return "0";
  // Beyond about 1e304 the scaled value overflows; such numbers have no
  // decimals to round anyway.
  const double scaled = v * 10000;
  // Rounding before printing sends ties away from zero: 0.03125 scales to 312.5, rounds to 313 and
  // prints "0.0313", where printing the exact tie directly would give "0.0312".
  const double r = std::isfinite(scaled) ? std::round(scaled) / 10000 : v;
  // Also catches small negatives: -0.00004 rounds to -0, which equals 0 and loses its sign here.
  if (r == 0) return "0";
  if (r == std::floor(r) && std::fabs(r) < 1e15) return fixed_trimmed(r, 0);
  return fixed_trimmed(r, 4);
}

std::string fmt_panel_num(double v) {
  std::string s;
  append_panel_num(s, v);
  return s;
}

// Zero itself and values close to a rounding tie answer 0 as well, so a caller needs
// append_panel_num at hand whatever the size of its number.
size_t panel_num_chars(char (&out)[kPanelNumChars], double v) {
  return std::isfinite(v) ? paint_text_fixed6_fast(out, v) : 0;
}

void append_panel_num(std::string& out, double v) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(v)) {
    out += '0';
    return;
  }
  append_fixed_trimmed(out, v, 6);
}

std::string fmt_fixed5(double v) {
  if (!std::isfinite(v)) return "0";
  // Ties go upwards, not away from zero: 0.015625 scales to 1562.5 and gives 1563 ("0.01563"),
  // while -0.015625 gives -1562 ("-0.01562").
  const double scaled = std::floor(v * 100000 + 0.5);
  // Saturate instead of converting an out-of-range double (undefined).
  constexpr double kLimit = 9.2e18;
  const int64_t n = scaled >= kLimit ? int64_t(kLimit) : scaled <= -kLimit ? -int64_t(kLimit) : int64_t(scaled);
  if (n == 0) return "0";
  const uint64_t m = n < 0 ? uint64_t(-n) : uint64_t(n);
  std::string s = std::to_string(m / 100000);
  const uint64_t f = m % 100000;
  if (f != 0) {
    char buf[8];
    // The padding holds the decimal places: a remainder of 1562 must read "01562". The sign is
    // added last because the whole part of -0.01562 is a plain 0.
    std::snprintf(buf, sizeof buf, "%05llu", static_cast<unsigned long long>(f));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return n < 0 ? "-" + s : s;
}

std::string fmt_marker_num(double v) {
  // Marker numbers are always finite (scales are clamped before use), where
  // this is exactly the three-decimal text of symbol boxes.
  return fmt_fixed3(v);
}

namespace {

// 0x7F counts as plain: JSON demands escapes just for bytes below 0x20, the quote and the
// backslash.
bool json_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_json_escaped(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (json_plain(c)) {
      size_t run = i + 1;
      while (run < text.size() && json_plain(static_cast<unsigned char>(text[run]))) ++run;
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
          out += buf;
        }
      }
      ++i;
      continue;
    }
    // The answer is never 0, so i moves on even in broken text, and a cut-off sequence yields one
    // replacement character, not one for each of its bytes.
    const int n = utf8_sequence(text, i);
    if (n > 0) {
      out.append(text.substr(i, size_t(n)));
      i += size_t(n);
    } else {
      out += "\xEF\xBF\xBD";
      i += size_t(-n);
    }
  }
}

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  append_json_escaped(out, text);
  return out;
}

// text must not be a view into out, since appending may move out's storage.
void json_quote(std::string& out, std::string_view text) {
  out += '"';
  append_json_escaped(out, text);
  out += '"';
}

StyleDeclList parse_style_decls(std::string_view style) {
  StyleDeclList out;
  size_t pos = 0;
  while (pos <= style.size()) {
    size_t semi = style.find(';', pos);
    if (semi == std::string_view::npos) semi = style.size();
    const std::string_view piece = style.substr(pos, semi - pos);
    // The first colon divides name from value, so later colons, as in a URL, stay in the value.
    const size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      std::string name(strip_space(piece.substr(0, colon)));
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      // Repeated names are kept as separate entries. "Fill: Red; ;stroke:" gives ("fill", "Red")
      // and ("stroke", "").
      if (!name.empty()) out.emplace_back(std::move(name), std::string(strip_space(piece.substr(colon + 1))));
    }
    pos = semi + 1;
  }
  return out;
}

// A list from parse_style_decls reads back unchanged from this text, as its names hold no colon or
// semicolon and its values no semicolon.
std::string style_decls_text(const StyleDeclList& decls) {
  std::string out;
  for (const auto& [name, value] : decls) {
    if (!out.empty()) out += ' ';
    out += name;
    out += ": ";
    out += value;
    out += ';';
  }
  return out;
}

std::string panel_style_property(const Node& el, std::string_view name) {
  return style_text_property(el.attr("style"), name);
}

std::string style_text_property(std::string_view style, std::string_view name) {
  size_t pos = 0;
  while (pos < style.size()) {
    size_t semi = style.find(';', pos);
    if (semi == std::string::npos) semi = style.size();
    const std::string_view piece = style.substr(pos, semi - pos);
    const size_t colon = piece.find(':');
    // The search ends at the first match even when its value is empty, which callers cannot tell
    // from a missing declaration.
    if (colon != std::string_view::npos && strip_blanks(piece.substr(0, colon)) == name)
      return std::string(strip_blanks(piece.substr(colon + 1)));
    pos = semi + 1;
  }
  return {};
}

std::string style_or_attr(const Node& el, std::string_view name) {
  std::string v = panel_style_property(el, name);
  // Inline style outranks a presentation attribute in SVG, so the attribute counts only when the
  // style gives nothing.
  return v.empty() ? el.attr(name) : v;
}

}  // namespace svgscene

std::string vxm_attr_undo_label(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"fill", "Fill Color"},
      {"stroke", "Stroke Color"},
      {"fill-opacity", "Fill Opacity"},
      {"stroke-opacity", "Stroke Opacity"},
      {"fill-rule", "Fill Rule"},
      {"opacity", "Opacity"},
      {"mix-blend-mode", "Blend Mode"},
      {"stroke-width", "Stroke Weight"},
      {"stroke-dasharray", "Dash Pattern"},
      {"stroke-dashoffset", "Dash Offset"},
      {"stroke-linecap", "Line Cap"},
      {"stroke-linejoin", "Line Join"},
      {"stroke-miterlimit", "Miter Limit"},
      {"data-vxm-stroke-align", "Align Stroke"},
      {"marker-start", "Start Marker"},
      {"marker-mid", "Mid Marker"},
      {"marker-end", "End Marker"},
      {"font-family", "Font"},
      {"font-size", "Font Size"},
      {"font-weight", "Font Weight"},
      {"font-style", "Font Style"},
      {"font-variant", "Font Variant"},
      {"font-stretch", "Font Width"},
      {"font-variation-settings", "Font Variation"},
      {"letter-spacing", "Tracking"},
      {"data-vxm-tracking", "Tracking"},
      {"word-spacing", "Word Spacing"},
      {"line-height", "Leading"},
      {"data-vxm-leading", "Leading"},
      {"text-anchor", "Alignment"},
      {"text-align", "Alignment"},
      {"text-decoration", "Text Decoration"},
      {"text-transform", "Change Case"},
      {"baseline-shift", "Baseline Shift"},
      {"dominant-baseline", "Baseline"},
      {"writing-mode", "Writing Mode"},
      {"direction", "Text Direction"},
      {"x", "Move"},
      {"y", "Move"},
      {"cx", "Move"},
      {"cy", "Move"},
      {"width", "Resize"},
      {"height", "Resize"},
      {"r", "Radius"},
      {"rx", "Radius"},
      {"ry", "Radius"},
      {"d", "Path"},
      {"points", "Path"},
      {"transform", "Transform"},
      {"id", "Rename"},
      {"href", "Link"},
      {"xlink:href", "Link"},
      {"filter", "Filter"},
      {"clip-path", "Clipping Mask"},
      {"mask", "Mask"},
      {"visibility", "Visibility"},
      {"display", "Visibility"},
  };
  // Trims blanks and control characters; the unsigned comparison keeps bytes of 0x80 and above,
  // which a signed char would make negative.
  size_t b = 0, e = name.size();
  while (b < e && static_cast<unsigned char>(name[b]) < '!') ++b;
  while (e > b && static_cast<unsigned char>(name[e - 1]) < '!') --e;
  std::string key(name.substr(b, e - b));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (key.empty()) return "Change";
  // The table is tried with the whole key, before any prefix is dropped, so entries such as
  // "data-vxm-tracking" and "xlink:href" can match.
  for (const auto& [attr, label] : kLabels)
    if (attr == key) return std::string(label);

  std::string_view rest = key;
  constexpr std::string_view kPrefix = "data-vxm-";
  // A prefix goes only when something follows it: "data-vxm-" alone ends as "Data Vxm", and "se:"
  // as "Se:". The order matters too: "data-vxm-se:locked" loses both and gives "Locked".
  if (rest.size() > kPrefix.size() && rest.starts_with(kPrefix)) rest.remove_prefix(kPrefix.size());
  const size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon + 1 < rest.size()) rest.remove_prefix(colon + 1);

  std::string out;
  out.reserve(rest.size());
  bool start = true;
  for (char c : rest) {
    if (c == ' ' || c == '-' || c == '.' || c == '_') {
      out += ' ';
      start = true;
      continue;
    }
    // Only a letter directly after a separator, or at the start, is raised; a digit there ends the
    // word start, so "2col" stays "2col".
    out += start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    start = false;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // A name made of separators alone, such as "--", is trimmed to nothing and takes the general
  // label.
  return out.empty() ? "Change" : out;
}
