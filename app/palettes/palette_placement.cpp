/*
 * Computes where palettes go and how large they become: corner placing, clamping, cascading,
 * moving off obstacles, grip resizing and docking, plus the text form of a stored frame. Callers
 * pass and receive Qt rectangles. Most rules convert them with up(), work with y running upwards
 * and convert back with down(), whereas dockFrame() and its helpers stay in Qt's downward y, so
 * "below" is a smaller y in the first group and a larger one in the second. Results depend only on
 * the arguments; placeAtCorner() also advances the caller's counts.
 */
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

// The Qt rectangle (10, 20, 100, 50) becomes (10, -70, 100, 50): y is now the bottom edge and
// maxY(), here -20, the top. down() undoes it exactly.
Box up(const QRectF& r) { return {r.x(), -(r.y() + r.height()), r.width(), r.height()}; }
QRectF down(const Box& b) { return QRectF(b.x, -(b.y + b.h), b.w, b.h); }
QPointF upPoint(QPointF p) { return {p.x(), -p.y()}; }
// The Qt top-left corner of a box of height h whose y-up origin is (x, y).
QPointF downOrigin(double x, double y, double h) { return {x, -(y + h)}; }

// x into [a, b]; an empty range gives a.
double clampLow(double x, double a, double b) { return b < a ? a : std::min(std::max(a, x), b); }
// y into [a, b]; an empty range gives b (the top edge stays inside).
double clampHigh(double y, double a, double b) { return b < a ? b : std::min(std::max(a, y), b); }

// Shifts of half a point or less count as none; the rules then return the frame they were given,
// so rounding does not nudge a window.
bool moved(double a, double b) { return std::abs(a - b) > 0.5; }

// Boxes that only touch do not overlap, and neither does an empty one.
bool overlaps(const Box& a, const Box& b) {
  return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY() && a.w > 0 && a.h > 0 && b.w > 0 &&
         b.h > 0;
}

bool containsBox(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.maxX() <= outer.maxX() && inner.y >= outer.y && inner.maxY() <= outer.maxY();
}

// Negative when the boxes lie apart, so a comparison with a positive limit also rules out separate
// boxes.
double overlapW(const Box& a, const Box& b) { return std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x); }
double overlapH(const Box& a, const Box& b) { return std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y); }

}  // namespace

// Picks the screen that shares the largest area with r; on a tie the earlier one stays. A window
// with 100 points of its width on the first screen and 200 on the second, at equal height, belongs
// to the second.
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
  // Each call uses up one slot of the corner, so the order of calls decides the stacking.
  const int n = counts[corner]++;
  // On an 800 high area, palettes of height 300 get their tops at 12, 324 and 636. The third would
  // end at 936, so the clamp below lifts its top to 500. The step uses this palette's own height,
  // not those of the palettes placed before it.
  double x = 0, y = v.maxY() - h - 12 - (h + 12) * n;
  switch (corner) {
    case PaletteCorner::TopLeft: x = v.minX() + 12; break;
    case PaletteCorner::TopRight: x = v.maxX() - w - 12; break;
    // The first sits in the centre and later ones go to its right, w + 12 apart.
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
  // For an area from 0 to 1000 and a width of 200, x may run from -16 to 816.
  const double x = clampLow(f.x, v.minX() - 16, v.maxX() - f.w + 16);
  // The top has no overhang. A window taller than the area keeps its top at the area's top and
  // runs out below, so its drag strip stays reachable.
  const double y = clampHigh(f.y, v.minY() - 16, v.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

// Keeps 8 points of distance on each side. A frame too wide for that lines up with the left limit,
// one too tall with the top limit.
QRectF clampIntoScreen(const QRectF& frame, const QRectF& visible) {
  const Box f = up(frame), r = up(visible).inset(8);
  const double x = clampLow(f.x, r.minX(), r.maxX() - f.w);
  const double y = clampHigh(f.y, r.minY(), r.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

// Steps the frame left and down by 26 until no other frame overlaps it by more than 30 both ways,
// at most 12 times. Two equal 200 by 200 frames need 7 steps, as 200 - 7 * 26 leaves 18.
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
  // The clamp comes last, so near an edge the result may lie over another palette again.
  f.x = clampLow(f.x, v.minX(), v.maxX() - f.w);
  f.y = clampHigh(f.y, v.minY(), v.maxY() - f.h);
  return down(f);
}

QRectF moveOutOfRect(const QRectF& frame, const QRectF& avoid, const QRectF& visible) {
  const Box f = up(frame), a = up(avoid);
  // A rectangle at most one point wide or high counts as nothing to avoid.
  if (!(a.w > 1 && a.h > 1) || !overlaps(f, a)) return frame;
  const Box r = up(visible).inset(8);
  // Tried in this order: right of the rectangle, left, below, above. The first that fits the inset
  // area whole is taken.
  const Box candidates[] = {
      {a.maxX() + 8, f.y, f.w, f.h},
      {a.minX() - 8 - f.w, f.y, f.w, f.h},
      {f.x, a.minY() - 8 - f.h, f.w, f.h},
      {f.x, a.maxY() + 8, f.w, f.h},
  };
  for (const Box& c : candidates)
    if (containsBox(r, c) && !overlaps(c, a)) return down(c);
  // No side has room, so the frame goes to the screen edge with more space beside the rectangle,
  // the right one on a tie. It may still cover part of the rectangle.
  double x = (r.maxX() - a.maxX() >= a.minX() - r.minX()) ? r.maxX() - f.w : r.minX();
  x = clampLow(x, r.minX(), r.maxX() - f.w);
  const double y = clampHigh(f.y, r.minY(), r.maxY() - f.h);
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF moveBelowFindBar(const QRectF& frame, const QRectF& zone, std::optional<QRectF> visible) {
  const Box f = up(frame), z = up(zone);
  // The negative inset widens the zone by 4, so a palette that merely comes that close is moved as
  // well.
  if (!overlaps(f, z.inset(-4))) return frame;
  double x = f.x, y = z.minY() - 8 - f.h;
  if (visible) {
    const Box r = up(*visible).inset(8);
    x = clampLow(x, r.minX(), r.maxX() - f.w);
    // When there is too little room below the zone, this clamp wins and the frame can come up over
    // the zone again.
    y = clampHigh(y, r.minY(), r.maxY() - f.h);
  }
  if (!moved(x, f.x) && !moved(y, f.y)) return frame;
  return down({x, y, f.w, f.h});
}

QRectF gripResize(const GripDrag& drag, QPointF mouse, std::optional<QRectF> visible) {
  const Box s = up(drag.start);
  const QPointF press = upPoint(drag.press), m = upPoint(mouse);
  // The top-left corner stays put. The distance from the press to the bottom and right edges is
  // kept, so the edges do not jump to the pointer: with start (100, 100, 200, 300) and a press at
  // y 395, a pointer at y 445 gives a height of 350.
  const double fixed_top = s.maxY(), to_bottom = press.y() - s.minY();
  const double fixed_left = s.minX(), to_right = press.x() - s.maxX();
  const GripConfig& g = drag.config;
  std::optional<Box> v;
  if (visible) v = up(*visible);

  double y = s.y, h = s.h, w = s.w;
  if (g.vertical) {
    const double bottom_limit = v ? v->minY() + 8 : std::numeric_limits<double>::lowest();
    // The minimum height wins over the screen limit when the palette's top is close to the bottom.
    // Without a screen the limit is 4000.
    const double h_max = v ? std::max(g.min_height, fixed_top - bottom_limit) : 4000;
    const double bottom = std::max(m.y() - to_bottom, bottom_limit);
    h = std::min(std::max(fixed_top - bottom, g.min_height), h_max);
    y = fixed_top - h;
  }
  if (g.horizontal) {
    const double w_max = v ? std::max(g.min_width, v->maxX() - 8 - fixed_left) : 4000;
    // The window's own minimum width is included because Qt would widen a narrower geometry
    // anyway; the maximum is raised to match, so the range is never empty.
    const double w_min = std::max(g.min_width, drag.window_min_width);
    w = std::min(std::max(m.x() - to_right - fixed_left, w_min), std::max(w_max, w_min));
  }
  if (!moved(h, s.h) && !moved(y, s.y) && !moved(w, s.w)) return drag.start;
  return down({fixed_left, y, w, h});
}

namespace {

// Docked palettes keep 14 points from the screen's edges (8 at the bottom)
// and 12 from each other and from the bars.
constexpr double kDockEdge = 14, kDockBottom = 8, kDockGap = 12;

// Works in Qt's downward y. The tolerance lets frames placed exactly edge to edge pass as separate
// despite rounding.
bool sharesArea(const QRectF& a, const QRectF& b) {
  constexpr double e = 0.01;
  return a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0 && a.left() < b.right() - e &&
         b.left() < a.right() - e && a.top() < b.bottom() - e && b.top() < a.bottom() - e;
}

// Values closer than 0.01 to the one kept before them are merged, which spares the search repeated
// places.
void sortUnique(std::vector<double>& v, bool descending) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end(), [](double a, double b) { return std::abs(a - b) < 0.01; }), v.end());
  if (descending) std::reverse(v.begin(), v.end());
}

}  // namespace

bool coversAny(const QRectF& frame, std::span<const QRectF> rects) {
  return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return sharesArea(frame, r); });
}

// Tries places in a fixed order and returns the first clear one: beside the edited object, the
// preferred place (shortened if need be), places next to the obstacles at full height, then the
// same columns shortened. Only the last resort at the end may cover something.
QRectF dockFrame(const DockRequest& request) {
  const QRectF& v = request.visible;
  const QRectF room(v.left() + kDockEdge, v.top() + kDockEdge, v.width() - 2 * kDockEdge,
                    v.height() - kDockEdge - kDockBottom);
  const double w = std::max(1.0, std::min(request.size.width(), room.width()));
  const double h = std::max(1.0, request.size.height());
  // min_h never exceeds h, so a low palette is not stretched to the requested minimum.
  const double min_h = std::min(std::max(1.0, request.min_height), h);
  std::vector<QRectF> blocked;
  // Obstacles are grown by the gap once, here; a frame that touches a grown one is then exactly 12
  // points from the real one.
  for (const QRectF& k : request.keep_clear)
    if (k.width() > 1 && k.height() > 1) blocked.push_back(k.adjusted(-kDockGap, -kDockGap, kDockGap, kDockGap));
  for (const QRectF& p : request.palettes)
    if (p.width() > 1 && p.height() > 1) blocked.push_back(p.adjusted(-kDockGap, -kDockGap, kDockGap, kDockGap));
  // A palette's own place and the places beside an object may come as close
  // as 8 points to the screen's edges (the clamp's inset); searched places
  // start 14 in.
  const QRectF inside = v.adjusted(8, 8, -8, -8);
  constexpr double e = 0.01;
  auto clear = [&](const QRectF& f) {
    return f.left() >= inside.left() - e && f.right() <= inside.right() + e && f.top() >= inside.top() - e &&
           f.bottom() <= inside.bottom() + e && !coversAny(f, blocked);
  };
  // Clamps to the area inset by 8, not to the room. The inner std::max keeps the upper limit from
  // falling under the lower one, which std::clamp requires, when the palette is larger than the
  // area.
  auto clampInRoom = [&](QPointF at, double height) {
    const double x = std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() - w));
    const double y = std::clamp(at.y(), inside.top(), std::max(inside.top(), inside.bottom() - height));
    return QRectF(x, y, w, height);
  };

  // Height free from y down to the nearest obstacle in the same columns, or to the room's bottom:
  // with y = 14 and an obstacle top at 400 it is 386. An obstacle starting above y is ignored
  // here, so callers still have to test clear().
  auto roomBelow = [&](double x, double y) {
    double bottom = room.bottom();
    for (const QRectF& b : blocked)
      if (b.left() < x + w - e && x < b.right() - e && b.top() >= y - e) bottom = std::min(bottom, b.top());
    return bottom - y;
  };
  // Beside the object being edited: right, left, below, above it.
  if (request.beside && request.beside->width() > 0 && request.beside->height() > 0) {
    const QRectF& b = *request.beside;
    const QPointF sides[] = {{b.right() + kDockGap, b.top()},
                             {b.left() - kDockGap - w, b.top()},
                             {b.left(), b.bottom() + kDockGap},
                             {b.left(), b.top() - kDockGap - h}};
    for (const QPointF& at : sides) {
      // The clamp can push the place back over the object, hence the second test.
      const QRectF f = clampInRoom(at, h);
      if (clear(f) && !sharesArea(f, b)) return f;
    }
    // Added only now, so a clamped place beside the object could come closer than the gap; from
    // here on it is an obstacle like the rest.
    blocked.push_back(b.adjusted(-kDockGap, -kDockGap, kDockGap, kDockGap));
  }

  // The palette's own place, when it is clear; else there, shortened to the
  // room below its top (not under min_h).
  if (request.preferred) {
    const QRectF f = clampInRoom(*request.preferred, h);
    if (clear(f)) return f;
    // Shortened, it keeps its own top (the full height's clamp may have
    // raised it onto what is above it).
    const QRectF top = clampInRoom(*request.preferred, min_h);
    const QRectF shorter(top.x(), top.y(), w, std::min(h, roomBelow(top.x(), top.y())));
    if (shorter.height() >= min_h - e && clear(shorter)) return shorter;
  }
  const bool left_edge = request.corner == PaletteCorner::TopLeft;
  const bool bottom_row = request.corner == PaletteCorner::BottomRow;
  // The places next to what is there: columns from the edge inwards, rows from the top down.
  std::vector<double> xs, ys_top, ys_bottom;
  const double centre = room.center().x() - w / 2;
  xs.push_back(bottom_row ? centre : left_edge ? room.left() : room.right() - w);
  ys_top.push_back(room.top());
  ys_bottom.push_back(room.bottom() - h);
  // Candidates lie flush against the grown obstacles. In a room ending at 986 a palette 200 wide
  // starts at x = 786; if a palette stands there, its grown left edge is 774 and the next column
  // is 574.
  for (const QRectF& b : blocked) {
    xs.push_back(b.right());
    xs.push_back(b.left() - w);
    ys_top.push_back(b.bottom());
    ys_bottom.push_back(b.top() - h);
  }
  std::erase_if(xs, [&](double x) { return x < room.left() - e || x + w > room.right() + e; });
  // Rows from the top need space for min_h only, since the shortened search uses them too; rows
  // from the bottom need the full height.
  std::erase_if(ys_top, [&](double y) { return y < room.top() - e || y > room.bottom() - min_h + e; });
  std::erase_if(ys_bottom, [&](double y) { return y < room.top() - e || y + h > room.bottom() + e; });
  if (bottom_row) {
    // For the bottom row, columns are tried by their distance from the centre.
    std::sort(xs.begin(), xs.end(), [&](double a, double b) { return std::abs(a - centre) < std::abs(b - centre); });
  } else {
    // The columns nearest the palette's own edge come first.
    sortUnique(xs, !left_edge);
  }
  sortUnique(ys_top, false);
  sortUnique(ys_bottom, true);

  // The bottom row fills one row before going up; the other corners fill one column before moving
  // inwards.
  if (bottom_row) {
    for (double y : ys_bottom)
      for (double x : xs)
        if (const QRectF f(x, y, w, h); clear(f)) return f;
  } else {
    for (double x : xs)
      for (double y : ys_top)
        if (const QRectF f(x, y, w, h); clear(f)) return f;
  }
  // Shortened to the room below its top: down to the screen's bottom or to
  // the first thing below it.
  for (double x : xs)
    for (double y : ys_top) {
      const QRectF f(x, y, w, std::min(h, roomBelow(x, y)));
      if (f.height() >= min_h - e && clear(f)) return f;
    }

  // A screen full of palettes: the corner below the bars, cascaded off the others.
  QRectF f(bottom_row ? centre : left_edge ? room.left() : room.right() - w, room.top(), w, h);
  // A move below one zone can land on a zone tested earlier, so passes repeat until nothing moves.
  // The count of passes is bounded by the number of zones plus one.
  for (size_t step = 0; step <= request.keep_clear.size(); ++step) {
    bool moved_down = false;
    for (const QRectF& k : request.keep_clear) {
      if (!(k.width() > 1 && k.height() > 1) || !sharesArea(f, k.adjusted(-kDockGap, -kDockGap, kDockGap, kDockGap)))
        continue;
      // Never below the screen: a zone reaching down to the bottom (a
      // window's work) is one the palette stays over.
      if (k.bottom() + kDockGap + min_h > room.bottom() + e) continue;
      f.moveTop(k.bottom() + kDockGap);
      moved_down = true;
    }
    if (!moved_down) break;
  }
  f.setHeight(std::max(min_h, std::min(h, room.bottom() - f.top())));
  const QRectF cascaded = cascadeFrame(f, request.palettes, v);
  // The cascade's clamp may lift the frame above the top found here, back towards the bars; the
  // uncascaded frame is used then.
  return cascaded.top() >= f.top() - e ? cascaded : f;
}

// Gives no value without a visible frame or for a name without an origin of its own here, so the
// caller has to place those itself.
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
  // Right-aligned, 12 below the swatches; without them Layers takes the same origin as Swatches.
  if (name == "Layers" && ctx.swatches) {
    return downOrigin(v.maxX() - 14 - w, up(*ctx.swatches).minY() - 12 - h, h);
  }
  if (name == "Swatches" || name == "Layers") return downOrigin(v.maxX() - 14 - w, v.maxY() - 14 - h, h);
  if (name == "Feedback") {
    // Beside the toolbox with the tops level; the branches below serve when its frame is not
    // known.
    if (ctx.tools) {
      const Box t = up(*ctx.tools);
      return downOrigin(t.maxX() + 14, t.maxY() - h, h);
    }
    if (corner) return downOrigin(corner->x() + 16 + 67 + 14, corner->y() - 16 - h, h);
    return downOrigin(v.minX() + 14 + 67 + 14, v.maxY() - 14 - h, h);
  }
  return std::nullopt;
}

// Keeps the height between 280 and 1400. For Pages the upper limit is 520 or the screen less 24,
// but not under 280: a 500 high screen caps it at 476, while a 250 high one gives 280.
double fittedFixedHeight(std::string_view name, double current_height, std::optional<double> screen_height) {
  double height = std::clamp(current_height, 280.0, 1400.0);
  if (name == "Pages") {
    double cap = screen_height ? std::min(*screen_height - 24, 520.0) : 520.0;
    cap = std::max(cap, 280.0);
    height = std::min(height, cap);
  }
  return height;
}

// Takes the smallest width of the group, leaving out those of 44 or less: own 260 with others 40,
// 220 and 240 gives 220, to which the palette's extra width is added.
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
  // Braces, commas and blanks all merely separate, so nesting is not checked and "1 2 30 40" reads
  // like the braced form.
  auto separator = [](char c) { return c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t'; };
  while (i < text.size()) {
    if (separator(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    // A fifth number is refused before it could be written past the array.
    if (count == 4) return std::nullopt;
    const char* first = text.data() + i;
    const char* last = text.data() + j;
    // std::from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, v[count]);
    // The whole token must be a number; "12px" stops early and is refused.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    ++count;
    i = j;
  }
  if (count != 4) return std::nullopt;
  // std::from_chars also reads "inf" and "nan", so these are refused here along with values beyond
  // a million.
  for (double d : v)
    if (!std::isfinite(d) || std::abs(d) > 1'000'000) return std::nullopt;
  if (!(v[2] > 10 && v[3] > 10)) return std::nullopt;
  return QRectF(v[0], v[1], v[2], v[3]);
}

// std::to_chars writes the shortest text that reads back as the same double, whatever the locale,
// as in "{{10, 20.5}, {200, 300}}". parseStoredFrame() thus restores the exact frame if it is
// within its limits.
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
