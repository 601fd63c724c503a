// The Brushes palette's body over a store with a recording engine
// (offscreen, no document window): the cells' clicks with and without a
// selection, the active-brush block's texts and Spacing's "Auto", the
// settings rows each mode shows and their value texts, the Count rounding,
// the options menu with and without a user brush, and the presets' empty
// context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/stores/brushes/brushes_store.h"
#include "palettes/brushes/brush_settings_section.h"
#include "palettes/brushes/brushes_palette_view.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/app/stores/asset_engine_fake.h"

namespace {

using assettest::FakeDocument;
using assettest::turns;
using vxm::palettes::VXMBrushesPaletteView;

struct BrushesViewFixture {
  platform::UserDefaults defaults{""};
  FakeDocument doc;
  VXMBrushesStore store{defaults};
  std::unique_ptr<VXMBrushesPaletteView> view;
  BrushesViewFixture() {
    ctltest::app();
    VXMBrushesHost h;
    h.engine = [this]() -> std::shared_ptr<VXMEditorEngine> { return doc.open ? doc.engine : nullptr; };
    h.hasDocument = [this] { return doc.open; };
    h.hasSelection = [this] { return doc.open && doc.selected; };
    h.alert = [this](const std::string& m, const std::string&) { doc.alerts.push_back(m); };
    store.setHost(h);
    view = std::make_unique<VXMBrushesPaletteView>(store);
  }
  void click(const std::optional<std::string>& id) {
    QTest::mouseClick(view->cellFor(id), Qt::LeftButton);
    turns();
  }
  std::vector<std::string> menu() const {
    std::vector<std::string> out;
    for (QAction* a : view->menuItems()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  }
};

TEST(BrushesView, CellClicksToggleOrApplyAsTheSelectionSays) {
  BrushesViewFixture f;
  EXPECT_EQ(f.menu(), (std::vector<std::string>{"Apply Brush to Selection", "Remove Brush from Selection", "-",
                                                "New Brush from Current Settings", "Define Brush from Selection"}));
  EXPECT_EQ(f.view->activeBlock(), nullptr);
  // Nothing selected: a click toggles, nothing is applied.
  f.click(std::string("preset.dot"));
  EXPECT_EQ(f.store.active_id(), std::optional<std::string>("preset.dot"));
  EXPECT_TRUE(f.view->cellFor(std::string("preset.dot"))->isActiveCell());
  EXPECT_FALSE(f.view->cellFor(std::nullopt)->isActiveCell());
  f.click(std::string("preset.dot"));
  EXPECT_FALSE(f.store.active_id());
  EXPECT_TRUE(f.view->cellFor(std::nullopt)->isActiveCell());
  EXPECT_EQ(f.doc.engine->calls, (std::vector<std::string>{"active preset.dot", "active none"}));

  // A selection: the click keeps the brush active and applies it, each time.
  f.doc.selected = true;
  f.doc.engine->calls.clear();
  f.click(std::string("preset.star"));
  f.click(std::string("preset.star"));
  EXPECT_EQ(f.store.active_id(), std::optional<std::string>("preset.star"));
  EXPECT_EQ(f.doc.engine->calls, (std::vector<std::string>{"active preset.star", "apply preset.star",
                                                            "active preset.star", "apply preset.star"}));
  // A selection that cannot take it: the alert.
  f.doc.engine->takes_brush = false;
  f.click(std::string("preset.star"));
  EXPECT_EQ(f.doc.alerts, std::vector<std::string>{"This selection cannot take a brush"});
  // The no-brush cell clears the brush and strips the selection's strokes.
  f.doc.engine->calls.clear();
  f.click(std::nullopt);
  EXPECT_FALSE(f.store.active_id());
  EXPECT_EQ(f.doc.engine->calls, (std::vector<std::string>{"active none", "remove"}));
}

TEST(BrushesView, TheActiveBlockShowsSizeSpacingAndTheScatterRows) {
  BrushesViewFixture f;
  f.click(std::string("preset.dot"));
  ASSERT_NE(f.view->activeBlock(), nullptr);
  EXPECT_EQ(f.view->statusLabel()->text(), "Dot");
  EXPECT_EQ(f.view->sliderRow("Size")->valueLabel()->text(), QString::fromUtf8("1.0\u00D7"));
  EXPECT_EQ(f.view->sliderRow("Spacing")->valueLabel()->text(), "Auto");
  EXPECT_EQ(f.view->settingsSection(), nullptr) << "a plain brush leaves the disclosure closed";
  // Spacing dragged below 0.5 stores 0.
  f.view->sliderRow("Spacing")->onMove(0.4);
  EXPECT_EQ(f.store.activeBrush()->spacing, 0);
  EXPECT_EQ(f.view->sliderRow("Spacing")->valueLabel()->text(), "Auto");
  f.view->sliderRow("Spacing")->onMove(12.3);
  EXPECT_EQ(f.view->sliderRow("Spacing")->valueLabel()->text(), "12");

  // A brush with scatter settings opens the section at once.
  f.click(std::string("preset.scatter2"));
  ASSERT_NE(f.view->settingsSection(), nullptr);
  auto* section = qobject_cast<vxm::palettes::VXMBrushSettingsSection*>(f.view->settingsSection());
  ASSERT_NE(section, nullptr);
  EXPECT_NE(section->menu("Artwork"), nullptr) << "three artworks";
  EXPECT_NE(section->row(QString::fromUtf8("\u00B1 Angle")), nullptr) << "Vibrate";
  EXPECT_EQ(section->row("Step"), nullptr);
  EXPECT_EQ(section->row("Count"), nullptr);
  // Every caption shows its whole text ("Spacing Vel" too) in one width.
  const QList<QLabel*> captions = section->findChildren<QLabel*>(QStringLiteral("vxm.brushes.caption"));
  ASSERT_FALSE(captions.isEmpty());
  for (const QLabel* c : captions) {
    EXPECT_LE(c->fontMetrics().horizontalAdvance(c->text()), c->contentsRect().width()) << c->text().toStdString();
    EXPECT_EQ(c->width(), captions.front()->width());
  }
  // Count: the menu switches the rows; the slider rounds.
  section->menu("Spread")->setCurrentIndex(1);
  QMetaObject::invokeMethod(section->menu("Spread"), "activated", Q_ARG(int, 1));
  turns();
  section = qobject_cast<vxm::palettes::VXMBrushSettingsSection*>(f.view->settingsSection());
  ASSERT_NE(section->row("Count"), nullptr);
  section->row("Count")->onMove(37.6);
  EXPECT_EQ(f.store.activeBrush()->count, 38);
  EXPECT_EQ(section->row("Count")->valueLabel()->text(), "38");
  // Reset Scatter: plain rows again; seed and artworks unchanged.
  const int64_t seed = f.store.activeBrush()->seed;
  f.store.resetToPlain("preset.scatter2");
  EXPECT_EQ(f.store.activeBrush()->space_type, "fixed");
  EXPECT_EQ(f.store.activeBrush()->seed, seed);
  EXPECT_EQ(f.store.activeBrush()->markups.size(), 3u);
}

TEST(BrushesView, SettingsRowsAndValueTexts) {
  struct Case {
    std::string space, rot;
    std::vector<std::string> extra;  // the mode rows shown
  } const cases[] = {
      {"fixed", "off", {}},           {"count", "off", {"Count"}},          {"fit", "off", {"Fit Adj"}},
      {"scale-rand", "off", {"Fit Adj"}}, {"fixed", "rotate", {"Step"}}, {"fixed", "vibra", {"\u00B1 Angle"}},
  };
  for (const Case& c : cases) {
    VXMBrushDef b;
    b.space_type = c.space;
    b.rot_style = c.rot;
    std::vector<std::string> modes;
    for (const std::string& r : vxm::palettes::brushSettingsRows(b))
      if (r == "Count" || r == "Fit Adj" || r == "Step" || r == "\u00B1 Angle") modes.push_back(r);
    EXPECT_EQ(modes, c.extra) << c.space << " " << c.rot;
  }
  VXMBrushDef b;
  b.fade_start = 0.5;
  b.rot_center_x = 50;
  b.rot_step = -45;
  b.offset_jitter = 12.4;
  b.adjust_fit = -80;
  b.count = 38;
  for (const auto& [label, text] : std::vector<std::pair<std::string, std::string>>{
           {"Fade In", "0.50"}, {"Anchor X", "50%"}, {"Step", "-45\u00B0"}, {"Scatter", "12"}, {"Fit Adj", "-80%"},
           {"Count", "38"}})
    EXPECT_EQ(vxm::palettes::brushSettingsValueText(label, b).toStdString(), text) << label;
}

TEST(BrushesView, AUserBrushAddsTheDeleteItem) {
  BrushesViewFixture f;
  f.store.duplicateAsNewBrush(f.store.brushes()[0]);
  std::vector<std::string> menu = f.menu();
  ASSERT_EQ(menu.size(), 7u);
  EXPECT_EQ(menu[5], "-");
  EXPECT_EQ(menu[6], "Delete \"Dot copy\"");
  EXPECT_EQ(f.view->cells().size(), 8u);
  EXPECT_EQ(f.view->cellFor(f.store.brushes().back().id)->toolTip(), "Dot copy (user brush)");
  EXPECT_EQ(f.view->cellFor(std::string("preset.dot"))->toolTip(), "Dot");
  f.view->menuItems().back()->trigger();
  EXPECT_EQ(f.store.brushes().size(), 6u);
  EXPECT_EQ(f.menu().size(), 5u);
}

}  // namespace
