// What the canvas's cursor is made of, as plain rules: the cursor images of
// the tools with their hot spots and system fallbacks, the resize cursors of
// the cage grips, and the temporary tool holds (the tool a modifier state
// borrows and the one it gives back).
#pragma once

#include <string>
#include <string_view>

enum class VXMSystemCursor {
  Arrow, Crosshair, IBeam, OpenHand, ClosedHand, PointingHand, SizeHor, SizeVer, SizeFDiag, SizeBDiag, DragCopy
};

// One cursor: an image under the resource folder with its hot spot (points)
// and the system cursor standing in when it cannot be read; a system cursor;
// the duplicate cursor; or the brush ring of a diameter (points).
struct VXMCursorSpec {
  enum class Kind { Image, System, Duplicate, Ring };
  Kind kind = Kind::Image;
  std::string path;  // relative to the resource folder, for images
  double hx = 0, hy = 0;
  VXMSystemCursor system = VXMSystemCursor::Arrow;  // the fallback of an image or ring
  double ring = 0;
  // "path|hx|hy", "system:N", "duplicate" or "ring:D": equal keys, equal cursors.
  std::string key() const;
};

VXMCursorSpec vxmImageCursor(std::string_view file, double hx, double hy, VXMSystemCursor fallback);
VXMCursorSpec vxmSystemCursor(VXMSystemCursor c);
// An image of images/ai-cursors/ (the folder the tool cursors live in).
VXMCursorSpec vxmAiCursor(std::string_view file, double hx, double hy, VXMSystemCursor fallback);

// The cursor of a tool by its table (the tools without rules of their own):
// Option variants where the table has them; "gradienttool" the crosshair,
// unknown ids the selection arrow. Not for "spray" and "eraser" (the ring).
VXMCursorSpec vxmToolTableCursor(std::string_view tool, bool option);
// The resize cursor of a grip: "e", "w" left-right; "n", "s" up-down; "nw",
// "se" and "ne", "sw" the diagonals.
VXMCursorSpec vxmGripResizeCursor(std::string_view dir);

// Temporary holds. The owner a modifier state wants over the base tool: 4
// Option with Command or Control (zoom, whatever the tool); 0 for the PDF
// selection tools; 1 Command on an arrow tool, 2 Command on another; 3
// Control alone on a tool that is no arrow; else 0.
int vxmDesiredHoldOwner(bool command, bool option, bool control, std::string_view base);
// The arrow a hold lends a tool: "directselect" to the anchor tools, else the
// last arrow tool ("select" when none).
std::string vxmGuestArrowFor(std::string_view orig, std::string_view lastArrow);
// The tool a hold of the owner shows over orig.
std::string vxmTempToolForOwner(int owner, std::string_view orig, std::string_view lastArrow);
