#include "app/dialogs/floating_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/fields/numeric_field_editing.h"
#include "app/shell/appkit_utils.h"
#include "platform/core/main_queue.h"

namespace {

std::set<std::shared_ptr<VXMFloatingDialog>>& openSet() {
  static auto* set = new std::set<std::shared_ptr<VXMFloatingDialog>>;
  return *set;
}

// The window's default push button that can be pressed now, if any.
QPushButton* defaultButton(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>())
    if (button->isDefault() && button->isVisibleTo(window) && button->isEnabled()) return button;
  return nullptr;
}

}  // namespace

std::shared_ptr<VXMFloatingDialog> VXMFloatingDialog::make(const std::string& title, QWidget* content,
                                                           QWidget* parentWindow, std::function<void()> onClose) {
  std::shared_ptr<VXMFloatingDialog> dialog(new VXMFloatingDialog);
  auto* w = new QWidget(parentWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowCloseButtonHint);
  w->setWindowTitle(QString::fromStdString(title));
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  dialog->window = w;
  dialog->onClose = std::move(onClose);
  w->installEventFilter(dialog.get());
  return dialog;
}

VXMFloatingDialog::~VXMFloatingDialog() {
  if (window) {
    window->removeEventFilter(this);
    window->hide();
    window->deleteLater();
  }
}

void VXMFloatingDialog::present() {
  if (didClose || !window) return;
  openSet().insert(shared_from_this());
  window->adjustSize();
  const QWidget* parent = window->parentWidget();
  QRect area = parent ? parent->window()->frameGeometry() : QRect();
  if (area.isEmpty()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  }
  if (!area.isEmpty()) window->move(area.center() - window->rect().center());
  window->show();
  window->raise();
  window->activateWindow();
  std::weak_ptr<VXMFloatingDialog> weak = weak_from_this();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMFloatingDialog> self = weak.lock();
    if (!self || self->didClose || !self->window) return;
    focusFirstEditableField(self->window);
    // A moment later the focused field's text is selected again, so that
    // typing replaces the shown value.
    QTimer::singleShot(200, self->window.data(), [] { VXMNumericFieldEditing::scheduleSelectAll(nullptr); });
  });
}

void VXMFloatingDialog::close() {
  if (didClose || !window) return;
  window->close();
}

bool VXMFloatingDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window && event->type() == QEvent::Close) handleClose();
  // Return or Enter that no field took (a line edit commits its text and
  // passes the key on) presses the default button, as in any dialog.
  if (watched == window && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & ~Qt::KeypadModifier))
      if (QPushButton* button = defaultButton(window)) {
        // OK closes the dialog, which leaves the set that keeps it alive: it
        // lives on until this filter has returned.
        const std::shared_ptr<VXMFloatingDialog> alive = shared_from_this();
        button->click();
        return true;
      }
  }
  return QObject::eventFilter(watched, event);
}

void VXMFloatingDialog::handleClose() {
  if (didClose) return;
  didClose = true;
  std::function<void()> callback = std::move(onClose);
  onClose = nullptr;
  std::shared_ptr<VXMFloatingDialog> keep = shared_from_this();
  if (window) {
    window->removeEventFilter(this);
    // As a closed key window hands the keyboard to its document window.
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window->isActiveWindow() && parent && parent->isVisible()) parent->activateWindow();
  }
  if (callback) callback();
  openSet().erase(keep);
  // The close may come through the window's own close event, which this
  // object (its event filter) is still handling: the last reference goes on
  // the next turn of the main queue, after that event is done.
  platform::MainQueue::shared().post([keep] {});
}

const std::set<std::shared_ptr<VXMFloatingDialog>>& VXMFloatingDialog::openDialogs() { return openSet(); }

void VXMSheetBox::close() const {
  if (std::shared_ptr<VXMFloatingDialog> d = dialog.lock(); d && !d->didClose) d->close();
}
