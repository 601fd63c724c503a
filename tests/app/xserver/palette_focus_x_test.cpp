// Palettes in a real X server (run by x_harness.sh under xvfb-run; the cases
// skip elsewhere), where window activation is the display's and not a
// stand-in's: a palette shows without taking the keyboard from the document,
// a palette made the active window hands the keyboard back to the document's
// canvas on the next turn, and keeps it while one of its fields is edited; a
// palette for typing shown on request takes the keys typed right after; an
// inactive palette shows its tooltips; no palette covers a modal dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

bool paletteFocusInX() {
  return std::getenv("VXM_X_HARNESS") && std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

// Counts the times a window became the active one.
struct PaletteFocusActivations : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) ++count;
    return false;
  }
};

// A document window with its canvas, made the active document of a palette
// manager and the active window of the display.
struct PaletteFocusDocument {
  ctltest::Fixture doc;
  QWidget window;
  VXMSkiaView* canvas = new VXMSkiaView(&window);
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  PaletteFocusDocument() {
    window.setWindowTitle("Document");
    window.resize(640, 480);
    (new QVBoxLayout(&window))->addWidget(canvas);
    canvas->setFocusPolicy(Qt::StrongFocus);
    doc.vc->root = &window;
    doc.ctl->main_skia_view = canvas;
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(doc.defaults);
    VXMPaletteManager::setShared(manager);
    window.show();
    window.activateWindow();
    active = QTest::qWaitForWindowActive(&window, 30000);
    manager->setActiveDoc(doc.ctl);
  }
  ~PaletteFocusDocument() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    doc.ctl->main_skia_view = nullptr;
    doc.vc->root = nullptr;
  }
  bool active = false;
};

}  // namespace

TEST(PaletteFocusX, AShownPaletteLeavesTheKeyboardAndAnActivatedOneHandsItBack) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  PaletteFocusDocument d;
  ASSERT_TRUE(d.active);
  d.canvas->setFocus();

  d.manager->setPaletteVisible("Layers", &d.window, QRect());
  vxm::palettes::VXMPalettePanel* layers = d.manager->existingPanel("Layers");
  ASSERT_NE(layers, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(layers, 30000));
  QTest::qWait(200);
  EXPECT_EQ(QApplication::activeWindow(), &d.window) << "shown without activating";

  PaletteFocusActivations seen;
  layers->installEventFilter(&seen);
  layers->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 30000)) << "the display activated the palette";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activeWindow() == &d.window && QApplication::focusWidget() == d.canvas; }, 30000))
      << "the keyboard is back on the canvas";
  layers->removeEventFilter(&seen);
}

TEST(PaletteFocusX, APaletteFieldBeingEditedKeepsTheKeyboard) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  vxm::palettes::PaletteWindowManager::registerBody("Swatches", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* field = new QLineEdit(body);
    field->setObjectName("palette-focus-field");
    (new QVBoxLayout(body))->addWidget(field);
    body->setMinimumSize(200, 80);
    return body;
  });
  PaletteFocusDocument d;
  ASSERT_TRUE(d.active);
  d.manager->setPaletteVisible("Swatches", &d.window, QRect());
  vxm::palettes::VXMPalettePanel* swatches = d.manager->existingPanel("Swatches");
  ASSERT_NE(swatches, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(swatches, 30000));
  auto* field = swatches->findChild<QLineEdit*>("palette-focus-field");
  ASSERT_NE(field, nullptr);

  field->setFocus();
  swatches->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(swatches, 30000));
  QTest::qWait(300);  // past the turn that would hand the keyboard back
  EXPECT_EQ(QApplication::activeWindow(), swatches);
  EXPECT_EQ(QApplication::focusWidget(), field);

  // Editing ends when the field goes: the next activation hands the keyboard back.
  field->clearFocus();
  d.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d.window, 30000));
  PaletteFocusActivations seen;
  swatches->installEventFilter(&seen);
  swatches->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 30000));
  swatches->removeEventFilter(&seen);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activeWindow() == &d.window && QApplication::focusWidget() == d.canvas; }, 30000));
  vxm::palettes::PaletteWindowManager::registerBody("Swatches", nullptr);
}

namespace {

// Counts the key presses a widget receives.
struct PaletteFocusKeys : QObject {
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

}  // namespace

// A palette made for typing, shown on the user's request, takes the keyboard
// in its field; keys that reach the canvas before the keyboard moved go to
// the field, none to the canvas's shortcuts.
TEST(PaletteFocusX, APaletteForTypingTakesTheKeysTypedRightAfterItShows) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  vxm::palettes::PaletteWindowManager::registerBody("AI Console", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* field = new QPlainTextEdit(body);
    field->setObjectName("palette-focus-prompt");
    field->setProperty(vxm::palettes::PaletteWindowManager::kTypingFieldProperty, true);
    (new QVBoxLayout(body))->addWidget(field);
    body->setMinimumSize(240, 80);
    return body;
  });
  PaletteFocusDocument d;
  ASSERT_TRUE(d.active);
  d.canvas->setFocus();
  PaletteFocusKeys canvasKeys;
  d.canvas->installEventFilter(&canvasKeys);

  d.manager->togglePalette("AI Console");
  // Typed at once: the display still sends the keys to the document.
  QTest::keyClicks(d.canvas, "vxd/");
  vxm::palettes::VXMPalettePanel* console = d.manager->existingPanel("AI Console");
  ASSERT_NE(console, nullptr);
  auto* prompt = console->findChild<QPlainTextEdit*>("palette-focus-prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->toPlainText(), "vxd/");
  EXPECT_EQ(canvasKeys.presses, 0) << "no key reached the canvas";
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == console; }, 5000));
  QTest::qWait(300);  // past the turn that would hand the keyboard back
  EXPECT_EQ(QApplication::focusWidget(), prompt);
  QTest::keyClicks(QApplication::focusWidget(), " a");
  EXPECT_EQ(prompt->toPlainText(), "vxd/ a");

  // A click on the canvas: what is typed there is the canvas's again.
  QTest::mouseClick(d.canvas, Qt::LeftButton);
  d.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d.window, 5000));
  d.canvas->setFocus();
  QTest::keyClick(d.canvas, Qt::Key_V);
  EXPECT_EQ(canvasKeys.presses, 1);
  EXPECT_EQ(prompt->toPlainText(), "vxd/ a");
  d.canvas->removeEventFilter(&canvasKeys);
  vxm::palettes::PaletteWindowManager::registerBody("AI Console", nullptr);
}

// A palette stays inactive beside the document, and its buttons still show
// their tooltips when the pointer rests on them.
TEST(PaletteFocusX, ThePaletteOfAnActiveDocumentShowsItsTooltips) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  vxm::palettes::PaletteWindowManager::registerBody("Swatches", [](vxm::palettes::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* button = new QToolButton(body);
    button->setObjectName("palette-focus-button");
    button->setText("New");
    button->setToolTip("New Swatch");
    (new QVBoxLayout(body))->addWidget(button);
    body->setMinimumSize(200, 80);
    return body;
  });
  PaletteFocusDocument d;
  ASSERT_TRUE(d.active);
  d.manager->setPaletteVisible("Swatches", &d.window, QRect());
  vxm::palettes::VXMPalettePanel* swatches = d.manager->existingPanel("Swatches");
  ASSERT_NE(swatches, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(swatches, 5000));
  ASSERT_EQ(QApplication::activeWindow(), &d.window) << "the palette is not the active window";
  auto* button = swatches->findChild<QToolButton*>("palette-focus-button");
  ASSERT_NE(button, nullptr);
  QTest::mouseMove(button, button->rect().center());
  QTest::mouseMove(button, button->rect().center() + QPoint(1, 1));
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible() && QToolTip::text() == "New Swatch"; }, 5000));
  QToolTip::hideText();
  vxm::palettes::PaletteWindowManager::registerBody("Swatches", nullptr);
}

// A palette widget that takes keys of its own once clicked (the pages list:
// Delete deletes the selected pages) keeps the keyboard too; one without the
// property does not.
TEST(PaletteFocusX, AWidgetThatTakesKeysKeepsTheKeyboard) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "with the property" : "without it");
    vxm::palettes::PaletteWindowManager::registerBody("Swatches", [keeps](vxm::palettes::PaletteWindowManager&) {
      auto* body = new QWidget;
      auto* list = new QWidget(body);
      list->setObjectName("palette-focus-list");
      list->setFocusPolicy(Qt::ClickFocus);
      list->setMinimumSize(100, 40);
      if (keeps) list->setProperty("vxm.palette.keepsKeys", true);
      (new QVBoxLayout(body))->addWidget(list);
      body->setMinimumSize(200, 80);
      return body;
    });
    PaletteFocusDocument d;
    ASSERT_TRUE(d.active);
    d.manager->setPaletteVisible("Swatches", &d.window, QRect());
    vxm::palettes::VXMPalettePanel* swatches = d.manager->existingPanel("Swatches");
    ASSERT_NE(swatches, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(swatches, 5000));
    auto* list = swatches->findChild<QWidget*>("palette-focus-list");
    ASSERT_NE(list, nullptr);
    list->setFocus();
    swatches->activateWindow();
    if (keeps) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(swatches, 5000));
      QTest::qWait(300);  // past the turn that would hand the keyboard back
      EXPECT_EQ(QApplication::focusWidget(), list);
    } else {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return QApplication::activeWindow() == &d.window && QApplication::focusWidget() == d.canvas; }, 5000));
    }
    d.manager->hidePalette("Swatches");
  }
  vxm::palettes::PaletteWindowManager::registerBody("Swatches", nullptr);
}

// Under the window manager, a modal dialog of the document (Export PNG's
// file name and Cancel) is never covered by a palette, the store-owned
// Symbols palette included: they are off the display while it is up and
// back once it closes.
TEST(PaletteWindowManagerX, AModalDialogIsNeverCoveredByAPalette) {
  if (!paletteFocusInX()) GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  PaletteFocusDocument d;
  ASSERT_TRUE(d.active);
  d.manager->setPaletteVisible("Layers", &d.window, QRect());
  d.manager->ownedPanel("Symbols")->showPanel();
  vxm::palettes::VXMPalettePanel* layers = d.manager->existingPanel("Layers");
  vxm::palettes::VXMPalettePanel* symbols = d.manager->ownedPanel("Symbols")->panel();
  ASSERT_TRUE(layers && symbols);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(layers, 30000) && QTest::qWaitForWindowExposed(symbols, 30000));

  QDialog dialog(&d.window);
  dialog.setWindowTitle("Export PNG");
  auto* name = new QLineEdit(&dialog);
  (new QVBoxLayout(&dialog))->addWidget(name);
  bool covered = true, dialogActive = false;
  QTimer::singleShot(0, &dialog, [&] {
    dialogActive = QTest::qWaitForWindowActive(&dialog, 30000);
    covered = layers->isVisible() || symbols->isVisible();
    dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(dialogActive);
  EXPECT_FALSE(covered) << "a palette stood over the dialog";
  EXPECT_TRUE(QTest::qWaitForWindowExposed(layers, 30000) && QTest::qWaitForWindowExposed(symbols, 30000))
      << "the palettes are back after the dialog";
}
