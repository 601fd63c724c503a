// The operation frame's shared steps: model JSON as interface values, the
// presence test of synchronous operations, and the repaint after a preview.
#include <nlohmann/json.hpp>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"

VXMOptJSON VXMSkiaEngine::modelJSON(const VXMOptString& text) {
  if (!text) return std::nullopt;
  VXMJSON value = VXMJSON::parse(*text, nullptr, false);
  if (value.is_discarded() || !(value.is_array() || value.is_object())) return std::nullopt;
  return value;
}

bool VXMSkiaEngine::hasMasterForSyncOperation(std::string_view deadPathLabel) {
  if (model().hasMaster()) return true;
  if (!deadPathLabel.empty()) reportDeadPath(deadPathLabel);
  return false;
}

void VXMSkiaEngine::repaintPreviewNow() {
  if (onPreviewRepaintNow)
    onPreviewRepaintNow();
  else if (onTransformPreviewRepaint)
    onTransformPreviewRepaint();
}
