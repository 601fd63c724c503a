// PDF text typing sessions: with the "text" tool, keys typed over the
// page's own text replace the selection or insert at the caret, one model
// edit a keystroke (merged into one "Typing" step while the run lasts);
// Delete and Forward Delete remove glyphs; a press off text starts new text,
// typed into a buffer and inserted in one step when confirmed.
#include <QKeyEvent>

#include "canvas/core/pdf_text_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "platform/core/perf_trace.h"

// Runs a single session, held as a page, a glyph range and a buffer, and turns key events into
// model edits or buffer changes. Over existing text the session opens from a one-page selection,
// or else from the caret, and a keystroke goes straight to the model, leaving the range collapsed
// at the new caret. New text only gathers in the buffer until the commit inserts it at the pressed
// point. Both kinds close through closePdfTextSession, which keeps the begin and end callbacks
// paired. A refused commit (result 2) leaves the session open, while a refused keystroke ends it.
bool VXMSkiaView::vxm_pdfTextSessionOpen() {
  VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel();
  if (pdfFillSignMode || !m) return false;
  const VXMGlyphRange sel = m->hasTextSelection() ? m->textSelectionGlyphRange() : VXMGlyphRange{};
  if (m->hasTextSelection() && m->textSelectionFirstPage() == m->textSelectionLastPage() && sel.length > 0) {
    pdfTextSessionPage = m->textSelectionPageIndex();
    pdfTextSessionLoc = int64_t(sel.location);
    pdfTextSessionLen = int64_t(sel.length);
  } else if (m->textCaretIndex() >= 0) {
    pdfTextSessionPage = m->textCaretPageIndex();
    pdfTextSessionLoc = m->textCaretIndex();
    pdfTextSessionLen = 0;
  } else {
    return false;
  }
  pdfTextSession = true;
  pdfTextSessionIsNew = false;
  pdfTextSessionBuffer.clear();
  vxm_pdfTextSessionAnnounce(true);
  return true;
}

// The checks come before any state changes, so a press outside the pages leaves an open session as
// it was.
bool VXMSkiaView::vxm_pdfTextBeginNewAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (activeTool != "text" || !m) return false;
  const int page = m->pageIndexAtWorldX(w.x, w.y);
  if (page < 0) return false;
  vxm_pdfTextClearSelection();
  pdfTextSession = true;
  pdfTextSessionIsNew = true;
  pdfTextSessionPage = page;
  // New text has no glyph range yet, so the begin callback gets 0 as its location; the commit and
  // the preview use the world point instead.
  pdfTextSessionLoc = pdfTextSessionLen = 0;
  pdfTextSessionNewWorld = w;
  pdfTextSessionBuffer.clear();
  vxm_pdfTextSessionAnnounce(true);
  renderNow();
  return true;
}

void VXMSkiaView::vxm_pdfTextSessionAnnounce(bool open) {
  // Repeated calls with the same state do nothing, so a begin is not sent twice and an end is not
  // sent without a begin.
  if (open == pdfTextSessionAnnounced) return;
  pdfTextSessionAnnounced = open;
  // The name comes from the session's current page (page 2 gives "pdf-page-2"), so the end must be
  // announced before that page changes, or the two names differ.
  const std::string name = "pdf-page-" + std::to_string(pdfTextSessionPage);
  if (open) {
    if (onNativeTextEditBegin) onNativeTextEditBegin(name, pdfTextSessionLoc);
  } else if (onNativeTextEditEnd) {
    onNativeTextEditEnd(name);
  }
}

namespace {

// Closes a session (both flags, the announcement, the buffer).
void closePdfTextSession(VXMSkiaView& v) {
  // The flags drop before the announcement runs the end callback, so a commit asked for from
  // inside that callback stops at its session check.
  v.pdfTextSession = false;
  v.pdfTextSessionIsNew = false;
  v.vxm_pdfTextSessionAnnounce(false);
  v.pdfTextSessionBuffer.clear();
}

}  // namespace

void VXMSkiaView::vxm_pdfTextSessionCommitIfOpen() {
  // Placed before the session check, so the typing run ends even when no session is open.
  vxm_pdfTextEndTypingRun();
  if (!pdfTextSession) return;
  VXMPerfScope scope("TEXT CONFIRM (Return) \u2014 whole");
  VXMPdfCanvasCalls* m = pdfModel();
  // Takes back the setting that apply turns on after each edit and that a caret move to a line's
  // end may also leave on.
  if (m) m->setTextEditAnchorsBack(false);
  if (pdfTextSessionIsNew) return vxm_pdfTextNewSessionCommit();
  VXMPdfCanvasCalls* select = vxm_pdfTextSelectModel();
  if (!select) return vxm_pdfTextSessionCancel();
  // Keystrokes have already reached the model through apply, which leaves the buffer empty and the
  // length 0, so here the session just closes without another edit.
  if (pdfTextSessionBuffer.empty() && pdfTextSessionLen == 0) {
    closePdfTextSession(*this);
    renderNow();
    return;
  }
  std::string reason, character, detail;
  const int64_t r = select->commitTextEditOnPageIndex(
      pdfTextSessionPage, {uint64_t(pdfTextSessionLoc), uint64_t(pdfTextSessionLen)}, pdfTextSessionBuffer, &reason,
      &character, &detail);
  // The session stays open after a refusal. Callers that need it gone use
  // vxm_pdfTextSessionCommitOrDrop, which checks the flag again.
  if (r == 2) {
    vxm_presentAlertTitled("Text cannot be edited", vxmPdfEditRefusalMessage(reason, character, detail));
    renderNow();
    return;
  }
  // Any result other than 1 (applied) or 2 (refused with a reason) ends the session without an
  // alert.
  if (r != 1) return vxm_pdfTextSessionCancel();
  closePdfTextSession(*this);
  VXMPerfScope redraw("text commit: canvas redraw");
  vxm_pdfTextClearSelection();
}

void VXMSkiaView::vxm_pdfTextNewSessionCommit() {
  VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel();
  // Confirming without having typed anything closes the session and leaves the document unedited.
  if (!m || pdfTextSessionBuffer.empty()) {
    closePdfTextSession(*this);
    renderNow();
    return;
  }
  std::string reason, character;
  const int64_t r = m->insertTextOnPageIndex(pdfTextSessionPage, pdfTextSessionNewWorld.x, pdfTextSessionNewWorld.y,
                                             pdfTextSessionBuffer, 12, &reason, &character);
  // The buffer and the point survive a refusal, so the typed text is still there for another try
  // or for Escape.
  if (r == 2) {
    vxm_presentAlertTitled("Text cannot be inserted here", vxmPdfInsertRefusalMessage(reason, character));
    renderNow();
    return;
  }
  if (r != 1) return vxm_pdfTextSessionCancel();
  closePdfTextSession(*this);
  vxm_pdfTextClearSelection();
}

// Drops the buffer only: edits that apply has already sent to the model are not taken back here.
void VXMSkiaView::vxm_pdfTextSessionCancel() {
  vxm_pdfTextEndTypingRun();
  if (!pdfTextSession) return;
  closePdfTextSession(*this);
  renderNow();
}

void VXMSkiaView::vxm_pdfTextSessionCommitOrDrop() {
  if (!pdfTextSession) return;
  vxm_pdfTextSessionCommitIfOpen();
  // A refused commit leaves the flag set; cancelling then makes sure that no session is left, at
  // the price of the typed buffer.
  if (pdfTextSession) vxm_pdfTextSessionCancel();
}

// Returns true when the key is used up, even if nothing changed, and false to leave it to the
// caller. A session over existing text opens only once a key is known to edit.
bool VXMSkiaView::vxm_pdfTextSessionKeyDown(const QKeyEvent& e) {
  VXMPdfCanvasCalls* m = vxm_pdfTextSelectModel();
  if (activeTool != "text" || !m) return false;
  const int key = e.key();
  // Keys on the number pad carry a modifier of their own; without masking it they would not match
  // the plain keys.
  const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_Left || key == Qt::Key_Right)
    return vxm_pdfTextArrowKeyDown(key == Qt::Key_Left ? 123 : 124, mods);
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!pdfTextSession) return false;
    vxm_pdfTextSessionCommitIfOpen();
    return true;
  }
  if (key == Qt::Key_Escape) {
    if (!pdfTextSession) return false;
    vxm_pdfTextSessionCancel();
    return true;
  }
  // Home, End, Up and Down move the caret through the text being edited
  // (the view stays on its page); new text being typed keeps them.
  if (key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down) {
    if (pdfTextSession && pdfTextSessionIsNew) return true;
    return vxm_pdfTextCaretKeyDown(m, key, mods);
  }
  // Applies a keystroke's edit over the session's range; true when applied.
  auto apply = [&](const std::string& text, int64_t s, int64_t l) {
    // Armed before the edit and noted only after it succeeds; a refused or failed edit ends the
    // run through the cancel.
    vxm_pdfTextArmTypingCoalescing(m);
    const int64_t page = pdfTextSessionPage;
    // Has to be read before the edit, since the caret's new place comes from the difference
    // between the two counts.
    const int64_t before = m->glyphCountForPageIndex(int(page));
    std::string reason, character, detail;
    const int64_t r =
        m->commitTextEditOnPageIndex(page, {uint64_t(s), uint64_t(l)}, text, &reason, &character, &detail);
    if (r == 2) {
      // The page stays as it was: the session ends before the alert, or
      // what confirms it next (the alert taking the focus, a click, another
      // tool) would remove the selected glyphs the keystroke was to replace.
      // The selection stays for another try.
      vxm_pdfTextSessionCancel();
      vxm_presentAlertTitled("Text cannot be edited", vxmPdfEditRefusalMessage(reason, character, detail));
      renderNow();
      return;
    }
    if (r != 1) {
      vxm_pdfTextSessionCancel();
      renderNow();
      return;
    }
    vxm_pdfTextNoteTypingStepApplied();
    m->setTextEditAnchorsBack(true);
    // The caret moves past the glyphs the edit put there (not the characters
    // typed: a character may take another number of glyphs).
    const int64_t after = m->glyphCountForPageIndex(int(page));
    // Replacing 2 glyphs at 5 with text that takes 3 raises the count by 1, so the caret goes to 5
    // + 1 + 2 = 8. The maximum keeps it from landing before the start of the edit.
    const int64_t next = text.empty() ? s : std::max<int64_t>(s, s + (after - before) + l);
    pdfTextSessionLoc = next;
    pdfTextSessionLen = 0;
    // With the selection emptied, vxm_pdfTextSessionOpen falls through to the caret if the session
    // has closed before the next key.
    m->setTextSelectionPageIndex(page, {0, 0});
    m->setTextCaretPageIndex(page, next);
    vxm_pdfEmitTextSelTick(m);
    pdfTextSessionBuffer.clear();
    renderNow();
  };
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    if (pdfTextSession && pdfTextSessionIsNew) {
      // Removes a whole grapheme, not a byte, so a multi-byte character is never cut in half. Both
      // delete keys do the same here, because new text is edited only at its end.
      if (!pdfTextSessionBuffer.empty()) pdfTextSessionBuffer = vxmDropLastGrapheme(pdfTextSessionBuffer);
      renderNow();
      return true;
    }
    if (!pdfTextSession && !vxm_pdfTextSessionOpen()) return false;
    int64_t s = pdfTextSessionLoc, l = pdfTextSessionLen;
    // A bare caret is widened to one glyph: at caret 5, Backspace removes glyph 4 and the caret
    // goes to 4, while Delete removes glyph 5 and the caret stays.
    if (l == 0) {
      if (key == Qt::Key_Backspace) {
        // Nothing lies before the first glyph; the key is still used up, as Delete is at the
        // page's end.
        if (s == 0) {
          renderNow();
          return true;
        }
        s -= 1;
      } else if (s >= m->glyphCountForPageIndex(int(pdfTextSessionPage))) {
        renderNow();
        return true;
      }
      l = 1;
    }
    apply("", s, l);
    return true;
  }
  // Tested after the arrow, caret and delete keys, so those work with Control or Meta held while
  // other shortcuts go back to the caller.
  if (mods & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const std::string text = e.text().toStdString();
  // Checked before opening, so a key that types nothing does not start a session.
  if (!vxmPdfIsTypedText(text)) return false;
  if (!pdfTextSession && !vxm_pdfTextSessionOpen()) return false;
  if (pdfTextSessionIsNew) {
    pdfTextSessionBuffer += text;
    renderNow();
    return true;
  }
  apply(text, pdfTextSessionLoc, pdfTextSessionLen);
  return true;
}

// Gathers the selection or caret into a state, lets vxmPdfCaretKeyMove work out the move, then
// writes the result to the model and to an open session on that page.
bool VXMSkiaView::vxm_pdfTextCaretKeyDown(VXMPdfCanvasCalls* m, int key, Qt::KeyboardModifiers mods) {
  VXMPdfArrowState st;
  // A selection across pages counts as none, as does an empty one below; the caret is used
  // instead, and without a caret the key is not handled.
  st.hasSelection = m->hasTextSelection() && m->textSelectionFirstPage() == m->textSelectionLastPage();
  if (st.hasSelection) {
    st.selPage = m->textSelectionPageIndex();
    const VXMGlyphRange r = m->textSelectionGlyphRange();
    st.selStart = int64_t(r.location);
    st.selEnd = int64_t(r.location + r.length);
    st.hasSelection = r.length > 0;
  }
  if (!st.hasSelection) {
    st.caret = m->textCaretIndex();
    st.caretPage = st.caret >= 0 ? m->textCaretPageIndex() : -1;
  }
  const int64_t page = st.hasSelection ? st.selPage : st.caretPage;
  if (page < 0) return false;
  st.glyphCount = m->glyphCountForPageIndex(int(page));
  // The page, anchor and focus saved by the last handled move go back in, so each move can build
  // on the one before.
  st.navPage = pdfCaretNavPage, st.navAnchor = pdfCaretNavAnchor, st.navFocus = pdfCaretNavFocus;
  // Control or Meta changes only Home and End, from the line to the block; Up and Down ignore it
  // here.
  const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const VXMPdfCaretKey which = key == Qt::Key_Home  ? (command ? VXMPdfCaretKey::blockStart : VXMPdfCaretKey::lineStart)
                               : key == Qt::Key_End ? (command ? VXMPdfCaretKey::blockEnd : VXMPdfCaretKey::lineEnd)
                               : key == Qt::Key_Up  ? VXMPdfCaretKey::lineUp
                                                    : VXMPdfCaretKey::lineDown;
  VXMPdfCaretText text;
  auto pair = [](VXMGlyphRange r) { return std::pair<int64_t, int64_t>{int64_t(r.location), int64_t(r.length)}; };
  text.line = [m, page, pair](int64_t g) { return pair(m->lineRangeForPageIndex(page, g)); };
  text.block = [m, page, pair](int64_t g) { return pair(m->blockRangeForPageIndex(page, g)); };
  text.glyphBox = [m, page](int64_t g) {
    const std::vector<pdfp::LayoutRect> rects = m->highlightRectsForPageIndex(page, {uint64_t(g), 1});
    return rects.empty() ? gfx::Rect() : vxmRectOf(rects.front());
  };
  const VXMPdfCaretKeyResult moved =
      vxmPdfCaretKeyMove(st, which, mods & Qt::ShiftModifier, m->textEditAnchorsBackSet(), text);
  // A page without text keeps the key from the page navigation all the same.
  if (!moved.move.handled) return true;
  const VXMPdfArrowResult& r = moved.move;
  pdfCaretNavPage = r.page, pdfCaretNavAnchor = r.navAnchor, pdfCaretNavFocus = r.navFocus;
  if (r.selection) {
    // The caret is switched off with -1 while a selection stands; the other branch empties the
    // selection before placing the caret.
    m->setTextCaretPageIndex(r.page, -1);
    m->setTextSelectionPageIndex(r.page, {uint64_t(r.selStart), uint64_t(r.selEnd - r.selStart)});
  } else {
    // At a line's end typing goes on after its last glyph.
    m->setTextEditAnchorsBack(moved.atLineEnd);
    m->setTextSelectionPageIndex(r.page, {0, 0});
    m->setTextCaretPageIndex(r.page, r.caret);
  }
  // Without this the next key would edit the old range. A selection from 4 to 9 becomes location
  // 4, length 5.
  if (pdfTextSession && !pdfTextSessionIsNew && pdfTextSessionPage == r.page) {
    pdfTextSessionLoc = r.selection ? r.selStart : r.caret;
    pdfTextSessionLen = r.selection ? r.selEnd - r.selStart : 0;
  }
  vxm_pdfEmitTextSelTick(m);
  renderNow();
  return true;
}

void VXMSkiaView::drawPdfTextSession(gfx::Canvas* c, const gfx::Matrix& M) {
  // Only new text is drawn here; edits to existing text are already in the page.
  if (!pdfTextSession || !pdfTextSessionIsNew || !pdfModel()) return;
  const gfx::Point p = pdfTextSessionNewWorld;
  if (pdfTextSessionBuffer.empty()) {
    const double u = vxmPdfPixelWorld(M, 0.5);
    gfx::Paint bar(0xFFFFFFFF);
    // White in difference mode inverts what lies beneath, so the bar shows on light and dark pages
    // alike.
    bar.setBlendMode(gfx::BlendMode::Difference);
    bar.setAntiAlias(false);
    c->drawRect(gfx::Rect::LTRB(p.x - u, p.y - 12, p.x + u, p.y), bar);
    return;
  }
  gfx::TypefaceRef face = vxmPdfNamedTypeface("Helvetica", 400, false);
  if (!face) face = vxmPdfLabelTypeface(fontMgr().get());
  if (!face) return;
  const double u = vxmPdfPixelWorld(M, 1);
  gfx::Paint ink(0xFF000000);
  ink.setAntiAlias(true);
  // The size is 12 world units until zooming out makes that too small: with u at 2 it becomes 18.
  vxmPdfDrawText(c, face, std::max(12.0, 9 * u), pdfTextSessionBuffer, p, ink);
}
