// Pointer movement without a button, the pointer leaving the view, losing
// the focus, and drops. Hover sets the cursor, then feeds the pen's and the
// line's rubber bands (45° steps about their last point with Shift, not
// snapped) or the brush ring. Leaving forgets the cursor and hides the ring;
// losing the focus gives a borrowed tool back. Drags carry image, SVG, PSD or
// PDF files for placing, or a swatch id (plain text) dropped onto the topmost
// element under the pointer; files win over swatches.
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "canvas/core/create_geometry.h"
#include "canvas/view/cursors.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/structure/hit_index.h"

namespace {

// The dragged URLs that are local files of an accepted type, in their order.
QList<QUrl> hoverAcceptedUrls(const QMimeData* mime) {
  QList<QUrl> out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& url : mime->urls())
    if (vxmAcceptsDroppedUrl(url)) out.push_back(url);
  return out;
}

}  // namespace

void VXMSkiaView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  pointer_.pointerInside_ = false;
  cursorState_.forget();  // the next entry sets the cursor again
  clearScissorHover();
  vxm_pdfPointerLeft();
  if (pointer_.eraserHoverValid && !pencilActive) {
    pointer_.eraserHoverValid = false;
    setNeedsRender();
  }
}

void VXMSkiaView::focusOutEvent(QFocusEvent* e) {
  // Losing the keyboard ends the PDF typing and form sessions.
  vxm_pdfFocusLost();
  clearScissorHover();
  if (tempOwner != 0) {
    if (leftMouseDown)
      tempRestorePending = true;
    else
      vxmTempHoldRestore();
  }
  QWidget::focusOutEvent(e);
}

void VXMSkiaView::mouseMoved(QMouseEvent* e) {
  if (interactionDisabled) return;
  const VXMViewPoint v = viewPoint(*e);
  vxmApplyCursorAtView(v, e->modifiers());
  if (!sceneMode_ || !scene_) return;
  const gfx::Point w = worldFromView(v);
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  auto constrained = [&](gfx::Point anchor) {
    if (!shift) return w;
    const svgscene::Point p = vxmConstrain45({anchor.x, anchor.y}, {w.x, w.y});
    return gfx::Point{p.x, p.y};
  };
  if (penActive && activeTool == "path" && !penAnchors.empty()) {
    penCur = constrained({penAnchors.back().pt.x, penAnchors.back().pt.y});
    penHasCur = true;
    setNeedsRender();
    return;
  }
  if (lineArmed && activeTool == "line") {
    lineCur = constrained(lineFirst);
    setNeedsRender();
    return;
  }
  if (toolIsScissor() && isSkiaMaster()) return updateScissorHover(w);
  if (activeTool == "eraser" || activeTool == "spray") {
    pointer_.eraserHoverView = v;
    pointer_.eraserHoverValid = true;
    setNeedsRender();
  }
  // The PDF hovers: eraser, links, form fields and signing spots.
  if (pdfModel()) vxm_pdfHoverAtView(v);
}

// ---- Drops --------------------------------------------------------------------

std::optional<std::string> VXMSkiaView::swatchIdFromDrag(const QMimeData* mime) const {
  if (!mime || !onDropSwatch || !onSwatchDragProbe || !hoverAcceptedUrls(mime).isEmpty()) return std::nullopt;
  const std::string id = mime->text().trimmed().toStdString();
  if (id.empty() || !onSwatchDragProbe(id)) return std::nullopt;
  return id;
}

bool VXMSkiaView::swatchDropTargetAt(VXMViewPoint v, uint64_t* node, std::string* nid) const {
  if (!scene_ || !hit_ || !isSkiaMaster()) return false;
  const gfx::Point w = worldFromView(v);
  svgscene::HitQuery q;
  q.use_target = false;
  q.zoom = cameraMatrix().a;
  q.tolerance = 3;
  q.strokes = true;
  q.area = false;
  const svgscene::HitResult r = hit_->hit_test({w.x, w.y}, q);
  if (r.kind == svgscene::kHitNone) return false;
  const svgscene::Node* n = scene_->find(r.nid);
  const std::string& text = n ? n->attr("data-vxm-nid") : std::string();
  if (text.empty()) return false;
  *node = r.nid;
  *nid = text;
  return true;
}

void VXMSkiaView::clearSwatchDropTarget() {
  if (swatchDrop_.clear()) setNeedsRender();
}

void VXMSkiaView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void VXMSkiaView::dragMoveEvent(QDragMoveEvent* e) {
  if (swatchIdFromDrag(e->mimeData())) {
    uint64_t node = 0;
    std::string nid;
    if (swatchDropTargetAt({e->position().x(), e->position().y()}, &node, &nid)) {
      if (swatchDrop_.show(node)) setNeedsRender();
      e->setDropAction(Qt::CopyAction);
      e->accept();
      return;
    }
    clearSwatchDropTarget();
    e->ignore();
    return;
  }
  if (onDropFiles && !hoverAcceptedUrls(e->mimeData()).isEmpty()) {
    e->acceptProposedAction();
    return;
  }
  e->ignore();
}

void VXMSkiaView::dragLeaveEvent(QDragLeaveEvent* e) {
  clearSwatchDropTarget();
  QWidget::dragLeaveEvent(e);
}

void VXMSkiaView::dropEvent(QDropEvent* e) {
  if (const std::optional<std::string> swatch = swatchIdFromDrag(e->mimeData())) {
    uint64_t node = 0;
    std::string nid;
    const bool found = swatchDropTargetAt({e->position().x(), e->position().y()}, &node, &nid);
    clearSwatchDropTarget();
    if (!found) {
      e->ignore();
      return;
    }
    e->acceptProposedAction();
    onDropSwatch(*swatch, nid);
    return;
  }
  const QList<QUrl> urls = hoverAcceptedUrls(e->mimeData());
  if (urls.isEmpty() || !onDropFiles) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  onDropFiles(urls, e->position().x(), e->position().y());
}
