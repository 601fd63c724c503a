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

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfFormModel() const {
  const std::string& t = activeTool;
  return t == "select" || t == "pdfannotselect" || t == "pdffillselect" || t == "pdfreadselect" ? pdfModel() : nullptr;
}

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfAnnotMoveModel() const {
  return activeTool == "pdfreadselect" ? nullptr : vxm_pdfFormModel();
}

bool VXMSkiaView::vxm_pdfAnnotMoveMouseDownAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfAnnotMoveModel();
  if (!m) return false;
  const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(w.x, w.y);
  if (!a || a->objNum < 1) return false;
  const gfx::Rect r = vxmRectOf(a->rect);
  pdfNoteMoveActive = true;
  pdfNoteMoved = false;
  pdfNoteMovePage = a->pageIndex;
  pdfNoteMoveObj = a->objNum;
  pdfNoteMoveIsNote = a->cls == "note";
  pdfNoteMoveMinted = a->minted;
  pdfNoteMoveRect = r;
  pdfNoteMoveStart = pdfNoteMoveCur = w;
  pdfNoteResizeCorner = -1;
  pdfNoteMoveResizable = a->minted && a->cls != "note" && a->cls != "textMarkup";
  if (pdfNoteMoveResizable && r.width() > 0) {
    const double s = screenRectFromWorldRect(r).width() / r.width();
    const double t = s > 1e-9 && std::isfinite(s) ? 8 / s : 8;
    pdfNoteResizeCorner = vxmPdfAnnotCornerAt(r, w, t);
  }
  pdfAnnotSelValid = true;
  pdfAnnotSelRect = r;
  pdfAnnotSelPage = a->pageIndex;
  pdfAnnotSelObj = a->objNum;
  pdfAnnotSelResizable = pdfNoteMoveResizable;
  pdfAnnotSelIsTextBox = a->cls == "textBox";
  pdfAnnotSelRevision = m->contentRevision();
  m->setPdfSelectedAnnotPage(a->pageIndex);
  m->setPdfSelectedAnnotObj(a->objNum);
  if (onNativePdfAnnotSelectionChanged) onNativePdfAnnotSelectionChanged();
  setNeedsRender();
  return true;
}

bool VXMSkiaView::vxm_pdfAnnotMoveMouseDragged(gfx::Point w) {
  if (!pdfNoteMoveActive) return false;
  pdfNoteMoveCur = w;
  if (std::fabs(w.x - pdfNoteMoveStart.x) > 2 || std::fabs(w.y - pdfNoteMoveStart.y) > 2) pdfNoteMoved = true;
  if (pdfNoteMoved) setNeedsRender();
  return true;
}

gfx::Rect VXMSkiaView::vxm_pdfAnnotResizedRect() const {
  return vxmPdfAnnotResizedRect(pdfNoteMoveRect, int(pdfNoteResizeCorner), pdfNoteMoveCur);
}

bool VXMSkiaView::vxm_pdfAnnotMoveMouseUp(gfx::Point w) {
  if (!pdfNoteMoveActive) return false;
  pdfNoteMoveActive = false;
  const bool moved = pdfNoteMoved;
  pdfNoteMoved = false;
  if (VXMPdfCanvasCalls* m = vxm_pdfAnnotMoveModel()) {
    const bool same = pdfAnnotSelValid && pdfAnnotSelObj == pdfNoteMoveObj && pdfAnnotSelPage == pdfNoteMovePage;
    if (moved && pdfNoteResizeCorner < 0) {
      const double dx = w.x - pdfNoteMoveStart.x, dy = w.y - pdfNoteMoveStart.y;
      if (m->moveAnnotationOnPageIndex(pdfNoteMovePage, pdfNoteMoveObj, dx, dy)) {
        if (same) {
          pdfAnnotSelRect = pdfAnnotSelRect.offset(dx, dy);
          pdfAnnotSelRevision = m->contentRevision();
        }
      } else {
        vxm_presentAlertTitled("Annotation cannot be moved", "That annotation could not be moved.");
      }
    } else if (moved) {
      const gfx::Rect r = vxm_pdfAnnotResizedRect();
      pdfNoteResizeCorner = -1;
      if (r.width() >= 1 && r.height() >= 1) {
        if (m->resizeAnnotationOnPageIndex(pdfNoteMovePage, pdfNoteMoveObj, vxmLayoutOf(r))) {
          if (same) {
            pdfAnnotSelRect = r;
            pdfAnnotSelRevision = m->contentRevision();
          }
        } else {
          vxm_presentAlertTitled("Annotation cannot be resized", "That annotation could not be resized.");
        }
      }
    } else if (pdfNoteMoveIsNote && onNativePdfNoteOpen) {
      vxm_pdfFormSessionCommitIfOpen();
      const gfx::Rect s = screenRectFromWorldRect(pdfNoteMoveRect);
      onNativePdfNoteOpen(int(pdfNoteMovePage), pdfNoteMoveObj, s.left, s.top, s.width(), s.height());
    }
  }
  setNeedsRender();
  return true;
}

void VXMSkiaView::vxm_pdfAnnotSelectionClear() {
  if (!pdfAnnotSelValid) return;
  pdfAnnotSelValid = false;
  pdfAnnotSelObj = 0;
  pdfAnnotSelIsTextBox = false;
  if (VXMPdfCanvasCalls* m = pdfModel()) m->setPdfSelectedAnnotObj(0);
  if (onNativePdfAnnotSelectionChanged) onNativePdfAnnotSelectionChanged();
  setNeedsRender();
}

bool VXMSkiaView::vxm_pdfAnnotSelectionFresh() {
  if (!pdfAnnotSelValid) return false;
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return false;
  const int64_t revision = m->contentRevision();
  if (revision == pdfAnnotSelRevision) return true;
  const gfx::Point c = pdfAnnotSelRect.center();
  const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(c.x, c.y);
  if (a && a->objNum == pdfAnnotSelObj && a->pageIndex == pdfAnnotSelPage) {
    pdfAnnotSelRect = vxmRectOf(a->rect);
    pdfAnnotSelRevision = revision;
    return true;
  }
  vxm_pdfAnnotSelectionClear();
  return false;
}

bool VXMSkiaView::vxm_pdfAnnotMovableAtWorld(gfx::Point) const {
  return vxm_pdfAnnotMoveModel() && pdfHoverProbe && pdfHoverProbe->annotation &&
         pdfHoverProbe->annotation->objNum > 0;
}

namespace {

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
  if (!pdfAnnotSelValid || (pdfNoteMoveActive && pdfNoteMoved) || !pdfModel()) return;
  if (!pdfNoteMoveActive && !vxm_pdfAnnotSelectionFresh()) return;
  if (!vxmHasArea(pdfAnnotSelRect)) return;
  const double px = vxmPdfPixelWorld(M, 1);
  const gfx::Paint stroke = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, 1.5 * px);
  c->drawRect(pdfAnnotSelRect, vxmPdfFill(0.30, 0.55, 1.0, 0.10));
  c->drawRect(pdfAnnotSelRect, stroke);
  if (pdfAnnotSelIsTextBox && !pdfNoteMoveActive && fontMgr()) {
    gfx::TypefaceRef face = vxmPdfNamedTypeface("Helvetica", 400, false);
    if (!face) face = fontMgr()->defaultTypeface(gfx::FontStyle());
    if (face) drawTextBoxEditHint(c, face, pdfAnnotSelRect, px);
  }
  if (pdfAnnotSelResizable && !pdfNoteMoveActive) {
    const gfx::Paint thin = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, px);
    const gfx::Rect& r = pdfAnnotSelRect;
    for (const gfx::Point p : {gfx::Point{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      const gfx::Rect sq = gfx::Rect::XYWH(p.x - 4.5 * px, p.y - 4.5 * px, 9 * px, 9 * px);
      c->drawRect(sq, vxmPdfFill(1, 1, 1, 1));
      c->drawRect(sq, thin);
    }
  }
}

void VXMSkiaView::drawPdfAnnotMoveGhost(gfx::Canvas* c, const gfx::Matrix& M) {
  if (!pdfNoteMoveActive || !pdfNoteMoved) return;
  const double px = vxmPdfPixelWorld(M, 1);
  const gfx::Rect r = pdfNoteResizeCorner < 0
                          ? pdfNoteMoveRect.offset(pdfNoteMoveCur.x - pdfNoteMoveStart.x,
                                                   pdfNoteMoveCur.y - pdfNoteMoveStart.y)
                          : vxm_pdfAnnotResizedRect();
  const gfx::Paint stroke = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, 1.5 * px);
  c->drawRect(r, vxmPdfFill(0.30, 0.55, 1.0, 0.18));
  c->drawRect(r, stroke);
  if (!pdfNoteMoveResizable) return;
  for (const gfx::Point p : {gfx::Point{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
    const gfx::Rect sq = gfx::Rect::XYWH(p.x - 3.5 * px, p.y - 3.5 * px, 7 * px, 7 * px);
    c->drawRect(sq, vxmPdfFill(1, 1, 1, 1));
    c->drawRect(sq, stroke);
  }
}

// ---- The annotation menu -------------------------------------------------------

namespace {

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
  pdfAnnotMenuWorld = w;
  pdfAnnotMenuPage = -1;
  pdfAnnotMenuObj = 0;
  pdfAnnotMenuMinted = false;
  pdfAnnotMenuRectWorld = {};
  bool note = false;
  if (const std::optional<VXMPdfPointerAnnotation> a = m->annotationAtWorldX(w.x, w.y)) {
    note = a->cls == "note";
    pdfAnnotMenuPage = a->pageIndex;
    pdfAnnotMenuObj = a->objNum;
    pdfAnnotMenuMinted = a->minted;
    pdfAnnotMenuRectWorld = vxmRectOf(a->rect);
  }
  delete pdfAnnotMenu_;
  pdfAnnotMenu_ = new QMenu(QStringLiteral("PDF"), this);
  QMenu* menu = pdfAnnotMenu_;
  if (pdfAnnotMenuObj > 0 && note) {
    QAction* open = menu->addAction(QStringLiteral("Open Note"));
    open->setEnabled(bool(onNativePdfNoteOpen));
    connect(open, &QAction::triggered, this, [this] { vxm_pdfAnnotMenuOpen(); });
    QMenu* colours = menu->addMenu(QStringLiteral("Note Color"));
    colours->setTitle(QStringLiteral("Note Color"));
    colours->menuAction()->setEnabled(pdfAnnotMenuMinted);
    for (const NoteSwatch& s : kNoteSwatches) {
      QAction* a = colours->addAction(swatchIcon(s), QString::fromUtf8(s.title));
      a->setData(QVariantList{s.r, s.g, s.b});
      a->setEnabled(pdfAnnotMenuMinted);
      connect(a, &QAction::triggered, this, [this, s] { vxm_pdfAnnotMenuColor(s.r, s.g, s.b); });
    }
    connect(menu->addAction(QStringLiteral("Delete Note")), &QAction::triggered, this,
            [this] { vxm_pdfAnnotMenuDelete(); });
    menu->addSeparator();
  } else if (pdfAnnotMenuObj > 0) {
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
  if (pdfAnnotMenuObj < 1 || pdfAnnotMenuPage < 0 || !onNativePdfNoteOpen) return;
  const gfx::Rect s = screenRectFromWorldRect(pdfAnnotMenuRectWorld);
  onNativePdfNoteOpen(int(pdfAnnotMenuPage), pdfAnnotMenuObj, s.left, s.top, s.width(), s.height());
}

void VXMSkiaView::vxm_pdfAnnotMenuColor(double r, double g, double b) {
  VXMPdfCanvasCalls* m = pdfModel();
  if (pdfAnnotMenuObj < 1 || pdfAnnotMenuPage < 0 || !m) return;
  if (!m->setNoteColorForPageIndex(pdfAnnotMenuPage, pdfAnnotMenuObj, r, g, b))
    vxm_presentAlertTitled("Note cannot be recoloured", "Only a note added in this session can be recoloured.");
}

void VXMSkiaView::vxm_pdfAnnotMenuDelete() { vxm_pdfAnnotDelete(pdfAnnotMenuPage, pdfAnnotMenuObj); }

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
  if (vxm_pdfAnnotDelete(pdfAnnotSelPage, pdfAnnotSelObj)) vxm_pdfAnnotSelectionClear();
  setNeedsRender();
  return true;
}

void VXMSkiaView::vxm_pdfAnnotMenuCreateNote() {
  if (onNativePdfAnnotRect) onNativePdfAnnotRect("pdfnote", pdfAnnotMenuWorld.x, pdfAnnotMenuWorld.y, 0, 0);
}
