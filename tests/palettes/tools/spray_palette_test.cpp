// The Spray palette's widgets (offscreen) over a store of its own, and once
// from the Window menu of a drawing window, where the shared store gives the
// next spray stroke its parameters.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "engines/core/tool_sizes.h"
#include "palettes/palettes.h"
#include "palettes/tools/spray_view.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/document/document_window_util.h"

using vxm::palettes::VXMSprayPaletteView;
using vxm::palettes::VXMSprayStore;

namespace {

// Picks the item of the value as a click on the menu does.
void spray_choose(QComboBox* menu, const char* value) {
  const int index = menu->findData(QString::fromUtf8(value));
  ASSERT_GE(index, 0) << value;
  menu->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
  // so the signal is raised by hand.
  QMetaObject::invokeMethod(menu, "activated", Qt::DirectConnection, Q_ARG(int, index));
}

}  // namespace

TEST(SprayPalette, RowsFollowTheStoreAndValueTextsUseTheirFormats) {
  platform::UserDefaults d("");
  // Written before the store is built, since the store reads its values on construction.
  d.set_real("VXMSpray.density", 150);  // outside the slider's range
  VXMSprayStore store(d, nullptr);
  VXMSprayPaletteView view(store);
  view.show();
  docwin::settle();
  EXPECT_EQ(view.width(), 214);
  EXPECT_FALSE(view.optionsHeader()->isChecked()) << "the plain look opens collapsed";
  EXPECT_EQ(view.valueText("Density")->text(), "150");
  // The slider stops at its end while the text still shows the stored 150: the value is not cut
  // down to the slider's range.
  EXPECT_EQ(view.slider("Density")->value(), view.slider("Density")->maximum());

  struct Case {
    const char* label;
    std::function<void()> set;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"Size", [&] { store.setSize(15); }, "15"},
      {"Dot Size", [&] { store.setDotSize(0.25); }, "0.25"},
      {"Dot Size", [&] { store.setDotSize(1.5); }, "1.5"},
      {"Edge Fade", [&] { store.setEdgeFade(0.35); }, "35%"},
      {"Opacity", [&] { store.setOpacity(1); }, "100%"},
      {"Spread", [&] { store.setSpread(90); }, "90\u00b0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the store is changed here. The text has to follow by itself, and without a settle in
    // between.
    c.set();
    EXPECT_EQ(view.valueText(c.label)->text().toStdString(), c.text);
  }

  // The options must be open first; in a collapsed section the rows would be invisible anyway and
  // the next two checks would prove nothing.
  view.optionsHeader()->click();
  docwin::settle();
  EXPECT_FALSE(view.row("Rotate")->isVisible()) << "a circle has no rotation";
  EXPECT_FALSE(view.row("Spread")->isVisible()) << "all around has no cone";
  spray_choose(view.menu("Shape"), "star");
  spray_choose(view.menu("Direction"), "down");
  docwin::settle();
  EXPECT_EQ(d.string("VXMSpray.shape"), "star");
  EXPECT_TRUE(view.row("Rotate")->isVisible());
  EXPECT_TRUE(view.row("Spread")->isVisible());

  // A slider move stores its value at once.
  view.slider("Opacity Var")->setValue(view.slider("Opacity Var")->maximum() / 2);
  // Half the slider is 0.5 on a range of 0 to 1. The halving above is an integer division, so this
  // tolerance needs an even maximum. A value that was not stored reads as -1 and fails.
  EXPECT_NEAR(d.real("VXMSpray.opacityVar").value_or(-1), 0.5, 1e-9);

  // Reset: the plain look, Size and Seed kept; Randomize changes only the seed.
  store.setSize(33);
  const int64_t seed = store.settings().seed;
  QTest::mouseClick(view.resetButton(), Qt::LeftButton);
  EXPECT_FALSE(store.hasCustomLook());
  EXPECT_EQ(store.settings().size, 33);
  EXPECT_EQ(store.settings().seed, seed);
  EXPECT_FALSE(view.row("Rotate")->isVisible());
  QTest::mouseClick(view.randomizeButton(), Qt::LeftButton);
  EXPECT_NE(store.settings().seed, seed);
  EXPECT_EQ(view.seedText()->text().toLongLong(), store.settings().seed);
  EXPECT_EQ(store.settings().size, 33);
}

TEST(SprayPalette, ACustomLookOpensTheOptionsAndAStoredSizeMovesTheSlider) {
  platform::UserDefaults d("");
  // 0.8 differs from the plain opacity of 1, which is enough to count as a custom look and open
  // the options.
  d.set_real("VXMSpray.opacity", 0.8);
  VXMSprayStore store(d, nullptr);
  VXMSprayPaletteView view(store);
  view.show();
  docwin::settle();
  EXPECT_TRUE(view.optionsHeader()->isChecked());
  EXPECT_TRUE(view.optionsBody()->isVisible());
  // The toolbox stores 40: the Size slider follows while shown; 0 is ignored.
  d.set_real(kVXMSpraySizeKey, 40);
  // The write goes past the store, which is not told of it; the wait gives the shown view time to
  // notice the new value.
  QTest::qWait(400);
  EXPECT_EQ(store.settings().size, 40);
  EXPECT_EQ(view.valueText("Size")->text(), "40");
  const int at40 = view.slider("Size")->value();
  // The slider's positions are spread evenly over 2 to 400, so 40 lies 38 / 398 of the way along.
  // The tolerance covers rounding to a whole position.
  EXPECT_NEAR(2 + 398.0 * at40 / view.slider("Size")->maximum(), 40, 0.5);
  d.set_real(kVXMSpraySizeKey, 0);
  QTest::qWait(400);
  EXPECT_EQ(store.settings().size, 40);
}

TEST(SprayPalette, ThePreviewDrawsTheSameBurstForTheSameSeed) {
  vxm::palettes::VXMSpraySettings s;
  s.seed = 5;
  // Takes s by reference, so changing the seed further down changes what the next call draws.
  const auto draw = [&] {
    QImage img(198, 54, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill two equal drawings could compare as
    // different.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    vxm::palettes::VXMSprayPreview::paintBurst(p, s, 198, 54, Qt::black);
    return img;
  };
  const QImage first = draw();
  EXPECT_EQ(draw(), first);
  int inked = 0;
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 198; ++x) inked += qAlpha(first.pixel(x, y)) > 0;
  EXPECT_GT(inked, 200);
  // The burst is centred at (99, 27) with a disc radius of 24 at this height, while this pixel is
  // 94 to the left of the centre.
  EXPECT_EQ(qAlpha(first.pixel(5, 27)), 0) << "nothing beyond the disc's reach";
  s.seed = 6;
  EXPECT_NE(draw(), first);
}

TEST(SprayPalette, TheWindowMenuShowsItAndTheNextStrokeTakesItsSettings) {
  docwin::OpenWindow w("spray.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  vxm::palettes::registerPaletteBodies();
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(w.doc->doc_gui);
  docwin::settle();
  w.choose({"Window", "Spray"});
  ASSERT_TRUE(manager->isPaletteVisible("Spray"));
  QWidget* body = manager->existingPanel("Spray")->body();
  if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
  auto* view = dynamic_cast<VXMSprayPaletteView*>(body);
  ASSERT_TRUE(view);

  // The stroke parameters come from the shared store, so this test works on that one and has to
  // put it back to the plain look at the end.
  VXMSprayStore& store = VXMSprayStore::shared();
  spray_choose(view->menu("Shape"), "cross");
  view->slider("Density")->setValue(view->slider("Density")->maximum());
  EXPECT_EQ(platform::UserDefaults::standard().string("VXMSpray.shape"), "cross");
  const nlohmann::json params = vxm_spray_parameters(24);
  EXPECT_EQ(params.at("shape"), "cross");
  EXPECT_EQ(params.at("density"), 100.0);
  // The width is the argument of the call, not the size held in the store.
  EXPECT_EQ(params.at("width"), 24.0);
  EXPECT_EQ(params.at("seed"), store.settings().seed);

  // The size reaches the document's engine, which stores the whole number.
  store.setSize(15.4);
  docwin::settle();
  // The store writes 15.4 and hands on 15; the engine then writes that whole number under the same
  // key, which is why settle has to run first.
  EXPECT_EQ(platform::UserDefaults::standard().real(kVXMSpraySizeKey), 15);
  store.resetToPlain();
  w.choose({"Window", "Spray"});
  // The menu item toggles: choosing it a second time hides the palette.
  EXPECT_FALSE(manager->isPaletteVisible("Spray"));
  VXMPaletteManager::setShared(nullptr);
  docwin::settle();
}
