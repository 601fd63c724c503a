// The panel commands: the attribute fields, the blur field and the
// rotation-angle field of the selection panels (also replayed by the end of
// a panel gesture), the align and distribute buttons, and the document's
// colour mode. Each panel command is one command on the selection; what the
// model declines goes to the web engine's own panel method.
#include <cmath>

#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::changeAngle(int64_t angle, VXMDone done) {
  road(std::move(done), [this, angle](VXMDone done) {
    auto web = [this, angle](VXMDone d) {
      webOwn(std::move(d), [angle](VXMEditorJS& w, VXMDone dd) { w.changeAngle(angle, std::move(dd)); });
    };
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return web(std::move(done));
    const VXMStrings rotated = model().masterSetRotationAngle(selection, double(angle));
    if (rotated.empty()) return web(std::move(done));
    finishNativeEdit(rotated, std::move(done));
  });
}

void VXMSkiaEngine::changeBlur(double stdDeviation, VXMDone done) {
  road(std::move(done), [this, stdDeviation](VXMDone done) {
    auto web = [this, stdDeviation](VXMDone d) {
      webOwn(std::move(d), [stdDeviation](VXMEditorJS& w, VXMDone dd) { w.changeBlur(stdDeviation, std::move(dd)); });
    };
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    // A value that is not finite counts as the model's refusal.
    if (selection.empty() || !std::isfinite(stdDeviation) || !model().masterSetBlur(selection, stdDeviation))
      return web(std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::changeAttribute(const std::string& name, double value, bool apply, VXMDone done) {
  road(std::move(done), [this, name, value, apply](VXMDone done) {
    auto web = [this, name, value, apply](VXMDone d) {
      webOwn(std::move(d),
             [&](VXMEditorJS& w, VXMDone dd) { w.changeAttribute(name, value, apply, std::move(dd)); });
    };
    if (!apply) return web(std::move(done));
    if (name == "x" || name == "y" || name == "width" || name == "height") {
      return applyGeometryField(name, value, [web, done = std::move(done)](VXMResult<bool> handled) {
        if (!handled.ok()) return vxm_fail(done, handled.error());
        if (handled.value()) return vxm_complete(done);
        web(done);
      });
    }
    const bool finite = std::isfinite(value);
    const VXMStrings selection = finite && ensureMaster() ? selectionNids() : VXMStrings();
    if (name == "opacity") {
      if (selection.empty() || !model().masterSetOpacity(selection, value)) return web(std::move(done));
      return finishNativeEdit(selection, std::move(done));
    }
    const bool applied = !selection.empty() && model().masterChangeAttribute(selection, name, value);
    if (name == "stroke-width") {
      // The default for new shapes follows, whether or not something was selected.
      auto record = [this, value, done = std::move(done)](VXMResult<void> r) {
        if (!r.ok()) return vxm_fail(done, r.error());
        setDefaultStrokeWidth(value);
        vxm_complete(done);
      };
      if (applied) return finishNativeEdit(selection, std::move(record));
      return record(VXMResult<void>());
    }
    if (applied) return finishNativeEdit(selection, std::move(done));
    web(std::move(done));
  });
}

void VXMSkiaEngine::alignElement(const std::string& code, VXMDone done) {
  road(std::move(done), [this, code](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterAlign(selection, code, "selected"))
      return webOwn(std::move(done), [&](VXMEditorJS& w, VXMDone d) { w.alignElement(code, std::move(d)); });
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::distribute(const std::string& type, VXMDone done) {
  road(std::move(done), [this, type](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterDistribute(selection, type))
      return webOwn(std::move(done), [&](VXMEditorJS& w, VXMDone d) { w.distribute(type, std::move(d)); });
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::setColorMode(const std::string& mode, VXMDone done) {
  road(std::move(done), [this, mode](VXMDone done) {
    // Written into the drawing's root as it stands: no undo step, no sync step.
    if (ensureMaster()) model().masterSetColorMode(mode);
    vxm_complete(done);
  });
}
