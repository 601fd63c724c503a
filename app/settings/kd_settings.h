// KDSettings: the application's general settings as one value (view toggles,
// display units, the paints, stroke width and font new objects receive, a few
// remembered states), stored as one JSON object under the user-defaults key
// "settings". Plain value: copied on assignment, compared field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

// The renderers render_engine_master may name.
enum class VXMRenderMaster { webview, skia };
std::string_view raw_value(VXMRenderMaster m);
std::optional<VXMRenderMaster> render_master_from_raw(std::string_view raw);

struct KDSettings {
  bool view_rulers = true;
  bool view_wireframes = false;
  bool pixel_perfect = true;
  std::string units = "pt";  // "mm", "cm", "in", "pc"; anything else is points
  std::optional<std::string> paint_fill_shape;    // "none" or a hex colour
  std::optional<std::string> paint_stroke_shape;
  std::optional<std::string> paint_fill_text;
  std::optional<std::string> paint_stroke_text;
  std::optional<double> stroke_width_shape;
  std::optional<std::string> font_family_text;
  std::optional<double> font_size_text;
  std::optional<bool> native_rulers_debug;
  std::optional<bool> gpu_window_open;
  std::optional<std::string> render_engine_master;  // a raw value of VXMRenderMaster
  std::optional<bool> sample_document_opened;
  std::optional<std::vector<std::string>> recent_font_families;
  std::optional<double> round_corners_radius;

  bool operator==(const KDSettings&) const = default;
};

// The stored form: a compact JSON object whose keys are the field names. The
// four plain fields are always written; an absent optional field is left out.
// Throws when it cannot be encoded: a text that is not valid UTF-8, a number
// that is not finite.
std::string encode_settings(const KDSettings& settings);

// Reads the stored form, starting from the defaults. The four plain fields
// are required with their types; an optional field may be absent or null; a
// value of the wrong type, or bytes that are not a JSON object, fail the whole
// decode with a TLGenericError that says why. Unknown keys are ignored.
KDSettings decode_settings(std::string_view bytes);

}  // namespace vxm
