#include "scene/text/visual_carets.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "scene/text/caret_stops.h"

namespace svgscene {
namespace {

// Strong right-to-left (1), strong left-to-right (0) or neutral (-1).
int visual_carets_direction(uint32_t cp) {
  switch (u_charDirection(static_cast<UChar32>(cp))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
      return 1;
    case U_LEFT_TO_RIGHT:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_LEFT_TO_RIGHT_ISOLATE:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

bool holds_rtl_text(std::string_view text) {
  for (size_t pos = 0; pos < text.size();)
    if (visual_carets_direction(utf8_decode_at(text, pos)) == 1) return true;
  return false;
}

std::vector<VisualCluster> visual_clusters(std::string_view text, const std::vector<AreaCluster>& clusters) {
  std::vector<VisualCluster> out;
  if (clusters.empty() || !holds_rtl_text(text)) return out;
  // Each cluster's first glyph gives its left edge in either direction; its
  // right edge is the next left edge to the right, or the line's end.
  double end = 0;
  std::vector<double> lefts;
  for (const AreaCluster& c : clusters) {
    if (!std::isfinite(c.x0) || !std::isfinite(c.x1) || c.start >= c.end || c.end > text.size()) return {};
    end = std::max({end, c.x0, c.x1});
    lefts.push_back(c.x0);
  }
  std::sort(lefts.begin(), lefts.end());
  std::vector<int> dirs;
  for (const AreaCluster& c : clusters) {
    auto next = std::upper_bound(lefts.begin(), lefts.end(), c.x0);
    size_t pos = c.start;
    dirs.push_back(visual_carets_direction(utf8_decode_at(text, pos)));
    out.push_back({c.start, c.end, c.x0, next == lefts.end() ? end : *next, dirs.back() == 1});
  }
  // Neutrals follow the glyphs: one placed left of the cluster before it (or
  // right of the one after it) sits in a right-to-left run.
  for (size_t i = 0; i < out.size(); ++i)
    if (dirs[i] == -1)
      out[i].rtl = (i > 0 && out[i - 1].left > out[i].left) || (i + 1 < out.size() && out[i + 1].left < out[i].left);
  return out;
}

double visual_caret_x(const std::vector<VisualCluster>& v, size_t offset) {
  for (const VisualCluster& c : v)
    if (c.start == offset) return c.rtl ? c.right : c.left;
  const VisualCluster* last = nullptr;
  for (const VisualCluster& c : v)
    if (c.start < offset && (!last || c.start > last->start)) last = &c;
  if (!last) return v.empty() ? 0 : (v.front().rtl ? v.front().right : v.front().left);
  return last->rtl ? last->left : last->right;
}

}  // namespace svgscene
