// PDF annotation selection, move and resize: with "select", "pdfannotselect"
// or "pdffillselect" a press on an annotation selects it, a drag of more
// than 2 world units moves it (or, from a corner of one added in this
// session, resizes it) in one model step at release, and a click on a note
// opens its popup; Delete or Backspace deletes the selected annotation. The
// right-click menu of a PDF page opens, recolours and deletes notes and
// annotations and creates notes.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "scene/text/font_mgr.h"

// Turns presses, drags and releases on PDF annotations into model edits and draws the selection
// frame and the drag ghost. A press records two sets of state: the gesture, which lasts until
// release, and the selection, which outlives it. A drag only updates the gesture and its preview;
// the model is edited once, at release, and the selection then takes the new rectangle and content
// revision. Outside a gesture, drawing and deleting first check that the selection still matches
// the content. The context menu keeps its own target, so its actions depend on neither.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfFormModel() const {
  const std::string& t = activeTool;
  return t == "select" || t == "pdfannotselect" || t == "pdffillselect" || t == "pdfreadselect" ? pdfModel() : nullptr;
}

// Narrows vxm_pdfFormModel by one tool: under "pdfreadselect" this returns null, so a press there
// never starts an annotation gesture.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfAnnotMoveModel() const {
  return activeTool == "pdfreadselect" ? nullptr : vxm_pdfFormModel();
}

// Takes the press only when an annotation with a positive object number lies under it; otherwise
// it returns false with no state changed, and the caller can offer the press to its next handler.
bool VXMSkiaView::vxm_pdfAnnotMoveMouseDownAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfAnnotMoveModel();
  if (!m) return false;
  const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(w.x, w.y);
  if (!a || a->objNum < 1) return false;
  const gfx::Rect r = vxmRectOf(a->rect);
  pdfAnnots_.pdfNoteMoveActive = true;
  pdfAnnots_.pdfNoteMoved = false;
  pdfAnnots_.pdfNoteMovePage = a->pageIndex;
  pdfAnnots_.pdfNoteMoveObj = a->objNum;
  pdfAnnots_.pdfNoteMoveIsNote = a->cls == "note";
  pdfAnnots_.pdfNoteMoveMinted = a->minted;
  pdfAnnots_.pdfNoteMoveRect = r;
  pdfAnnots_.pdfNoteMoveStart = pdfAnnots_.pdfNoteMoveCur = w;
  pdfAnnots_.pdfNoteResizeCorner = -1;
  // Only annotations with the minted flag can be resized, and notes and text markup not even then.
  // For the rest the corner stays -1, which makes a drag a move.
  pdfAnnots_.pdfNoteMoveResizable = a->minted && a->cls != "note" && a->cls != "textMarkup";
  if (pdfAnnots_.pdfNoteMoveResizable && r.width() > 0) {
    // The corner's reach is 8 units on screen at any zoom. A rectangle 100 world units wide that
    // shows 200 wide gives s = 2 and a reach of 4 world units; a zero or non-finite scale falls
    // back to 8 world units.
    const double s = screenRectFromWorldRect(r).width() / r.width();
    const double t = s > 1e-9 && std::isfinite(s) ? 8 / s : 8;
    pdfAnnots_.pdfNoteResizeCorner = vxmPdfAnnotCornerAt(r, w, t);
  }
  pdfAnnots_.pdfAnnotSelValid = true;
  pdfAnnots_.pdfAnnotSelRect = r;
  pdfAnnots_.pdfAnnotSelPage = a->pageIndex;
  pdfAnnots_.pdfAnnotSelObj = a->objNum;
  pdfAnnots_.pdfAnnotSelResizable = pdfAnnots_.pdfNoteMoveResizable;
  pdfAnnots_.pdfAnnotSelIsTextBox = a->cls == "textBox";
  // The revision dates the stored rectangle. As long as the model reports the same number,
  // vxm_pdfAnnotSelectionFresh trusts the rectangle without a lookup.
  pdfAnnots_.pdfAnnotSelRevision = m->contentRevision();
  m->setPdfSelectedAnnotPage(a->pageIndex);
  m->setPdfSelectedAnnotObj(a->objNum);
  if (onNativePdfAnnotSelectionChanged) onNativePdfAnnotSelectionChanged();
  setNeedsRender();
  return true;
}

bool VXMSkiaView::vxm_pdfAnnotMoveMouseDragged(gfx::Point w) {
  if (!pdfAnnots_.pdfNoteMoveActive) return false;
  pdfAnnots_.pdfNoteMoveCur = w;
  // The flag latches: once either axis has passed 2 units, coming back to the start does not turn
  // the drag into a click again. Exactly 2 units still counts as a click.
  if (std::fabs(w.x - pdfAnnots_.pdfNoteMoveStart.x) > 2 || std::fabs(w.y - pdfAnnots_.pdfNoteMoveStart.y) > 2)
    pdfAnnots_.pdfNoteMoved = true;
  if (pdfAnnots_.pdfNoteMoved) setNeedsRender();
  return true;
}

// Works from the rectangle at the press, the grabbed corner and the last dragged point. The ghost
// and the release both use it, so the size shown is the size applied. The corner must still be set
// when it is called.
gfx::Rect VXMSkiaView::vxm_pdfAnnotResizedRect() const {
  return vxmPdfAnnotResizedRect(pdfAnnots_.pdfNoteMoveRect, int(pdfAnnots_.pdfNoteResizeCorner),
                                pdfAnnots_.pdfNoteMoveCur);
}

// Ends the gesture in one of three ways: a move if no corner was held, a resize if one was, or a
// click. A click on anything but a note leaves just the selection made at the press. If the tool
// no longer allows moving, the gesture ends without an edit.
bool VXMSkiaView::vxm_pdfAnnotMoveMouseUp(gfx::Point w) {
  if (!pdfAnnots_.pdfNoteMoveActive) return false;
  pdfAnnots_.pdfNoteMoveActive = false;
  const bool moved = pdfAnnots_.pdfNoteMoved;
  pdfAnnots_.pdfNoteMoved = false;
  if (VXMPdfCanvasCalls* m = vxm_pdfAnnotMoveModel()) {
    // The selection may have been cleared or changed during the drag, so its rectangle and
    // revision are updated only if it still names the dragged annotation.
    const bool same = pdfAnnots_.pdfAnnotSelValid && pdfAnnots_.pdfAnnotSelObj == pdfAnnots_.pdfNoteMoveObj &&
                      pdfAnnots_.pdfAnnotSelPage == pdfAnnots_.pdfNoteMovePage;
    if (moved && pdfAnnots_.pdfNoteResizeCorner < 0) {
      const double dx = w.x - pdfAnnots_.pdfNoteMoveStart.x, dy = w.y - pdfAnnots_.pdfNoteMoveStart.y;
      if (m->moveAnnotationOnPageIndex(pdfAnnots_.pdfNoteMovePage, pdfAnnots_.pdfNoteMoveObj, dx, dy)) {
        if (same) {
          pdfAnnots_.pdfAnnotSelRect = pdfAnnots_.pdfAnnotSelRect.offset(dx, dy);
          pdfAnnots_.pdfAnnotSelRevision = m->contentRevision();
        }
      } else {
        vxm_presentAlertTitled("Annotation cannot be moved", "That annotation could not be moved.");
      }
    } else if (moved) {
      // The rectangle is computed before the corner is reset, because the computation reads the
      // corner.
      const gfx::Rect r = vxm_pdfAnnotResizedRect();
      pdfAnnots_.pdfNoteResizeCorner = -1;
      // A result under 1 world unit in either direction is dropped without an alert, and the
      // annotation keeps its old size.
      if (r.width() >= 1 && r.height() >= 1) {
        if (m->resizeAnnotationOnPageIndex(pdfAnnots_.pdfNoteMovePage, pdfAnnots_.pdfNoteMoveObj, vxmLayoutOf(r))) {
          if (same) {
            pdfAnnots_.pdfAnnotSelRect = r;
            pdfAnnots_.pdfAnnotSelRevision = m->contentRevision();
          }
        } else {
          vxm_presentAlertTitled("Annotation cannot be resized", "That annotation could not be resized.");
        }
      }
    } else if (pdfAnnots_.pdfNoteMoveIsNote && onNativePdfNoteOpen) {
      // An open form field is committed before the note's popup is asked for.
      vxm_pdfFormSessionCommitIfOpen();
      const gfx::Rect s = screenRectFromWorldRect(pdfAnnots_.pdfNoteMoveRect);
      onNativePdfNoteOpen(int(pdfAnnots_.pdfNoteMovePage), pdfAnnots_.pdfNoteMoveObj, s.left, s.top, s.width(),
                          s.height());
    }
  }
  setNeedsRender();
  return true;
}

// Does nothing when no selection exists, so repeated calls do not fire the callback again. The
// flag and the model's selected object are reset first, so the callback already sees the cleared
// state.
void VXMSkiaView::vxm_pdfAnnotSelectionClear() {
  if (!pdfAnnots_.pdfAnnotSelValid) return;
  pdfAnnots_.pdfAnnotSelValid = false;
  pdfAnnots_.pdfAnnotSelObj = 0;
  pdfAnnots_.pdfAnnotSelIsTextBox = false;
  if (VXMPdfCanvasCalls* m = pdfModel()) m->setPdfSelectedAnnotObj(0);
  if (onNativePdfAnnotSelectionChanged) onNativePdfAnnotSelectionChanged();
  setNeedsRender();
}

// Tells whether the stored selection may be used. With an unchanged revision it answers at once.
// Otherwise it looks up the annotation at the centre of the old rectangle: the same object on the
// same page renews the rectangle and revision, and anything else clears the selection. Without a
// model it returns false but keeps the selection.
bool VXMSkiaView::vxm_pdfAnnotSelectionFresh() {
  if (!pdfAnnots_.pdfAnnotSelValid) return false;
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return false;
  const int64_t revision = m->contentRevision();
  if (revision == pdfAnnots_.pdfAnnotSelRevision) return true;
  const gfx::Point c = pdfAnnots_.pdfAnnotSelRect.center();
  const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(c.x, c.y);
  if (a && a->objNum == pdfAnnots_.pdfAnnotSelObj && a->pageIndex == pdfAnnots_.pdfAnnotSelPage) {
    pdfAnnots_.pdfAnnotSelRect = vxmRectOf(a->rect);
    pdfAnnots_.pdfAnnotSelRevision = revision;
    return true;
  }
  vxm_pdfAnnotSelectionClear();
  return false;
}

// Ignores the point and reads the last hover snapshot instead, so the answer is only as current as
// the latest vxm_pdfRefreshHoverProbeAtView.
bool VXMSkiaView::vxm_pdfAnnotMovableAtWorld(gfx::Point) const {
  return vxm_pdfAnnotMoveModel() && pdfHoverProbe && pdfHoverProbe->annotation &&
         pdfHoverProbe->annotation->objNum > 0;
}

namespace {

// Here p is the world size of one screen pixel, so the label keeps its size at any zoom. With p =
// 0.5 the text is 5.5 world units high, the box 9.5, and the gap below the annotation 3.
void drawTextBoxEditHint(gfx::Canvas* c, const gfx::TypefaceRef& face, const gfx::Rect& r, double p) {
  const char* text = "Double-click to edit text";
  const double size = 11 * p;
  const double w = vxmPdfTextWidth(face, size, text) + 12 * p, h = size + 8 * p;
  const double top = r.bottom + 6 * p;
  c->drawRoundRect(gfx::Rect::XYWH(r.left, top, w, h), 3 * p, 3 * p, vxmPdfFill(0.20, 0.48, 0.95, 0.92));
  gfx::Paint white(0xFFFFFFFF);
  white.setAntiAlias(true);
  vxmPdfDrawText(c, face, size, text, {r.left + 6 * p, top + 4 * p + 0.8 * size}, white);
}

}  // namespace

void VXMSkiaView::drawPdfAnnotSelection(gfx::Canvas* c, const gfx::Matrix& M) {
  // Once a drag has passed the threshold, the ghost takes the place of this frame, so the two are
  // not drawn together.
  if (!pdfAnnots_.pdfAnnotSelValid || (pdfAnnots_.pdfNoteMoveActive && pdfAnnots_.pdfNoteMoved) || !pdfModel()) return;
  // During a press the freshness check is skipped, so the selection cannot be dropped under a
  // running gesture. At other times the check may clear it right here.
  if (!pdfAnnots_.pdfNoteMoveActive && !vxm_pdfAnnotSelectionFresh()) return;
  if (!vxmHasArea(pdfAnnots_.pdfAnnotSelRect)) return;
  const double px = vxmPdfPixelWorld(M, 1);
  const gfx::Paint stroke = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, 1.5 * px);
  c->drawRect(pdfAnnots_.pdfAnnotSelRect, vxmPdfFill(0.30, 0.55, 1.0, 0.10));
  c->drawRect(pdfAnnots_.pdfAnnotSelRect, stroke);
  if (pdfAnnots_.pdfAnnotSelIsTextBox && !pdfAnnots_.pdfNoteMoveActive && fontMgr()) {
    gfx::TypefaceRef face = vxmPdfNamedTypeface("Helvetica", 400, false);
    if (!face) face = fontMgr()->defaultTypeface(gfx::FontStyle());
    if (face) drawTextBoxEditHint(c, face, pdfAnnots_.pdfAnnotSelRect, px);
  }
  if (pdfAnnots_.pdfAnnotSelResizable && !pdfAnnots_.pdfNoteMoveActive) {
    const gfx::Paint thin = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, px);
    const gfx::Rect& r = pdfAnnots_.pdfAnnotSelRect;
    // Each handle is a 9 pixel square centred on its corner, hence the 4.5 pixel shift.
    for (const gfx::Point p : {gfx::Point{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      const gfx::Rect sq = gfx::Rect::XYWH(p.x - 4.5 * px, p.y - 4.5 * px, 9 * px, 9 * px);
      c->drawRect(sq, vxmPdfFill(1, 1, 1, 1));
      c->drawRect(sq, thin);
    }
  }
}

void VXMSkiaView::drawPdfAnnotMoveGhost(gfx::Canvas* c, const gfx::Matrix& M) {
  if (!pdfAnnots_.pdfNoteMoveActive || !pdfAnnots_.pdfNoteMoved) return;
  const double px = vxmPdfPixelWorld(M, 1);
  // A move shifts the original rectangle by the whole distance from the press, not by steps, so no
  // rounding adds up over a long drag.
  const gfx::Rect r =
      pdfAnnots_.pdfNoteResizeCorner < 0
          ? pdfAnnots_.pdfNoteMoveRect.offset(pdfAnnots_.pdfNoteMoveCur.x - pdfAnnots_.pdfNoteMoveStart.x,
                                              pdfAnnots_.pdfNoteMoveCur.y - pdfAnnots_.pdfNoteMoveStart.y)
          : vxm_pdfAnnotResizedRect();
  const gfx::Paint stroke = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, 1.5 * px);
  c->drawRect(r, vxmPdfFill(0.30, 0.55, 1.0, 0.18));
  c->drawRect(r, stroke);
  if (!pdfAnnots_.pdfNoteMoveResizable) return;
  for (const gfx::Point p : {gfx::Point{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
    const gfx::Rect sq = gfx::Rect::XYWH(p.x - 3.5 * px, p.y - 3.5 * px, 7 * px, 7 * px);
    c->drawRect(sq, vxmPdfFill(1, 1, 1, 1));
    c->drawRect(sq, stroke);
  }
}

// ---- The annotation menu -------------------------------------------------------

namespace {

// Colour parts run from 0 to 1, as QColor::fromRgbF and the note colour call take them.
struct NoteSwatch {
  const char* title;
  double r, g, b;
};
constexpr NoteSwatch kNoteSwatches[] = {{"Yellow", 1.0, 0.9, 0.2},  {"Blue", 0.3, 0.55, 1.0},
                                        {"Green", 0.3, 0.8, 0.4},   {"Pink", 1.0, 0.45, 0.7},
                                        {"Purple", 0.6, 0.4, 0.9},  {"Orange", 1.0, 0.6, 0.2},
                                        {"Red", 0.95, 0.3, 0.25},   {"Gray", 0.6, 0.6, 0.62}};

QIcon swatchIcon(const NoteSwatch& s) {
  QPixmap pm(24, 24);
  // A ratio of 2 makes the 24 pixel image 12 logical units wide. It is set before the painter
  // opens, so the drawing below is in those units: the 11 unit square at 0.5 with a 1 unit pen
  // fills the icon exactly.
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromRgbF(float(s.r), float(s.g), float(s.b)));
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
  return QIcon(pm);
}

}  // namespace

bool VXMSkiaView::vxm_pdfShowAnnotMenuForEvent(QContextMenuEvent* e) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return false;
  const gfx::Point w = worldFromView({double(e->pos().x()), double(e->pos().y())});
  pdfAnnots_.pdfAnnotMenuWorld = w;
  // The target is reset first, so a click beside any annotation cannot inherit the one from the
  // previous menu. Object number 0 leaves only "Create Note" in the menu.
  pdfAnnots_.pdfAnnotMenuPage = -1;
  pdfAnnots_.pdfAnnotMenuObj = 0;
  pdfAnnots_.pdfAnnotMenuMinted = false;
  pdfAnnots_.pdfAnnotMenuRectWorld = {};
  bool note = false;
  if (const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(w.x, w.y)) {
    note = a->cls == "note";
    pdfAnnots_.pdfAnnotMenuPage = a->pageIndex;
    pdfAnnots_.pdfAnnotMenuObj = a->objNum;
    pdfAnnots_.pdfAnnotMenuMinted = a->minted;
    pdfAnnots_.pdfAnnotMenuRectWorld = vxmRectOf(a->rect);
  }
  // popup() returns while the menu is still open, so the menu lives in a member and is deleted
  // only when the next one is built.
  delete pdfAnnots_.menu;
  pdfAnnots_.menu = new QMenu(QStringLiteral("PDF"), this);
  QMenu* menu = pdfAnnots_.menu;
  if (pdfAnnots_.pdfAnnotMenuObj > 0 && note) {
    QAction* open = menu->addAction(QStringLiteral("Open Note"));
    open->setEnabled(bool(onNativePdfNoteOpen));
    connect(open, &QAction::triggered, this, [this] { vxm_pdfAnnotMenuOpen(); });
    QMenu* colours = menu->addMenu(QStringLiteral("Note Color"));
    colours->setTitle(QStringLiteral("Note Color"));
    colours->menuAction()->setEnabled(pdfAnnots_.pdfAnnotMenuMinted);
    for (const NoteSwatch& s : kNoteSwatches) {
      QAction* a = colours->addAction(swatchIcon(s), QString::fromUtf8(s.title));
      a->setData(QVariantList{s.r, s.g, s.b});
      a->setEnabled(pdfAnnots_.pdfAnnotMenuMinted);
      // The swatch is captured by value, since the action fires long after this loop has ended.
      connect(a, &QAction::triggered, this, [this, s] { vxm_pdfAnnotMenuColor(s.r, s.g, s.b); });
    }
    connect(menu->addAction(QStringLiteral("Delete Note")), &QAction::triggered, this,
            [this] { vxm_pdfAnnotMenuDelete(); });
    menu->addSeparator();
  } else if (pdfAnnots_.pdfAnnotMenuObj > 0) {
    connect(menu->addAction(QStringLiteral("Delete Annotation")), &QAction::triggered, this,
            [this] { vxm_pdfAnnotMenuDelete(); });
    menu->addSeparator();
  }
  QAction* create = menu->addAction(QStringLiteral("Create Note"));
  create->setEnabled(bool(onNativePdfAnnotRect));
  connect(create, &QAction::triggered, this, [this] { vxm_pdfAnnotMenuCreateNote(); });
  menu->popup(e->globalPos());
  return true;
}

void VXMSkiaView::vxm_pdfAnnotMenuOpen() {
  if (pdfAnnots_.pdfAnnotMenuObj < 1 || pdfAnnots_.pdfAnnotMenuPage < 0 || !onNativePdfNoteOpen) return;
  const gfx::Rect s = screenRectFromWorldRect(pdfAnnots_.pdfAnnotMenuRectWorld);
  onNativePdfNoteOpen(int(pdfAnnots_.pdfAnnotMenuPage), pdfAnnots_.pdfAnnotMenuObj, s.left, s.top, s.width(),
                      s.height());
}

void VXMSkiaView::vxm_pdfAnnotMenuColor(double r, double g, double b) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (pdfAnnots_.pdfAnnotMenuObj < 1 || pdfAnnots_.pdfAnnotMenuPage < 0 || !m) return;
  if (!m->setNoteColorForPageIndex(pdfAnnots_.pdfAnnotMenuPage, pdfAnnots_.pdfAnnotMenuObj, r, g, b))
    vxm_presentAlertTitled("Note cannot be recoloured", "Only a note added in this session can be recoloured.");
}

void VXMSkiaView::vxm_pdfAnnotMenuDelete() {
  vxm_pdfAnnotDelete(pdfAnnots_.pdfAnnotMenuPage, pdfAnnots_.pdfAnnotMenuObj);
}

// Returns true only if the model deleted the annotation. An invalid page or object number fails
// silently; a refusal by the model raises an alert.
bool VXMSkiaView::vxm_pdfAnnotDelete(int64_t pageIndex, int64_t objNum) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (objNum < 1 || pageIndex < 0 || !m) return false;
  if (m->deleteAnnotationForPageIndex(pageIndex, objNum)) return true;
  vxm_presentAlertTitled("Annotation cannot be deleted", "That annotation could not be deleted.");
  return false;
}

bool VXMSkiaView::vxm_pdfAnnotDeleteSelected() {
  // A selection the content has moved away from is dropped, not deleted.
  if (!vxm_pdfAnnotSelectionFresh()) return false;
  // The selection is cleared only after a successful delete. The method returns true even after a
  // refusal, so the key counts as used.
  if (vxm_pdfAnnotDelete(pdfAnnots_.pdfAnnotSelPage, pdfAnnots_.pdfAnnotSelObj)) vxm_pdfAnnotSelectionClear();
  setNeedsRender();
  return true;
}

// Uses the point stored when the menu opened, not the pointer's present place. The zero size is
// the same form that vxm_pdfAnnotPlacementMouseUp sends for a plain click.
void VXMSkiaView::vxm_pdfAnnotMenuCreateNote() {
  if (onNativePdfAnnotRect)
    onNativePdfAnnotRect("pdfnote", pdfAnnots_.pdfAnnotMenuWorld.x, pdfAnnots_.pdfAnnotMenuWorld.y, 0, 0);
}
