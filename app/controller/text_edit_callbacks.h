// The canvas's text-editing and PDF page callbacks that keep the process's
// text-editing state (VXMTextEditState) current for the text palettes, and
// pass signing-spot clicks and the select-tool request to the controller.
// Installed by the native boot on the document's canvas; every handler holds
// the controller weakly and still updates the state once it is gone.
#pragma once

class VXMDocManager;
class VXMSkiaView;

void vxmInstallTextEditCallbacks(VXMDocManager& controller, VXMSkiaView* canvas);
