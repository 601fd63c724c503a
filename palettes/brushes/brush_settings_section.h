// The "Scatter Options" section of the active brush: the Spread, Artwork and
// Rotate menus, the slider rows the spread and rotation modes call for, the
// fades, anchors, jitters and velocities, Follow Path, the seed with
// Randomize, and Reset Scatter. It keeps no state: it shows the brush it was
// built with and writes through the store by the brush's id. Main thread.
#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class VXMBrushesStore;
struct VXMBrushDef;

namespace vxm::palettes {

// A caption of the brush settings and slider rows: 10-pixel text, 44 wide.
QLabel* brushCaption(const QString& text, QWidget* parent);

class VXMBrushSliderRow;

// The three menus' (value, label) options.
const std::vector<std::pair<std::string, std::string>>& brushSpreadOptions();
const std::vector<std::pair<std::string, std::string>>& brushArtworkOptions();
const std::vector<std::pair<std::string, std::string>>& brushRotateOptions();

// The slider rows the brush shows, in order (label texts).
std::vector<std::string> brushSettingsRows(const VXMBrushDef& brush);
// A slider row's value text for the brush.
QString brushSettingsValueText(const std::string& label, const VXMBrushDef& brush);

class VXMBrushSettingsSection : public QWidget {
  Q_OBJECT
 public:
  VXMBrushSettingsSection(VXMBrushesStore& store, const VXMBrushDef& brush, QWidget* parent = nullptr);
  // Shows the brush's values (same rows) without sending anything.
  void showValues(const VXMBrushDef& brush);
  VXMBrushSliderRow* row(const QString& label) const;
  QComboBox* menu(const QString& label) const;

 private:
  VXMBrushesStore& store_;
  std::string id_;
};

}  // namespace vxm::palettes
