/*
 * Shows a script's alert, confirmation or prompt as a blocking message box and turns the button
 * pressed into a response. The box is built, run and read in one pass on the application's thread;
 * a call from another thread sends itself there first. Installing hands this function to the
 * scripting bridge as its dialog handler.
 */
#include "services/scripting/ui/script_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "services/scripting/skia_scripting.h"

svgscene::DialogResponse vxmRunScriptDialog(const svgscene::DialogRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return {};
  if (QThread::currentThread() != app->thread()) {
    svgscene::DialogResponse out;
    // The thread test above is needed: a blocking queued call to the caller's own thread would
    // deadlock. Capturing by reference works because the caller's frame waits until the answer is
    // written.
    QMetaObject::invokeMethod(app, [&] { out = vxmRunScriptDialog(request); }, Qt::BlockingQueuedConnection);
    return out;
  }
  // Owned by the window that started the run (the console, a palette, the
  // document window): the window manager keeps it above that window, which
  // may itself stay above the others.
  QWidget* starter = QApplication::activeWindow();
  QMessageBox box(starter ? starter->window() : nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  QString message = QString::fromStdString(request.message);
  qsizetype nl = message.indexOf(QLatin1Char('\n'));
  if (nl >= 0) {
    box.setText(message.left(nl));
    box.setInformativeText(message.mid(nl + 1));
  } else {
    box.setText(message);
  }
  QPushButton* ok = nullptr;
  QLineEdit* field = nullptr;
  if (request.kind >= 0 && request.kind <= 2) ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  if (request.kind == 1 || request.kind == 2) box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  if (request.kind == 2) {
    field = new QLineEdit(QString::fromStdString(request.defaultText));
    field->setObjectName(QStringLiteral("scriptPromptField"));
    field->setFixedSize(260, 24);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      // Below the texts, above the buttons.
      int row = grid->rowCount() - 1;
      QLayoutItem* buttons = nullptr;
      // Finds the item in the grid's last row, the buttons, so that the field can take that row
      // and the buttons move one row down.
      for (int i = 0; i < grid->count(); ++i) {
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        if (r == row) buttons = grid->itemAt(i);
      }
      if (buttons) {
        grid->removeItem(buttons);
        grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
        grid->addItem(buttons, row + 1, 0, 1, grid->columnCount());
      } else {
        grid->addWidget(field, row + 1, 0, 1, grid->columnCount());
      }
    }
  }
  box.exec();
  svgscene::DialogResponse response;
  // A kind outside 0 to 2 leaves ok null, so it never counts as accepted and gets the default
  // response.
  bool accepted = ok && box.clickedButton() == ok;
  if (request.kind == 0) {
    response.ok = true;
  } else if (request.kind == 1) {
    response.ok = accepted;
  } else if (request.kind == 2 && accepted) {
    response.ok = true;
    // Tells an accepted empty text from a cancelled prompt.
    response.hasText = true;
    response.text = field ? field->text().toStdString() : std::string();
  }
  return response;
}

void vxmInstallScriptDialogs() { VXMSkiaScriptingBridge::installDialogHandler(&vxmRunScriptDialog); }
