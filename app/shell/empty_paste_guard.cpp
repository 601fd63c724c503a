/*
 * An application-wide event filter that swallows paste keys and middle-click pastes aimed at a
 * text field while the clipboard they would read offers no formats.
 */
#include "app/shell/empty_paste_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool clipboardHasNothing(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return true;
  const QMimeData* data = clipboard->mimeData(mode);
  // Only the list of formats counts: data that offers a format with empty content is still
  // something.
  return !data || data->formats().isEmpty();
}

// The text field an event goes to: the field itself (keys) or its viewport
// (the mouse).
bool isTextField(const QObject* target) {
  const auto fieldOf = [](const QObject* o) {
    return qobject_cast<const QTextEdit*>(o) != nullptr || qobject_cast<const QPlainTextEdit*>(o) != nullptr;
  };
  // A mouse event targets the viewport, whose parent is the field.
  return target && (fieldOf(target) || fieldOf(target->parent()));
}

class EmptyPasteGuard final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && isTextField(target) &&
            clipboardHasNothing(QClipboard::Clipboard)) {
          event->accept();
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        // supportsSelection comes first: without a selection clipboard, an empty answer must not
        // swallow middle clicks.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && isTextField(target) &&
            QGuiApplication::clipboard() && QGuiApplication::clipboard()->supportsSelection() &&
            clipboardHasNothing(QClipboard::Selection)) {
          event->accept();
          // Returning true ends delivery, so the field never sees the event.
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

// The application is the guard's parent and deletes it.
void vxmInstallEmptyPasteGuard(QApplication& app) { app.installEventFilter(new EmptyPasteGuard(&app)); }
