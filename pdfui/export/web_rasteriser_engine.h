// The offscreen web rasteriser's page (web_rasteriser.h), in the web module.
#pragma once

#include <string>

#include "pdfui/export/web_rasteriser.h"

namespace vxm::pdfui {

void svgToBitmapInWebPage(const std::string& svg, double width, double height, double scale, WebRasterDone done);

}  // namespace vxm::pdfui
