// What a note popup computes without a window: the header's date text from
// a PDF date, the header line, and where the bubble stands beside its note
// (which side its tail points from, how high the tail sits). Geometry here
// is in screen points with y upwards (the bubble's own drawing coordinates);
// the popup converts from the window system's y-down rectangles. Plain C++.
#pragma once

#include <string>

#include "gfx/geometry.h"

namespace vxm::pdfui {

// The bubble: 413 x 240 points, a 400-point body and a 13-point tail.
inline constexpr double kNoteBubbleWidth = 413, kNoteBubbleHeight = 240, kNoteBubbleBody = 400, kNoteTail = 13;

// "D:20250304140507+01'00'" as the short date and medium time of the
// user's locale ("3/4/25, 2:05:07 PM"; the time-zone suffix ignored); a text
// with fewer than eight leading digits, or one that is no date, unchanged.
std::string formatPdfNoteDate(const std::string& pdfDate);
// The author and the date text joined by " · ", leaving out an empty one.
std::string noteHeaderText(const std::string& author, const std::string& dateText);

enum class VXMNoteTail { left, right };

struct VXMNotePlacement {
  double x = 0, y = 0;  // the bubble's bottom-left corner, y up
  VXMNoteTail tail = VXMNoteTail::left;
  double tailCenterY = 210;  // the tail's centre above the bubble's bottom
};

// The bubble beside the note's rectangle `anchor` (y up) on the visible
// frame `visible`: to the right with its tail on the left, unless that
// passes the frame's right edge less 8, then to the left; the tail at the
// note's middle unless the bubble had to stay 8 points inside the frame.
// `tailCenterY` is the bubble's current one (210 for a new bubble).
VXMNotePlacement placeBeside(const gfx::Rect& anchor, const gfx::Rect& visible, double tailCenterY = 210);

// The tail's centre as drawn: clamped to 20 .. 220.
double drawnTailCenter(double tailCenterY);

}  // namespace vxm::pdfui
