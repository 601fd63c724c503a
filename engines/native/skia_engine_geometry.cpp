// Typed position and size of the selection.
#include "engines/native/skia_engine_road.h"

// The route that moves and resizes the selection for typed x, y, width and
// height is not built yet: no field is handled, so the panel's value goes to
// the web fallback (nothing, without a web engine).
bool VXMSkiaEngine::applyGeometryField(const std::string&, double) { return false; }
