// The picker's controls: image keys and the caches' bounds, the strip's
// mapping, rendered pixels, and clicks and drags on the field and the strip.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "palettes/colour/picker_controls.h"

namespace pickercontrolstest {

using namespace vxm::palettes;

TEST(PickerControls, ImageKeysQuantiseTo512Steps) {
  EXPECT_EQ(fieldImageKey(VXMAxisSpec::of(VXMColorAxis::hue, 180, 0.3, 0.7)), "hue|256");
  EXPECT_EQ(stripImageKey(VXMAxisSpec::of(VXMColorAxis::hue, 180, 0.3, 0.7)), "hue|512|512");
  EXPECT_EQ(stripImageKey(VXMAxisSpec::of(VXMColorAxis::sat, 90, 0.3, 0.5)), "sat|128|256");
  // Two fixed values inside one step share the field image.
  EXPECT_EQ(fieldImageKey(VXMAxisSpec::of(VXMColorAxis::bri, 0, 0, 0.5001)),
            fieldImageKey(VXMAxisSpec::of(VXMColorAxis::bri, 0, 0, 0.5004)));
  VXMAxisSpec flat = VXMAxisSpec::of(VXMColorAxis::red, 0, 0, 0);
  flat.fixedRange = {3, 3};
  EXPECT_EQ(fieldImageKey(flat), "red|0") << "a range without width counts as its lower end";
  EXPECT_EQ(sliderFraction(flat, 7), 1) << "the knob at the bottom, where the lower end lies";
  EXPECT_EQ(sliderValue(flat, 0.3), 3);
}

TEST(PickerControls, TheStripRunsHueDownwardsAndTheRestUpwards) {
  const VXMAxisSpec hue = VXMAxisSpec::of(VXMColorAxis::hue, 90, 0.2, 0.2);
  EXPECT_EQ(sliderValue(hue, -0.5), 0);
  EXPECT_EQ(sliderValue(hue, 1.5), 360);
  EXPECT_EQ(sliderFraction(hue, 90), 0.25);
  const VXMAxisSpec sat = VXMAxisSpec::of(VXMColorAxis::sat, 90, 0.2, 0.2);
  EXPECT_EQ(sliderValue(sat, -0.5), 1);
  EXPECT_EQ(sliderFraction(sat, 0.2), 0.8);
  // The hue strip shows every hue at full saturation and brightness, red at both ends.
  const QImage strip = renderStripImage(4, 256, hue, 256, 1, 1);
  EXPECT_EQ(strip.pixelColor(1, 0), QColor(255, 2, 0));
  EXPECT_EQ(strip.pixelColor(1, 255).red(), 255);
  EXPECT_LT(strip.pixelColor(1, 255).green(), 8);
  // On the brightness axis the top is the brightest.
  const QImage bri = renderStripImage(4, 256, VXMAxisSpec::of(VXMColorAxis::bri, 0, 1, 0.5), 256, 0, 1);
  EXPECT_GT(bri.pixelColor(0, 0).red(), bri.pixelColor(0, 255).red());
  // The field's pixels: truncated bytes, the top row is the brightest.
  const QImage field = renderFieldImage(128, 128, VXMAxisSpec::of(VXMColorAxis::hue, 0, 1, 1), 128);
  EXPECT_EQ(field.pixelColor(127, 0), QColor(254, 0, 0));
  EXPECT_EQ(field.pixelColor(0, 127), QColor(0, 0, 0));
}

TEST(PickerControls, CachesEmptyWholeOnceFull) {
  clearPickerImageCaches();
  for (int i = 0; i < 33; ++i) fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, i * 10.0, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 33u);
  fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, 10.0, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 33u) << "a hit renders nothing";
  fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, 355, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 1u) << "the 34th key empties the map";
  for (int i = 0; i < 194; ++i) stripImage(VXMAxisSpec::of(VXMColorAxis::red, 0, i / 512.0, 0));
  EXPECT_LE(pickerImageCacheCounts().strips, 193u);
}

TEST(PickerControls, ClicksAndDragsPick) {
  ctltest::app();
  std::vector<std::pair<double, double>> field_picks;
  std::vector<double> strip_picks;
  QWidget window;
  auto* field = new VXMModelField(VXMAxisSpec::of(VXMColorAxis::hue, 0, 0, 0),
                                  [&](double x, double y) { field_picks.push_back({x, y}); }, &window);
  field->setGeometry(0, 0, 240, 240);
  auto* strip = new VXMModelSlider(VXMAxisSpec::of(VXMColorAxis::hue, 0, 0, 0),
                                   [&](double v) { strip_picks.push_back(v); }, &window);
  strip->setGeometry(250, 0, 20, 240);
  window.resize(300, 260);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(60, 180));
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(60, 180));
  ASSERT_EQ(field_picks.size(), 1u) << "a click picks once; the release picks nothing";
  EXPECT_DOUBLE_EQ(field_picks[0].first, 0.25);
  EXPECT_DOUBLE_EQ(field_picks[0].second, 0.25);
  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(10, 120));
  QMouseEvent move(QEvent::MouseMove, QPointF(10, -30), strip->mapToGlobal(QPointF(10, -30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &move);
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(10, -30));
  EXPECT_EQ(strip_picks, (std::vector<double>{180, 0})) << "above the top the hue strip reports 0";
}

}  // namespace pickercontrolstest
