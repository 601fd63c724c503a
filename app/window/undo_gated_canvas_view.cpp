#include "app/window/undo_gated_canvas_view.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/menus/menu_targets.h"
#include "app/menus/responder.h"
#include "engines/core/text_edit_state.h"

namespace {

constexpr Qt::KeyboardModifiers kChordMods = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

Qt::KeyboardModifiers chord_mods(const QKeyEvent& e) { return e.modifiers() & kChordMods; }

}  // namespace

bool VXMUndoGatedCanvasView::textViewHasFocus() const {
  QWidget* focus = window() ? window()->focusWidget() : nullptr;
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

bool VXMUndoGatedCanvasView::sendView(const std::string& action) {
  if (sendViewAction) return sendViewAction(action);
  return VXMViewMenuTarget::shared().sendAction(action, this);
}

std::optional<std::string> VXMUndoGatedCanvasView::pageNavigationAction(const QKeyEvent& e) const {
  if (!sceneMode() || textViewHasFocus() || VXMTextEditState::shared().is_text_editing()) return std::nullopt;
  const bool up = e.key() == Qt::Key_PageUp;
  const bool down = e.key() == Qt::Key_PageDown;
  if (!up && !down) return std::nullopt;
  const Qt::KeyboardModifiers mods = chord_mods(e);
  if (mods == Qt::ShiftModifier) return std::string(up ? "x_prev_page" : "x_next_page");
  if (mods == (Qt::ShiftModifier | Qt::ControlModifier)) return std::string(up ? "x_first_page" : "x_last_page");
  return std::nullopt;
}

bool VXMUndoGatedCanvasView::performKeyEquivalent(QKeyEvent* e) {
  if (sceneMode() && !textViewHasFocus()) {
    const Qt::KeyboardModifiers mods = chord_mods(*e);
    const int key = e->key();
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_P) {
      if (sendView("x_view_pages_sidebar")) return true;
    } else if (mods == Qt::ControlModifier && key == Qt::Key_Equal) {
      zoomInStep();
      return true;
    } else if (mods == Qt::ControlModifier && key == Qt::Key_R) {
      if (sendView("x_view_rulers")) return true;
    }
  }
  if (sceneMode()) {
    // Ctrl+Meta+T shows or hides the transparency grid; Ctrl+Alt+Meta+U puts
    // the selected text in upper case, as if sent from an "UPPERCASE" item.
    const Qt::KeyboardModifiers mods = chord_mods(*e);
    if (mods == (Qt::ControlModifier | Qt::MetaModifier) && e->key() == Qt::Key_T) {
      VXMResponderChain::sendAction("x_toggle_show_transparency", this);
      return true;
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) && e->key() == Qt::Key_U) {
      QAction item(QStringLiteral("UPPERCASE"));
      item.setData(QStringLiteral("upper"));
      VXMResponderChain::sendAction("x_change_case:", &item);
      return true;
    }
  }
  if (std::optional<std::string> action = pageNavigationAction(*e))
    if (sendView(*action)) return true;
  // A Ctrl chord of a palette toggle, through the menus' router.
  if (sceneMode() && !textViewHasFocus() && (e->modifiers() & Qt::ControlModifier) && chordRouter() &&
      chordRouter()(*e))
    return true;
  return false;
}

std::function<bool(const QKeyEvent&)>& VXMUndoGatedCanvasView::chordRouter() {
  static std::function<bool(const QKeyEvent&)> router;
  return router;
}

void VXMUndoGatedCanvasView::zoomOutStep() {
  const double zoom = zoomPercent();
  if (zoom > 0) {
    setZoomPercent(zoom * 0.8);
    return;
  }
  VXMSkiaView::zoomOutStep();
}

bool VXMUndoGatedCanvasView::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && !interactionDisabled) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (performKeyEquivalent(key)) {
      performedChord_ = key->keyCombination();
      e->accept();
      return true;
    }
  }
  return VXMSkiaView::event(e);
}

void VXMUndoGatedCanvasView::paintEvent(QPaintEvent* e) {
  VXMSkiaView::paintEvent(e);
  if (onFramePresented) {
    std::function<void()> told = onFramePresented;  // it may clear itself
    told();
  }
}

void VXMUndoGatedCanvasView::keyPressEvent(QKeyEvent* e) {
  if (performedChord_) {
    const bool same = *performedChord_ == e->keyCombination();
    performedChord_.reset();
    if (same) {
      e->accept();
      return;
    }
  }
  if (!interactionDisabled) {
    if (std::optional<std::string> action = pageNavigationAction(*e)) {
      if (sendView(*action)) {
        e->accept();
        return;
      }
    }
  }
  VXMSkiaView::keyPressEvent(e);
}

// ---- responder ------------------------------------------------------------------------------

bool VXMUndoGatedCanvasView::respondsToAction(std::string_view action) const {
  if (action == "undo:") return bool(onDocumentUndo);
  if (action == "redo:") return bool(onDocumentRedo);
  if (action == "x_zoom_in" || action == "x_zoom_out") return true;
  if (action == "cut:" || action == "copy:" || action == "paste:" || action == "delete:") return bool(onEditorAction);
  return false;
}

void VXMUndoGatedCanvasView::performAction(std::string_view action, QObject*) {
  if (action == "undo:") return undo();
  if (action == "redo:") return redo();
  if (action == "x_zoom_in") return zoomInStep();
  if (action == "x_zoom_out") return zoomOutStep();
  if (action == "cut:") return cut();
  if (action == "copy:") return copy();
  if (action == "paste:") return paste();
  if (action == "delete:") return deleteSelection();
}

bool VXMUndoGatedCanvasView::validateMenuItem(QAction* item) {
  const QString action = item->objectName();
  if (action == QLatin1String("delete:") && pdfObjectPickActive && pdfObjectPickActive()) return true;
  // The canvas's own validation enables everything it answers.
  if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
    if (undoRedoAvailable) return undoRedoAvailable(action == QLatin1String("redo:"));
  }
  return true;
}
