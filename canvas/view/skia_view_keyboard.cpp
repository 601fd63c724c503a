// The canvas's keyboard: Command chords performed before the menus, the
// plain keys of a drawing (Escape and Return, arrows, Delete, space-bar
// panning, one-letter tool shortcuts, paint shortcuts) and the end of
// space-bar panning. The tables are canvas/core/canvas_keys.h; this file
// turns Qt's key events into their keys and carries out their answers.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cctype>

#include "canvas/core/canvas_keys.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"

namespace {

// The single translation from Qt's events to the key tables' form. Qt's ControlModifier counts as
// Command and MetaModifier as Control, as Qt reports those keys on macOS by default; the chord
// tests below look for ControlModifier for the same reason.
VXMCanvasKey keyboard_key_of(const QKeyEvent& e) {
  VXMCanvasKey k;
  const Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) k.mods |= kVXMModShift;
  if (m & Qt::ControlModifier) k.mods |= kVXMModCommand;
  if (m & Qt::AltModifier) k.mods |= kVXMModOption;
  if (m & Qt::MetaModifier) k.mods |= kVXMModControl;
  // Keypad and repeat are kept apart from mods, so a keypad key or a repeated one still counts as
  // bare where mods is compared with 0.
  k.keypad = m & Qt::KeypadModifier;
  k.repeat = e.isAutoRepeat();
  switch (e.key()) {
    case Qt::Key_Return:
      k.key = VXMCanvasKeyCode::Return;
      break;
    case Qt::Key_Enter:
      k.key = VXMCanvasKeyCode::Enter;
      break;
    case Qt::Key_Escape:
      k.key = VXMCanvasKeyCode::Escape;
      break;
    case Qt::Key_Tab:
    // Qt commonly reports Shift+Tab as Backtab; both become Tab and the Shift stays in mods.
    case Qt::Key_Backtab:
      k.key = VXMCanvasKeyCode::Tab;
      break;
    case Qt::Key_Space:
      k.key = VXMCanvasKeyCode::Space;
      break;
    case Qt::Key_Backspace:
      k.key = VXMCanvasKeyCode::Backspace;
      break;
    case Qt::Key_Delete:
      k.key = VXMCanvasKeyCode::Delete;
      break;
    case Qt::Key_Home:
      k.key = VXMCanvasKeyCode::Home;
      break;
    case Qt::Key_End:
      k.key = VXMCanvasKeyCode::End;
      break;
    case Qt::Key_PageUp:
      k.key = VXMCanvasKeyCode::PageUp;
      break;
    case Qt::Key_PageDown:
      k.key = VXMCanvasKeyCode::PageDown;
      break;
    case Qt::Key_Left:
      k.key = VXMCanvasKeyCode::Left;
      break;
    case Qt::Key_Right:
      k.key = VXMCanvasKeyCode::Right;
      break;
    case Qt::Key_Up:
      k.key = VXMCanvasKeyCode::Up;
      break;
    case Qt::Key_Down:
      k.key = VXMCanvasKeyCode::Down;
      break;
    // Qt::Key_Z is 0x5A and becomes 'z', so Shift shows in mods and not in the character. A key
    // outside the range, such as Shift alone, gets no character here, which canvasClaimsShortcut
    // uses to turn it away.
    default:
      // Qt names a printable key by its (upper-case) character, as typed.
      if (e.key() > 0x20 && e.key() <= 0x7E) k.ch = char(std::tolower(static_cast<unsigned char>(e.key())));
      break;
  }
  return k;
}

// Up shares the default, so any other key would also give 126: pass arrow keys only.
int keyboard_arrow_code(VXMCanvasKeyCode key) {
  switch (key) {
    case VXMCanvasKeyCode::Left:
      return 123;
    case VXMCanvasKeyCode::Right:
      return 124;
    case VXMCanvasKeyCode::Down:
      return 125;
    default:
      return 126;
  }
}

}  // namespace

// One router shared by all views, made on the first call. It is returned by reference so that it
// can be assigned, and it is empty until then, so test it before calling.
std::function<bool(const QKeyEvent&)>& VXMSkiaView::menuChordRouter() {
  static std::function<bool(const QKeyEvent&)> router;
  return router;
}

bool VXMSkiaView::textInputHasFocus() const {
  // The cast of a null focus widget is null, so no focus gives false. Subclasses match too, such
  // as QSpinBox through QAbstractSpinBox.
  const QWidget* focus = window() ? window()->focusWidget() : QApplication::focusWidget();
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
         qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

// ---- Command chords ------------------------------------------------------------------

bool VXMSkiaView::performKeyEquivalent(QKeyEvent* e) {
  // Needs the Control modifier of Qt and a scene. The table may answer with several steps, tried
  // in order: the first one carried out ends the search with true, and false means that none was.
  if (interactionDisabled || !sceneMode_ || !scene_ || !(e->modifiers() & Qt::ControlModifier)) return false;
  VXMChordContext ctx;
  ctx.pdfShown = pdfModel() != nullptr;
  ctx.findActive = pdfFindSessionActive;
  ctx.textInputFocused = textInputHasFocus();
  const VXMCanvasKey key = keyboard_key_of(*e);
  for (const VXMChordStep& step : vxm_canvas_chord_steps(key, ctx)) {
    switch (step.kind) {
      case VXMChordKind::Undo:
        performMenuAction("undo:");
        return true;
      case VXMChordKind::Redo:
        performMenuAction("redo:");
        return true;
      case VXMChordKind::ZoomIn:
        zoomInStep();
        return true;
      case VXMChordKind::ZoomOut:
        zoomOutStep();
        return true;
      case VXMChordKind::ActualSize:
        zoomActualSize();
        return true;
      case VXMChordKind::FitPage:
        fitPage();
        return true;
      case VXMChordKind::Send: {
        // An action nobody takes still uses up the chord unless the step is marked onlyWhenTaken;
        // then the next step gets its turn.
        const bool taken = sendAction && sendAction(step.action);
        if (taken || !step.onlyWhenTaken) return true;
        break;
      }
      case VXMChordKind::ChangeCaseUpper: {
        // Sent as from an "UPPERCASE" item carrying the mode.
        QAction item(QStringLiteral("UPPERCASE"));
        // The item lives on the stack, so the receiver may read it only during the call and must
        // not keep the pointer.
        item.setData(QStringLiteral("upper"));
        if (sendActionFrom) sendActionFrom("x_change_case:", &item);
        return true;
      }
      case VXMChordKind::MenuRouter:
        // The router gets the Qt event itself, not the translated key. If it is unset or declines,
        // the next step is tried.
        if (menuChordRouter() && menuChordRouter()(*e)) return true;
        break;
      case VXMChordKind::Rotate:
        // As the arrows with Super turn it: one selected object of a drawing,
        // outside path editing (on a PDF the chord turns the pages: Layout menu).
        if (onRotate && !pathEdit && !pdfModel() && selection_.size() == 1) {
          onRotate(step.degrees);
          return true;
        }
        break;
    }
  }
  return false;
}

// ---- Plain keys -------------------------------------------------------------------------

bool VXMSkiaView::canvasClaimsShortcut(QKeyEvent* e) {
  // Command chords are carried out here, in the claim itself, while plain keys are only claimed
  // and do their work later in canvasKeyDown.
  if (interactionDisabled || !sceneMode_) return false;
  const VXMCanvasKey key = keyboard_key_of(*e);
  if (key.key == VXMCanvasKeyCode::Other && !key.ch) return false;  // a modifier key, or one without a character
  if (key.mods & kVXMModCommand) {
    // The offer is noted before the chord runs and its outcome after. takeAtPress reads both at
    // the press that follows, so a performed chord does not run twice.
    keyboard_.offerChord(e->keyCombination());
    const bool performed = performKeyEquivalent(e);
    keyboard_.notePerformed(performed);
    return performed;
  }
  return scene_ && vxm_canvas_claims_plain_key(key);
}

// Ends one activity per press, in a fixed order: pen, text threading, creation, path editing, and
// only then the selection. With path editing open, a first Escape leaves it and a second one
// clears the selection.
void VXMSkiaView::keyboardReturnOrEscape(bool escape) {
  if (penActive) {
    penFinalizeClosed(false, false);
    return;
  }
  // There is no return here, unlike the other steps: one Escape drops the scissor's lock and also
  // goes on to the steps below.
  if (escape && (!scissorLockNodes.empty() || scissorHoverValid)) {
    clearScissorLock();
    clearScissorHover();
  }
  if (threadLoadFrom || threadLoadDrag) {
    exitThreadLoadMode();
    return;
  }
  if (creating || lineArmed) {
    cancelCreate();
    return;
  }
  if (pathEdit) {
    exitPathEdit();
    return;
  }
  // Deselect All.
  isolationGroup = 0;
  replaceSelection({});
}

void VXMSkiaView::keyboardArrow(QKeyEvent* e) {
  // The table decides and this method only carries out the answer. canvasKeyDown has already
  // checked scene_, which is read below without a test.
  const VXMCanvasKey key = keyboard_key_of(*e);
  VXMArrowContext ctx;
  ctx.pathEdit = pathEdit;
  ctx.anchorsSelected = pathEdit && !peSelected.empty();
  ctx.selected = selection_.size();
  if (selection_.size() == 1)
    if (const svgscene::Node* n = scene_->find(selection_.front())) ctx.singleText = n->name == "text";
  // The rotate, text metric and duplicate calls below do not test their callbacks, so the table
  // must answer with them only when the matching flag is true.
  ctx.hasRotate = bool(onRotate);
  ctx.hasTextMetric = bool(onTextMetricNudge);
  ctx.hasDuplicate = bool(onDuplicateMove);
  const VXMArrowAction a = vxm_canvas_arrow(key, ctx);
  switch (a.kind) {
    case VXMArrowAction::None:
      break;
    case VXMArrowAction::Send:
      if (sendAction) sendAction(a.action);
      break;
    case VXMArrowAction::Rotate:
      onRotate(a.amount);
      break;
    case VXMArrowAction::TextMetric:
      onTextMetricNudge(a.metric, a.amount);
      break;
    case VXMArrowAction::DuplicateMove:
      onDuplicateMove(a.dx, a.dy);
      break;
    case VXMArrowAction::NudgeAnchors:
      nudgeSelectedNodes(a.dx, a.dy);
      break;
    case VXMArrowAction::Navigate:
      // The PDF side takes a numeric arrow code and two flags, so the key is turned back into a
      // number here.
      vxm_pdfArrowNavigate(keyboard_arrow_code(key.key), key.mods & kVXMModOption, key.mods & kVXMModShift);
      break;
    case VXMArrowAction::Nudge:
      if (onNudge) onNudge(a.shift, a.dirX, a.dirY);
      break;
  }
}

bool VXMSkiaView::performedChordPending(const QKeyEvent& e) const {
  return keyboard_.performedPending(e.keyCombination());
}

bool VXMSkiaView::canvasKeyDown(QKeyEvent* e) {
  // A chord whose ShortcutOverride the canvas performed: its press is
  // swallowed; one it declined there is not offered again.
  bool chordOffered = false;
  // Comes before the scene test, so the press of a performed chord is swallowed even if that chord
  // has closed the scene.
  if (keyboard_.takeAtPress(e->keyCombination(), &chordOffered)) return true;
  // False leaves the key to the caller; true, here and below, means that it was used up.
  if (!sceneMode_ || !scene_) return false;
  // An open text session has the keys first.
  if (textEdit && textSessionEditor() && handleTextEditKeyDown(e)) return true;
  // The PDF page tools next: the form session, text boxes, PDF typing, the
  // PDF Escape rows, page objects' nudges and deletion (skia_view_pdf_dispatch.cpp).
  if (vxm_pdfKeyDown(e)) return true;
  // A chord that reached the press without a ShortcutOverride.
  if (!chordOffered && (e->modifiers() & Qt::ControlModifier) && performKeyEquivalent(e)) return true;
  const VXMCanvasKey key = keyboard_key_of(*e);
  const bool bare = key.mods == 0;
  switch (key.key) {
    case VXMCanvasKeyCode::Home:
    case VXMCanvasKeyCode::End:
    case VXMCanvasKeyCode::PageUp:
    case VXMCanvasKeyCode::PageDown:
      // With a modifier, or on a drawing, these four keys do nothing but are still swallowed.
      if (bare && pdfModel()) {
        if (key.key == VXMCanvasKeyCode::Home && sendAction) sendAction("x_first_page");
        if (key.key == VXMCanvasKeyCode::End && sendAction) sendAction("x_last_page");
        if (key.key == VXMCanvasKeyCode::PageUp) vxm_pdfScrollScreenful(-1);
        if (key.key == VXMCanvasKeyCode::PageDown) vxm_pdfScrollScreenful(1);
      }
      return true;
    case VXMCanvasKeyCode::Space:
      // Space pans while held, whatever the tool.
      if (!key.repeat && !spacePanning) {
        // Auto-repeat presses are skipped, so the hand is set once per hold. During a pan drag the
        // cursor is left as it is. canvasKeyUp ends the state.
        spacePanning = true;
        if (!spacePanDragging) setCursor(Qt::OpenHandCursor);
      }
      return true;
    case VXMCanvasKeyCode::Return:
    case VXMCanvasKeyCode::Enter:
    case VXMCanvasKeyCode::Escape:
      keyboardReturnOrEscape(key.key == VXMCanvasKeyCode::Escape);
      return true;
    case VXMCanvasKeyCode::Left:
    case VXMCanvasKeyCode::Right:
    case VXMCanvasKeyCode::Up:
    case VXMCanvasKeyCode::Down:
      keyboardArrow(e);
      return true;
    case VXMCanvasKeyCode::Backspace:
    case VXMCanvasKeyCode::Delete:
      // Selected anchors go first, then a PDF page object. The test in the second branch does the
      // deleting itself, and only when it reports nothing deleted does the editor get the action.
      if (pathEdit && !peSelected.empty())
        deletePathEditNodes();
      else if (!vxm_pdfObjectDeleteSelected() && onEditorAction)
        onEditorAction("delete");
      return true;
    case VXMCanvasKeyCode::Tab:
      return false;  // the focus chain
    case VXMCanvasKeyCode::Other:
      break;
  }
  // Reached by character keys, including chords that nobody performed above, so the table sees the
  // modifiers as well.
  const VXMCharShortcut s = vxm_canvas_char_shortcut(key);
  switch (s.kind) {
    case VXMCharShortcut::EditorAction:
      if (onEditorAction) onEditorAction(s.value);
      break;
    case VXMCharShortcut::SelectTool:
      if (onSelectTool) onSelectTool(s.value);
      break;
    case VXMCharShortcut::CycleElement:
      if (onCycleElement) onCycleElement(s.next ? 1 : 0);
      break;
    case VXMCharShortcut::FitSelection:
      fitSelection();
      break;
    case VXMCharShortcut::None:
      break;
  }
  return true;  // every other key is swallowed
}

bool VXMSkiaView::canvasKeyUp(QKeyEvent* e) {
  // Auto-repeat can send releases while the bar is still down; ending on those would stop the pan
  // in mid-hold. Modifiers are not tested, so letting go of Space with Shift down still ends it.
  if (!sceneMode_ || e->key() != Qt::Key_Space || e->isAutoRepeat()) return false;
  spacePanning = spacePanDragging = false;
  // Chooses the cursor anew, since the open hand set at the press would otherwise stay until the
  // pointer moved.
  vxmApplyCursorNow();
  return true;
}
