// The panel undo gesture: while a panel drag is open, its changes are only
// remembered; the end applies the last one once, as one command and so one
// undo step. With a web engine its own undo grouping is used instead.
#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::svg_begin_undo(const std::string& attr) {
  if (webview) {
    webEval("main.js_begin_undo(" + jsQuoted(attr) + ")", nullptr);
    return;
  }
  panel_undo_gesture = PanelUndoGesture{attr, std::nullopt};
}

void VXMSkiaEngine::svg_change_attribute(const std::string& name, double value, bool final) {
  if (final) {
    panel_undo_gesture.reset();
    changeAttribute(name, value, true, nullptr);
    return;
  }
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Attribute{name, value};
    return;
  }
  changeAttribute(name, value, false, nullptr);
}

void VXMSkiaEngine::svg_change_blur(double stdDeviation) {
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Blur{stdDeviation};
    return;
  }
  changeBlur(stdDeviation, nullptr);
}

void VXMSkiaEngine::svg_change_angle(int64_t angle) {
  if (panel_undo_gesture) {
    panel_undo_gesture->pending = PanelUndoGesture::Angle{angle};
    return;
  }
  changeAngle(angle, nullptr);
}

void VXMSkiaEngine::svg_end_undo() {
  if (webview) {
    webEval("main.js_end_undo()", nullptr);
    return;
  }
  std::optional<PanelUndoGesture> gesture = std::move(panel_undo_gesture);
  panel_undo_gesture.reset();
  if (!gesture || !gesture->pending) return;
  std::visit(
      [this](const auto& pending) {
        using P = std::decay_t<decltype(pending)>;
        if constexpr (std::is_same_v<P, PanelUndoGesture::Attribute>)
          changeAttribute(pending.name, pending.value, true, nullptr);
        else if constexpr (std::is_same_v<P, PanelUndoGesture::Blur>)
          changeBlur(pending.stdDeviation, nullptr);
        else
          changeAngle(pending.angle, nullptr);
      },
      *gesture->pending);
}
