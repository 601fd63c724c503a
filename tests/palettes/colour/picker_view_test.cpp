// The picker's view over its model: the swatches tab only with swatches to
// pick, every cell of the current colour marked, the axis radios choosing
// what the field and the strip show, and the value rows following edits.
#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_controls.h"
#include "palettes/colour/picker_fields.h"

namespace pickerviewtest {

using vxm::palettes::VXMColorPickerModel;
using vxm::palettes::VXMColorPickerView;

VXMSwatch pickerViewSwatch(std::string id, std::string hex) {
  VXMSwatch s;
  s.id = std::move(id);
  s.name = s.id;
  s.hex = std::move(hex);
  return s;
}

// Starts each test at #112233 with a view that is already shown, since the tests click real
// widgets. The model's callback keeps the changes pointer, so a vector passed here must outlive
// the view; null means the changes are not recorded.
std::unique_ptr<VXMColorPickerView> pickerViewOpen(std::vector<VXMSwatch> swatches, std::vector<std::string>* changes) {
  ctltest::app();
  auto model = std::make_unique<VXMColorPickerModel>(
      "Swatch Color", std::string("#112233"), [] {},
      [changes](const std::string& h) {
        if (changes) changes->push_back(h);
      },
      [](const std::string&) {}, nullptr, std::move(swatches), std::nullopt);
  auto view = std::make_unique<VXMColorPickerView>(std::move(model));
  view->show();
  return view;
}

TEST(ColorPickerView, TheSwatchesTabShowsOnlyWithSwatchesToPick) {
  VXMSwatch gradient = pickerViewSwatch("g", "#FFFFFF");
  // The swatch keeps its valid hex #FFFFFF, so it is the gradient payload alone that keeps it out
  // of the cells.
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  auto none = pickerViewOpen({pickerViewSwatch("n", "none"), gradient}, nullptr);
  EXPECT_FALSE(none->tabSwitch()) << "only none and gradients: no switch";
  EXPECT_TRUE(none->swatchCells().empty());

  std::vector<std::string> changes;
  // The first and third swatches are one colour in different letter case. They still get a cell
  // each, because equal colours are not merged.
  auto view = pickerViewOpen({pickerViewSwatch("a", "#ff0000"), pickerViewSwatch("b", "#00FF00"),
                              pickerViewSwatch("c", "#FF0000")},
                             &changes);
  ASSERT_TRUE(view->tabSwitch());
  ASSERT_EQ(view->swatchCells().size(), 3u);
  QTest::mouseClick(view->swatchesSegment(), Qt::LeftButton);
  EXPECT_EQ(view->model().tab(), VXMColorPickerModel::Tab::swatches);
  QTest::mouseClick(view->swatchCells()[0], Qt::LeftButton);
  // One click gives one change, and the hex arrives in upper case although the swatch was stored
  // as "#ff0000".
  EXPECT_EQ(changes, std::vector<std::string>{"#FF0000"});
  EXPECT_TRUE(view->swatchCells()[0]->property("vxmMarked").toBool());
  EXPECT_FALSE(view->swatchCells()[1]->property("vxmMarked").toBool());
  EXPECT_TRUE(view->swatchCells()[2]->property("vxmMarked").toBool()) << "every cell of the colour, ignoring case";
  EXPECT_EQ(view->model().tab(), VXMColorPickerModel::Tab::swatches) << "the tab stays";
  EXPECT_EQ(view->hexField()->text(), "FF0000");
  // Pure red has hue 0, while the starting #112233 has hue 210, so a row that was not refreshed
  // would show here. In the same way 255 below cannot be left over: the largest channel of the
  // start is 0x33, which is 51.
  EXPECT_EQ(view->numberField(0)->text(), "0") << "the hue row follows";
  EXPECT_EQ(view->numberField(3)->text(), "255");
}

TEST(ColorPickerView, AxisRadiosChooseWhatTheFieldShows) {
  auto view = pickerViewOpen({}, nullptr);
  EXPECT_TRUE(view->radio(VXMColorAxis::hue)->isOn());
  QTest::mouseClick(view->radio(VXMColorAxis::labA), Qt::LeftButton);
  EXPECT_EQ(view->model().axis(), VXMColorAxis::labA);
  EXPECT_EQ(view->field()->spec().axis, VXMColorAxis::labA);
  EXPECT_EQ(view->strip()->spec().axis, VXMColorAxis::labA);
  EXPECT_TRUE(view->radio(VXMColorAxis::labA)->isOn());
  EXPECT_FALSE(view->radio(VXMColorAxis::hue)->isOn());
  // Brightness and blue both go by the letter B, so the two radios share one tip and only the axis
  // tells them apart.
  EXPECT_EQ(view->radio(VXMColorAxis::bri)->toolTip(), "Preview the color model along B");
  EXPECT_EQ(view->radio(VXMColorAxis::blue)->toolTip(), "Preview the color model along B");
  // The axis is a way of looking at the colour; the hex must stay what the model was opened with.
  EXPECT_EQ(view->model().currentHex(), "#112233") << "choosing an axis changes no colour";
}

}  // namespace pickerviewtest
