// Where the PDF annotation tools' rectangles and note clicks on the canvas go:
// the page tools fill the gesture slot (links, notes and text boxes placed
// from a rectangle) and the annotation palettes the note opener (a note's
// popup at its anchor, other popups closed). Until they do, both are empty
// and a gesture does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gfx/geometry.h"

class VXMDocManager;

// The tool's identifier and the rectangle in world coordinates.
using VXMPdfAnnotGestureSlot = std::function<void(VXMDocManager&, const std::string& tool, const gfx::Rect& rect)>;
// The page, the note's object number, its anchor (world) and whether other popups close.
using VXMPdfNoteOpenSlot =
    std::function<void(VXMDocManager&, int64_t page, int64_t objNum, const gfx::Rect& rect, bool exclusive)>;

VXMPdfAnnotGestureSlot& vxmPdfAnnotGestureSlot();
VXMPdfNoteOpenSlot& vxmPdfNoteOpenSlot();
