// The object commands' dialogs on the shared frame (object_dialog_frame.h):
// Round Corners and Average. Each holds values only and reports through its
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
  void cancel() override;

 private:
  std::function<void()> onCancel_;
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
  void cancel() override;

 private:
  std::function<void()> onCancel_;
  std::function<void(const std::string&)> onOK_;
  QButtonGroup* group_ = nullptr;
};
