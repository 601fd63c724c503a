// VXMSkiaView: files dropped on the canvas.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "canvas/view/cursors.h"
#include "canvas/view/skia_view.h"

namespace {

// The dragged URLs that are local files of an accepted type.
QList<QUrl> acceptedUrls(const QMimeData* mime) {
  QList<QUrl> out;
  if (!mime || !mime->hasUrls()) return out;
  for (const QUrl& url : mime->urls())
    if (vxmAcceptsDroppedUrl(url)) out.push_back(url);
  return out;
}

}  // namespace

void VXMSkiaView::dragEnterEvent(QDragEnterEvent* e) {
  if (acceptedUrls(e->mimeData()).isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
}

void VXMSkiaView::dragMoveEvent(QDragMoveEvent* e) {
  if (acceptedUrls(e->mimeData()).isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
}

void VXMSkiaView::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = acceptedUrls(e->mimeData());
  if (urls.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  if (onDropFiles) onDropFiles(urls, e->position().x(), e->position().y());
}
