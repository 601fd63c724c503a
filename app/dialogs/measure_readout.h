// The measure tool's readout: VXMMeasure (the last line measured: its ends,
// dx, dy, length and angle) and its observable holder VXMMeasureVM, one per
// document (app/controller/palette_models.h; the controller's showMeasure
// fills it from the canvas's report). While no document is active the Info
// palette shows the shared one below, which nothing ever fills.
#pragma once

class VXMMeasureVM;

// The empty readout shown without an active document, made on first use.
// Main thread only.
VXMMeasureVM& vxmSharedEmptyMeasure();
