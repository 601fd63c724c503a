// The offscreen web rasteriser: SVG text drawn by a web page that is never
// shown, for the exports and saves of a document whose active engine is not
// the native drawing engine. The page is the artwork's alone (margins off, a
// transparent background, the root sized to whole CSS pixels); once it has
// loaded and settled for 50 ms its SVG is drawn into a canvas of the
// picture's pixel size and read back. An off-the-record profile: nothing is
// kept on disk. The page is the web module's (app/webeditor/web_entries.h):
// without it `done` gets the reason the engine could not be loaded. The
// exports install it as the document's web TIFF renderer and layer
// rasteriser (image_export_commands.cpp), which a save's background thread
// waits on. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "export/layered/psd.h"

namespace vxm::pdfui {

// The picture (straight RGBA, scale × the whole-number CSS size) or, with
// none, the reason. `done` runs once, in a later main-queue turn.
using WebRasterDone = std::function<void(std::optional<VXMLayerPicture> picture, const std::string& error)>;
void svg_to_bitmap(const std::string& svg, double width, double height, double scale, WebRasterDone done);

}  // namespace vxm::pdfui
