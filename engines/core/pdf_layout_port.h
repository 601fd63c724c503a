// What the PDF engine asks of the document controller about the pages
// sidebar: a new page layout, or only a moved current page. The controller
// implements it beside VXMDocManagerProtocol; the engine finds it on the
// controller it holds. Main thread only.
#pragma once

#include <cstdint>

struct VXMLayoutSnapshot;

class VXMPdfLayoutPort {
 public:
  virtual ~VXMPdfLayoutPort() = default;
  // A new page layout: stored, the page count and current page recomputed,
  // the pages sidebar updated.
  virtual void layout_changed(const VXMLayoutSnapshot& snapshot) = 0;
  // Moves the current page marker to the page (clamped) without a new
  // layout; false when no layout is held yet, so one must be pushed.
  virtual bool updateCurrentPageMarker(int64_t index) = 0;
};
