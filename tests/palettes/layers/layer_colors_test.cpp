// The ten layer colours, their names by hex and the menu swatch.
#include <gtest/gtest.h>

#include <QImage>

#include "app/toolbox/paint_colors.h"
#include "tests/app/controller/controller_test_util.h"

using vxm::toolbox::VXMLayerColorOption;

TEST(LayerColors, TheTenColoursTheirNamesAndTheSwatch) {
  const std::vector<VXMLayerColorOption>& all = VXMLayerColorOption::all();
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all.front(), (VXMLayerColorOption{"Light Blue", "#4F80FF"}));
  EXPECT_EQ(all[8], (VXMLayerColorOption{"Gray", "#777777"}));
  EXPECT_EQ(all.back(), (VXMLayerColorOption{"Black", "#000000"}));
  // Letter case is ignored, so "#4f80ff" finds the listed "#4F80FF", but nothing else is forgiven:
  // a missing # or a leading space gives "Custom", the same answer as a well-formed colour that is
  // not listed.
  for (const auto& [text, name] : std::vector<std::pair<const char*, const char*>>{
           {"#4f80ff", "Light Blue"}, {"#E0A800", "Yellow"}, {"4f80ff", "Custom"}, {" #4F80FF", "Custom"},
           {"", "Custom"}, {"none", "Custom"}, {"#123456", "Custom"}})
    EXPECT_EQ(VXMLayerColorOption::nameForHex(text), name) << text;

  ctltest::app();
  // 13 at scale 2 makes 26 pixels a side, so pixel (13, 13) lies in the middle of the fill.
  const QImage swatch = vxm::toolbox::layerColorSwatchImage("#E03B3B", 13, 2).toImage();
  EXPECT_EQ(swatch.size(), QSize(26, 26));
  EXPECT_EQ(swatch.pixelColor(13, 13), QColor(0xE0, 0x3B, 0x3B));
  EXPECT_EQ(swatch.pixelColor(0, 0).alpha(), 0) << "rounded corners";
}
