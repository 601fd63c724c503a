/*
 * Shows message boxes as window-modal sheets, or application-modal when there is no window to
 * stand on. A window that is not on screen yet gets a helper object that listens to its events and
 * opens the box later. The helper is a child of the box, so it lives no longer than the box does.
 */
#include "app/controller/sheet_alerts.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "app/controller/doc_view_controller.h"

QWidget* vxmSheetWindow(const std::shared_ptr<VXMDocViewController>& vc) {
  QWidget* view = vc ? vc->view() : nullptr;
  QWidget* window = view ? view->window() : nullptr;
  return window && window->isVisible() ? window : nullptr;
}

void vxmShowSheetAlert(QMessageBox* box, QWidget* window, std::function<void()> answered) {
  if (window) {
    box->setWindowModality(Qt::WindowModal);
    // Connected before open(), which returns at once; the answer arrives later through finished.
    // In the other branch exec() blocks, so the callback is simply called after it.
    if (answered) QObject::connect(box, &QMessageBox::finished, box, [answered](int) { answered(); });
    box->open();
  } else {
    box->exec();
    if (answered) answered();
  }
}

namespace {

// Waits, as the box's child, for its window to be shown and exposed (the
// window's own Show, its native window's Expose), then opens the box as a
// sheet on the next turn of the event loop.
class VXMSheetOnceShown final : public QObject {
 public:
  VXMSheetOnceShown(QMessageBox* box, QWidget* window, std::function<void()> answered)
      : QObject(box), box_(box), window_(window), answered_(std::move(answered)) {
    window->installEventFilter(this);
    // The window may already be on screen, in which case no further event need come.
    check();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The check is put off until the event has been delivered, when the window's state is up to
    // date.
    if (event->type() == QEvent::Show || event->type() == QEvent::Expose)
      QTimer::singleShot(0, this, [this] { check(); });
    return false;
  }

 private:
  void check() {
    // Several events can queue several checks; done_ lets only one of them open the box.
    if (done_ || !window_) return;
    // The native window may not exist before the widget is first shown, and it can be replaced.
    // Expose events go to it and not to the widget, so each new one needs the filter.
    QWindow* native = window_->windowHandle();
    if (native && native != watched_) {
      native->installEventFilter(this);
      watched_ = native;
    }
    if (!window_->isVisible() || !native || !native->isExposed()) return;
    done_ = true;
    window_->removeEventFilter(this);
    if (watched_) watched_->removeEventFilter(this);
    // The lambda holds its own copies and uses the box as context, so a deleted box cancels it.
    // The window is a QPointer, null by then if the window has gone.
    QTimer::singleShot(0, box_, [box = box_, window = window_, answered = answered_] {
      if (window) vxmShowSheetAlert(box, window, answered);
    });
  }

  QMessageBox* box_;
  QPointer<QWidget> window_;
  QPointer<QWindow> watched_;
  std::function<void()> answered_;
  bool done_ = false;
};

}  // namespace

void vxmShowSheetAlertOnceShown(QMessageBox* box, QWidget* window, std::function<void()> answered) {
  if (!window) {
    vxmShowSheetAlert(box, nullptr, std::move(answered));
    return;
  }
  new VXMSheetOnceShown(box, window, std::move(answered));
}
