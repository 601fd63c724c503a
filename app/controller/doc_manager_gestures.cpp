// Keyboard and gesture commands: arrow-key nudges, duplicate-moves, text
// metric nudges, keyboard rotation, element cycling, the in-place text
// style and metric steps, and the record of the last move or transform that
// Transform Again repeats.
//
// Every handler returns to the canvas at once; its work runs in a later
// main-queue turn, while the controller is still there. A PDF document moves
// its page objects through the PDF model (nothing is duplicated on a page);
// a drawing calls one native engine command.
#include "app/controller/doc_manager.h"
#include "app/controller/engine_calls.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/model_commands.h"
#include "platform/core/main_queue.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

// The task shape of these handlers: later, on the live controller.
void later(const Weak& weak, std::function<void(VXMDocManager&)> work) {
  if (weak.expired()) return;
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) work(*self);
  });
}

}  // namespace

void VXMDocManager::handleNudge(bool big, double dx, double dy) {
  later(weakSelf(), [big, dx, dy](VXMDocManager& self) {
    if (self.pdf_model) {
      const double m = big ? 10 : 1;
      self.pdf_model->nudgeSelectionByDx(dx * m, dy * m);
    } else if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia()) {
      engine->nudgeSelected(big, dx, dy, {});
    }
  });
}

void VXMDocManager::handleDuplicateMove(double dx, double dy) {
  later(weakSelf(), [dx, dy](VXMDocManager& self) {
    if (self.pdf_model) {
      self.pdf_model->nudgeSelectionByDx(dx * 10, dy * 10);
    } else if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia()) {
      engine->duplicateSelectedWithOffset(dx, dy, {});
    }
  });
}

void VXMDocManager::handleTextMetricNudge(const std::string& attr, double delta) {
  later(weakSelf(), [attr, delta](VXMDocManager& self) {
    if (self.pdf_model) {
      const double step = delta < 0 ? -10 : 10;
      if (attr == "tracking")
        self.pdf_model->nudgeSelectionByDx(step, 0);
      else
        self.pdf_model->nudgeSelectionByDx(0, step);
    } else if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia()) {
      engine->js_nudge_text_metric_a(attr, false, delta, {});
    }
  });
}

void VXMDocManager::recordGestureMove(bool copy, double dx, double dy) {
  later(weakSelf(), [copy, dx, dy](VXMDocManager& self) {
    if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia())
      engine->last_transform = VXMSkiaEngine::VXMLastTransform::move(dx, dy, copy);
  });
}

void VXMDocManager::recordGestureTransform(const std::string& kind, const std::string& axis, bool copy, double sx,
                                           double sy, double angle, double px, double py, double pfx, double pfy) {
  later(weakSelf(), [=](VXMDocManager& self) {
    std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia();
    if (!engine) return;
    VXMSkiaEngine::VXMLastTransform t;
    t.kind = kind;
    t.sx = sx;
    t.sy = sy;
    t.angle = angle;
    t.axis = axis;
    t.dx = 0;
    t.dy = 0;
    t.anchor = -1;
    t.copy = copy;
    t.hasPivot = true;
    t.px = px;
    t.py = py;
    t.pfx = pfx;
    t.pfy = pfy;
    t.pivotNids = engine->native_model().masterSelectionNids();
    engine->last_transform = std::move(t);
  });
}

void VXMDocManager::handleRotate(double angle) {
  later(weakSelf(), [angle](VXMDocManager& self) {
    std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia();
    if (!engine) return;
    VXMSkiaModelCommands& model = engine->native_model();
    if (!model.hasMaster() && !engine->recoverMasterIfMissing()) return;
    const VXMStrings selection = model.masterSelectionNids();
    if (selection.empty()) return;
    const VXMStrings changed =
        model.masterTransformCommit(selection, std::string("rotate"), 1, 1, angle, std::string(), -1, false, "Rotate");
    if (changed.empty()) return;
    engine->finishNativeEdit(changed, {});
    VXMSkiaEngine::VXMLastTransform t;
    t.kind = "rotate";
    t.sx = 1;
    t.sy = 1;
    t.angle = angle;
    t.axis = "";
    engine->last_transform = std::move(t);
  });
}

void VXMDocManager::handleCycleElement(bool forward) {
  later(weakSelf(), [forward](VXMDocManager& self) {
    if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia())
      vxm_engine_calls::cycleSelection(*engine, forward, {});
  });
}

void VXMDocManager::handleTextEditStyle(const std::string& nid, const std::string& style) {
  later(weakSelf(), [nid, style](VXMDocManager& self) {
    if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia())
      vxm_engine_calls::toggleEditedTextStyle(*engine, nid, style, {});
  });
}

void VXMDocManager::handleTextEditMetric(const std::string& nid, const std::string& metric, double delta) {
  later(weakSelf(), [nid, metric, delta](VXMDocManager& self) {
    if (std::shared_ptr<VXMSkiaEngine> engine = self.nativeEngineIfSkia())
      vxm_engine_calls::nudgeEditedTextMetric(*engine, nid, metric, delta, {});
  });
}
