/*
 * Stateless helpers for annotation tools: each result depends on the arguments alone, and input
 * that cannot be used gives a default, an empty optional, -1 or the input itself instead of an
 * error. The corner test and the resize share one numbering, in which the index found by the first
 * selects the fixed edges in the second, so the two must change together.
 */
#include "canvas/core/pdf_annot_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<gfx::Point> smooth_ink_points(const std::vector<gfx::Point>& pts) {
  if (pts.size() < 3) return pts;
  std::vector<gfx::Point> out;
  out.reserve(pts.size() * 2);
  out.push_back(pts.front());
  // n points give 2n: both ends plus two per segment. (0,0), (4,0), (4,4) becomes (0,0), (1,0),
  // (3,0), (4,1), (4,3), (4,4), so the middle corner itself is gone.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const gfx::Point p = pts[i], q = pts[i + 1];
    out.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
    out.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
  }
  out.push_back(pts.back());
  return out;
}

VXMPenMarkupStyle pen_markup_style(const std::optional<std::string>& colour, double width) {
  VXMPenMarkupStyle s;
  if (colour && colour->size() == 7 && (*colour)[0] == '#') {
    bool hex = true;
    unsigned v = 0;
    for (size_t i = 1; i < 7; ++i) {
      const char c = (*colour)[i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) {
        hex = false;
        break;
      }
      v = v << 4 | unsigned(d);
    }
    // Channels are written only once all six digits have parsed, so a bad last digit cannot leave
    // a half-changed colour. "#FF8000" gives 1.0, 128/255 and 0.
    if (hex) {
      s.red = ((v >> 16) & 0xFF) / 255.0;
      s.green = ((v >> 8) & 0xFF) / 255.0;
      s.blue = (v & 0xFF) / 255.0;
    }
  }
  // A NaN width fails both comparisons and leaves the default.
  if (width > 0.05 && width < 100) s.width = width;
  return s;
}

double vxmPdfEraserTolerance(double span) { return std::isfinite(span) && span > 1e-9 ? span : 6; }

std::string vxmPdfSigSpotKey(const gfx::Rect& v, int64_t revision) {
  char buf[160];
  // Flooring lets small pans share a key: a left of 10.2 and one of 10.9 both write 10.
  std::snprintf(buf, sizeof buf, "%.0f/%.0f/%.0f/%.0f/%lld", std::floor(v.left), std::floor(v.top),
                std::floor(v.width()), std::floor(v.height()), static_cast<long long>(revision));
  return buf;
}

std::optional<std::string> vxmPdfLinkTooltip(std::string_view action, const std::optional<std::string>& uri,
                                             const std::optional<int64_t>& destPage) {
  if (action == "web") {
    if (uri && !uri->empty()) return *uri;
    return std::nullopt;
  }
  if (action == "goto") return "Go to page " + std::to_string(destPage.value_or(0) + 1);
  return std::nullopt;
}

bool vxmPdfLinkFollowable(std::string_view action) { return action == "goto" || action == "web"; }

bool vxmPdfLinkSchemeSafe(std::string_view uri) {
  const size_t colon = uri.find(':');
  // A colon with nothing after it is refused too, so "mailto:" alone fails.
  if (colon == std::string_view::npos || colon + 1 >= uri.size()) return false;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

int vxmPdfAnnotCornerAt(const gfx::Rect& r, gfx::Point p, double t) {
  const gfx::Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  // When the rectangle is smaller than the tolerance several corners match, and the lowest index
  // wins.
  for (int i = 0; i < 4; ++i)
    if (std::fabs(p.x - corners[i].x) <= t && std::fabs(p.y - corners[i].y) <= t) return i;
  return -1;
}

gfx::Rect vxmPdfAnnotResizedRect(const gfx::Rect& r, int corner, gfx::Point cur) {
  if (corner < 0 || corner > 3) return r;
  // fx and fy are the edges that stay put. For a rectangle from (10,10) to (30,20), corner 0
  // dragged to (40,5) keeps (30,20) and gives x 30, y 5, width 10, height 15.
  const double fx = corner == 0 || corner == 2 ? r.right : r.left;
  const double fy = corner == 0 || corner == 1 ? r.bottom : r.top;
  return gfx::Rect::XYWH(std::min(cur.x, fx), std::min(cur.y, fy), std::fabs(cur.x - fx), std::fabs(cur.y - fy));
}

std::optional<std::string> vxmPdfFormHopTarget(const std::vector<std::string>& order, const std::string& current,
                                               int delta) {
  if (order.empty()) return std::nullopt;
  const auto it = std::find(order.begin(), order.end(), current);
  if (it == order.end()) return order.front();
  const int64_t n = int64_t(order.size()), i = int64_t(it - order.begin());
  // % keeps the sign of its left operand, so n is added again before the second %. With n 3 and i
  // 0, delta -1 gives 2, and delta -5 gives -2, then 1.
  return order[size_t(((i + n + delta) % n + n) % n)];
}
