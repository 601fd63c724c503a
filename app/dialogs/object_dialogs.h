// The object commands' dialogs on the shared frame (object_dialog_frame.h):
// Round Corners, Average, Rasterize, Flatten Transparency, Create Gradient
// Mesh, Expand and Blend Options, and the colour swatch two of them show.
// Each holds values only and reports through its
// callbacks; the command that made it closes its window and runs the edit.
// The plain parts (remembered radius, settings step, axis tokens) are free
// functions tested without a widget. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/dialogs/object_dialog_frame.h"
#include "app/settings/kd_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vxm {
class KDPrefUIObj;
}

// The radius a Round Corners dialog opens with: the stored radius when it is
// finite and in (0, 100], else 10.
double vxmRememberedCornerRadius(const vxm::KDSettings& settings);
// The settings to store for a confirmed radius, or none when the stored
// radius is already that value (a NaN always differs).
std::optional<vxm::KDSettings> vxmSettingsWithCornerRadius(const vxm::KDSettings& settings, double radius);

class VXMRoundCornersDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  // `radius` starts from the settings `prefs` holds now; OK stores a changed
  // radius there (saving it) before onOK, which gets the radius as typed.
  VXMRoundCornersDialog(std::function<void()> onCancel, std::function<void(double)> onOK, vxm::KDPrefUIObj& prefs,
                        QWidget* parent = nullptr);
  double radius = 10;  // points
  VXMLocaleNumberField* radiusField() const { return field_; }

 protected:
  void ok() override;

 private:
  std::function<void(double)> onOK_;
  vxm::KDPrefUIObj& prefs_;
  VXMLocaleNumberField* field_ = nullptr;
};

class VXMAverageAxisDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  enum class Axis { horizontal, vertical, both };
  // "horizontal" keeps each point's x and averages y: the token names the
  // coordinate replaced by the mean ("y", "x", "both").
  static std::string token(Axis axis);

  VXMAverageAxisDialog(std::function<void()> onCancel, std::function<void(const std::string&)> onOK,
                       QWidget* parent = nullptr);
  Axis axis = Axis::both;
  QButtonGroup* axisGroup() const { return group_; }

 protected:
  void ok() override;

 private:
  std::function<void(const std::string&)> onOK_;
  QButtonGroup* group_ = nullptr;
};

class VXMRasterizeDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  enum class Resolution { screen, medium, high, other };
  // 72, 150 or 300 ppi; "Other" hands the typed density, at most 2400, and
  // 300 for one below 1 or not finite.
  static double handedResolution(Resolution resolution, double customPPI);

  VXMRasterizeDialog(std::function<void()> onCancel, std::function<void(double ppi, bool whiteBackground)> onOK,
                     QWidget* parent = nullptr);
  Resolution resolution = Resolution::high;
  double customPPI = 300;
  bool whiteBackground = false;
  QButtonGroup* resolutionGroup() const { return resolutionGroup_; }
  QButtonGroup* backgroundGroup() const { return backgroundGroup_; }
  // Enabled only while "Other" is chosen.
  VXMLocaleNumberField* ppiField() const { return ppiField_; }

 protected:
  void ok() override;

 private:
  std::function<void(double, bool)> onOK_;
  QButtonGroup* resolutionGroup_ = nullptr;
  QButtonGroup* backgroundGroup_ = nullptr;
  VXMLocaleNumberField* ppiField_ = nullptr;
};

class VXMExpandDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  VXMExpandDialog(std::function<void()> onCancel, std::function<void(bool outlineStroke)> onOK,
                  QWidget* parent = nullptr);
  bool outlineStroke = true;
  QCheckBox* outlineToggle() const { return toggle_; }

 protected:
  void ok() override;

 private:
  std::function<void(bool)> onOK_;
  QCheckBox* toggle_ = nullptr;
};

class VXMBlendOptionsDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  static constexpr int kMinSteps = 1, kMaxSteps = 256;
  // `steps` starts at `initialSteps` as given (even outside 1 to 256); the
  // field refuses text outside that range, the stepper stops at its ends, and
  // OK hands the steps bounded to it.
  VXMBlendOptionsDialog(bool appliesToSelection, int initialSteps, std::function<void()> onCancel,
                        std::function<void(int steps)> onOK, QWidget* parent = nullptr);
  int steps;
  VXMIntegerField* stepsField() const { return field_; }
  QLabel* helpText() const { return help_; }

 protected:
  void ok() override;

 private:
  std::function<void(int)> onOK_;
  VXMIntegerField* field_ = nullptr;
  QLabel* help_ = nullptr;
};

// A colour text shown as a swatch: a 26 × 18 rounded rectangle (corner 3)
// filled with the colour the palettes read from the text (colorFromHex; clear
// for "none" or an empty text), outlined by a 0.5-point line in black at 35 %.
class VXMColorSwatch : public QWidget {
  Q_OBJECT

 public:
  explicit VXMColorSwatch(const QString& hex, QWidget* parent = nullptr);
  void setHex(const QString& hex);
  const QString& hex() const { return hex_; }
  // The fill shown.
  QColor fillColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hex_;
};

class VXMFlattenTransparencyDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  enum class Background { white, black, custom };
  // "#FFFFFF", "#000000" or the typed text exactly as it stands.
  static QString handedHex(Background background, const QString& customHex);

  VXMFlattenTransparencyDialog(std::function<void()> onCancel, std::function<void(const std::string& hex)> onOK,
                               QWidget* parent = nullptr);
  Background background = Background::white;
  QString customHex = QStringLiteral("#FFFFFF");
  QButtonGroup* backgroundGroup() const { return group_; }
  // Enabled only while "Other" is chosen.
  QLineEdit* hexField() const { return hexField_; }
  VXMColorSwatch* swatch() const { return swatch_; }

 protected:
  void ok() override;

 private:
  void follow();
  std::function<void(const std::string&)> onOK_;
  QButtonGroup* group_ = nullptr;
  QLineEdit* hexField_ = nullptr;
  VXMColorSwatch* swatch_ = nullptr;
};

class VXMCreateGradientMeshDialog : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  enum class Appearance { flat, toCenter, toEdge };
  static constexpr int kMinGrid = 1, kMaxGrid = 20;
  // A row or column count as the mesh takes it: 1 to 20.
  static int boundedGrid(int typed);
  // The highlight percentage as a fraction: 0 for 0 or less, at most 1.
  static double highlightFraction(double percent);

  // `seed` is the colour text the mesh starts from, shown and never edited.
  VXMCreateGradientMeshDialog(const QString& seed, std::function<void()> onCancel,
                              std::function<void(int rows, int cols, Appearance appearance, double highlight)> onOK,
                              QWidget* parent = nullptr);
  const QString seed;
  int rows = 4;
  int cols = 4;
  Appearance appearance = Appearance::toCenter;
  double highlight = 100;  // percent
  VXMIntegerField* rowsField() const { return rows_; }
  VXMIntegerField* colsField() const { return cols_; }
  QComboBox* appearancePicker() const { return picker_; }
  // Disabled while the appearance is flat.
  VXMLocaleNumberField* highlightField() const { return highlight_; }
  QLabel* helpText() const { return help_; }
  VXMColorSwatch* swatch() const { return swatch_; }

 protected:
  void ok() override;

 private:
  void follow();
  std::function<void(int, int, Appearance, double)> onOK_;
  VXMIntegerField* rows_ = nullptr;
  VXMIntegerField* cols_ = nullptr;
  QComboBox* picker_ = nullptr;
  VXMLocaleNumberField* highlight_ = nullptr;
  QLabel* help_ = nullptr;
  VXMColorSwatch* swatch_ = nullptr;
};
