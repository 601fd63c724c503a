/*
 * Copies the seven drawing fields between KDSettings and the engine's VXMDrawingDefaults. A write
 * starts from the whole current settings and replaces just those fields, so the other settings
 * pass through unchanged.
 */
#include "app/settings/settings_port.h"

#include "app/settings/pref_ui_obj.h"

namespace vxm {

VXMDrawingDefaults VXMPrefSettingsPort::drawingDefaults() const {
  const KDSettings s = pref_.settings();
  // The initialiser is positional, so this order must follow the members of VXMDrawingDefaults.
  return {s.paint_fill_shape, s.paint_stroke_shape, s.paint_fill_text, s.paint_stroke_text,
          s.stroke_width_shape, s.font_family_text, s.font_size_text};
}

void VXMPrefSettingsPort::setDrawingDefaults(const VXMDrawingDefaults& d) {
  KDSettings s = pref_.settings();
  const KDSettings before = s;
  s.paint_fill_shape = d.paint_fill_shape;
  s.paint_stroke_shape = d.paint_stroke_shape;
  s.paint_fill_text = d.paint_fill_text;
  s.paint_stroke_text = d.paint_stroke_text;
  s.stroke_width_shape = d.stroke_width_shape;
  s.font_family_text = d.font_family_text;
  s.font_size_text = d.font_size_text;
  // Writing back equal defaults ends here, without a call to the holder.
  if (s == before) return;
  pref_.setSettings(std::move(s));
}

std::string VXMPrefSettingsPort::encodedSettings() const { return encode_settings(pref_.settings()); }

}  // namespace vxm
