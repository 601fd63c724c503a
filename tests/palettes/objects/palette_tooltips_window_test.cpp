// Every catalogue palette shown over a drawing in its window (offscreen, the
// real palette manager): each button the user can see says what it does in a
// tooltip, whether it shows a picture or a word.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>

#include <string>
#include <vector>

#include "app/palettes/palette_catalogue.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/palettes.h"
#include "tests/app/document/document_window_util.h"

namespace {

TEST(PaletteTooltipsWindow, EveryVisibleButtonOfEveryPaletteHasATooltip) {
  docwin::OpenWindow w("tips.svg",
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
                       "<g id=\"l1\"><title>Layer 1</title><rect id=\"r\" width=\"40\" height=\"30\"/></g></svg>\n");
  ASSERT_TRUE(w.doc);
  vxm::palettes::registerPaletteBodies();
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(w.doc->doc_gui);
  QWidget* window = w.doc->windowController();
  int checked = 0;
  std::vector<std::string> shown;
  for (const vxm::palettes::PaletteTraits& traits : vxm::palettes::allPalettes()) {
    const std::string name(traits.name);
    SCOPED_TRACE(name);
    manager->setPaletteVisible(name, window, QRect());
    docwin::settle();
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(name);
    if (!panel || !panel->isVisible()) continue;  // a palette this window does not offer
    shown.push_back(name);
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
      // Check boxes and radio buttons carry their words beside them.
      if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) continue;
      if (!button->isVisibleTo(panel) || button->size().isEmpty()) continue;
      ++checked;
      EXPECT_FALSE(button->toolTip().trimmed().isEmpty())
          << "a button without a tooltip: " << button->objectName().toStdString() << " \""
          << button->text().toStdString() << "\" in " << button->parentWidget()->metaObject()->className();
    }
    manager->hidePalette(name);
    docwin::settle();
  }
  EXPECT_GE(shown.size(), 20u) << "the palettes a drawing offers were shown";
  EXPECT_GT(checked, 100) << "and their buttons looked at";
  VXMPaletteManager::setShared(nullptr);
  docwin::settle();
}

}  // namespace
