// What palettes never open over. Two kinds of marks on a document window's
// widgets, read by the palette manager:
// - a bar (markKeepClear: the menu bar, the tool band, the organise-pages
//   bar): one near the top of its window is kept clear with everything above
//   it, as wide as the window; one further down stands alone;
// - the work (markWorkArea: the canvas with its page or organise grid, the
//   pages sidebar): kept clear as its own rectangle, never stretched.
// A palette placed by default opens beside or below them, and one placed by
// default that lies over them when it appears, moves or grows steps off
// them. When the window's work leaves no room for a palette of the
// workspace the window opens with, the window's dock strip on the palette's
// side (markDockStrip, empty until then) is widened and the work narrows
// beside it (one the user brings up later, the Edit palette a pick shows,
// stands over the work instead: the page never moves under the pointer);
// the strip keeps its width while a palette stands in it (Tab and dialogs
// hiding palettes for a while never resize the canvas), and narrows again,
// the work growing back, when its palettes close or are dragged away, or
// when, laid out, they need less of it than it was widened by.
// "Reset Palettes…" empties the strips and docks the standard workspace as
// at a first launch.
// A place the user chose is kept.
// Main thread.
#pragma once

class QWidget;

namespace vxm::palettes {

inline constexpr const char* kKeepClearProperty = "vxmPaletteKeepClear";
inline constexpr const char* kWorkAreaProperty = "vxmPaletteWorkArea";
inline constexpr const char* kDockStripProperty = "vxmPaletteDockStrip";

void markKeepClear(QWidget* widget);
bool isMarkedKeepClear(const QWidget* widget);

void markWorkArea(QWidget* widget);
bool isMarkedWorkArea(const QWidget* widget);

// The strip along the window's left or right edge, beside the work, that
// palettes dock in; it starts 0 wide.
enum class DockSide { left, right };

void markDockStrip(QWidget* strip, DockSide side);
bool isDockStrip(const QWidget* widget, DockSide side);

}  // namespace vxm::palettes
