// Numeric fields' selection rules and Ctrl+A, driven with QTest keys and
// clicks on offscreen windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "app/fields/numeric_field_editing.h"

namespace {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "app_fields_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// A window with a numeric field, a plain field and a button, plus a window
// action on Ctrl+A and one on Ctrl+Shift+A that count their triggers.
struct Window {
  // The application exists before the first widget member is made.
  struct AppFirst {
    AppFirst() { ensureApp(); }
  } app_first;
  QWidget window;
  QLineEdit* numeric;
  QLineEdit* plain;
  QPushButton* button;
  int menu_select_all = 0;
  int menu_other = 0;

  explicit Window(const QString& numeric_text = "12.5", const QString& plain_text = "hello world") {
    VXMNumericFieldEditing::install();
    auto* layout = new QVBoxLayout(&window);
    numeric = new QLineEdit(numeric_text);
    VXMNumericFieldEditing::markNumeric(numeric);
    plain = new QLineEdit(plain_text);
    button = new QPushButton("OK");
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(numeric);
    layout->addWidget(plain);
    layout->addWidget(button);
    auto* select_all = new QAction(&window);
    select_all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QObject::connect(select_all, &QAction::triggered, [this] { ++menu_select_all; });
    auto* other = new QAction(&window);
    other->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QObject::connect(other, &QAction::triggered, [this] { ++menu_other; });
    window.addAction(select_all);
    window.addAction(other);
    button->setFocus();  // before the window shows, so no field ever had the keyboard
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    settle();
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST(NumericFieldEditing, EntrySelectsTheWholeTextOnTheNextTurnUnlessAKeyComesFirst) {
  Window w;
  w.numeric->setFocus();
  EXPECT_FALSE(w.numeric->hasSelectedText()) << "not before the next turn";
  Window::settle();
  EXPECT_EQ(w.numeric->selectedText(), "12.5");
  const int64_t typed = VXMNumericFieldEditing::typingCount();
  QTest::keyClicks(w.numeric, "7");
  EXPECT_EQ(w.numeric->text(), "7") << "typing replaces the value";
  EXPECT_EQ(VXMNumericFieldEditing::typingCount(), typed + 1) << "each key press counts once";

  // An ordinary field keeps Qt's own behaviour.
  w.plain->setFocus();
  Window::settle();
  EXPECT_FALSE(w.plain->hasSelectedText());

  // A key pressed before the turn cancels the pending select-all.
  w.numeric->setText("12.5");
  w.button->setFocus();
  Window::settle();
  w.numeric->setFocus();
  QTest::keyClick(w.numeric, Qt::Key_End);
  Window::settle();
  EXPECT_FALSE(w.numeric->hasSelectedText());
}

TEST(NumericFieldEditing, DoubleClickSelectsAllInANumericFieldAndAWordElsewhere) {
  Window w("10 + 20", "hello world");
  const QPoint left(6, w.numeric->height() / 2);
  const int64_t clicks = VXMNumericFieldEditing::mouseCount(), selects = VXMNumericFieldEditing::selectCount();
  QTest::mouseDClick(w.numeric, Qt::LeftButton, {}, left);
  Window::settle();
  EXPECT_EQ(w.numeric->selectedText(), "10 + 20");
  EXPECT_GT(VXMNumericFieldEditing::mouseCount(), clicks);
  EXPECT_GT(VXMNumericFieldEditing::selectCount(), selects) << "the double-click's select-all is counted";

  QTest::mouseDClick(w.plain, Qt::LeftButton, {}, QPoint(6, w.plain->height() / 2));
  Window::settle();
  EXPECT_EQ(w.plain->selectedText(), "hello");
}

TEST(NumericFieldEditing, CtrlASelectsTheFocusedTextWithoutReachingTheMenu) {
  Window w;
  w.plain->setFocus();
  w.plain->setCursorPosition(3);
  const int64_t before = VXMNumericFieldEditing::selectCount();
  QTest::keyClick(w.plain, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.plain->selectedText(), "hello world");
  EXPECT_EQ(w.menu_select_all, 0);
  EXPECT_EQ(VXMNumericFieldEditing::selectCount(), before + 1);

  // Ctrl+Shift+A is left alone.
  w.plain->setCursorPosition(3);
  QTest::keyClick(w.plain, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(w.plain->hasSelectedText());
  EXPECT_EQ(w.menu_other, 1);

  // Without a text in focus the menu has the key.
  w.button->setFocus();
  QTest::keyClick(w.button, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.menu_select_all, 1);
}

TEST(NumericFieldEditing, ARewriteKeepsTheCaretAndReFocusRestoresTheSelection) {
  Window w;
  w.numeric->setFocus();
  Window::settle();
  QTest::keyClicks(w.numeric, "34");
  QTest::keyClick(w.numeric, Qt::Key_Left);
  ASSERT_EQ(w.numeric->cursorPosition(), 1);

  // The view refreshing the same value while the user edits.
  w.numeric->setText("34");
  EXPECT_EQ(w.numeric->cursorPosition(), 1);
  EXPECT_FALSE(w.numeric->hasSelectedText());

  // Away and back with nothing typed or clicked: the caret comes back.
  w.button->setFocus();
  Window::settle();
  w.numeric->setFocus();
  Window::settle();
  EXPECT_EQ(w.numeric->cursorPosition(), 1);
  EXPECT_FALSE(w.numeric->hasSelectedText());

  // The user's own select-all stays.
  QTest::keyClick(w.numeric, Qt::Key_A, Qt::ControlModifier);
  Window::settle();
  EXPECT_EQ(w.numeric->selectedText(), "34");

  // Away and back after a click elsewhere: the whole text again.
  QTest::keyClick(w.numeric, Qt::Key_Right);  // collapses the selection
  ASSERT_FALSE(w.numeric->hasSelectedText());
  w.button->setFocus();
  QTest::mouseClick(w.button, Qt::LeftButton);
  Window::settle();
  w.numeric->setFocus();
  Window::settle();
  EXPECT_EQ(w.numeric->selectedText(), "34");
}

}  // namespace
