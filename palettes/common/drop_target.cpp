/*
 * Routes one widget's drag and drop events to three closures through an event filter, so the
 * widget needs no subclass. Those events end here, while others go on to the base filter.
 */
#include "palettes/common/drop_target.h"

#include <QDropEvent>
#include <QWidget>

namespace vxm::palettes {

VXMDropTarget::VXMDropTarget(QWidget* widget, Accepts accepts, Mark mark, Take take)
    : QObject(widget), accepts_(std::move(accepts)), mark_(std::move(mark)), take_(std::move(take)) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool VXMDropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QPoint at = drag->position().toPoint();
      // A refused position also takes the mark away, so moving off an accepting spot leaves none
      // behind.
      if (drag->mimeData() && accepts_(*drag->mimeData(), at)) {
        drag->acceptProposedAction();
        mark_(at);
      } else {
        drag->ignore();
        mark_(std::nullopt);
      }
      return true;
    }
    case QEvent::DragLeave:
      mark_(std::nullopt);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData() && take_(*drop->mimeData(), drop->position().toPoint()))
        drop->acceptProposedAction();
      else
        drop->ignore();
      // Qt sends no DragLeave after a drop, so the mark has to be cleared here.
      mark_(std::nullopt);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace vxm::palettes
