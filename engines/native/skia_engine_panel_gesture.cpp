// The panel undo gesture: while a panel drag is open, its changes are only
// remembered; the end applies the last one once, as one command and so one
// undo step. What is applied runs in a later turn of the main queue; the
// gesture record itself changes at once, in the order the panel called.
#include "engines/native/skia_engine_road.h"
#include "platform/core/main_queue.h"

void VXMSkiaEngine::panelTask(std::function<void()> work) {
  const Life alive = life();
  platform::MainQueue::shared().post([alive, work = std::move(work)]() {
    const std::shared_ptr<VXMEditorEngine> keep = alive.weak.lock();
    if (alive.gone()) return;
    work();
  });
}

void VXMSkiaEngine::svg_begin_undo(const std::string& attr) {
  // A gesture still open is replaced; its pending value is never applied.
  panel_undo_gesture = PanelUndoGesture{attr, std::nullopt};
}

void VXMSkiaEngine::svg_change_attribute(const std::string& name, double value, bool final) {
  if (final) {
    panel_undo_gesture.reset();
    panelTask([this, name, value]() { changeAttribute(name, value, true, nullptr); });
    return;
  }
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Attribute{name, value};
    return;
  }
  panelTask([this, name, value]() { changeAttribute(name, value, false, nullptr); });
}

void VXMSkiaEngine::svg_change_blur(double stdDeviation) {
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Blur{stdDeviation};
    return;
  }
  panelTask([this, stdDeviation]() { changeBlur(stdDeviation, nullptr); });
}

void VXMSkiaEngine::svg_change_angle(int64_t angle) {
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Angle{angle};
    return;
  }
  panelTask([this, angle]() { changeAngle(angle, nullptr); });
}

void VXMSkiaEngine::svg_end_undo() {
  std::optional<PanelUndoGesture> gesture = std::move(panel_undo_gesture);
  panel_undo_gesture.reset();
  if (!gesture || !gesture->pending) return;
  panelTask([this, pending = *gesture->pending]() {
    std::visit(
        [this](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, PanelUndoGesture::Attribute>)
            changeAttribute(p.name, p.value, true, nullptr);
          else if constexpr (std::is_same_v<P, PanelUndoGesture::Blur>)
            changeBlur(p.stdDeviation, nullptr);
          else
            changeAngle(p.angle, nullptr);
        },
        pending);
  });
}
