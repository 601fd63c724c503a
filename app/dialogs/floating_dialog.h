// VXMFloatingDialog: the host of a numeric dialog in a small floating window
// of its own: titled and closable, sized by its content and not resizable,
// above its document window and kept visible while the application is
// inactive. Modeless: the document stays editable. Return or Enter that no
// field takes presses the content's default button.
//
// Every way out (the close button, Cancel, OK, a command closing it) passes
// through handleClose() exactly once: the close callback runs once and the
// dialog leaves the set of open dialogs, which is what keeps it alive while
// its window shows. A closed dialog that had the keyboard hands it back to
// its document window. A closed dialog is never shown again. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <set>
#include <string>

class QWidget;

class VXMFloatingDialog : public QObject, public std::enable_shared_from_this<VXMFloatingDialog> {
  Q_OBJECT

 public:
  // The content becomes the window's only child; the window floats above
  // `parentWindow` (none: a top-level tool window).
  static std::shared_ptr<VXMFloatingDialog> make(const std::string& title, QWidget* content, QWidget* parentWindow,
                                                 std::function<void()> onClose = {});
  ~VXMFloatingDialog() override;

  QPointer<QWidget> window;
  std::function<void()> onClose;
  bool didClose = false;

  // Records the dialog among the open ones, centres the window over its
  // parent (or its screen), shows it raised and active, and on the next
  // main-queue turn gives the first editable text field the focus with its
  // text selected.
  void present();
  // Closes the window (the same road as its close button); nothing once closed.
  void close();
  void handleClose();

  static const std::set<std::shared_ptr<VXMFloatingDialog>>& openDialogs();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VXMFloatingDialog() = default;
};

// The box through which a dialog's own buttons close the window that hosts
// it: the command makes the box first, gives the dialog callbacks that close
// the box's dialog, then stores the floating dialog in it. The box refers to
// the dialog weakly (the set of open dialogs keeps it alive), so a callback
// that holds the box never keeps a closed dialog.
struct VXMSheetBox {
  std::weak_ptr<VXMFloatingDialog> dialog;
  // Closes the box's dialog when it is set and still open; otherwise nothing.
  void close() const;
};
