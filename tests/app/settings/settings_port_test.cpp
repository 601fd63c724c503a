// The engine's settings port over the settings holder: the drawing defaults
// read and written through it, saved only when they change.
#include <gtest/gtest.h>

#include "app/settings/pref_ui_obj.h"
#include "app/settings/settings_port.h"
#include "platform/qt/user_defaults.h"

namespace vxm {

TEST(SettingsPort, DrawingDefaultsReadAndSavedOnlyWhenChanged) {
  platform::UserDefaults defaults("");
  KDPrefUIObj pref(defaults);
  KDSettings s;
  s.paint_fill_shape = "#123456";
  s.font_size_text = 14;
  s.units = "mm";
  pref.setSettings(s);
  int changes = 0;
  QObject::connect(&pref, &KDPrefUIObj::settingsChanged, [&] { ++changes; });

  VXMPrefSettingsPort port(pref);
  VXMDrawingDefaults d = port.drawingDefaults();
  EXPECT_EQ(d.paint_fill_shape, "#123456");
  EXPECT_EQ(d.font_size_text, 14);
  port.setDrawingDefaults(d);
  EXPECT_EQ(changes, 0) << "an unchanged value is not stored again";
  d.paint_stroke_text = "none";
  port.setDrawingDefaults(d);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pref.settings().paint_stroke_text, "none");
  EXPECT_EQ(pref.settings().units, "mm") << "the other settings are kept";
  EXPECT_TRUE(defaults.contains("settings")) << "the change was saved";
  EXPECT_EQ(port.encodedSettings(), encode_settings(pref.settings()));
}

}  // namespace vxm
