/*
 * Finds the page rectangle of an SVG scene tree and, separately, shifts a colour through HSL. The
 * rectangle comes from the first svg element's viewBox, then from its width and height, then from
 * a 1024 by 1024 default. Both text readers rest on readNumber, which moves the caller's position
 * past each number it accepts.
 */
#include "canvas/core/page_rect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "scene/core/node.h"

namespace {

// strtod on a bounded copy: never reads past the view.
bool readNumber(std::string_view s, size_t& pos, double* out) {
  // The copy supplies the terminator strtod needs. Callers must pass pos within the view, since
  // substr throws beyond its end.
  std::string tmp(s.substr(pos, 64));
  char* end = nullptr;
  const double v = std::strtod(tmp.c_str(), &end);
  // Overflow is refused here too: "1e999" reads as infinity.
  if (end == tmp.c_str() || !std::isfinite(v)) return false;
  // strtod accepts "inf", "nan" and hex; a page number is plain decimal.
  const char c = tmp[0];
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return false;
  pos += size_t(end - tmp.c_str());
  *out = v;
  return true;
}

// Depth-first and parent before children, so an outer svg wins over those nested in it.
const svgscene::Node* firstSvg(const svgscene::Node& n) {
  if (n.is_element() && n.name == "svg") return &n;
  for (const auto& c : n.children)
    if (const svgscene::Node* s = firstSvg(c)) return s;
  return nullptr;
}

}  // namespace

int vxmReadViewBox(std::string_view text, double out[4]) {
  size_t pos = 0;
  int n = 0;
  while (n < 4) {
    while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) || text[pos] == ',')) ++pos;
    if (pos >= text.size() || !readNumber(text, pos, &out[n])) break;
    ++n;
  }
  // Reading stops at the first failure: "0 0 100" returns 3 and leaves out[3] unset, so check the
  // count before using the values.
  return n;
}

bool vxmReadPageLength(std::string_view text, double* out) {
  std::string s;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) s += c;
  if (s.empty() || s.back() == '%') return false;
  size_t pos = 0;
  // Text after the number is ignored, so "210mm" gives 210 with no unit conversion.
  return readNumber(s, pos, out);
}

gfx::Rect vxmPageRectFromRoot(const svgscene::Node& root) {
  const svgscene::Node* svg = firstSvg(root);
  if (svg) {
    const svgscene::Attr* vb = svg->find_attr("viewBox");
    if (!vb) vb = svg->find_attr("viewbox");
    if (vb) {
      double v[4];
      // A viewBox that is incomplete or has no positive size falls through to width and height.
      if (vxmReadViewBox(vb->value, v) == 4 && v[2] > 0 && v[3] > 0) return gfx::Rect::XYWH(v[0], v[1], v[2], v[3]);
    }
    double w = 0, h = 0;
    if (vxmReadPageLength(svg->attr("width"), &w) && vxmReadPageLength(svg->attr("height"), &h) && w > 0 && h > 0)
      return gfx::Rect::WH(w, h);
  }
  return gfx::Rect::WH(1024, 1024);
}

uint32_t vxmRecolorHSL(uint32_t argb, double hueShift, double satShift, double briShift) {
  const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0, l = (mx + mn) / 2;
  const double d = mx - mn;
  if (d > 0) {
    // Since d > 0, neither divisor can be zero. Greys skip this and keep hue and saturation 0.
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h *= 60;
  }
  h = std::fmod(h + (std::isfinite(hueShift) ? hueShift : 0), 360.0);
  // fmod keeps the sign: hue 30 shifted by -90 gives -60, which becomes 300.
  if (h < 0) h += 360;
  // Shifts are in percentage points, so 50 adds 0.5. A grey given saturation takes its hue from
  // hueShift alone.
  s = std::clamp(s + (std::isfinite(satShift) ? satShift : 0) / 100, 0.0, 1.0);
  l = std::clamp(l + (std::isfinite(briShift) ? briShift : 0) / 100, 0.0, 1.0);
  auto hue2rgb = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double rr = l, gg = l, bb = l;
  if (s > 0) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q, hh = h / 360;
    // Pure red shifted by 120 has p 0, q 1 and hh 1/3, which yields pure green.
    rr = hue2rgb(p, q, hh + 1.0 / 3), gg = hue2rgb(p, q, hh), bb = hue2rgb(p, q, hh - 1.0 / 3);
  }
  auto ch = [](double v) { return uint32_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
  return (argb & 0xFF000000u) | ch(rr) << 16 | ch(gg) << 8 | ch(bb);
}
