// The store-owned panels ("Brushes", "Symbols") with real offscreen panels:
// the stored frame restored (enlarged to the minimum, left and top kept) or
// ignored when too small, kept on screen, the frame written on every move
// for Symbols, the Window menu's toggle through the manager, and a panel
// left visible shown again with the first active document, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_placement.h"
#include "app/palettes/palette_window_manager.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/controller_test_util.h"

namespace vxm::palettes {
namespace {

// Runs the owned panels through a PaletteWindowManager and checks both the widgets and what is
// stored under the VXMPalette and VXMPaletteVisible keys. Each manager gets its own defaults,
// filled before it is built, so a test decides what an earlier session left behind. The fixed
// screen area ends at x 1440 and y 900, the numbers the expected frames are worked out from.
const QRectF kOwnedVisible(0, 25, 1440, 875);

void owned_panel_settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

std::unique_ptr<PaletteWindowManager> owned_panel_manager(platform::UserDefaults& defaults) {
  // The application has to exist before any widget is made, so this comes first.
  ctltest::app();
  auto manager = std::make_unique<PaletteWindowManager>(defaults);
  manager->setScreensForTesting({kOwnedVisible});
  return manager;
}

TEST(OwnedPalettePanel, StoredFramesAreRestoredEnlargedOrIgnored) {
  // A stored 100 by 200 grows to 210 by 300 with its corner kept, but a width of 5 makes the whole
  // frame be ignored despite its height of 500. The last frame would run off the screen, so it is
  // pushed back to 8 from the right and bottom edges, to x 1172 and y 562.
  struct Case {
    const char* stored;
    QRect frame;  // empty: the default place
  } const cases[] = {
      {"{{50, 100}, {100, 200}}", QRect(50, 100, 210, 300)},
      {"{{50, 100}, {260, 330}}", QRect(50, 100, 260, 330)},
      {"{{50, 100}, {5, 500}}", QRect()},
      {"{{1400, 700}, {260, 330}}", QRect(1440 - 8 - 260, 900 - 8 - 330, 260, 330)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    platform::UserDefaults defaults("");
    defaults.set_string("VXMPalette.Symbols", c.stored);
    auto manager = owned_panel_manager(defaults);
    VXMOwnedPalettePanel& symbols = *manager->ownedPanel("Symbols");
    symbols.showPanel();
    owned_panel_settle();
    ASSERT_NE(symbols.panel(), nullptr);
    const QRect frame = symbols.panel()->geometry();
    if (c.frame.isEmpty()) {
      // The default size is larger than the minimum a restored frame is enlarged to, 242 by 420 at
      // least against 210 by 300.
      EXPECT_GE(frame.width(), 242);
      EXPECT_GE(frame.height(), 420);
      EXPECT_GT(frame.right(), 1000) << "the right edge";
    } else {
      EXPECT_EQ(frame, c.frame);
    }
    EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Symbols"), std::optional<bool>(true));
    symbols.panel()->move(300, 200);
    owned_panel_settle();
    EXPECT_EQ(parseStoredFrame(*defaults.string("VXMPalette.Symbols"))->topLeft(), QPointF(300, 200))
        << "written on every move";
    symbols.hidePanel();
    // Hiding stores an explicit false; a missing key would give an empty optional and fail here.
    EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Symbols"), std::optional<bool>(false));
  }
}

TEST(OwnedPalettePanel, TheManagerTogglesItAndAVisiblePanelComesBackWithTheFirstDocument) {
  platform::UserDefaults defaults("");
  defaults.set_boolean("VXMPaletteVisible.Brushes", true);
  auto manager = owned_panel_manager(defaults);
  VXMOwnedPalettePanel& brushes = *manager->ownedPanel("Brushes");
  EXPECT_EQ(brushes.panel(), nullptr) << "nothing before a document";
  int activations = 0;
  brushes.onDocumentActivated = [&] { ++activations; };
  ctltest::Fixture first;
  manager->setActiveDoc(first.ctl);
  owned_panel_settle();
  ASSERT_NE(brushes.panel(), nullptr);
  EXPECT_TRUE(brushes.isVisible());
  EXPECT_EQ(activations, 1);
  brushes.hidePanel();
  ctltest::Fixture second;
  manager->setActiveDoc(second.ctl);
  EXPECT_FALSE(brushes.isVisible()) << "restored once only";
  // The callback still runs for the second document, so only the restoring happens once, not the
  // notice of activation.
  EXPECT_EQ(activations, 2);

  manager->setPaletteVisible("Brushes", nullptr, QRect());
  EXPECT_TRUE(brushes.isVisible());
  EXPECT_TRUE(manager->isPaletteVisible("Brushes"));
  EXPECT_EQ(manager->existingPanel("Brushes"), nullptr) << "no second, managed panel";
  manager->hidePalette("Brushes");
  EXPECT_FALSE(brushes.isVisible());
  // The fixtures were made after the manager and are destroyed before it, so the manager lets go
  // of the document first.
  manager->setActiveDoc(nullptr);
}

}  // namespace
}  // namespace vxm::palettes
