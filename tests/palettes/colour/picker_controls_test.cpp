// The picker's controls: image keys and the caches' bounds, the strip's
// mapping, rendered pixels, the field and the strip as the window shows them
// after each change, and clicks and drags on the field and the strip.
#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "palettes/colour/picker_controls.h"

namespace pickercontrolstest {

using namespace vxm::palettes;

// A key holds each value as a step of its range, cut to a whole number of 512ths. Brightness
// 0.5001 and 0.5004 give 256.05 and 256.2, so both become 256 and share one image.
TEST(PickerControls, ImageKeysQuantiseTo512Steps) {
  // Hue 180 is half of 360, hence step 256. Saturation and brightness are the field's own two
  // directions and stay out of its key.
  EXPECT_EQ(fieldImageKey(VXMAxisSpec::of(VXMColorAxis::hue, 180, 0.3, 0.7)), "hue|256");
  // The 0.3 and 0.7 do not show up: the hue strip is drawn at full saturation and brightness
  // whatever the colour, so one image serves them all.
  EXPECT_EQ(stripImageKey(VXMAxisSpec::of(VXMColorAxis::hue, 180, 0.3, 0.7)), "hue|512|512");
  // Hue 90 of 360 gives 128 and brightness 0.5 gives 256. The saturation is what the strip runs
  // through, so it is left out.
  EXPECT_EQ(stripImageKey(VXMAxisSpec::of(VXMColorAxis::sat, 90, 0.3, 0.5)), "sat|128|256");
  // Two fixed values inside one step share the field image.
  EXPECT_EQ(fieldImageKey(VXMAxisSpec::of(VXMColorAxis::bri, 0, 0, 0.5001)),
            fieldImageKey(VXMAxisSpec::of(VXMColorAxis::bri, 0, 0, 0.5004)));
  // A range from 3 to 3 would mean a division by zero when a value is turned into a fraction.
  VXMAxisSpec flat = VXMAxisSpec::of(VXMColorAxis::red, 0, 0, 0);
  flat.fixedRange = {3, 3};
  EXPECT_EQ(fieldImageKey(flat), "red|0") << "a range without width counts as its lower end";
  EXPECT_EQ(sliderFraction(flat, 7), 1) << "the knob at the bottom, where the lower end lies";
  // Every place on such a strip can only mean 3.
  EXPECT_EQ(sliderValue(flat, 0.3), 3);
}

// Fractions count from the top of the strip. Hue grows with them, so 90 lies at 90 / 360 = 0.25;
// the other axes are turned over, so saturation 0.2 lies at 1 - 0.2 = 0.8. Places beyond either
// end are held to that end.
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
  // Colours are taken at the middle of a row: the first of 256 rows has hue 0.5 / 256 * 360, about
  // 0.7 degrees, whose green of 2.99 is cut to 2.
  EXPECT_EQ(strip.pixelColor(1, 0), QColor(255, 2, 0));
  EXPECT_EQ(strip.pixelColor(1, 255).red(), 255);
  EXPECT_LT(strip.pixelColor(1, 255).green(), 8);
  // On the brightness axis the top is the brightest.
  const QImage bri = renderStripImage(4, 256, VXMAxisSpec::of(VXMColorAxis::bri, 0, 1, 0.5), 256, 0, 1);
  EXPECT_GT(bri.pixelColor(0, 0).red(), bri.pixelColor(0, 255).red());
  // The field's pixels: truncated bytes, the top row is the brightest.
  const QImage field = renderFieldImage(128, 128, VXMAxisSpec::of(VXMColorAxis::hue, 0, 1, 1), 128);
  // The middle of the last of 128 columns and of the top row is 127.5 / 128, so red is 254.004,
  // cut to 254.
  EXPECT_EQ(field.pixelColor(127, 0), QColor(254, 0, 0));
  // The bottom row has brightness 0.5 / 128, a red of 0.996. Cutting gives 0 where rounding would
  // give 1.
  EXPECT_EQ(field.pixelColor(0, 127), QColor(0, 0, 0));
}

TEST(PickerControls, CachesEmptyWholeOnceFull) {
  // The caches outlive a test, so the counts below hold only from an empty start.
  clearPickerImageCaches();
  // Ten degrees are about 14 steps of 512, so the 33 hues from 0 to 320 all get keys of their own.
  for (int i = 0; i < 33; ++i) fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, i * 10.0, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 33u);
  fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, 10.0, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 33u) << "a hit renders nothing";
  // 355 is none of the hues above. The full map is emptied before the new image goes in, which
  // leaves that one alone.
  fieldImage(VXMAxisSpec::of(VXMColorAxis::hue, 355, 1, 1));
  EXPECT_EQ(pickerImageCacheCounts().fields, 1u) << "the 34th key empties the map";
  // Asks for one strip more than the bound. Only the upper limit is checked, so it does not matter
  // if some of these colours share a key.
  for (int i = 0; i < 194; ++i) stripImage(VXMAxisSpec::of(VXMColorAxis::red, 0, i / 512.0, 0));
  EXPECT_LE(pickerImageCacheCounts().strips, 193u);
}

// The field and the strip drawn the plain way, whole, in the order their
// picture has: the image stretched over the widget, the ring (the knob),
// the outline over both.
QColor pickerControlsTestOutline(const QPalette& palette) {
  // The text colour at a quarter of its strength, taken from the widget's own palette so that the
  // expected picture follows the theme in use.
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.25f);
  return c;
}

// Starts from the same cached image the widget uses, so a difference points to the drawing on top
// or to the scaling, not to the image's colours.
QImage pickerControlsTestField(const VXMAxisSpec& spec, QSize size, const QPalette& palette) {
  QImage image = fieldImage(spec).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(
      QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double fx = (spec.x - spec.xRange.lower) / (spec.xRange.upper - spec.xRange.lower);
  const double fy = (spec.y - spec.yRange.lower) / (spec.yRange.upper - spec.yRange.lower);
  const VXMColorValue c = spec.make(spec.fixed, spec.x, spec.y);
  // The ring must stand out from the colour under it: at brightness 0.6 it is black, at 0.02
  // white.
  p.setPen(QPen(hsbFromRGB(c.r, c.g, c.b).b > 0.55 ? Qt::black : Qt::white, 1.5));
  // Image rows grow downwards while the value grows upwards, hence 1 - fy. On a 240 pixel field, x
  // = 0.3 and y = 0.4 put the centre at 72, 144.
  p.drawEllipse(QPointF(fx * size.width(), (1 - fy) * size.height()), 5.5, 5.5);
  p.setPen(QPen(pickerControlsTestOutline(palette), 1));
  // Moved in by half a pixel, a pen one pixel wide covers exactly the outermost pixels; on the
  // edge itself antialiasing would spread it over two.
  p.drawRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5));
  return image;
}

QImage pickerControlsTestStrip(const VXMAxisSpec& spec, QSize size, const QPalette& palette) {
  QImage image = stripImage(spec).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(
      QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), ky = size.height() * sliderFraction(spec, spec.fixed);
  p.setPen(Qt::NoPen);
  p.setBrush(palette.color(QPalette::WindowText));
  // Two triangles, 5 wide and 8 high, point inwards from the sides. With ky at 0 or at the full
  // height, half of each falls outside and is cut off.
  const QPointF left[] = {{0, ky - 4}, {5, ky}, {0, ky + 4}};
  const QPointF right[] = {{w, ky - 4}, {w - 5, ky}, {w, ky + 4}};
  p.drawPolygon(left, 3);
  p.drawPolygon(right, 3);
  p.setPen(QPen(pickerControlsTestOutline(palette), 1));
  // Without this the outline's rectangle would be filled with the knob's colour and hide the
  // strip.
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5));
  return image;
}

// Empty when both pictures have the same pixels, else how many differ and the first.
std::string pickerControlsTestDiff(const QImage& got, const QImage& want) {
  // Ends here because the loop reads both pictures at the same places.
  if (got.size() != want.size()) return "sizes differ";
  int count = 0;
  std::string first;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.pixel(x, y) != want.pixel(x, y) && count++ == 0)
        first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                QString::number(got.pixel(x, y), 16).toStdString() + " for " +
                QString::number(want.pixel(x, y), 16).toStdString();
  return count ? std::to_string(count) + " pixels differ;" + first : std::string();
}

// What the window holds where the widget lies, as the last repaint left it.
QImage pickerControlsTestOnScreen(QWidget& widget) {
  // Reads the window's stored pixels without asking for a paint, so remains of an earlier ring or
  // knob would still be there to see. A grab would paint afresh and hide them.
  QPaintDevice* device = widget.window()->backingStore()->paintDevice();
  // The null image for a window that does not paint into memory; the test asserts against that
  // before comparing.
  if (!device || device->devType() != QInternal::Image) return QImage();
  // The geometry is relative to the parent, so this finds the right place only for direct children
  // of the window.
  return static_cast<QImage*>(device)->copy(widget.geometry()).convertToFormat(QImage::Format_RGB32);
}

TEST(PickerControls, TheWindowShowsThePlainPictureAfterEveryChange) {
  ctltest::app();
  clearPickerImageCaches();
  using A = VXMColorAxis;
  QWidget window;
  // No callback is given, as nothing is picked here: each change comes through setSpec. The window
  // owns both controls and deletes them.
  auto* field = new VXMModelField(VXMAxisSpec::of(A::hue, 200, 0.5, 0.5), nullptr, &window);
  field->setGeometry(10, 10, 240, 240);
  auto* strip = new VXMModelSlider(VXMAxisSpec::of(A::hue, 200, 0.5, 0.5), nullptr, &window);
  strip->setGeometry(260, 10, 20, 240);
  window.resize(300, 260);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
  ASSERT_FALSE(pickerControlsTestOnScreen(*field).isNull()) << "the window paints into an image";
  // Each step starts from what the one before left on screen, so the order matters: the clean
  // corner, for instance, means something only right after the ring lay on it.
  const struct {
    const char* what;
    VXMAxisSpec spec;
  } steps[] = {
      {"the ring in the middle", VXMAxisSpec::of(A::hue, 200, 0.5, 0.5)},
      {"a small move", VXMAxisSpec::of(A::hue, 200, 0.52, 0.49)},
      {"the ring on the top left corner, under the outline", VXMAxisSpec::of(A::hue, 200, 0, 1)},
      {"back in the middle: the corner is clean again", VXMAxisSpec::of(A::hue, 200, 0.3, 0.4)},
      {"a dark colour: a white ring, bottom right", VXMAxisSpec::of(A::hue, 200, 1, 0.02)},
      {"a new field image, the knob at the top", VXMAxisSpec::of(A::hue, 0, 0.6, 0.6)},
      {"the knob moved over the same strip", VXMAxisSpec::of(A::hue, 180, 0.6, 0.6)},
      {"the knob at the bottom", VXMAxisSpec::of(A::hue, 360, 0.6, 0.6)},
      {"another axis", VXMAxisSpec::of(A::labL, 30, 0.6, 0.6)},
      {"its strip follows the field", VXMAxisSpec::of(A::labL, 30, 0.9, 0.2)},
      {"a pick at the edge", VXMAxisSpec::of(A::labL, 30, 0.5, 0)},
  };
  for (const auto& step : steps) {
    field->setSpec(step.spec);
    strip->setSpec(step.spec);
    // setSpec only leads to a repaint being queued. The window's update request is delivered at
    // once, then the remaining events, so the pixels read below belong to this step.
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    QApplication::processEvents();
    const QImage wantField = pickerControlsTestField(step.spec, field->size(), field->palette());
    const QImage wantStrip = pickerControlsTestStrip(step.spec, strip->size(), strip->palette());
    EXPECT_EQ(pickerControlsTestDiff(pickerControlsTestOnScreen(*field), wantField), "") << step.what << ": field";
    EXPECT_EQ(pickerControlsTestDiff(pickerControlsTestOnScreen(*strip), wantStrip), "") << step.what << ": strip";
    // A whole paint elsewhere (a grab) gives the same picture.
    EXPECT_EQ(pickerControlsTestDiff(field->grab().toImage().convertToFormat(QImage::Format_RGB32), wantField), "")
        << step.what << ": field, grabbed";
    EXPECT_EQ(pickerControlsTestDiff(strip->grab().toImage().convertToFormat(QImage::Format_RGB32), wantStrip), "")
        << step.what << ": strip, grabbed";
  }
}

TEST(PickerControls, ClicksAndDragsPick) {
  ctltest::app();
  // Declared before the window, so they outlive the controls whose callbacks write to them.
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(60, 180));
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(60, 180));
  ASSERT_EQ(field_picks.size(), 1u) << "a click picks once; the release picks nothing";
  // 60 / 240 from the left is 0.25, and 180 / 240 from the top is 1 - 0.75 = 0.25 upwards.
  EXPECT_DOUBLE_EQ(field_picks[0].first, 0.25);
  EXPECT_DOUBLE_EQ(field_picks[0].second, 0.25);
  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(10, 120));
  // A drag that has left the strip: the point lies 30 pixels above it with the left button still
  // held. A move event names no button of its own; the held one goes in the buttons argument.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, -30), strip->mapToGlobal(QPointF(10, -30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip, &move);
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(10, -30));
  // The press at 120 of 240 gives half of 360, and the move to -30 is held to the top. Just two
  // entries also mean that the release added none.
  EXPECT_EQ(strip_picks, (std::vector<double>{180, 0})) << "above the top the hue strip reports 0";
}

}  // namespace pickercontrolstest
