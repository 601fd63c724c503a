// Ctrl+V into a multi-line text field when the clipboard has nothing to give.
#include "app/shell/empty_paste_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "canvas/view/qt_env.h"

namespace {

QApplication& guardedApp() {
  vxmTestApp();
  // The program's application (another helper of this program may have made it).
  QApplication& app = *qApp;
  static const bool installed = [&app] {
    vxmInstallEmptyPasteGuard(app);
    return true;
  }();
  (void)installed;
  return app;
}

// Data of no format is what an X11 clipboard with no owner offers; without
// the guard the text control reads its first format and the program ends.
TEST(EmptyPasteGuard, PastingNothingLeavesEveryKindOfFieldAsItWas) {
  guardedApp();
  QPlainTextEdit plain;
  QTextEdit rich;
  for (QWidget* field : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(&rich)}) {
    SCOPED_TRACE(field->metaObject()->className());
    field->show();
    field->setFocus();
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    const QString text = qobject_cast<QPlainTextEdit*>(field) ? plain.toPlainText() : rich.toPlainText();
    EXPECT_TRUE(text.isEmpty());
    // With text to give, the same keys paste it.
    QGuiApplication::clipboard()->setText("kept");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(field) ? plain.toPlainText() : rich.toPlainText(), "kept");
    // Other keys reach the field whatever the clipboard holds.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(field) ? plain.toPlainText() : rich.toPlainText(), "kepta");
  }
}

}  // namespace
