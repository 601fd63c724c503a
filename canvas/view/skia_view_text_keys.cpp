// The text session's keys and input methods: key presses become caret
// moves, edits, clipboard commands, the end of the session and the size,
// tracking, leading, alignment and style requests to the document
// controller; input method events compose marked text over the caret and
// commit it; the input method's queries are answered from the caret.
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <cctype>
#include <cmath>
#include <functional>

#include "canvas/core/text_caret.h"
#include "canvas/core/text_keys.h"
#include "canvas/core/text_words.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "scene/core/scene.h"

namespace {

// Qt reports the macOS Command key as ControlModifier and the Control key as MetaModifier, so this
// mapping yields the command flag for Command there and for Ctrl elsewhere. Both the claim test
// and the key handler translate through here, so they judge a press by the same value.
VXMTextKey text_keys_from_event(const QKeyEvent& e) {
  VXMTextKey k;
  const Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) k.mods |= kVXMModShift;
  if (m & Qt::ControlModifier) k.mods |= kVXMModCommand;
  if (m & Qt::AltModifier) k.mods |= kVXMModOption;
  if (m & Qt::MetaModifier) k.mods |= kVXMModControl;
  switch (e.key()) {
    case Qt::Key_Return:
      k.key = VXMKey::Return;
      break;
    case Qt::Key_Enter:
      k.key = VXMKey::Enter;
      break;
    case Qt::Key_Tab:
      k.key = VXMKey::Tab;
      break;
    // Qt delivers Shift+Tab as its own key code. It is folded into Tab with the shift flag set
    // here, so the result does not depend on the event's modifiers also carrying Shift.
    case Qt::Key_Backtab:
      k.key = VXMKey::Tab;
      k.mods |= kVXMModShift;
      break;
    case Qt::Key_Backspace:
      k.key = VXMKey::Backspace;
      break;
    case Qt::Key_Delete:
      k.key = VXMKey::Delete;
      break;
    case Qt::Key_Escape:
      k.key = VXMKey::Escape;
      break;
    case Qt::Key_Home:
      k.key = VXMKey::Home;
      break;
    case Qt::Key_End:
      k.key = VXMKey::End;
      break;
    case Qt::Key_Left:
      k.key = VXMKey::Left;
      break;
    case Qt::Key_Right:
      k.key = VXMKey::Right;
      break;
    case Qt::Key_Up:
      k.key = VXMKey::Up;
      break;
    case Qt::Key_Down:
      k.key = VXMKey::Down;
      break;
    default:
      // Qt key codes in this range equal ASCII, with letters given in upper case whether or not
      // Shift is down: Key_A is 0x41 and becomes 'a'. Keys outside the range leave ch at its
      // default; their characters can still be typed, because teRunKey reads them from the event's
      // text.
      if (e.key() >= 0x20 && e.key() <= 0x7E)
        k.ch = static_cast<char>(std::tolower(static_cast<unsigned char>(e.key())));
      break;
  }
  return k;
}

}  // namespace

// Answers from the same translated key and the same two session facts that handleTextEditKeyDown
// passes on, and changes nothing. Keep the arguments of both calls in step, or a key could be
// claimed here and then judged differently when it arrives.
bool VXMSkiaView::textSessionClaimsKey(const QKeyEvent& e) const {
  if (!textEdit || !textSessionEditor()) return false;
  return vxm_text_session_claims(text_keys_from_event(e), te_->textPath, !teNodeNidString().empty());
}

// Returns false without a session, so the caller can treat the key as its own. A session editor
// must exist before te_ is read.
bool VXMSkiaView::handleTextEditKeyDown(QKeyEvent* e) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return false;
  const VXMTextKey key = text_keys_from_event(*e);
  // While marked text is held the input method has the keys; Escape cancels
  // the composition and leaves the session open.
  if (te_->hasMarked && key.key == VXMKey::Escape) {
    // inputMethodEvent keeps marked text in te_ and does not insert it through the editor, so
    // cancelling has no edit to undo. The input method still holds its own copy of the
    // composition, which reset() makes it drop.
    teDiscardMarkedViewState();
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
    renderNow();
    return true;
  }
  return teRunKey(vxm_text_session_key(key, te_->textPath, !teNodeNidString().empty()), e);
}

// Runs one decided action and returns whether the key was consumed; Pass is the one kind that
// gives false. The session must be open, since the editor is used without a check. The event may
// be null, in which case Type inserts nothing.
bool VXMSkiaView::teRunKey(const VXMTextKeyAction& a, QKeyEvent* e) {
  svgscene::TextEditor* ed = textSessionEditor();
  // Shared ending of the editing keys that change the text here: pending edits are flushed first,
  // except when isSkiaMaster(), and then the view follows the new content.
  auto content_edit = [&] {
    if (!isSkiaMaster()) ed->flushPending();
    afterTextContentEdit();
  };
  // Attribute requests go to the controller by the element's nid instead of changing the editor
  // here. The typing burst is sealed before the nid is read and the callback fires. Text without a
  // nid sends nothing, yet the key still counts as consumed, as it does when the callback is
  // unset.
  auto request = [&](const std::function<void(const std::string&)>& fire) {
    teSealBurstBeforeAttrEdit();
    const std::string nid = teNodeNidString();
    if (!nid.empty()) fire(nid);
  };
  switch (a.kind) {
    case VXMTextKeyKind::Pass:
      return false;
    case VXMTextKeyKind::Consumed:
      return true;
    case VXMTextKeyKind::Metric:
      request([&](const std::string& nid) {
        if (onTextEditMetric) onTextEditMetric(nid, a.metric, a.amount);
      });
      return true;
    case VXMTextKeyKind::ResetTracking:
      request([&](const std::string& nid) {
        if (onTextEditResetTracking) onTextEditResetTracking(nid);
      });
      return true;
    case VXMTextKeyKind::ParaAlign:
      request([&](const std::string& nid) {
        if (onTextEditParaAlign) onTextEditParaAlign(nid, a.code);
      });
      return true;
    case VXMTextKeyKind::Style:
      request([&](const std::string& nid) {
        if (onTextEditStyle) onTextEditStyle(nid, a.code);
      });
      return true;
    case VXMTextKeyKind::EndSession:
      commitTextEditAndSwitchToSelect();
      return true;
    // The cell's name is copied and its neighbour looked up before exitTextEdit(), because both
    // need the node of the running session. With no neighbour the session still ends and no other
    // opens.
    case VXMTextKeyKind::NextCell: {
      const svgscene::Node* el = scene_ ? scene_->find(te_->node) : nullptr;
      const std::string cell = el ? el->attr("data-idml-cell") : "";
      if (cell.empty()) return true;  // Tab inserts nothing in other text
      const std::string next = adjacentCellSelf(!a.backward, cell);
      exitTextEdit();
      if (const uint64_t n = next.empty() ? 0 : cellTextNodeForSelf(next)) enterTextEditNode(n, {0, 0}, false);
      return true;
    }
    case VXMTextKeyKind::InsertLineFeed:
      ed->insertText("\n");
      content_edit();
      return true;
    case VXMTextKeyKind::MoveCaret:
      ed->moveCaret(a.direction, a.flags);
      afterTextCaretMove();
      return true;
    case VXMTextKeyKind::MoveLine:
      // Area text moves by the editor's own layout. Several-line text needs the drawn caret
      // positions, so the metrics kept in te_->lines are copied out for the editor to aim with.
      if (te_->area) {
        ed->moveAreaCaretVertical(a.down, a.flags);
      } else if (te_->multi && !te_->lines.empty()) {
        svgscene::MultiLineMetrics ml;
        for (const VXMLineCarets& l : te_->lines) ml.lines.push_back(l.metrics);
        ed->moveCaretVertical(a.down, a.flags, ml);
      } else {
        // Text with a single line of metrics has no line above or below, so the request goes to
        // moveCaret, with direction 3 for down and 2 for up.
        ed->moveCaret(a.down ? 3 : 2, a.flags);
      }
      afterTextCaretMove();
      return true;
    case VXMTextKeyKind::DeleteBackward:
      ed->deleteBackward();
      content_edit();
      return true;
    case VXMTextKeyKind::DeleteForward:
      ed->deleteForward();
      content_edit();
      return true;
    case VXMTextKeyKind::SelectAll:
      ed->selectAll();
      afterTextCaretMove();
      return true;
    case VXMTextKeyKind::Copy:
      teClipboardCopyCut(false);
      return true;
    case VXMTextKeyKind::Cut:
      teClipboardCopyCut(true);
      return true;
    case VXMTextKeyKind::Paste:
      teClipboardPaste();
      return true;
    case VXMTextKeyKind::Type:
      break;
  }
  // Typed characters (no input method composes here): inserted when the
  // first is printable, control characters dropped.
  const std::string text = e ? e->text().toStdString() : std::string();
  // The cast matters: the lead byte of a UTF-8 character such as "é" is 195, which a signed char
  // would hold as a negative number and the test would refuse. A tab (9) or a delete (127) in
  // first place inserts nothing, but the key is consumed all the same.
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 32 && text[0] != 127) {
    const std::string typed = vxm_filter_typed_text(text, false);
    if (!typed.empty()) {
      ed->insertText(typed);
      content_edit();
    }
  }
  return true;
}

// ---- Input methods -------------------------------------------------------------

bool VXMSkiaView::hasMarkedText() const { return te_ && te_->hasMarked && !te_->marked.empty(); }

// Location and length are in UTF-16 units, which QString::size() counts: one kana is three UTF-8
// bytes but length 1. The pair {-1, 0} means no marked text.
std::pair<int64_t, int64_t> VXMSkiaView::markedRange() const {
  if (!hasMarkedText()) return {-1, 0};
  return {caretJSIndex(), static_cast<int64_t>(QString::fromStdString(te_->marked).size())};
}

// During composition this is the input method's selection inside the marked text, offset by the
// caret. Otherwise anchor and focus are ordered first, since a backward selection has its focus
// before its anchor. In "a👍b" with the emoji selected the result is {1, 2}, as the emoji takes two
// UTF-16 units.
std::pair<int64_t, int64_t> VXMSkiaView::selectedRange() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return {-1, 0};
  if (hasMarkedText())
    return {caretJSIndex() + static_cast<int64_t>(te_->markedSelLoc), static_cast<int64_t>(te_->markedSelLen)};
  const uint64_t lo = utf16IndexForGrapheme(std::min(ed->caret().anchor, ed->caret().focus));
  const uint64_t hi = utf16IndexForGrapheme(std::max(ed->caret().anchor, ed->caret().focus));
  return {static_cast<int64_t>(lo), static_cast<int64_t>(hi - lo)};
}

// Clears state only; repainting is left to the caller.
void VXMSkiaView::teDiscardMarkedViewState() {
  if (!te_) return;
  te_->hasMarked = false;
  te_->marked.clear();
  te_->markedSelLoc = te_->markedSelLen = 0;
}

void VXMSkiaView::commitPendingMarkedText() {
  if (!te_ || !te_->hasMarked) return;
  // The text is copied out before the discard, which empties te_->marked. Discarding before the
  // insert means the follow-up work no longer finds a composition beside the same text now in the
  // content.
  const std::string text = vxm_filter_typed_text(te_->marked, false);
  teDiscardMarkedViewState();
  if (svgscene::TextEditor* ed = textSessionEditor(); ed && !text.empty()) {
    ed->insertText(text);
    afterTextContentEdit();
  }
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
}

// One event may carry both a commit and a new preedit, so the commit is inserted first and the
// preedit then starts at the caret after it. Without a session the event goes to QWidget.
void VXMSkiaView::inputMethodEvent(QInputMethodEvent* e) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) return QWidget::inputMethodEvent(e);
  const std::string commit = e->commitString().toStdString();
  const QString preedit = e->preeditString();
  if (!commit.empty()) {
    // The input method committed: the marked text goes, the text comes in
    // at the caret (line feeds kept, other control characters dropped).
    teDiscardMarkedViewState();
    const std::string text = vxm_filter_typed_text(commit, true);
    if (!text.empty()) {
      ed->insertText(text);
      if (!isSkiaMaster()) ed->flushPending();
      afterTextContentEdit();
    } else {
      // Nothing was inserted, but the marked text has just gone, so the view must still be
      // repainted.
      renderNow();
    }
  }
  if (!preedit.isEmpty()) {
    te_->hasMarked = true;
    te_->marked = preedit.toStdString();
    // The input method's caret defaults to the end of the preedit, and a Cursor attribute
    // overrides it. Both count UTF-16 units: a three-kana preedit gives 3, or 1 if the attribute
    // starts at 1.
    te_->markedSelLoc = static_cast<uint64_t>(preedit.size());
    te_->markedSelLen = 0;
    for (const QInputMethodEvent::Attribute& at : e->attributes())
      if (at.type == QInputMethodEvent::Cursor && at.start >= 0) te_->markedSelLoc = static_cast<uint64_t>(at.start);
    // Makes the input method ask again for the caret rectangle, so its candidate window can follow
    // the composition.
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle);
    afterTextContentEdit();
  } else if (commit.empty()) {
    // An event with neither commit nor preedit ends the composition without text.
    teDiscardMarkedViewState();
    renderNow();
  }
  e->accept();
}

QVariant VXMSkiaView::inputMethodQuery(Qt::InputMethodQuery q) const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) {
    // With no session, input methods are switched off for the widget.
    if (q == Qt::ImEnabled) return false;
    return QWidget::inputMethodQuery(q);
  }
  switch (q) {
    case Qt::ImEnabled:
      return true;
    // The caret is built in the text's own coordinates, taken to the world by te_->abs, through
    // the camera to device pixels, and divided by the backing scale into widget units.
    case Qt::ImCursorRectangle: {
      const svgscene::TextMetrics* m = teFocusLineMetrics();
      double x = teFocusCaretLocalX();
      if (hasMarkedText() && te_->markedSelLoc > 0)
        if (svgscene::TextEngine* engine = textMeasureEngine()) {
          // markedSelLoc counts UTF-16 units, so the prefix is cut from a QString before it is
          // measured as UTF-8.
          const QString marked = QString::fromStdString(te_->marked);
          x += engine->measure(marked.left(static_cast<qsizetype>(te_->markedSelLoc)).toStdString(), te_->font).advance;
        }
      const double top = m ? m->top : te_->elemY, height = m ? m->height : 0;
      svgscene::Point a = te_->abs.apply(x, top), b = te_->abs.apply(x, top + height);
      // On a path: the caret line across the path at the focus, moved along
      // the path by the marked text before the input method's caret.
      if (const VXMTPCaret* c = te_->textPath ? vxm_tp_caret_at(*te_, ed->caret().focus) : nullptr) {
        // Here u is just the advance of the marked text, since the caret's own x is subtracted
        // again. With the base at (50, 40), along (1, 0), across (0, 1), u 12, top -10 and bottom
        // 3, the ends are (62, 30) and (62, 43).
        const VXMTPCaretFrame fr = vxm_tp_caret_frame(*c);
        const double u = x - teFocusCaretLocalX();
        a = te_->abs.apply(fr.x + u * fr.alongX + fr.top * fr.acrossX, fr.y + u * fr.alongY + fr.top * fr.acrossY);
        b = te_->abs.apply(fr.x + u * fr.alongX + fr.bottom * fr.acrossX,
                           fr.y + u * fr.alongY + fr.bottom * fr.acrossY);
      }
      const gfx::Matrix cam = cameraMatrix();
      const gfx::Point da = cam.mapPoint({a.x, a.y}), db = cam.mapPoint({b.x, b.y});
      const double bs = backingScale();
      // A flipping transform can put the bottom end above the top, hence the minimum and the
      // absolute height. Ends at y 200 and 240 with a backing scale of 2 give y 100 and height 20.
      return QRectF(da.x / bs, std::min(da.y, db.y) / bs, 1, std::fabs(db.y - da.y) / bs);
    }
    case Qt::ImSurroundingText:
      // The two position queries below index into this same string in UTF-16 units, so the three
      // answers must keep describing the same content.
      return QString::fromStdString(ed->content());
    case Qt::ImCursorPosition:
      return static_cast<qlonglong>(utf16IndexForGrapheme(ed->caret().focus));
    case Qt::ImAnchorPosition:
      return static_cast<qlonglong>(utf16IndexForGrapheme(ed->caret().anchor));
    case Qt::ImCurrentSelection: {
      const std::optional<std::string> s = teSelectedString();
      return s ? QString::fromStdString(*s) : QString();
    }
    default:
      return QWidget::inputMethodQuery(q);
  }
}
