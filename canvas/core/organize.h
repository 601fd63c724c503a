// The page organiser of PDF documents: its mouse gestures (click a page, drag
// a page to a gap between pages) and the chrome it marks pages with. Plain
// rules over the page model; the widget forwards its events and draws the marks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "canvas/core/camera.h"
#include "canvas/core/page_chrome.h"
#include "gfx/geometry.h"

// Press, drag and release on the organiser. A press remembers the page under
// the pointer; a drag starts once the pointer is more than kDragThreshold view
// points from the press; while dragging, each move reports the gap under the
// pointer. The release reports a drop, a click or the end of the gap marker.
class VXMOrganizeMouse {
 public:
  static constexpr double kDragThreshold = 4;  // view points

  // Page index or gap under a view point; -1 for none.
  using Lookup = std::function<int(VXMViewPoint)>;

  bool pressed = false, dragging = false;
  int pressIndex = -1;
  VXMViewPoint downView;

  struct Report {
    enum Kind { None, Gap, Drop, Click } kind = None;
    int page = -1, gap = -1;
  };

  // pageAt may be null (no organiser model): the press then holds no page.
  void down(VXMViewPoint view, const Lookup& pageAt);
  // A Gap report while dragging, otherwise None.
  Report dragged(VXMViewPoint view, const Lookup& gapAt);
  // Drop (page, gap), Click (page), Gap -1 (a drag that found no gap), or None.
  Report up(VXMViewPoint view, const Lookup& gapAt);
  void reset();
};

// Counts the presses of a multiple click: a press within interval seconds and
// distance view points of the previous one continues its count.
struct VXMClickCounter {
  double lastTime = -1;
  VXMViewPoint lastView;
  int count = 0;
  int press(double now, VXMViewPoint view, double interval, double distance);
};

// The rectangle of the page's spread when it has a positive width, else the
// page's own; empty for an index outside the pages.
gfx::Rect vxmOrganizeBandForPage(const VXMPageModel& model, int page);

// One mark of the organiser chrome, in device pixels (filled or stroked
// without anti-aliasing).
struct VXMOrganizeMark {
  gfx::Rect rect;
  uint32_t colour = 0;
  double strokeWidth = 0;  // 0: filled
  bool operator==(const VXMOrganizeMark&) const = default;
};

// The marks for the selected pages (band tinted, page outlined), the focus
// page and the drop gap, with camera matrix M, the view's backing scale and
// the drawable size; marks wholly outside the drawable are left out.
std::vector<VXMOrganizeMark> vxmOrganizeChromeMarks(const VXMPageModel& model, const std::vector<int>& selection,
                                                    int focus, int dropGap, uint32_t accent, const gfx::Matrix& M,
                                                    double backingScale, double drawableW, double drawableH);
