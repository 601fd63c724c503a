/*
 * Turns one character style into SVG text markup or into a font for measuring. Both public
 * conversions read the style's short keys through value_of, which gives an empty string for a
 * missing key, so an absent key and an empty value behave alike. Sizes are parsed leniently from
 * the leading number, and super and sub scripts shrink by the same 0.583 in the written span and
 * in the measured font, so what is measured matches what is drawn.
 */
#include "scene/text/styled_span.h"

#include <cmath>
#include <utility>
#include <vector>

#include "scene/geometry/attr_util.h"

namespace svgscene {
namespace {

std::string value_of(const CharStyle& s, const char* key) {
  auto it = s.find(key);
  return it == s.end() ? std::string() : it->second;
}

// Reads the number at the start of the text and ignores what follows, so "12px" gives 12. Text
// without a leading number, or one that is infinite or not a number, gives 0.
double leading_number(const std::string& text) {
  char* end = nullptr;
  double v = c_strtod(text.c_str(), &end);
  return end == text.c_str() || !std::isfinite(v) ? 0 : v;
}

}  // namespace

std::string tracking_to_em(std::string_view tracking) {
  if (tracking.empty()) return {};
  return format_6dp(leading_number(std::string(tracking)) / 1000) + "em";
}

Node make_styled_tspan(const CharStyle& style, std::string_view escapedText, SpanOrder order, double baseSize) {
  std::string bs = value_of(style, "bs");
  bool script = bs == "super" || bs == "sub";
  std::string fs = value_of(style, "fs");
  std::string size;
  if (!fs.empty()) {
    // A script with its own size scales that size: "12" becomes 12 * 0.583 = 6.996 before
    // rounding.
    size = format_2dp(leading_number(fs) * (script ? 0.583 : 1)) + "px";
  } else if (script) {
    size = format_2dp(baseSize * 0.583) + "px";
  }
  std::string shift;
  if (script) {
    shift = bs;
  } else if (!bs.empty()) {
    double v = leading_number(bs);
    // A zero or unreadable shift writes no declaration at all.
    if (v != 0) shift = format_2dp(v) + "pt";
  }
  std::vector<std::pair<const char*, std::string>> decls;
  auto add = [&](const char* name, const std::string& v) {
    if (!v.empty()) decls.push_back({name, v});
  };
  if (order == SpanOrder::A) {
    add("text-decoration", value_of(style, "td"));
    add("baseline-shift", shift);
    if (!fs.empty()) add("font-size", size);
    add("font-variant", value_of(style, "fv"));
    add("text-transform", value_of(style, "tt"));
    add("font-family", value_of(style, "ff"));
    add("font-weight", value_of(style, "fw"));
    add("font-style", value_of(style, "fi"));
    // A script size derived from baseSize comes last in this order, while an explicit size keeps
    // its earlier place.
    if (fs.empty() && script) add("font-size", size);
  } else {
    add("font-family", value_of(style, "ff"));
    add("font-weight", value_of(style, "fw"));
    add("font-style", value_of(style, "fi"));
    add("text-decoration", value_of(style, "td"));
    add("text-transform", value_of(style, "tt"));
    add("font-variant", value_of(style, "fv"));
    add("baseline-shift", shift);
    add("font-size", size);
  }
  add("letter-spacing", tracking_to_em(value_of(style, "ts")));
  add("font-variation-settings", value_of(style, "vf"));

  std::vector<std::pair<std::string, std::string>> attrs;
  if (std::string fill = value_of(style, "fill"); !fill.empty()) attrs.push_back({"fill", fill});
  if (std::string sw = value_of(style, "fsw"); !sw.empty()) attrs.push_back({"se:fill-swatch", sw});
  if (!decls.empty()) {
    std::string css;
    for (const auto& [name, v] : decls) css += std::string(name) + ":" + v + ";";
    attrs.push_back({"style", css});
  }
  attrs.push_back({"xml:space", "preserve"});
  Node n = make_element("tspan", attrs);
  if (!escapedText.empty()) {
    Node t;
    t.kind = NodeKind::Text;
    t.raw = std::string(escapedText);
    n.children.push_back(std::move(t));
  }
  return n;
}

AreaFont styled_area_font(const AreaFont& font, const CharStyle& style) {
  AreaFont f = font;
  if (std::string v = value_of(style, "ff"); !v.empty()) f.family = v;
  if (std::string v = value_of(style, "fs"); !v.empty()) {
    double s = leading_number(v);
    // A zero, negative or unreadable size keeps the size of the font passed in.
    if (s > 0) f.size = s;
  }
  if (std::string v = value_of(style, "fw"); !v.empty()) f.weight = v;
  if (std::string v = value_of(style, "fi"); !v.empty()) f.style = v;
  if (std::string v = value_of(style, "ts"); !v.empty()) f.letterSpacing = tracking_to_em(v);
  if (std::string v = value_of(style, "vf"); !v.empty()) f.variationSettings = v;
  std::string bs = value_of(style, "bs");
  // Scaling comes after the style's own size is applied, so that size is scaled too.
  if (bs == "super" || bs == "sub") f.size *= 0.583;
  return f;
}

}  // namespace svgscene
