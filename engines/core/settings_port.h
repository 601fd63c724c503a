// Engines never read the application settings themselves: the document
// controller installs a VXMSettingsPort through which the drawing engine reads
// and writes the defaults new objects receive. The Qt adapter over the
// settings holder is in app/.
#pragma once

#include <optional>
#include <string>

// The drawing defaults kept in the application settings.
struct VXMDrawingDefaults {
  std::optional<std::string> paint_fill_shape;  // "none" or a hex colour
  std::optional<std::string> paint_stroke_shape;
  std::optional<std::string> paint_fill_text;
  std::optional<std::string> paint_stroke_text;
  std::optional<double> stroke_width_shape;
  std::optional<std::string> font_family_text;
  std::optional<double> font_size_text;

  bool operator==(const VXMDrawingDefaults&) const = default;
};

class VXMSettingsPort {
 public:
  virtual ~VXMSettingsPort() = default;
  // The defaults as the settings hold them now.
  virtual VXMDrawingDefaults drawingDefaults() const = 0;
  // Stores the defaults into the settings and saves them when that changed
  // the settings; an equal value writes nothing.
  virtual void setDrawingDefaults(const VXMDrawingDefaults& defaults) = 0;
  // The whole settings value in its JSON form; throws when it cannot be encoded.
  virtual std::string encodedSettings() const = 0;
};
