// The native engine's canvas-gesture members that the canvas handlers await,
// in one place. Each forwards to the engine's member of the same name; a
// member the engine does not have yet completes at once without a change
// (engine_calls.cpp says which, and waitingEngineMembers lists them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engines/core/engine_result.h"
#include "models/vector/model_values.h"

class VXMSkiaEngine;

namespace vxm_engine_calls {

void createPathFromPen(VXMSkiaEngine& engine, const std::string& pathData, bool select, VXMDone done);
void pencilStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points,
                  const std::optional<std::vector<double>>& times, double zoom, VXMDone done);
void sprayStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points, VXMDone done);
void eraseStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points, VXMDone done);
void eyedropperApply(VXMSkiaEngine& engine, const std::string& sourceNid, VXMDone done);
void eyedropperApplyBackground(VXMSkiaEngine& engine, VXMDone done);
void moveGuide(VXMSkiaEngine& engine, const std::string& guideId, double coord, VXMDone done);
// The text being edited in place.
void setEditedTextParaAlign(VXMSkiaEngine& engine, const std::string& nid, const std::string& code, VXMDone done);
void resetEditedTextTracking(VXMSkiaEngine& engine, const std::string& nid, VXMDone done);
// Element cycling through the current layer.
void cycleSelection(VXMSkiaEngine& engine, bool forward, VXMDone done);
// The in-place style and metric steps of the edited text.
void toggleEditedTextStyle(VXMSkiaEngine& engine, const std::string& nid, const std::string& style, VXMDone done);
void nudgeEditedTextMetric(VXMSkiaEngine& engine, const std::string& nid, const std::string& metric, double delta,
                           VXMDone done);

// The members above that still complete without a change.
std::vector<std::string> waitingEngineMembers();

}  // namespace vxm_engine_calls
