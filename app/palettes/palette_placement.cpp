#include "app/palettes/palette_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace vxm::palettes {
namespace {

// The placement rules are stated on screens whose y runs upwards. Every rule
// depends only on differences of coordinates, so mirroring y about zero is
// the whole conversion: a Qt rectangle (x, y, w, h) is (x, -(y + h), w, h).
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double minX() const { return x; }
  double maxX() const { return x + w; }
  double minY() const { return y; }
  double maxY() const { return y + h; }
  double midX() const { return x + w / 2; }
  Box inset(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
};

Box up(const QRectF& r) { return {r.x(), -(r.y() + r.height()), r.width(), r.height()}; }
QRectF down(const Box& b) { return QRectF(b.x, -(b.y + b.h), b.w, b.h); }
QPointF upPoint(QPointF p) { return {p.x(), -p.y()}; }
// The Qt top-left corner of a box of height h whose y-up origin is (x, y).
QPointF downOrigin(double x, double y, double h) { return {x, -(y + h)}; }

// x into [a, b]; an empty range gives a.
double clampLow(double x, double a, double b) { return b < a ? a : std::min(std::max(a, x), b); }
// y into [a, b]; an empty range gives b (the top edge stays inside).
double clampHigh(double y, double a, double b) { return b < a ? b : std::min(std::max(a, y), b); }

bool moved(double a, double b) { return std::abs(a - b) > 0.5; }

bool overlaps(const Box& a, const Box& b) {
  return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY() && a.w > 0 && a.h > 0 && b.w > 0 &&
         b.h > 0;
}

bool containsBox(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.maxX() <= outer.maxX() && inner.y >= outer.y && inner.maxY() <= outer.maxY();
}

double overlapW(const Box& a, const Box& b) { return std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x); }
double overlapH(const Box& a, const Box& b) { return std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y); }

}  // namespace

std::optional<QRectF> bestVisibleFrame(std::span<const QRectF> visible_frames, const QRectF& r,
                                       std::optional<QRectF> fallback) {
  std::optional<QRectF> best;
  double best_area = 0;
  for (const QRectF& v : visible_frames) {
    const QRectF i = v.intersected(r);
    if (i.width() <= 0 || i.height() <= 0) continue;
    const double area = i.width() * i.height();
    if (area > best_area) {
      best_area = area;
      best = v;
    }
  }
  return best ? best : fallback;
}

QPointF placeAtCorner(PlacementCounts& counts, const QRectF& visible, QSizeF size, PaletteCorner corner) {
  const Box v = up(visible);
  const double w = size.width(), h = size.height();
  const int n = counts[corner]++;
  double x = 0, y = v.maxY() - h - 12 - (h + 12) * n;
  switch (corner) {
    case PaletteCorner::TopLeft: x = v.minX() + 12; break;
    case PaletteCorner::TopRight: x = v.maxX() - w - 12; break;
    case PaletteCorner::BottomRow:
      x = v.midX() - w / 2 + (w + 12) * n;
      y = v.minY() + 12;
      break;
    default: x = v.midX() - w / 2; break;
  }
  x = clampLow(x, v.minX(), v.maxX() - w);
  y = clampHigh(y, v.minY(), v.maxY() - h);
  return downOrigin(x, y, h);
}

QRectF clampAfterDrag(const QRectF& frame, const QRectF& visible) {
  const Box f = up(frame), v = up(visible);
  const double x = clampLow(f.x, v.minX() - 16, v.maxX() - f.w + 16);
  const double y = clampHigh(f.y, v.minY() - 16, v.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF clampIntoScreen(const QRectF& frame, const QRectF& visible) {
  const Box f = up(frame), r = up(visible).inset(8);
  const double x = clampLow(f.x, r.minX(), r.maxX() - f.w);
  const double y = clampHigh(f.y, r.minY(), r.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF cascadeFrame(const QRectF& frame, std::span<const QRectF> others, const QRectF& visible) {
  const Box v = up(visible);
  Box f = up(frame);
  std::vector<Box> boxes;
  for (const QRectF& o : others) boxes.push_back(up(o));
  for (int step = 0; step < 12; ++step) {
    const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) {
      return overlapW(f, o) > 30 && overlapH(f, o) > 30;
    });
    if (!covered) break;
    f.x -= 26;
    f.y -= 26;
  }
  f.x = clampLow(f.x, v.minX(), v.maxX() - f.w);
  f.y = clampHigh(f.y, v.minY(), v.maxY() - f.h);
  return down(f);
}

QRectF moveOutOfRect(const QRectF& frame, const QRectF& avoid, const QRectF& visible) {
  const Box f = up(frame), a = up(avoid);
  if (!(a.w > 1 && a.h > 1) || !overlaps(f, a)) return frame;
  const Box r = up(visible).inset(8);
  const Box candidates[] = {
      {a.maxX() + 8, f.y, f.w, f.h},
      {a.minX() - 8 - f.w, f.y, f.w, f.h},
      {f.x, a.minY() - 8 - f.h, f.w, f.h},
      {f.x, a.maxY() + 8, f.w, f.h},
  };
  for (const Box& c : candidates)
    if (containsBox(r, c) && !overlaps(c, a)) return down(c);
  double x = (r.maxX() - a.maxX() >= a.minX() - r.minX()) ? r.maxX() - f.w : r.minX();
  x = clampLow(x, r.minX(), r.maxX() - f.w);
  const double y = clampHigh(f.y, r.minY(), r.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF moveBelowFindBar(const QRectF& frame, const QRectF& zone, std::optional<QRectF> visible) {
  const Box f = up(frame), z = up(zone);
  if (!overlaps(f, z.inset(-4))) return frame;
  double x = f.x, y = z.minY() - 8 - f.h;
  if (visible) {
    const Box r = up(*visible).inset(8);
    x = clampLow(x, r.minX(), r.maxX() - f.w);
    y = clampHigh(y, r.minY(), r.maxY() - f.h);
  }
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF gripResize(const GripDrag& drag, QPointF mouse, std::optional<QRectF> visible) {
  const Box s = up(drag.start);
  const QPointF press = upPoint(drag.press), m = upPoint(mouse);
  const double fixed_top = s.maxY(), to_bottom = press.y() - s.minY();
  const double fixed_left = s.minX(), to_right = press.x() - s.maxX();
  const GripConfig& g = drag.config;
  std::optional<Box> v;
  if (visible) v = up(*visible);

  double y = s.y, h = s.h, w = s.w;
  if (g.vertical) {
    const double bottom_limit = v ? v->minY() + 8 : std::numeric_limits<double>::lowest();
    const double h_max = v ? std::max(g.min_height, fixed_top - bottom_limit) : 4000;
    const double bottom = std::max(m.y() - to_bottom, bottom_limit);
    h = std::min(std::max(fixed_top - bottom, g.min_height), h_max);
    y = fixed_top - h;
  }
  if (g.horizontal) {
    const double w_max = v ? std::max(g.min_width, v->maxX() - 8 - fixed_left) : 4000;
    const double w_min = std::max(g.min_width, drag.window_min_width);
    w = std::min(std::max(m.x() - to_right - fixed_left, w_min), std::max(w_max, w_min));
  }
  if (!moved(h, s.h) && !moved(y, s.y) && !moved(w, s.w)) return drag.start;
  return down({fixed_left, y, w, h});
}

std::optional<QPointF> defaultOrigin(std::string_view name, QSizeF size, const OriginContext& ctx) {
  if (!ctx.visible) return std::nullopt;
  const Box v = up(*ctx.visible);
  const double w = size.width(), h = size.height();
  std::optional<QPointF> corner;
  if (ctx.anchor_corner) corner = upPoint(*ctx.anchor_corner);
  if (name == "Tools") {
    if (corner) return downOrigin(corner->x() + 16, corner->y() - 16 - h, h);
    return downOrigin(v.minX() + 14, v.maxY() - 14 - h, h);
  }
  if (name == "Layers" && ctx.swatches) {
    return downOrigin(v.maxX() - 14 - w, up(*ctx.swatches).minY() - 12 - h, h);
  }
  if (name == "Swatches" || name == "Layers") return downOrigin(v.maxX() - 14 - w, v.maxY() - 14 - h, h);
  if (name == "Feedback") {
    if (ctx.tools) {
      const Box t = up(*ctx.tools);
      return downOrigin(t.maxX() + 14, t.maxY() - h, h);
    }
    if (corner) return downOrigin(corner->x() + 16 + 67 + 14, corner->y() - 16 - h, h);
    return downOrigin(v.minX() + 14 + 67 + 14, v.maxY() - 14 - h, h);
  }
  return std::nullopt;
}

double fittedFixedHeight(std::string_view name, double current_height, std::optional<double> screen_height) {
  double height = std::clamp(current_height, 280.0, 1400.0);
  if (name == "Pages") {
    double cap = screen_height ? std::min(*screen_height - 24, 520.0) : 520.0;
    cap = std::max(cap, 280.0);
    height = std::min(height, cap);
  }
  return height;
}

double columnWidth(std::string_view name, double own, std::span<const double> others) {
  double w = own;
  for (double n : others)
    if (n > 44 && n < w) w = n;
  return w + paletteExtraWidth(name);
}

std::optional<QRectF> parseStoredFrame(const std::string& text) {
  double v[4];
  int count = 0;
  size_t i = 0;
  auto separator = [](char c) { return c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t'; };
  while (i < text.size()) {
    if (separator(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    if (count == 4) return std::nullopt;
    const char* first = text.data() + i;
    const char* last = text.data() + j;
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, v[count]);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    ++count;
    i = j;
  }
  if (count != 4) return std::nullopt;
  for (double d : v)
    if (!std::isfinite(d) || std::abs(d) > 1'000'000) return std::nullopt;
  if (!(v[2] > 10 && v[3] > 10)) return std::nullopt;
  return QRectF(v[0], v[1], v[2], v[3]);
}

std::string storedFrameText(const QRectF& frame) {
  auto num = [](double d) {
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, ec == std::errc() ? ptr : buf);
  };
  return "{{" + num(frame.x()) + ", " + num(frame.y()) + "}, {" + num(frame.width()) + ", " + num(frame.height()) +
         "}}";
}

}  // namespace vxm::palettes
