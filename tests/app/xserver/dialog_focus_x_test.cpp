// The floating dialogs in a real X server (run by x_harness.sh under
// xvfb-run; the cases skip elsewhere), where focus and activation are the
// display's: a dialog opened over its document window becomes the active
// window with its first field focused and, a moment later, its whole text
// selected, so that typing replaces the value; Tab moves on to the next
// field; a second dialog beside the first takes the keyboard; Escape closes
// the active one and the document window gets the keyboard back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "app/dialogs/path_effect_dialogs.h"
#include "app/dialogs/text_value_dialog.h"
#include "canvas/view/skia_view.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

bool dialogFocusInX() {
  return std::getenv("VXM_X_HARNESS") && std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

// A document window with its canvas, the active window of the display.
struct DialogFocusDocument {
  ctltest::Fixture doc;
  std::shared_ptr<ctltest::RecordingEngine> engine = std::make_shared<ctltest::RecordingEngine>();
  QWidget window;
  VXMSkiaView* canvas = new VXMSkiaView(&window);
  bool active = false;

  DialogFocusDocument() {
    window.setWindowTitle("Document");
    window.resize(640, 480);
    (new QVBoxLayout(&window))->addWidget(canvas);
    canvas->setFocusPolicy(Qt::StrongFocus);
    doc.vc->root = &window;
    doc.ctl->main_skia_view = canvas;
    doc.ctl->current_pdf_engine = engine;
    window.show();
    window.activateWindow();
    active = QTest::qWaitForWindowActive(&window, 30000);
    canvas->setFocus();
  }
  ~DialogFocusDocument() {
    ctltest::closeOpenDialogs();
    ctltest::drain();
    doc.ctl->main_skia_view = nullptr;
    doc.vc->root = nullptr;
  }
};

// The dialog window that is active now and the field with the keyboard,
// once the focus step and the select-all 0.2 s later have run.
QLineEdit* dialogFocusField() {
  ctltest::drain();
  QTest::qWait(350);
  ctltest::drain();
  return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

TEST(DialogFocusX, MoveOpensActiveWithHorizontalSelectedAndTypingReplacesIt) {
  if (!dialogFocusInX()) GTEST_SKIP() << "needs the X server of x_harness.sh";
  DialogFocusDocument d;
  ASSERT_TRUE(d.active);
  d.doc.ctl->x_move();
  ctltest::drain();
  ASSERT_TRUE(d.doc.ctl->canvasState().aux_dialog);
  QWidget* dialog = d.doc.ctl->canvasState().aux_dialog->window;
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 30000)) << "the dialog takes the keyboard";
  auto* view = dialog->findChild<VXMMoveDialogView*>();
  ASSERT_TRUE(view);
  QLineEdit* field = dialogFocusField();
  ASSERT_EQ(field, view->field("horizontal"));
  EXPECT_EQ(field->selectedText(), field->text());
  QTest::keyClicks(QApplication::focusWidget(), "7");
  EXPECT_EQ(field->text(), "7") << "typing replaces the shown value";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view->field("vertical"));
  EXPECT_EQ(view->model.horizontal, 7) << "leaving the field commits it";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ctltest::drain();
  EXPECT_FALSE(d.doc.ctl->canvasState().aux_dialog);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&d.window, 30000)) << "the document window is active again";
}

TEST(DialogFocusX, DialogsSideBySideEachTakeTheKeyboardWhenOpened) {
  if (!dialogFocusInX()) GTEST_SKIP() << "needs the X server of x_harness.sh";
  DialogFocusDocument d;
  ASSERT_TRUE(d.active);
  d.doc.ctl->x_roughen_path();
  QLineEdit* first = dialogFocusField();
  ASSERT_TRUE(first);
  d.doc.ctl->x_text_tracking();
  QLineEdit* second = dialogFocusField();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->window()->findChild<VXMTextValueDialog*>()) << "the newer dialog has the keyboard";
  EXPECT_EQ(second->selectedText(), second->text());
  EXPECT_EQ(VXMFloatingDialog::openDialogs().size(), 2u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ctltest::drain();
  EXPECT_EQ(VXMFloatingDialog::openDialogs().size(), 1u) << "Escape closes only the active dialog";
  EXPECT_TRUE(first->window()->isVisible());
}

// Return in the field that has the keyboard presses the dialog's default
// button (OK), which closes the dialog.
TEST(DialogFocusX, ReturnInAFieldPressesTheDefaultButtonOfEveryDialog) {
  if (!dialogFocusInX()) GTEST_SKIP() << "needs the X server of x_harness.sh";
  struct Case {
    const char* name;
    std::function<void(VXMDocManager&)> open;
  };
  const Case cases[] = {
      {"Move", [](VXMDocManager& c) { c.x_move(); }},
      {"Rotate", [](VXMDocManager& c) { c.x_transform_dialog(QString("rotate")); }},
      {"Scale", [](VXMDocManager& c) { c.x_transform_dialog(QString("scale")); }},
      {"Transform Each", [](VXMDocManager& c) { c.x_transform_each(); }},
      {"Offset Path", [](VXMDocManager& c) { c.x_offset_path(); }},
      {"Roughen", [](VXMDocManager& c) { c.x_roughen_path(); }},
      {"Tracking", [](VXMDocManager& c) { c.x_text_tracking(); }},
  };
  DialogFocusDocument d;
  ASSERT_TRUE(d.active);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(*d.doc.ctl);
    QLineEdit* field = dialogFocusField();
    ASSERT_TRUE(field) << "a field has the keyboard";
    ASSERT_EQ(VXMFloatingDialog::openDialogs().size(), 1u);
    QTest::keyClick(field, Qt::Key_Return);
    ctltest::drain();
    EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty()) << "Return closed the dialog";
    ctltest::closeOpenDialogs();
    ctltest::drain();
    d.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.window, 30000));
  }
}

}  // namespace
