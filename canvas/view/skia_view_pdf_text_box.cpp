// PDF text boxes: a free-text annotation typed in place. A session opens
// over a rectangle (a new box, or an existing box reopened with its text and
// style), shows the wrapped text with its caret and selection, takes the
// mouse and the keys, and on commit hands text, style and rectangle to the
// controller (onNativePdfTextBoxCommit). Nothing is written while it is open.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "canvas/core/pdf_text_box.h"
#include "canvas/core/pdf_text_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "gfx/font_manager.h"
#include "gfx/surface.h"
#include "scene/text/font_mgr.h"

namespace {

// Bytes are compared one by one. The cast to unsigned char matters because std::tolower is
// undefined for negative values, which bytes of UTF-8 names can be where char is signed.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Resets the whole editing state, so nothing of an earlier session leaks in. The caret starts
// after the last byte, with no selection (-1). The opened text is kept apart for
// vxm_pdfTextBoxClose to compare. The page must be stored before the announcement, whose id
// contains it.
void VXMSkiaView::vxm_pdfTextBoxOpen(const gfx::Rect& rect, const std::string& text, int64_t objNum,
                                     int64_t pageIndex) {
  pdfTextBoxSession = true;
  pdfTextBoxRect = rect;
  pdfTextBoxEditObj = objNum;
  pdfTextBoxEditPage = pageIndex;
  pdfTextBoxBuffer = text;
  pdfTextBoxOpenedText = text;
  pdfTextBoxCaret = int64_t(pdfTextBoxBuffer.size());
  pdfTextBoxSelAnchor = -1;
  pdfTextBoxCaretDrag = false;
  pdfTextBoxDragGran = 0;
  pdfTextBoxDragLo = pdfTextBoxDragHi = -1;
  vxm_pdfTextBoxAnnounce(true);
  renderNow();
}

// The style is taken over before the session opens, because opening already renders. Opening puts
// the caret at the end of the text, and the last step moves it to the point that was pressed.
bool VXMSkiaView::vxm_pdfReopenTextBoxAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return false;
  const std::optional<VXMPdfTextBoxInfo> box = m->textBoxAtWorldX(w.x, w.y);
  if (!box) return false;
  vxm_pdfAnnotSelectionClear();
  if (box->style) {
    // A size of zero or less, like an empty fill below, leaves the current setting as it is.
    if (box->style->sizePt > 0) pdfTextBoxFontSize = box->style->sizePt;
    pdfTextBoxFontFamily = box->style->fontFamily;
    pdfTextBoxAlign = box->style->align;
    if (!box->style->fillHex.empty()) pdfTextBoxColorHex = box->style->fillHex;
    pdfTextBoxStrokeHex = box->style->strokeHex.value_or("");
  } else {
    // A box without a style resets family, alignment and outline, while size and text colour keep
    // their current values.
    pdfTextBoxFontFamily.clear();
    pdfTextBoxAlign = 0;
    pdfTextBoxStrokeHex.clear();
  }
  vxm_pdfTextBoxOpen(vxmRectOf(box->rect), box->text, box->objNum, box->pageIndex);
  vxm_pdfTextBoxSetCaret(vxm_pdfTextBoxIndexAtWorld(w), false);
  return true;
}

// Pairs begin with end: a call that repeats the announced state does nothing, so the listener gets
// no second begin without an end between. The flag changes before the callback, which keeps a
// nested call from announcing twice.
void VXMSkiaView::vxm_pdfTextBoxAnnounce(bool open) {
  if (open == pdfTextBoxAnnounced) return;
  pdfTextBoxAnnounced = open;
  const std::string id = "pdf-textbox-" + std::to_string(pdfTextBoxEditPage);
  if (open) {
    if (onNativeTextEditBegin) onNativeTextEditBegin(id, -1);
  } else if (onNativeTextEditEnd) {
    onNativeTextEditEnd(id);
  }
}

// Text and rectangle are copied and the session is closed before the controller is called, so a
// commit or close made from inside the callback finds no session and does not send the text a
// second time.
void VXMSkiaView::vxm_pdfTextBoxCommit() {
  if (!pdfTextBoxSession) return;
  const std::string text = pdfTextBoxBuffer;
  const gfx::Rect r = pdfTextBoxRect;
  pdfTextBoxSession = false;
  // Has to come before the page is reset to -1 below, or the end would carry another id than the
  // begin.
  vxm_pdfTextBoxAnnounce(false);
  pdfTextBoxBuffer.clear();
  pdfTextBoxCaret = 0;
  pdfTextBoxSelAnchor = -1;
  pdfTextBoxCaretDrag = false;
  const int64_t obj = pdfTextBoxEditObj, page = pdfTextBoxEditPage;
  pdfTextBoxEditObj = 0;
  pdfTextBoxEditPage = -1;
  // Empty text is not sent. A missing colour or a size of zero or less is replaced here, so the
  // controller receives values it can use directly.
  if (!text.empty() && onNativePdfTextBoxCommit)
    onNativePdfTextBoxCommit(text, pdfTextBoxColorHex.empty() ? std::string("#1A1A1A") : pdfTextBoxColorHex,
                             pdfTextBoxStrokeHex, pdfTextBoxFontFamily, pdfTextBoxAlign, obj, int(page), r.left,
                             r.top, r.width(), r.height(), pdfTextBoxFontSize > 0 ? pdfTextBoxFontSize : 12);
  renderNow();
}

void VXMSkiaView::vxm_pdfTextBoxClose() {
  // A reopened box left as it was changes nothing.
  const bool untouched = pdfTextBoxEditObj > 0 && pdfTextBoxBuffer == pdfTextBoxOpenedText;
  if (pdfTextBoxBuffer.empty() || untouched)
    vxm_pdfTextBoxCancel();
  else
    vxm_pdfTextBoxCommit();
}

// Ends the session without calling onNativePdfTextBoxCommit; what was typed is dropped. The
// listener still receives the end of the edit.
void VXMSkiaView::vxm_pdfTextBoxCancel() {
  if (!pdfTextBoxSession) return;
  pdfTextBoxSession = false;
  vxm_pdfTextBoxAnnounce(false);
  pdfTextBoxBuffer.clear();
  pdfTextBoxCaret = 0;
  pdfTextBoxSelAnchor = -1;
  pdfTextBoxCaretDrag = false;
  renderNow();
}

// Tries an exactly named font, the family at its style, the fallbacks and finally the manager's
// default, and stops at the first hit. The name comparisons are needed because a font manager may
// answer with a substitute. On failure neither output is written, so callers keep their own
// defaults.
bool VXMSkiaView::vxm_pdfTextBoxFont(gfx::TypefaceRef* out, double* size) const {
  if (!fontMgr() || !out) return false;
  const std::string& family = pdfTextBoxFontFamily;
  const VXMTextBoxFontRequest req = vxmTextBoxFontRequest(family);
  gfx::FontStyle style;
  style.weight = req.weight;
  style.slant = req.italic ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright;
  const gfx::FontManager& fm = gfx::FontManager::Default();
  gfx::TypefaceRef face;
  // An installed font named exactly so (its PostScript or full name).
  if (!family.empty())
    if (gfx::TypefaceRef t = fm.matchName(family))
      if (equalsIgnoringCase(t->postScriptName(), family) || equalsIgnoringCase(t->fullName(), family)) face = t;
  // The family itself at the style, never a substitute for it.
  if (!face && !family.empty())
    if (gfx::TypefaceRef t = fm.matchFamilyStyle(family, style))
      if (lowerAscii(t->familyName()) == lowerAscii(family)) face = t;
  // The fallbacks are taken by name without a check of what comes back, so a substitute is
  // accepted from here on.
  for (const std::string& name : {req.fallback1, req.fallback2, std::string("Helvetica")}) {
    if (face) break;
    face = fm.matchFamilyStyle(name, style);
  }
  if (!face) face = fontMgr()->defaultTypeface(style);
  if (!face) return false;
  *out = face;
  if (size) *size = pdfTextBoxFontSize > 0 ? pdfTextBoxFontSize : 12;
  return true;
}

double VXMSkiaView::vxm_pdfTextBoxLeading() const { return vxmTextBoxLeading(pdfTextBoxFontSize); }

bool VXMSkiaView::vxm_pdfTextBoxPointInside(gfx::Point w) const {
  return pdfTextBoxSession && vxmHasArea(pdfTextBoxRect) && pdfTextBoxRect.contains(w);
}

namespace {

// The box font's advance of a code point, as the font measures text.
VXMTextBoxAdvance textBoxMeasure(const gfx::TypefaceRef& face, double size) {
  // Face and size are captured by value, so the function stays usable after the caller's variables
  // are gone. Measuring one glyph per code point matches how vxmPdfDrawText draws, which keeps
  // caret stops on the drawn glyphs.
  return [face, size](uint32_t cp) { return face->glyphAdvance(face->charToGlyph(cp), size); };
}

// Draws one line of the preview at its baseline origin. Under a scale and
// translation the line is drawn once into an image at its sub-pixel phase
// and that image is placed on whole device pixels after that, so unchanged
// lines cost a copy; other matrices draw the glyphs directly.
void drawTextBoxLine(VXMSkiaView& v, gfx::Canvas* c, const gfx::Matrix& M, const gfx::TypefaceRef& face, double size,
                     const std::string& text, gfx::Point origin, const gfx::Paint& ink, const gfx::Paint* outline) {
  // The cached image works for one positive scale shared by both axes; mirrored, turned or
  // unevenly scaled views take the direct path.
  const double s = M.a;
  if (!M.isScaleTranslate() || M.d != s || !(s > 0) || !std::isfinite(s)) {
    vxmPdfDrawText(c, face, size, text, origin, ink);
    if (outline) vxmPdfDrawText(c, face, size, text, origin, *outline);
    return;
  }
  const gfx::Point d = M.mapPoint(origin);
  // The position is split into whole pixels and a phase: x = 100.25 gives ix = 100 and fx = 0.25.
  // Only the phase goes into the key, so a line that moves by whole pixels finds its image again.
  const double ix = std::floor(d.x), iy = std::floor(d.y), fx = d.x - ix, fy = d.y - iy;
  char key[160];
  // The key has to name whatever changes the pixels: font, size, both colours, outline width,
  // scale and phase. Leaving one out would show an outdated image after that setting changes.
  std::snprintf(key, sizeof key, "|%u|%.4f|%08x|%08x|%.4f|%.6f|%.4f|%.4f", face->uniqueId(), size, unsigned(ink.color()),
                outline ? unsigned(outline->color()) : 0u, outline ? outline->strokeStyle().width : 0.0, s, fx, fy);
  const std::string id = text + key;
  const double pad = 2 + (outline ? outline->strokeStyle().width * s : 0);
  // The image is measured in device pixels. Size 12 at scale 2 gives an ascent of 28.8 and a
  // descent of 14.4, so with a pad of 2 the height is ceil(47.2) = 48.
  const double width = vxmPdfTextWidth(face, size, text) * s, ascent = 1.2 * size * s, descent = 0.6 * size * s;
  auto it = v.pdfTextBoxLineImages.find(id);
  if (it == v.pdfTextBoxLineImages.end()) {
    const int w = int(std::ceil(width + 2 * pad)), h = int(std::ceil(ascent + descent + 2 * pad));
    std::unique_ptr<gfx::Surface> surface = w > 0 && h > 0 && double(w) * h < 4e7 ? gfx::Surface::MakeRaster(w, h)
                                                                                  : nullptr;
    // An empty or very large image is not made; the line is then drawn directly and nothing is
    // cached.
    if (!surface) {
      vxmPdfDrawText(c, face, size, text, origin, ink);
      if (outline) vxmPdfDrawText(c, face, size, text, origin, *outline);
      return;
    }
    gfx::Canvas* lc = surface->getCanvas();
    // The baseline sits at the rounded-up ascent plus the pad, shifted by the phase. The drawImage
    // call below subtracts the same rounded ascent and pad, so the two must change together.
    lc->translate(pad + fx, std::ceil(ascent) + pad + fy);
    lc->scale(s, s);
    vxmPdfDrawText(lc, face, size, text, {0, 0}, ink);
    if (outline) vxmPdfDrawText(lc, face, size, text, {0, 0}, *outline);
    // A cache past 512 entries is emptied as a whole. This must happen before the insertion, since
    // the iterator used below would not survive it.
    if (v.pdfTextBoxLineImages.size() > 512) v.pdfTextBoxLineImages.clear();
    it = v.pdfTextBoxLineImages.emplace(id, surface->makeImageSnapshot()).first;
  }
  c->save();
  c->resetMatrix();
  c->drawImage(it->second, ix - pad, iy - std::ceil(ascent) - pad);
  c->restore();
}

}  // namespace

// Lays the text out anew with the current font and width and looks the point up relative to the
// box's corner. The result is a byte offset into the buffer; without a font it is the end of the
// text.
int64_t VXMSkiaView::vxm_pdfTextBoxIndexAtWorld(gfx::Point w) const {
  gfx::TypefaceRef face;
  double size = 12;
  const int64_t L = int64_t(pdfTextBoxBuffer.size());
  if (!vxm_pdfTextBoxFont(&face, &size)) return L;
  const std::vector<TextBoxLine> lines =
      vxmTextBoxLayout(pdfTextBoxBuffer, pdfTextBoxRect.width(), textBoxMeasure(face, size));
  return vxmTextBoxIndexAtPoint(lines, w.x - pdfTextBoxRect.left, w.y - pdfTextBoxRect.top, vxm_pdfTextBoxLeading(),
                                L);
}

// An anchor of -1 means no selection. Extending plants the anchor at the old caret unless one
// exists: from caret 3, extending to 7 selects 3 to 7, and extending back to 3 drops the anchor
// again. The index is clamped to the text, so callers may pass one outside it.
void VXMSkiaView::vxm_pdfTextBoxSetCaret(int64_t index, bool extend) {
  const int64_t L = int64_t(pdfTextBoxBuffer.size());
  if (extend) {
    if (pdfTextBoxSelAnchor < 0) pdfTextBoxSelAnchor = pdfTextBoxCaret;
  } else {
    pdfTextBoxSelAnchor = -1;
  }
  pdfTextBoxCaret = std::clamp<int64_t>(index, 0, L);
  if (pdfTextBoxCaret == pdfTextBoxSelAnchor) pdfTextBoxSelAnchor = -1;
  renderNow();
}

// With no selection the range is empty and this is a plain insertion. The caret advances by bytes:
// a two-byte UTF-8 letter moves it by 2.
void VXMSkiaView::vxm_pdfTextBoxReplaceSelectionWith(const std::string& text) {
  const VXMTextRange r = vxmTextBoxSelection(pdfTextBoxCaret, pdfTextBoxSelAnchor, int64_t(pdfTextBoxBuffer.size()));
  pdfTextBoxBuffer.replace(size_t(r.location), size_t(r.length), text);
  pdfTextBoxCaret = r.location + int64_t(text.size());
  pdfTextBoxSelAnchor = -1;
  renderNow();
}

// A press outside the box returns false and changes nothing. Inside, it sets the caret or selects
// a unit, and arms the drag that vxm_pdfTextBoxMouseDragged continues.
bool VXMSkiaView::vxm_pdfTextBoxMouseDown(gfx::Point w, int clicks, bool shift) {
  if (!vxm_pdfTextBoxPointInside(w)) return false;
  const int64_t index = vxm_pdfTextBoxIndexAtWorld(w);
  if (shift) {
    // The drag after a Shift-press goes on character by character from the existing anchor, so the
    // unit ends are cleared.
    vxm_pdfTextBoxSetCaret(index, true);
    pdfTextBoxCaretDrag = true;
    pdfTextBoxDragGran = 0;
    pdfTextBoxDragLo = pdfTextBoxDragHi = -1;
    return true;
  }
  const VXMTextRange r = clicks == 2  ? vxmTextBoxWordAt(pdfTextBoxBuffer, index)
                         : clicks >= 3 ? vxmTextBoxParagraphAt(pdfTextBoxBuffer, index)
                                       : VXMTextRange{index, 0};
  pdfTextBoxCaretDrag = true;
  pdfTextBoxDragGran = clicks == 2 ? 1 : clicks >= 3 ? 2 : 0;
  // These ends hold the unit first clicked for the whole drag. For a word from 4 to 7 the anchor
  // becomes 4 and the caret 7; a single click has both ends at the index and no anchor.
  pdfTextBoxDragLo = r.location;
  pdfTextBoxDragHi = r.end();
  pdfTextBoxSelAnchor = r.length > 0 ? r.location : -1;
  pdfTextBoxCaret = r.end();
  renderNow();
  return true;
}

bool VXMSkiaView::vxm_pdfTextBoxMouseDragged(gfx::Point w) {
  if (!pdfTextBoxSession || !pdfTextBoxCaretDrag) return false;
  const int64_t index = vxm_pdfTextBoxIndexAtWorld(w);
  if ((pdfTextBoxDragGran == 1 || pdfTextBoxDragGran == 2) && pdfTextBoxDragLo >= 0) {
    const VXMTextRange unit = pdfTextBoxDragGran == 1 ? vxmTextBoxWordAt(pdfTextBoxBuffer, index)
                                                      : vxmTextBoxParagraphAt(pdfTextBoxBuffer, index);
    // The selection covers the first unit and the one under the pointer. Starting from 4 to 7, a
    // word at 8 to 13 gives 4 to 13, and a word at 0 to 3 gives 0 to 7. The caret is at the upper
    // end in both directions.
    pdfTextBoxSelAnchor = std::min(pdfTextBoxDragLo, unit.location);
    pdfTextBoxCaret = std::max(pdfTextBoxDragHi, unit.end());
    if (pdfTextBoxSelAnchor == pdfTextBoxCaret) pdfTextBoxSelAnchor = -1;
    renderNow();
  } else {
    // The first movement after a single click plants the anchor at the pressed caret; later ones
    // move only the caret.
    vxm_pdfTextBoxSetCaret(index, true);
  }
  return true;
}

bool VXMSkiaView::vxm_pdfTextBoxMouseUp() {
  if (!pdfTextBoxCaretDrag) return false;
  pdfTextBoxCaretDrag = false;
  return true;
}

// Returns true when the key was consumed. While a session is open that covers nearly everything;
// only unrecognised command combinations are passed back to the caller.
bool VXMSkiaView::vxm_pdfTextBoxKeyDown(const QKeyEvent& e) {
  if (!pdfTextBoxSession) return false;
  const Qt::KeyboardModifiers mods = e.modifiers();
  // Qt reports the Command key of macOS as ControlModifier, so one test serves the main shortcut
  // key on all platforms.
  const bool shift = mods & Qt::ShiftModifier, option = mods & Qt::AltModifier, command = mods & Qt::ControlModifier;
  const int key = e.key();
  const int64_t L = int64_t(pdfTextBoxBuffer.size());
  // Length and selection are taken once, before the key acts, and describe the text as it was at
  // that moment.
  const VXMTextRange sel = vxmTextBoxSelection(pdfTextBoxCaret, pdfTextBoxSelAnchor, L);
  auto deleteRange = [&](VXMTextRange r) {
    pdfTextBoxBuffer.erase(size_t(r.location), size_t(r.length));
    pdfTextBoxCaret = r.location;
    pdfTextBoxSelAnchor = -1;
    renderNow();
  };
  switch (key) {
    case Qt::Key_Escape:
      // Leaving the box keeps what was typed (an empty box goes).
      vxm_pdfTextBoxClose();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With the command key the box is committed even when its text is unchanged, unlike Escape,
      // which goes through vxm_pdfTextBoxClose.
      if (command)
        vxm_pdfTextBoxCommit();
      else
        vxm_pdfTextBoxReplaceSelectionWith("\n");
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool right = key == Qt::Key_Right;
      // Without Shift, a selection collapses to the side of the arrow and the caret goes no
      // further: from 4 to 9, Left lands on 4 and Right on 9. Otherwise the caret moves from where
      // it stands.
      if (shift || sel.length == 0) {
        int64_t to;
        if (command) {
          const VXMTextRange para = vxmTextBoxParagraphAt(pdfTextBoxBuffer, pdfTextBoxCaret);
          to = right ? para.end() : para.location;
        } else {
          to = vxmTextBoxStep(pdfTextBoxBuffer, pdfTextBoxCaret, right, option);
        }
        vxm_pdfTextBoxSetCaret(to, shift);
      } else {
        vxm_pdfTextBoxSetCaret(right ? sel.end() : sel.location, false);
      }
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      gfx::TypefaceRef face;
      double size = 12;
      // If no font is found there are no lines to move between, and the caret stays where it is.
      int64_t to = pdfTextBoxCaret;
      if (vxm_pdfTextBoxFont(&face, &size)) {
        const std::vector<TextBoxLine> lines =
            vxmTextBoxLayout(pdfTextBoxBuffer, pdfTextBoxRect.width(), textBoxMeasure(face, size));
        to = vxmTextBoxVertical(lines, pdfTextBoxCaret, key == Qt::Key_Down ? 1 : -1, L);
      }
      vxm_pdfTextBoxSetCaret(to, shift);
      return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      // Both keys go to the ends of the whole text, not of the current line.
      vxm_pdfTextBoxSetCaret(key == Qt::Key_Home ? 0 : L, shift);
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (sel.length > 0) {
        deleteRange(sel);
      } else if (key == Qt::Key_Backspace) {
        if (pdfTextBoxCaret > 0) {
          // The start comes from vxmTextBoxStep rather than from subtracting one, because a
          // character may take several bytes.
          const int64_t from = vxmTextBoxStep(pdfTextBoxBuffer, pdfTextBoxCaret, false, false);
          deleteRange({from, pdfTextBoxCaret - from});
        }
      } else if (pdfTextBoxCaret < L) {
        const int64_t to = vxmTextBoxStep(pdfTextBoxBuffer, pdfTextBoxCaret, true, false);
        deleteRange({pdfTextBoxCaret, to - pdfTextBoxCaret});
      }
      return true;
    default:
      break;
  }
  if (command) {
    if (shift || option) return false;
    if (key == Qt::Key_A) {
      // An empty buffer gets no anchor, which would otherwise equal the caret.
      pdfTextBoxSelAnchor = L > 0 ? 0 : -1;
      pdfTextBoxCaret = L;
      renderNow();
      return true;
    }
    if (key == Qt::Key_X || key == Qt::Key_C) {
      // Without a selection the clipboard keeps its content, though the key still counts as
      // consumed.
      if (sel.length > 0) {
        QClipboard* board = QGuiApplication::clipboard();
        board->clear();
        board->setText(QString::fromStdString(pdfTextBoxBuffer.substr(size_t(sel.location), size_t(sel.length))));
        if (key == Qt::Key_X) deleteRange(sel);
      }
      return true;
    }
    if (key == Qt::Key_V) {
      const std::string text = QGuiApplication::clipboard()->text().toStdString();
      // Replacing with empty text would delete the selection, for instance when the clipboard
      // holds only an image.
      if (!text.empty()) vxm_pdfTextBoxReplaceSelectionWith(text);
      return true;
    }
    return false;
  }
  // Other keys are consumed; their characters are typed unless they are
  // control characters or function keys.
  const std::string text = e.text().toStdString();
  if (!text.empty() && (text[0] == '\n' || vxmPdfIsTypedText(text))) vxm_pdfTextBoxReplaceSelectionWith(text);
  return true;
}

// Opens the selected text box from the keyboard. It applies only to Return or Enter without
// modifiers, with a selection or arrow tool, and when the selected annotation is a text box whose
// rectangle has an area.
bool VXMSkiaView::vxm_pdfTextBoxEnterOnSelection(const QKeyEvent& e) {
  if (pdfTextBoxSession) return false;
  if (e.key() != Qt::Key_Return && e.key() != Qt::Key_Enter) return false;
  if (e.modifiers() & (Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier)) return false;
  if (!vxm_pdfAnnotSelectionFresh() || !pdfAnnots_.pdfAnnotSelIsTextBox) return false;
  if (!vxmToolIsPdfSelection(activeTool) && !is_arrow_tool(activeTool)) return false;
  if (!vxmHasArea(pdfAnnots_.pdfAnnotSelRect)) return false;
  if (!vxm_pdfReopenTextBoxAtWorld(pdfAnnots_.pdfAnnotSelRect.center())) return false;
  // Reopening at the centre put the caret there as if clicked; keyboard entry moves it to the end
  // of the text.
  vxm_pdfTextBoxSetCaret(int64_t(pdfTextBoxBuffer.size()), false);
  return true;
}

void VXMSkiaView::drawPdfTextBoxSession(gfx::Canvas* c, const gfx::Matrix& M) {
  const gfx::Rect& box = pdfTextBoxRect;
  if (!pdfTextBoxSession || !vxmHasArea(box)) return;
  const double px = vxmPdfPixelWorld(M, 1);
  // A reopened box is still on the page below, so white covers it and the old text does not show
  // through the new.
  if (pdfTextBoxEditObj > 0) c->drawRect(box, gfx::Paint(0xFFFFFFFF));
  gfx::Path frame;
  frame.addRect(box);
  vxmPdfStrokeDashed(c, frame, vxmPdfStroke(0.20, 0.48, 0.95, 0.90, px), 4 * px, 3 * px);
  gfx::TypefaceRef face;
  double u = 12;
  if (!vxm_pdfTextBoxFont(&face, &u)) return;
  gfx::Paint ink(parse_hex_argb(pdfTextBoxColorHex.empty() ? "#1A1A1A" : pdfTextBoxColorHex, 0xFF000000));
  ink.setAntiAlias(true);
  const std::string& strokeHex = pdfTextBoxStrokeHex;
  // These two words are settings rather than colours, so they count as having no outline.
  const bool outlined = !strokeHex.empty() && strokeHex != "none" && strokeHex != "mixed";
  gfx::Paint outline(parse_hex_argb(strokeHex, 0xFF000000));
  outline.setAntiAlias(true);
  outline.setStroke(true);
  outline.setStrokeWidth(std::max(u * 0.05, 0.5));
  const std::vector<TextBoxLine> lines = vxmTextBoxLayout(pdfTextBoxBuffer, box.width(), textBoxMeasure(face, u));
  // The first baseline is 2 plus 0.8 of the size below the top: 11.6 at size 12. The 2 is also the
  // left inset used below, and vxm_pdfTextBoxIndexAtWorld passes points relative to the box's
  // corner, not to this inset.
  const double B = vxm_pdfTextBoxLeading(), E = box.top + 2 + 0.8 * u;
  const VXMTextRange sel = vxmTextBoxSelection(pdfTextBoxCaret, pdfTextBoxSelAnchor, int64_t(pdfTextBoxBuffer.size()));
  // The x of the last stop at or before an index of the line.
  auto stopXAt = [](const TextBoxLine& line, int64_t index) {
    double x = 0;
    for (size_t i = 0; i < line.stops.size(); ++i)
      if (line.stops[i] <= index) x = line.stopX[i];
    return x;
  };
  // Lines out of the canvas's view are not drawn (they would not show).
  const gfx::Rect shown = c->getLocalClipBounds();
  for (size_t i = 0; i < lines.size(); ++i) {
    const double baseline = E + double(i) * B;
    // Baselines only go down the box, so the first one past the bottom ends the loop.
    if (baseline > box.bottom) break;
    if (baseline + 0.5 * u < shown.top || baseline - 1.2 * u > shown.bottom) continue;
    const TextBoxLine& line = lines[i];
    if (sel.length > 0) {
      // The part of the selection on this line: 5 to 20 against a line from 10 to 18 gives 10 to
      // 18. A line outside the selection ends with a >= b and gets no highlight.
      const int64_t a = std::max(sel.location, line.start), b = std::min(sel.end(), line.start + line.length);
      if (a < b)
        c->drawRect(gfx::Rect::LTRB(box.left + 2 + stopXAt(line, a), baseline - 0.8 * u,
                                    box.left + 2 + stopXAt(line, b), baseline + 0.2 * u),
                    vxmPdfFill(0.20, 0.48, 0.95, 0.28));
    }
    if (line.text.empty()) continue;
    drawTextBoxLine(*this, c, M, face, u, line.text, {box.left + 2, baseline}, ink, outlined ? &outline : nullptr);
  }
  // The caret below reads lines[li], which needs at least one line.
  if (lines.empty()) return;
  size_t li = 0, si = 0;
  text_box_locate_index(lines, pdfTextBoxCaret, &li, &si);
  const double top = E + double(li) * B - 0.8 * u;
  c->drawRect(gfx::Rect::XYWH(box.left + 2 + lines[li].stopX[si], top, 1.5 * px, u), ink);
}
