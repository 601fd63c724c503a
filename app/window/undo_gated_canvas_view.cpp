/*
 * Puts the document window's own rules in front of VXMSkiaView's handling of keys, painting and
 * menu items. Both performKeyEquivalent and keyPressEvent ask pageNavigationAction about a key,
 * send the result through sendView, and fall back to the base class when nobody performed it. Menu
 * items go through respondsToAction, validateMenuItem and performAction. The closures consulted on
 * the way may be unset, so each is tested before it is called.
 */
#include "app/window/undo_gated_canvas_view.h"

#include <QAction>

#include "app/menus/menu_targets.h"
#include "app/menus/responder.h"
#include "engines/core/text_edit_state.h"

namespace {

constexpr Qt::KeyboardModifiers kChordMods = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Masking drops flags such as the keypad's, so the exact comparisons of modifiers also hold for
// keypad keys.
Qt::KeyboardModifiers chord_mods(const QKeyEvent& e) { return e.modifiers() & kChordMods; }

}  // namespace

bool VXMUndoGatedCanvasView::sendView(const std::string& action) {
  if (sendViewAction) return sendViewAction(action);
  return VXMViewMenuTarget::shared().sendAction(action, this);
}

// Page keys count only in scene mode and while no text is edited, which leaves them to the text
// otherwise. Shift+PageDown gives x_next_page and Ctrl+Shift+PageDown x_last_page; a plain
// PageDown, or one with Alt added, gives nothing.
std::optional<std::string> VXMUndoGatedCanvasView::pageNavigationAction(const QKeyEvent& e) const {
  if (!sceneMode() || textInputHasFocus() || VXMTextEditState::shared().is_text_editing()) return std::nullopt;
  const bool up = e.key() == Qt::Key_PageUp;
  const bool down = e.key() == Qt::Key_PageDown;
  if (!up && !down) return std::nullopt;
  const Qt::KeyboardModifiers mods = chord_mods(e);
  if (mods == Qt::ShiftModifier) return std::string(up ? "x_prev_page" : "x_next_page");
  if (mods == (Qt::ShiftModifier | Qt::ControlModifier)) return std::string(up ? "x_first_page" : "x_last_page");
  return std::nullopt;
}

bool VXMUndoGatedCanvasView::performKeyEquivalent(QKeyEvent* e) {
  if (sceneMode() && !textInputHasFocus()) {
    const Qt::KeyboardModifiers mods = chord_mods(*e);
    const int key = e->key();
    // A false answer from sendView does not consume the chord: it falls through to the base class
    // at the end.
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_P) {
      if (sendView("x_view_pages_sidebar")) return true;
    } else if (mods == Qt::ControlModifier && key == Qt::Key_Equal) {
      zoomInStep();
      return true;
    } else if (mods == Qt::ControlModifier && key == Qt::Key_R) {
      if (sendView("x_view_rulers")) return true;
    }
  }
  if (std::optional<std::string> action = pageNavigationAction(*e))
    if (sendView(*action)) return true;
  // The canvas's own chords, then the menus' chord router.
  return VXMSkiaView::performKeyEquivalent(e);
}

std::function<bool(const QKeyEvent&)>& VXMUndoGatedCanvasView::chordRouter() { return menuChordRouter(); }

void VXMUndoGatedCanvasView::zoomOutStep() {
  const double zoom = zoomPercent();
  if (zoom > 0) {
    // From 100 percent this asks for 80, then 64: each step is a fifth of the current zoom, not a
    // fixed amount.
    setZoomPercent(zoom * 0.8);
    return;
  }
  VXMSkiaView::zoomOutStep();
}

void VXMUndoGatedCanvasView::paintEvent(QPaintEvent* e) {
  VXMSkiaView::paintEvent(e);
  if (onFramePresented) {
    // Running a copy keeps the closure and its captures alive if the member is reset during the
    // call.
    std::function<void()> told = onFramePresented;  // it may clear itself
    told();
  }
}

void VXMUndoGatedCanvasView::keyPressEvent(QKeyEvent* e) {
  // A chord already performed at the shortcut stage skips this block, so one press does not turn
  // the page twice.
  if (!interactionDisabled && !performedChordPending(*e)) {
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
  // The edit actions while the controller listens, or a text session serves them.
  if (action == "cut:" || action == "copy:" || action == "paste:" || action == "delete:")
    return bool(onEditorAction) || textEdit;
  // Fitting the organise-pages grid into view is the document controller's.
  if (action == "x_zoom_fit" && organizeMode()) return false;
  return canvasAnswersMenuAction(std::string(action));
}

void VXMUndoGatedCanvasView::performAction(std::string_view action, QObject* sender) {
  performMenuAction(std::string(action), qobject_cast<QAction*>(sender));
}

bool VXMUndoGatedCanvasView::validateMenuItem(QAction* item) {
  const QString action = item->objectName();
  // Answered before the base validation, so an active object pick enables Delete whatever the
  // canvas would say.
  if (action == QLatin1String("delete:") && pdfObjectPickActive && pdfObjectPickActive()) return true;
  const bool undoRedo = action == QLatin1String("undo:") || action == QLatin1String("redo:");
  const bool redo = action == QLatin1String("redo:");
  // The item names this document's steps, whoever's were shown last.
  if (undoRedo && undoRedoTitle)
    if (const QString title = undoRedoTitle(redo); !title.isEmpty()) item->setText(title);
  // The canvas's own validation; a disabled answer stands.
  if (!VXMSkiaView::validateMenuItem(item)) return false;
  // Reached only once the base class has agreed, so this closure can disable Undo or Redo but
  // never enable what the canvas refused.
  if (undoRedo && undoRedoAvailable) return undoRedoAvailable(redo);
  return true;
}
