// A palette lying under a document window's find bar steps below the bar
// when the bar opens; a collapsed bar claims no room.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/controller/palette_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/pdfui/pdf_find_bar.h"
#include "platform/qt/user_defaults.h"

namespace {

// Puts a real offscreen palette panel under a small window holding a find bar and follows the
// panel's geometry while the bar is collapsed and then opened. The events are turned several times
// because handling one may post another. The palette manager is installed as the shared one before
// the bar is made and removed again at the end.
void find_bar_zone_settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(FindBarZone, APaletteUnderTheOpenedBarMovesBelowIt) {
  // The last argument keeps a platform that is already set. This has to come before the
  // QApplication, which reads the variable when it is built.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "app_palettes_tests";
  static char* argv[] = {name, nullptr};
  // QApplication keeps referring to argc and argv, so they are static; the object itself is left
  // alive for later tests.
  if (!QApplication::instance()) new QApplication(argc, argv);
  platform::UserDefaults defaults("");
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
  manager->setScreensForTesting({QRectF(0, 25, 1440, 875)});
  VXMPaletteManager::setShared(manager);
  manager->setPaletteVisible("Swatches", nullptr, QRect());
  find_bar_zone_settle();
  vxm::palettes::VXMPalettePanel* swatches = manager->existingPanel("Swatches");
  ASSERT_TRUE(swatches && swatches->isVisible());
  const QRect before = swatches->geometry();

  // A window whose find bar ends over the palette's top-left corner.
  QWidget window;
  // Starting 300 to the left and 10 above, a window of 420 by 44 covers the panel's first 120
  // columns and top 34 rows.
  window.setGeometry(before.x() - 300, before.y() - 10, 420, 44);
  VXMPdfFindVM vm;
  auto* bar = new VXMPdfFindBar(&window);
  bar->setVM(&vm);
  bar->setGeometry(0, 0, 420, 44);
  window.show();
  find_bar_zone_settle();
  EXPECT_EQ(swatches->geometry(), before) << "the magnifier alone moves nothing";

  vm.visible = true;
  // Setting the field alone tells nobody; the signal makes the bar open.
  Q_EMIT vm.changed();
  find_bar_zone_settle();
  ASSERT_TRUE(bar->field());
  const QRect zone(bar->field()->parentWidget()->parentWidget()->mapToGlobal(QPoint(0, 0)),
                   bar->field()->parentWidget()->parentWidget()->size());
  ASSERT_TRUE(zone.intersects(before)) << "the bar opened over the palette";
  EXPECT_FALSE(swatches->geometry().intersects(zone));
  EXPECT_GE(swatches->y(), zone.bottom() + 8);
  EXPECT_EQ(swatches->x(), before.x());

  vm.closeBar();
  find_bar_zone_settle();
  window.close();
  VXMPaletteManager::setShared(nullptr);
}

}  // namespace
