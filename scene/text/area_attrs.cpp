/*
 * Turns the text attributes of one node into the numbers, flags and strings that layout works
 * with, using a fallback wherever an attribute is missing or does not read as a finite number. The
 * order within resolve_area_attrs matters: the font size comes first because automatic leading is
 * computed from it, and the frame is read before the insets because its size limits them. Nothing
 * is cached, so each call reads the node again.
 */
#include "scene/text/area_attrs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {
namespace {

// strtod of the text; fallback when there is no number or it is not finite.
double read_number(std::string_view text, double fallback, bool* read = nullptr) {
  std::string s(text);
  char* end = nullptr;
  double v = c_strtod(s.c_str(), &end);
  // Text after the number is ignored, so "12px" reads as 12, while a text that does not begin with
  // a number leaves end at the start and takes the fallback.
  bool ok = end != s.c_str() && std::isfinite(v);
  if (read) *read = ok;
  return ok ? v : fallback;
}

double attr_number(const Node& n, std::string_view name, double fallback = 0) {
  const Attr* a = n.find_attr(name);
  return a ? read_number(a->value, fallback) : fallback;
}

}  // namespace

AreaInsets parse_area_insets(std::string_view value, double width, double height) {
  AreaInsets in;
  if (value.empty()) return in;
  std::vector<double> nums;
  size_t b = 0;
  while (true) {
    size_t comma = value.find(',', b);
    std::string_view piece = value.substr(b, comma == std::string_view::npos ? std::string_view::npos : comma - b);
    double v = read_number(piece, 0);
    // A negative or unreadable piece becomes 0 but keeps its place, so "5,,7,9" still counts as
    // four sides.
    nums.push_back(v > 0 ? v : 0);
    if (comma == std::string_view::npos) break;
    b = comma + 1;
  }
  // Two or three numbers are not paired up as in CSS: "4,8" gives 4 on every side.
  if (nums.size() >= 4) {
    in = {nums[0], nums[1], nums[2], nums[3]};
  } else {
    in = {nums[0], nums[0], nums[0], nums[0]};
  }
  // One unit of each dimension is held back for content. In a width of 100, left and right insets
  // of 60 have to share 99, so both are scaled by 0.825 to 49.5.
  double w = std::isfinite(width) ? std::max(width - 1, 0.0) : 0;
  double h = std::isfinite(height) ? std::max(height - 1, 0.0) : 0;
  if (in.l + in.r > w) {
    double k = w / (in.l + in.r);
    in.l *= k;
    in.r *= k;
  }
  if (in.t + in.b > h) {
    double k = h / (in.t + in.b);
    in.t *= k;
    in.b *= k;
  }
  return in;
}

AreaFrame area_frame_of(const Node* element) {
  AreaFrame f{0, 0, 1, 1};
  if (!element) return f;
  f.x = attr_number(*element, "x");
  f.y = attr_number(*element, "y");
  const Attr* area = element->find_attr("data-vxm-area");
  if (!area) return f;
  const std::string& v = area->value;
  char* end = nullptr;
  double w = c_strtod(v.c_str(), &end);
  bool wRead = end != v.c_str() && std::isfinite(w);
  double h = 0;
  bool hRead = false;
  // The height is read just when a comma directly follows the width, so "200 ,50" keeps height 1.
  if (end != v.c_str() && *end == ',') {
    char* hEnd = nullptr;
    const char* hStart = end + 1;
    h = c_strtod(hStart, &hEnd);
    hRead = hEnd != hStart && std::isfinite(h);
  }
  f.w = wRead ? std::max(w, 1.0) : 1;
  f.h = hRead ? std::max(h, 1.0) : 1;
  return f;
}

AreaAttrs resolve_area_attrs(const Node* element) {
  AreaAttrs a;
  a.leading = 19.2;
  if (!element) return a;
  const Node& n = *element;
  bool read = false;
  double size = read_number(n.attr("font-size"), 16, &read);
  a.font.size = read && size > 0 ? size : 16;
  if (const Attr* f = n.find_attr("font-family")) a.font.family = f->value;
  if (const Attr* v = n.find_attr("font-weight")) a.font.weight = v->value;
  if (const Attr* v = n.find_attr("font-style")) a.font.style = v->value;
  if (const Attr* v = n.find_attr("letter-spacing")) a.font.letterSpacing = v->value;
  if (const Attr* v = n.find_attr("word-spacing")) a.font.wordSpacing = v->value;
  if (const Attr* v = n.find_attr("font-variation-settings")) a.font.variationSettings = v->value;
  if (const Attr* v = n.find_attr("font-stretch")) a.font.stretch = v->value;
  // A percentage: 150 gives a scale of 1.5, and zero or less is ignored.
  double hs = read_number(n.attr("data-vxm-hscale"), 0, &read);
  if (read && hs > 0) a.font.hScale = hs / 100;
  const std::string& kerning = n.attr("font-kerning");
  if (!kerning.empty()) a.font.kern = kerning != "none";
  const std::string& vk = n.attr("data-vxm-kerning");
  // Read after font-kerning, so a value here wins over it.
  if (!vk.empty()) a.font.kern = !(vk == "off" || vk == "none" || vk == "0");

  // Automatic leading is set first, and a positive stored leading replaces it below. Size 16 gives
  // 19.2.
  a.leading = round_hundredth(a.font.size * 1.2);
  a.leadingAuto = true;
  const std::string& lead = n.attr("data-vxm-leading");
  if (!lead.empty() && lead != "auto") {
    double l = read_number(lead, 0);
    if (l > 0) {  // zero, negative and non-finite leading stay automatic
      a.leading = l;
      a.leadingAuto = false;
    }
  }
  const std::string& align = n.attr("data-vxm-align");
  if (!align.empty()) a.align = align;
  const std::string& va = n.attr("data-vxm-valign");
  // An unknown value is dropped here, unlike data-vxm-align, which is taken as written.
  if (va == "center" || va == "bottom" || va == "justify") a.vAlign = va;
  a.indentLeft = attr_number(n, "data-vxm-indent-left");
  a.indentRight = attr_number(n, "data-vxm-indent-right");
  a.indentFirst = attr_number(n, "data-vxm-indent-first");
  a.spaceBefore = attr_number(n, "data-vxm-space-before");
  a.spaceAfter = attr_number(n, "data-vxm-space-after");
  a.baseline = attr_number(n, "data-vxm-baseline");
  a.hyphenate = attr_number(n, "data-vxm-hyphenate") != 0;
  const std::string& para = n.attr("data-vxm-para");
  if (!para.empty()) a.paraOverrides = parse_para_overrides(para);
  a.paragraphEngine = n.attr("data-vxm-para-engine") == "skia";
  AreaFrame f = area_frame_of(&n);
  a.insets = parse_area_insets(n.attr("data-vxm-inset"), f.w, f.h);
  return a;
}

}  // namespace svgscene
