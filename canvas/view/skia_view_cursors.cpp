// The cursor at the pointer and the temporary tool holds: the first rule that
// applies picks the cursor (core/cursor_rules.h holds the images, hot spots
// and fallbacks); holding Command, Control or Option with Command borrows
// another tool, given back when the keys are released (after the button when
// it is down).
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <memory>

#include "canvas/core/cursor_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/cursors.h"
#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"

namespace {

// A cursor that is only its kind (the duplicate cursor, the brush ring).
VXMCursorSpec cursorOfKind(VXMCursorSpec::Kind kind) {
  VXMCursorSpec c;
  c.kind = kind;
  return c;
}

// The switch has no default, so a compiler that checks enum switches can point out a system cursor
// added later without a shape here.
Qt::CursorShape viewCursorShape(VXMSystemCursor c) {
  switch (c) {
    case VXMSystemCursor::Arrow: return Qt::ArrowCursor;
    case VXMSystemCursor::Crosshair: return Qt::CrossCursor;
    case VXMSystemCursor::IBeam: return Qt::IBeamCursor;
    case VXMSystemCursor::OpenHand: return Qt::OpenHandCursor;
    case VXMSystemCursor::ClosedHand: return Qt::ClosedHandCursor;
    case VXMSystemCursor::PointingHand: return Qt::PointingHandCursor;
    case VXMSystemCursor::SizeHor: return Qt::SizeHorCursor;
    case VXMSystemCursor::SizeVer: return Qt::SizeVerCursor;
    case VXMSystemCursor::SizeFDiag: return Qt::SizeFDiagCursor;
    case VXMSystemCursor::SizeBDiag: return Qt::SizeBDiagCursor;
    case VXMSystemCursor::DragCopy: return Qt::DragCopyCursor;
  }
  // Reached only by a value outside the enumerators listed above.
  return Qt::ArrowCursor;
}

// Turns the abstract spec into a real Qt cursor. The fallback comes from spec.system and goes to
// the image and ring builders by pointer; the duplicate cursor takes nothing from the spec but its
// kind.
QCursor viewCursorFor(const VXMCursorSpec& spec) {
  const QCursor fallback(viewCursorShape(spec.system));
  switch (spec.kind) {
    case VXMCursorSpec::Kind::Image:
      return vxmNamedCursor(spec.path, spec.hx, spec.hy, &fallback);
    case VXMCursorSpec::Kind::System:
      return fallback;
    case VXMCursorSpec::Kind::Duplicate:
      return vxmDuplicateCursor();
    case VXMCursorSpec::Kind::Ring:
      return vxmBrushRingCursor(spec.ring, &fallback);
  }
  return fallback;
}

}  // namespace

// Chooses the spec without setting anything. It returns at the first match, so the order of the
// tests is the priority: running gestures, then grips and brackets under the pointer, then the PDF
// rules, then the active tool. Moving a test changes which cursor wins where two targets overlap.
VXMCursorSpec VXMSkiaView::desiredCursorAtView(VXMViewPoint v, Qt::KeyboardModifiers flags) const {
  using S = VXMSystemCursor;
  const std::string t = activeTool.empty() ? std::string("select") : activeTool;
  // On macOS Qt reports the Command key as ControlModifier and Option as AltModifier, hence the
  // names.
  const bool shift = flags & Qt::ShiftModifier, option = flags & Qt::AltModifier, command = flags & Qt::ControlModifier;
  const bool plain = !shift && !option && !command;
  const bool bound = scene_ != nullptr;
  const gfx::Point w = worldFromView(v);
  if (threadLoadFrom != 0) return vxmAiCursor("ai_cursor_text_horizontal_in_rect.png", 7, 11, S::Crosshair);
  if (dragMoved && moveDuplicating) return cursorOfKind(VXMCursorSpec::Kind::Duplicate);
  // Shift and Command do not hide the pivot, only Option does; the centre grip tests below need
  // all three keys up.
  if (bound && !option && toolIsXform() && xformPivotHitAtWorld(w)) return vxmSystemCursor(S::Crosshair);
  if (bound && !toolIsXform() && plain && selCageGripsVisible() && selCenterGripHitAtView(v))
    return vxmAiCursor("CURS_id_p00294_Arrow_snap_to.png", 1, 1, S::OpenHand);
  if (bound && plain && pathEdit && peMoveGripHitAtView(v))
    return vxmAiCursor("CURS_id_p00294_Arrow_snap_to.png", 1, 1, S::OpenHand);
  // The bracket test answers with an index, so 0 is a hit and only a negative value means none.
  if (bound && !option && !shift && textPathBracketHitAtView(v) >= 0)
    return vxmAiCursor("ai_cursor_text_horizontal_on_path.png", 7, 11, S::IBeam);
  if (bound && !selection_.empty() && !creationGestureActive() && !toolIsDirectSelect()) {
    std::string dir;
    // The hit test also fills dir, which only the resize case (1) reads. Any answer other than 1
    // or 2 falls through to the later rules.
    const int grip = gripHitAtView(v, &dir);
    if (grip == 2) return vxmImageCursor("images/rotate.png", 12, 12, S::Crosshair);
    if (grip == 1) return vxmGripResizeCursor(dir);
  }
  if (pdfModel()) {
    std::string dir;
    switch (vxm_pdfCursorAtView(v, flags, &dir)) {
      // With None the PDF has no opinion, and the tool rules below decide.
      case PdfCursor::None: break;
      case PdfCursor::IBeam: return vxmSystemCursor(S::IBeam);
      case PdfCursor::Crosshair: return vxmSystemCursor(S::Crosshair);
      case PdfCursor::PointingHand: return vxmSystemCursor(S::PointingHand);
      case PdfCursor::Select: return vxmAiCursor("ai_cursor_select.png", 1, 1, S::Arrow);
      case PdfCursor::DirectSelect: return vxmAiCursor("ai_cursor_direct_select.png", 1, 1, S::Arrow);
      case PdfCursor::Grip: return vxmGripResizeCursor(dir);
    }
  }
  if (vxmToolIsPdfPlacement(t) || t == "pdferaser") return vxmSystemCursor(S::Crosshair);
  if (vxmToolIsPdfSelection(t)) return vxmAiCursor("ai_cursor_select.png", 1, 1, S::Arrow);
  if (t == "pdfobject") return vxmAiCursor("ai_cursor_direct_select.png", 1, 1, S::Arrow);
  if (t == "select" || t == "multiselect") {
    // Shift is tested before Option, so with both held the Shift image shows and the duplicate
    // cursor cannot.
    if (shift) return vxmAiCursor("ai_cursor_select_shift.png", 1, 1, S::Arrow);
    if (!option) return vxmAiCursor("ai_cursor_select.png", 1, 1, S::Arrow);
    // Option promises a copy only where a press would take hold of something; over empty canvas
    // the plain Option arrow shows.
    if (bound && selectPressWouldGrabAtWorld(w)) return cursorOfKind(VXMCursorSpec::Kind::Duplicate);
    return vxmAiCursor("ai_cursor_select_option.png", 1, 1, S::Arrow);
  }
  if (t == "directselect") {
    if (shift) return vxmAiCursor("ai_cursor_direct_select_shift.png", 1, 1, S::Arrow);
    if (!option) return vxmAiCursor("ai_cursor_direct_select.png", 1, 1, S::Arrow);
    if (pathEdit && (peHandleHitAtView(v) || penConvertTargetAtView(v)))
      return vxmAiCursor("ai_cursor_edit_anchor.png", 1, 1, S::Crosshair);
    return vxmAiCursor("ai_cursor_direct_select_option.png", 1, 1, S::Arrow);
  }
  if (t == "path") {
    const VXMCursorSpec pen = vxmAiCursor("ai_cursor_path.png", 7, 0, S::Crosshair);
    const VXMCursorSpec edit = vxmAiCursor("ai_cursor_edit_anchor.png", 1, 1, S::Crosshair);
    // Without Option the pen shows its normal image, or the closing one where a click would close
    // the path.
    if (!option) return penWouldCloseAtView(v) ? vxmAiCursor("ai_cursor_pen_close.png", 7, 0, S::Crosshair) : pen;
    // A handle under the pointer wins even while a path is being drawn. After that an open path
    // keeps the pen, and only with none open does a convertible anchor show the edit image.
    if (pathEdit && peHandleHitAtView(v)) return edit;
    if (penActive) return pen;
    return penConvertTargetAtView(v) ? edit : pen;
  }
  if (t == "spray" || t == "eraser") {
    // The ring carries its size in points for this tool; the system shape is set too because
    // viewCursorFor builds the ring's fallback from it.
    VXMCursorSpec ring = cursorOfKind(VXMCursorSpec::Kind::Ring);
    ring.ring = brushRingCursorPointsForTool(t);
    ring.system = S::Crosshair;
    return ring;
  }
  return vxmToolTableCursor(t, option);
}

// Sets the widget's cursor for a view point, building a Qt cursor only when the spec's key differs
// from what is shown. The early returns leave the present cursor untouched.
void VXMSkiaView::vxmApplyCursorAtView(VXMViewPoint v, Qt::KeyboardModifiers flags) {
  if (spacePanDragging || middlePanning || activeTool == "scissor") return;
  // Space is held but no drag has begun: the open hand overrides every tool rule. This path does
  // not record a key in cursorState_.
  if (spacePanning) {
    setCursor(Qt::OpenHandCursor);
    return;
  }
  // The PDF rules read the hover snapshot; while its page is not ready the
  // cursor stays as it is (asked again 16 ms later).
  if (pdfModel() && !vxm_pdfRefreshHoverProbeAtView(v)) return;
  const VXMCursorSpec spec = desiredCursorAtView(v, flags);
  const std::string key = spec.key();
  // The key stands for the whole spec, so pointer moves that end in the same spec stop here,
  // before any pixmap is loaded or drawn.
  if (cursorState_.shows(key, cursor())) return;
  setCursor(cursorState_.set(key, viewCursorFor(spec)));
}

// Asks again at the last known pointer place, for changes that come without a pointer move, such
// as a modifier key. Does nothing while the pointer is outside the view.
void VXMSkiaView::vxmApplyCursorNow() {
  if (!pointer_.pointerInside_) return;
  vxmApplyCursorAtView(pointer_.lastPointerView_, currentModifierFlags());
}

namespace {

// The modifiers in force once a modifier key has gone down or up. On X the Alt
// key pressed or released while Shift is held comes as the Meta keysym (Shift
// and Alt_L give Meta_L in the usual keymaps), and Qt's key event turns its
// Meta modifier over for that key, though the key sets Alt and the pointer
// events that follow carry Alt. For those keys the server's state is read.
Qt::KeyboardModifiers modifiersAfterKey(const QKeyEvent& e) {
  constexpr quint32 kXMetaL = 0xffe7, kXMetaR = 0xffe8;
  // All three conditions must hold before the window system is asked; any other key or platform
  // uses the event's own modifiers.
  if (e.key() == Qt::Key_Meta && (e.nativeVirtualKey() == kXMetaL || e.nativeVirtualKey() == kXMetaR) &&
      QGuiApplication::platformName() == QLatin1String("xcb"))
    return QGuiApplication::queryKeyboardModifiers();
  return e.modifiers();
}

}  // namespace

// The hold is reconciled before the cursor is applied, because it may change the active tool, from
// which desiredCursorAtView picks the cursor.
void VXMSkiaView::flagsChanged(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = modifiersAfterKey(*e);
  noteModifiers(mods);
  vxmReconcileTempHold(mods);
  vxmApplyCursorNow();
  if (sceneMode_ && scene_ && !selection_.empty()) setNeedsRender();
}

// ---- Temporary holds ----------------------------------------------------------

std::string VXMSkiaView::vxmLastArrowTool() const { return lastArrowTool.empty() ? std::string("select") : lastArrowTool; }

// Starts a hold: remembers the user's tool, records the owner and switches to the borrowed tool. A
// path being drawn refuses the hold; tempOwner then stays as it was, so a later reconcile can try
// again.
void VXMSkiaView::vxmTempHoldEngage(int64_t owner) {
  const std::string orig = activeTool.empty() ? std::string("select") : activeTool;
  if (orig == "path" && penActive) return;
  tempPrevTool = orig;
  tempOwner = owner;
  // True only during the setActiveTool call, so code running inside it can tell a borrowed switch
  // from one the user made.
  tempSwitching = true;
  setActiveTool(vxmTempToolForOwner(int(owner), orig, lastArrowTool));
  tempSwitching = false;
}

// Passes a running hold to another key combination without touching tempPrevTool. From "path",
// going to owner A, then owner B, then no keys still gives back "path", not the tool borrowed for
// A.
void VXMSkiaView::vxmTempHoldHandover(int64_t owner) {
  if (tempOwner == 0 || tempPrevTool.empty()) return vxmTempHoldEngage(owner);
  tempOwner = owner;
  tempSwitching = true;
  setActiveTool(vxmTempToolForOwner(int(owner), tempPrevTool, lastArrowTool));
  tempSwitching = false;
}

void VXMSkiaView::vxmTempHoldRestore() {
  tempRestorePending = false;
  if (tempOwner != 0 && !tempPrevTool.empty()) {
    // Copied first, because the hold's state is cleared before setActiveTool runs; code called
    // from there already sees no hold.
    const std::string prev = tempPrevTool;
    tempPrevTool.clear();
    tempOwner = 0;
    tempSwitching = true;
    setActiveTool(prev);
    tempSwitching = false;
    return;
  }
  // No complete hold to give back: the leftovers are cleared and the active tool stays as it is.
  tempOwner = 0;
  tempPrevTool.clear();
}

// Asks which hold the keys call for, 0 meaning none. During a hold the question is put for the
// user's own tool, not the borrowed one; otherwise the answer would depend on the tool the hold
// itself had selected.
int64_t VXMSkiaView::holdOwnerWanted(Qt::KeyboardModifiers flags) const {
  const std::string base = tempOwner != 0 && !tempPrevTool.empty() ? tempPrevTool
                           : activeTool.empty()                    ? std::string("select")
                                                                   : activeTool;
  return vxmDesiredHoldOwner(flags & Qt::ControlModifier, flags & Qt::AltModifier, flags & Qt::MetaModifier, base);
}

// Brings the hold in line with the keys: none to wanted engages, one owner to another hands over,
// wanted to none restores.
void VXMSkiaView::vxmReconcileTempHold(Qt::KeyboardModifiers flags) {
  // Without a scene, or in a text session, a hold ends at once, even with the button down.
  if (!sceneMode_ || !scene_ || textEdit) {
    if (tempOwner != 0) vxmTempHoldRestore();
    return;
  }
  const int64_t want = holdOwnerWanted(flags), have = tempOwner;
  // The tool never changes in the middle of a press. Releasing the keys only sets the flag that
  // finishDeferredHoldRestore reads; other key changes are not noted here.
  if (leftMouseDown) {
    if (have != 0 && want == 0) tempRestorePending = true;
    return;
  }
  if (want == have) return;
  if (have == 0)
    vxmTempHoldEngage(want);
  else if (want != 0)
    vxmTempHoldHandover(want);
  else
    vxmTempHoldRestore();
}

// Completes a restore put off by a pressed button. The flag is cleared first, so one release leads
// to at most one posted restore.
void VXMSkiaView::finishDeferredHoldRestore() {
  if (!tempRestorePending) return;
  tempRestorePending = false;
  // The keys may have gone down again since the flag was set; then the borrowed tool stays.
  if (holdOwnerWanted(currentModifierFlags()) != 0) return;
  // The restore runs later from the main queue, when the view may be gone. The task therefore
  // holds only a weak pointer to the view's life record and checks both it and its view pointer.
  platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_)] {
    if (auto l = life.lock(); l && l->view) l->view->vxmTempHoldRestore();
  });
}
