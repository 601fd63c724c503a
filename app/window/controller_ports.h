// The status row's ports over the window's document controller, reached
// afresh through the status model's weak delegate: null once the controller
// is gone. Each port keeps the controller alive while it is held.
#pragma once

#include <memory>

class SVGBottomPanelVM;
class VXMScrollPort;
class VXMZoomPort;

std::shared_ptr<VXMScrollPort> vxmScrollPortOf(const SVGBottomPanelVM& vm);
std::shared_ptr<VXMZoomPort> vxmZoomPortOf(const SVGBottomPanelVM& vm);
