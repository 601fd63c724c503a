// The memory of a view's box layer (core/box_raster.h), made ready ahead of
// the selection that first needs it.
//
// The counts of a layer over 3840 x 2160 pixels are 16 MB. The system hands
// such memory over a page at a time as it is first written, a few thousand
// pages, which took about as long as counting a whole selection's boxes:
// the first Select All of a session paid it on top of everything else it
// measures and draws the first time. So a view makes counts of its size on
// a thread of their own while nothing is selected, and takes them, cleared,
// when a selection is first laid as boxes; counts a selection let go are
// kept for the next one rather than given back to the system.
#pragma once

#include <future>

#include "canvas/core/box_raster.h"

class VXMSpareBoxCounts {
 public:
  VXMSpareBoxCounts() = default;
  VXMSpareBoxCounts(const VXMSpareBoxCounts&) = delete;
  VXMSpareBoxCounts& operator=(const VXMSpareBoxCounts&) = delete;
  // Waits for counts still being made.
  ~VXMSpareBoxCounts();
  // Starts making cleared counts of w x h pixels on a thread, unless counts
  // of that size are held or being made, or counts of another size are
  // still being made (asked again later, once they are done). Counts held
  // for another size are let go.
  void prepare(int w, int h);
  // The counts held for w x h pixels, waiting for them when they are being
  // made; empty counts when there are none of that size (or making them
  // failed). What is taken is no longer held.
  VXMBoxCounts take(int w, int h);
  // Keeps counts no longer used, for the next take of their size.
  void give(VXMBoxCounts counts);
  // Whether counts of w x h pixels are held or being made.
  bool holds(int w, int h) const;

 private:
  // Takes the counts being made, when there are any (their size apart).
  void settle();
  std::future<VXMBoxCounts> making_;
  int makingW_ = 0, makingH_ = 0;
  VXMBoxCounts held_;
};
