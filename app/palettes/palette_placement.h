// Where palette panels go and how large they are: corner placement with its
// per-corner stacking, the cascade off other palettes, the clamps that keep a
// palette on its screen, the moves off the find bar and off a rectangle, the
// resize grip, the default origins and the fitted sizes. Plain arithmetic over
// given screen rectangles, so every rule is tested without a window.
//
// Every function takes and answers Qt rectangles (top-left origin, y down);
// the rules are stated with y up and are converted in one place inside.
#pragma once

#include <QRectF>
#include <QPointF>
#include <QSizeF>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/palettes/palette_catalogue.h"

namespace vxm::palettes {

// The visible frame of the screen that shows most of r; else `fallback`
// (the window's screen, else the primary screen); else none.
std::optional<QRectF> bestVisibleFrame(std::span<const QRectF> visible_frames, const QRectF& r,
                                       std::optional<QRectF> fallback);

// How many panels have been placed at each corner in this process.
using PlacementCounts = std::map<PaletteCorner, int>;

// The origin of a panel of `size` placed at `corner` of the visible frame,
// stepping past the panels placed there before (counts grows by one).
QPointF placeAtCorner(PlacementCounts& counts, const QRectF& visible, QSizeF size, PaletteCorner corner);

// After a drag: back inside the visible frame, allowing 16 points past the
// left, right and bottom edges; the top never rises above the frame's top.
// Answers the frame unchanged when nothing moves more than half a point.
QRectF clampAfterDrag(const QRectF& frame, const QRectF& visible);

// Inside the visible frame inset by 8 (a taller palette keeps its top inside).
QRectF clampIntoScreen(const QRectF& frame, const QRectF& visible);

// Moves a new panel 26 points left and down while it overlaps another visible
// palette by more than 30 x 30 points (at most 12 steps), then clamps it into
// the visible frame.
QRectF cascadeFrame(const QRectF& frame, std::span<const QRectF> others, const QRectF& visible);

// Off the rectangle `avoid` (only when it is larger than 1 x 1 and overlaps):
// right, left, below or above it, the first that fits inside the visible frame
// inset by 8; else to the side with more room.
QRectF moveOutOfRect(const QRectF& frame, const QRectF& avoid, const QRectF& visible);

// Below the find bar zone (8 points under it) when the frame touches the zone
// grown by 4; `visible` is the screen of the moved frame, if any.
QRectF moveBelowFindBar(const QRectF& frame, const QRectF& zone, std::optional<QRectF> visible);

// The resize grip: the frame when the press began, the mouse then and now.
struct GripDrag {
  GripConfig config;
  QRectF start;       // window frame at the press
  QPointF press;      // mouse at the press (screen)
  double window_min_width = 0;
};
// The frame for the mouse at `mouse`; the top and left edges stay put.
QRectF gripResize(const GripDrag& drag, QPointF mouse, std::optional<QRectF> visible);

// Where a palette opens when no place of the user's is known: docked along
// the screen edge of its corner (the left edge for "Tools" and "Feedback",
// the right edge for the others, the bottom row for the consoles and
// "Text"), away from the middle of the screen where the document is, never
// over a window's menu bar, its tool band or another open palette.
struct DockRequest {
  QRectF visible;                      // the screen's visible frame
  QSizeF size;                         // the palette's size
  PaletteCorner corner = PaletteCorner::TopRight;
  std::vector<QRectF> keep_clear;      // menu bars, tool bands, the organise bar
  std::vector<QRectF> palettes;        // the other open palettes
  std::optional<QPointF> preferred;    // the palette's own place, taken when it is clear
  std::optional<QRectF> beside;        // the object being edited: the palette opens next to it
  double min_height = 160;             // the least a palette too tall for its place is shortened to
};
// The frame: a clear side of the object being edited; else the preferred
// place when it is clear (or, shortened, clear); else the first clear place
// along the edge (column by column from the
// edge inwards, each from the top down; the bottom row from the middle
// out); else such a place with the palette shortened to what is left below
// it (not under min_height); else, on a screen full of palettes, the corner
// below the bars, cascaded off the others. A palette taller than the screen
// below the bars is shortened to fit.
QRectF dockFrame(const DockRequest& request);

// Whether the frame shares area with any of the rectangles (touching edges do not).
bool coversAny(const QRectF& frame, std::span<const QRectF> rects);

// The default origin (top-left, Qt) of a palette with its own one, or none.
struct OriginContext {
  std::optional<QRectF> visible;          // the screen's visible frame
  std::optional<QPointF> anchor_corner;   // top-left of the anchor window's content
  std::optional<QRectF> swatches;         // the visible "Swatches" panel
  std::optional<QRectF> tools;            // the visible "Tools" panel
};
std::optional<QPointF> defaultOrigin(std::string_view name, QSizeF size, const OriginContext& ctx);

// The height of a fixed-width palette fitted on a screen of visible height
// `screen_height` (none without a screen); "Pages" is capped.
double fittedFixedHeight(std::string_view name, double current_height, std::optional<double> screen_height);

// The shared width of the column group: the narrowest fitting width above 44
// of the group's open members (`own` is the new palette's), plus its extra.
double columnWidth(std::string_view name, double own, std::span<const double> others);

// A stored frame ("{{x, y}, {w, h}}"): none when it does not parse, holds a
// number that is not finite or lies beyond 1,000,000, or is 10 or less wide
// or high.
std::optional<QRectF> parseStoredFrame(const std::string& text);
std::string storedFrameText(const QRectF& frame);

}  // namespace vxm::palettes
