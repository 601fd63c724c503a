// What the canvas's gestures and the edit commands do to a drawing: shapes
// and lines from the creation tools, nudges, deletion, duplicates, the
// fill/stroke swap, the eyedropper's picks, the paint shortcuts, the
// freehand tools and the guides. Each runs the command road: one model
// command and, after a change, the sync step "commit".
//
//   member                      reads the selection   changed when          sync step
//   create shape / line         no                    a nid                 resync "commit"
//   nudge, delete, switch       yes                   YES                   finish with the selection
//   duplicate (with offset)     yes                   new nids              finish with the new nids
//   eyedropper picks            yes                   YES                   resync "commit"
//   paint default / none        yes (paint targets)   YES (per side)        finish with the selection
//   spray                       no                    a nid                 resync "commit"
//   erase                       no                    YES                   resync "commit"
//   add / move guide            no                    YES                   finish
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/native/finite_values.h"
#include "engines/native/skia_engine_road.h"

namespace {

// A stroke tool's size: the stored one raised to at least 0, the toolbox's
// default while none was chosen; a stored value that is not finite counts as 0.
double stroke_size(const std::shared_ptr<VXMToolSizeStore>& store, std::string_view key, double absent) {
  const std::optional<double> stored = store ? store->read(key) : std::nullopt;
  if (!stored) return absent;
  return std::isfinite(*stored) ? std::max(*stored, 0.0) : 0.0;
}

// Completes `done` with the answer once the step before it succeeded.
template <class T>
VXMDone then_answer(VXMCompletion<T> done, T value) {
  return [done = std::move(done), value = std::move(value)](VXMResult<void> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, value);
  };
}

}  // namespace

// ---- shapes and lines ----------------------------------------------------------------------------

void VXMSkiaEngine::js_create_shape_nid_a(const std::string& kind, double x, double y, double width, double height,
                                          VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), std::string(), [=, this](VXMCompletion<std::string> done) {
    if (!vxm_all_finite(x, y, width, height) || !ensureMaster()) return vxm_complete(done, std::string());
    const VXMOptString nid = model().masterCreateShape(kind, std::nullopt, x, y, width, height);
    if (!nid || nid->empty()) return vxm_complete(done, std::string());
    resyncFromMaster("commit", then_answer(std::move(done), *nid));
  });
}

void VXMSkiaEngine::js_create_line_nid_a(double x1, double y1, double x2, double y2,
                                         VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), std::string(), [=, this](VXMCompletion<std::string> done) {
    if (!vxm_all_finite(x1, y1, x2, y2) || !ensureMaster()) return vxm_complete(done, std::string());
    const VXMOptString nid = model().masterCreateLine(std::nullopt, x1, y1, x2, y2);
    if (!nid || nid->empty()) return vxm_complete(done, std::string());
    resyncFromMaster("commit", then_answer(std::move(done), *nid));
  });
}

// ---- selection edits -------------------------------------------------------------------------------

void VXMSkiaEngine::nudgeSelected(bool largeStep, double dx, double dy, VXMDone done) {
  road(std::move(done), [=, this](VXMDone done) {
    const double k = largeStep ? 10 : 1;
    const double mx = dx * k, my = dy * k;
    if (!vxm_all_finite(mx, my) || !ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty() || !model().masterNudgeSelection(selection, mx, my)) return vxm_complete(done);
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::deleteSelected(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty() || !model().masterDeleteSelection(selection)) return vxm_complete(done);
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::duplicateSelected(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    const VXMStrings copies = model().masterDuplicateSelection(selection);
    if (copies.empty()) return vxm_complete(done);
    finishNativeEdit(copies, std::move(done));
  });
}

void VXMSkiaEngine::duplicateSelectedWithOffset(double x, double y, VXMDone done) {
  road(std::move(done), [=, this](VXMDone done) {
    if (!vxm_all_finite(x, y) || !ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    const VXMStrings copies = model().masterDuplicateSelection(selection, x, y);
    if (copies.empty()) return vxm_complete(done);
    finishNativeEdit(copies, std::move(done));
  });
}

void VXMSkiaEngine::eyedropperApply(const std::string& sourceNid, VXMDone done) {
  road(std::move(done), [this, sourceNid](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty() || !model().masterEyedropperApply(sourceNid, selection)) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::eyedropperApplyBackground(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty() || !model().masterEyedropperApplyBackgroundFill(std::string("#ffffff"), selection))
      return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

// ---- paint shortcuts ------------------------------------------------------------------------------

namespace {

// One side of a paint shortcut: answers whether the colour was applied.
using PaintSide = std::function<void(const std::string& target, const std::string& colour, VXMCompletion<bool>)>;

}  // namespace

void VXMSkiaEngine::paintDefault(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    PaintSide side = [this](const std::string& target, const std::string& colour, VXMCompletion<bool> next) {
      if (!ensureMaster()) return vxm_complete(next, false);
      const VXMStrings selection = selectionNids();
      if (selection.empty()) return vxm_complete(next, false);
      const VXMStrings targets = model().masterPaintTargetNids(selection, gpu_paint_family);
      if (!model().masterSetColor(targets, target, colour)) return vxm_complete(next, false);
      finishNativeEdit(selection, then_answer(std::move(next), true));
    };
    // The stroke, then (the selection read again) the fill: two steps.
    side("stroke", "000000", [this, side, done](VXMResult<bool> stroke) {
      if (!stroke.ok()) return vxm_fail(done, stroke.error());
      side("fill", "ffffff", [this, done, strokeApplied = stroke.value()](VXMResult<bool> fill) {
        if (!fill.ok()) return vxm_fail(done, fill.error());
        setCurrentPaint("stroke", "#000000", !strokeApplied);
        setCurrentPaint("fill", "#ffffff", !fill.value());
        vxm_complete(done);
      });
    });
  });
}

void VXMSkiaEngine::setPaintNone(VXMDone done) {
  // The side the paint proxy had active when the shortcut was given.
  const std::string target = gpu_active_paint_target;
  road(std::move(done), [this, target](VXMDone done) {
    auto remember = [this, target, done](bool applied) {
      setCurrentPaint(target, "none", !applied);
      vxm_complete(done);
    };
    if (!ensureMaster()) return remember(false);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return remember(false);
    const VXMStrings targets = model().masterPaintTargetNids(selection, gpu_paint_family);
    if (!model().masterSetColor(targets, target, std::string("none"))) return remember(false);
    finishNativeEdit(selection, [done, remember](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      remember(true);
    });
  });
}

void VXMSkiaEngine::applySwatchToElement(const std::string& nid, const std::string& swatchId,
                                         const std::string& colour, VXMDone done) {
  if (nid.empty() || colour.empty()) return answer(std::move(done));
  road(std::move(done), [this, nid, swatchId, colour](VXMDone done) {
    if (!ensureMaster() || !model().masterSwatchApply({nid}, std::string("fill"), swatchId, colour))
      return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

// ---- freehand tools, pen paths and guides -------------------------------------------------------------

void VXMSkiaEngine::pencilStroke(const std::vector<VXMPoint>& points, const std::optional<std::vector<double>>& times,
                                 double zoom, VXMDone done) {
  road(std::move(done), [this, points, times, zoom](VXMDone done) {
    if (!vxm_all_finite(points) || !ensureMaster()) return vxm_complete(done);
    const VXMOptString nid = model().masterPencilStroke(points, times, std::nullopt, zoom);
    if (!nid || nid->empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::createPathFromPen(const std::string& pathData, bool select, VXMDone done) {
  road(std::move(done), [this, pathData, select](VXMDone done) {
    if (pathData.empty() || !ensureMaster()) return vxm_complete(done);
    const VXMOptString nid = model().masterCreatePath(pathData, std::nullopt, select);
    if (!nid || nid->empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::sprayStroke(const std::vector<VXMPoint>& points, VXMDone done) {
  road(std::move(done), [this, points](VXMDone done) {
    if (!vxm_all_finite(points) || !ensureMaster()) return vxm_complete(done);
    const double width = stroke_size(tool_sizes, kVXMSpraySizeKey, kVXMDefaultSpraySize);
    const VXMOptString nid = model().masterSprayStroke(points, std::nullopt, vxm_spray_parameters(width));
    if (!nid || nid->empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::eraseStroke(const std::vector<VXMPoint>& points, VXMDone done) {
  road(std::move(done), [this, points](VXMDone done) {
    if (!vxm_all_finite(points) || !ensureMaster()) return vxm_complete(done);
    const double width = stroke_size(tool_sizes, kVXMEraserSizeKey, kVXMDefaultEraserSize);
    if (!model().masterEraseStroke(points, width)) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::addGuide(const std::string& orientation, double coord, VXMDone done) {
  road(std::move(done), [this, orientation, coord](VXMDone done) {
    if (!std::isfinite(coord) || !ensureMaster()) return vxm_complete(done);
    if (!model().masterCreateGuide(orientation, coord)) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::moveGuide(const std::string& guideId, double coord, VXMDone done) {
  road(std::move(done), [this, guideId, coord](VXMDone done) {
    if (!std::isfinite(coord) || !ensureMaster()) return vxm_complete(done);
    if (!model().masterMoveGuideId(guideId, coord)) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}
