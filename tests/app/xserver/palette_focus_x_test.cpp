// Palettes in a real X server (run by x_harness.sh under xvfb-run; the cases
// skip elsewhere), where window activation is the display's and not a
// stand-in's: a palette shows without taking the keyboard from the document,
// a palette made the active window hands the keyboard back to the document's
// canvas on the next turn, and keeps it while one of its fields is edited.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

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
    active = QTest::qWaitForWindowActive(&window, 5000);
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(layers, 5000));
  QTest::qWait(200);
  EXPECT_EQ(QApplication::activeWindow(), &d.window) << "shown without activating";

  PaletteFocusActivations seen;
  layers->installEventFilter(&seen);
  layers->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 5000)) << "the display activated the palette";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activeWindow() == &d.window && QApplication::focusWidget() == d.canvas; }, 5000))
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(swatches, 5000));
  auto* field = swatches->findChild<QLineEdit*>("palette-focus-field");
  ASSERT_NE(field, nullptr);

  field->setFocus();
  swatches->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(swatches, 5000));
  QTest::qWait(300);  // past the turn that would hand the keyboard back
  EXPECT_EQ(QApplication::activeWindow(), swatches);
  EXPECT_EQ(QApplication::focusWidget(), field);

  // Editing ends when the field goes: the next activation hands the keyboard back.
  field->clearFocus();
  d.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d.window, 5000));
  PaletteFocusActivations seen;
  swatches->installEventFilter(&seen);
  swatches->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 5000));
  swatches->removeEventFilter(&seen);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::activeWindow() == &d.window && QApplication::focusWidget() == d.canvas; }, 5000));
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
