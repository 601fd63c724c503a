// The canvas's cursors and its test for dropped files. Cursors are made on
// first use and kept until the process ends; call these on the main thread
// (they draw pixmaps), with a QGuiApplication running.
//
// Cursor images are resources of the application: they are looked up under
// "plimbard" in the application's resource folder (vxm_resource_folder()).
// Without a resource folder, or when an image is missing, the drawn or system
// fallbacks below apply.
#pragma once

#include <QCursor>
#include <string>

class QUrl;

// The cursor shown while a drag will duplicate: the first of
// "ai_cursor_select_duplicate.png" and "ai_cursor_arrow_copy.png" that loads
// from plimbard/images/ai-cursors, hot spot (1, 1); else a drawn 22 x 22
// arrow pair, hot spot (1, 1); else the system's drag-copy cursor. Made once.
QCursor vxmDuplicateCursor();
// The same, made afresh from a given application resource folder ("" for none).
QCursor vxmMakeDuplicateCursor(const std::string& resourceFolder);

// The cursor of an image under plimbard with the hot spot (hx, hy), made once
// per path and hot spot. A hot spot that is not finite counts as 0; one outside
// the image is moved onto its nearest edge pixel. An image that does not load
// gives the fallback, or the arrow cursor; the failure is remembered, so the
// file is not read again.
QCursor vxmNamedCursor(const std::string& path, double hx, double hy, const QCursor* fallback = nullptr);

// The largest brush ring drawn as a cursor; larger brushes get the fallback,
// so that the rings kept, one per diameter, stay bounded.
inline constexpr int kVXMMaxBrushRingDiameter = 512;

// A ring of the brush diameter (rounded to whole pixels) in a (d + 4)-pixel
// square, white under black, hot spot at the centre; one cursor per diameter.
// Diameters below 1, not finite or above kVXMMaxBrushRingDiameter give the
// fallback, or the crosshair.
QCursor vxmBrushRingCursor(double diameter, const QCursor* fallback = nullptr);

// Diagonal window-resize cursors: north-west/south-east and north-east/south-west.
QCursor vxmResizeCursorNWSE();
QCursor vxmResizeCursorNESW();

// Whether a dropped URL is a local file of an accepted type (vxmAcceptsDroppedFile).
bool vxmAcceptsDroppedUrl(const QUrl& url);
