/*
 * Follows a press on the organiser through to a click or a drop, counts repeated clicks, and
 * computes the marks for selection, focus and drop gap. The mouse object holds the pressed page
 * from down to up; dragged and up look up only gaps and report what happened, changing no page
 * themselves. The marks are worked out afresh on each call from the page model and the camera
 * matrix.
 */
#include "canvas/core/organize.h"

#include <algorithm>
#include <cmath>

void VXMOrganizeMouse::reset() {
  pressed = dragging = false;
  pressIndex = -1;
}

void VXMOrganizeMouse::down(VXMViewPoint view, const Lookup& pageAt) {
  pressed = true;
  dragging = false;
  downView = view;
  // A press on no page still counts as pressed, but its index of −1 keeps dragged from ever
  // starting a drag.
  pressIndex = pageAt ? pageAt(view) : -1;
}

VXMOrganizeMouse::Report VXMOrganizeMouse::dragged(VXMViewPoint view, const Lookup& gapAt) {
  if (!pressed || pressIndex < 0) return {};
  // The threshold is tested only until the drag starts, so returning near the press does not end
  // it. A move of (3, 4) is 5 points and starts one; exactly 4 does not.
  if (!dragging && std::hypot(view.x - downView.x, view.y - downView.y) <= kDragThreshold) return {};
  dragging = true;
  return {Report::Gap, -1, gapAt ? gapAt(view) : -1};
}

VXMOrganizeMouse::Report VXMOrganizeMouse::up(VXMViewPoint view, const Lookup& gapAt) {
  // The state is copied out first because it is cleared before any return, leaving the next press
  // a fresh start.
  const int page = pressIndex;
  const bool wasDragging = dragging;
  pressed = dragging = false;
  pressIndex = -1;
  if (page < 0) return wasDragging ? Report{Report::Gap, -1, -1} : Report{};
  if (wasDragging) {
    const int gap = gapAt ? gapAt(view) : -1;
    if (gap >= 0) return {Report::Drop, page, gap};
    // A gap of −1 tells the receiver that the drag ended without a target.
    return {Report::Gap, -1, -1};
  }
  return {Report::Click, page, -1};
}

int VXMClickCounter::press(double now, VXMViewPoint view, double interval, double distance) {
  // Each press is compared with the one before, not the first: with an interval of 0.5, presses at
  // 0, 0.4 and 0.8 count 1, 2, 3. Distance is measured per axis.
  const bool continues = count > 0 && now - lastTime <= interval &&
                         std::fabs(view.x - lastView.x) <= distance && std::fabs(view.y - lastView.y) <= distance;
  count = continues ? count + 1 : 1;
  lastTime = now;
  lastView = view;
  return count;
}

gfx::Rect vxmOrganizeBandForPage(const VXMPageModel& model, int page) {
  if (page < 0 || size_t(page) >= model.pages.size()) return {};
  const VXMPageChrome& p = model.pages[size_t(page)];
  const int32_t s = p.spreadIndex;
  if (s >= 0 && size_t(s) < model.spreadRects.size() && model.spreadRects[size_t(s)].w > 0) {
    const VXMSpreadRect& r = model.spreadRects[size_t(s)];
    return gfx::Rect::XYWH(r.x, r.y, r.w, r.h);
  }
  return gfx::Rect::XYWH(p.x, p.y, p.w, p.h);
}

std::vector<VXMOrganizeMark> vxmOrganizeChromeMarks(const VXMPageModel& model, const std::vector<int>& selection,
                                                    int focus, int dropGap, uint32_t accent, const gfx::Matrix& M,
                                                    double b, double drawableW, double drawableH) {
  std::vector<VXMOrganizeMark> marks;
  const int count = int(model.pages.size());
  if (count == 0) return marks;
  const gfx::Rect drawable = gfx::Rect::WH(drawableW, drawableH);
  auto visible = [&](const gfx::Rect& r) { return r.isFinite() && r.intersects(drawable); };
  // Replaces the accent's top byte and keeps its colour; 0x1F is about 12% opacity.
  auto withAlpha = [&](uint32_t a) { return (accent & 0x00FFFFFFu) | a << 24; };
  auto pageRect = [&](int i) {
    const VXMPageChrome& p = model.pages[size_t(i)];
    return M.mapRect(gfx::Rect::XYWH(p.x, p.y, p.w, p.h));
  };
  for (int i : selection) {
    if (i < 0 || i >= count) continue;
    const gfx::Rect band = M.mapRect(vxmOrganizeBandForPage(model, i));
    if (visible(band)) marks.push_back({band, withAlpha(0x1F), 0});
    const gfx::Rect page = pageRect(i);
    if (visible(page)) marks.push_back({page, accent, 2.5 * b});
  }
  // A focus page that is also selected gets no second outline.
  if (focus >= 0 && focus < count && std::find(selection.begin(), selection.end(), focus) == selection.end()) {
    const gfx::Rect page = pageRect(focus);
    if (visible(page)) marks.push_back({page, withAlpha(0x80), b});
  }
  if (dropGap >= 0 && dropGap <= count) {
    // Gap i lies before page i, so with 3 pages gap 3 has no page of its own and takes the right
    // edge of page 2's band.
    const bool after = dropGap == count;
    const gfx::Rect band = M.mapRect(vxmOrganizeBandForPage(model, after ? count - 1 : dropGap));
    const double edge = after ? band.right : band.left;
    const gfx::Rect bar = gfx::Rect::LTRB(edge - 1.5 * b, band.top, edge + 1.5 * b, band.bottom);
    if (!band.isEmpty() && visible(bar)) marks.push_back({bar, accent, 0});
  }
  return marks;
}
