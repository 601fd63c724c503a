#include "app/dialogs/object_dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <limits>

#include "app/dialogs/number_fields.h"
#include "app/settings/pref_ui_obj.h"

namespace {
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
}  // namespace

double vxmRememberedCornerRadius(const vxm::KDSettings& settings) {
  const std::optional<double>& r = settings.round_corners_radius;
  if (r && std::isfinite(*r) && *r > 0 && *r <= 100) return *r;
  return 10;
}

std::optional<vxm::KDSettings> vxmSettingsWithCornerRadius(const vxm::KDSettings& settings, double radius) {
  if (settings.round_corners_radius && *settings.round_corners_radius == radius) return std::nullopt;
  vxm::KDSettings copy = settings;
  copy.round_corners_radius = radius;
  return copy;
}

VXMRoundCornersDialog::VXMRoundCornersDialog(std::function<void()> onCancel, std::function<void(double)> onOK,
                                             vxm::KDPrefUIObj& prefs, QWidget* parent)
    : VXMObjectDialogFrame(320, tr("Round Corners"), parent),
      onCancel_(std::move(onCancel)),
      onOK_(std::move(onOK)),
      prefs_(prefs) {
  radius = vxmRememberedCornerRadius(prefs_.settings());
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(tr("Radius:"), 60));
  field_ = numberField(&radius, 2, 70, -kUnbounded, kUnbounded);
  field_->setObjectName("radius");
  row->addWidget(field_);
  row->addWidget(secondaryLabel(QStringLiteral("pt")));
  row->addStretch();
  addHelp(tr("Rects get a corner radius; straight-edged paths are rounded geometrically."));
  addButtons();
}

void VXMRoundCornersDialog::ok() {
  if (std::optional<vxm::KDSettings> s = vxmSettingsWithCornerRadius(prefs_.settings(), radius))
    prefs_.setSettings(std::move(*s));
  if (onOK_) onOK_(radius);
}

void VXMRoundCornersDialog::cancel() {
  if (onCancel_) onCancel_();
}

std::string VXMAverageAxisDialog::token(Axis axis) {
  switch (axis) {
    case Axis::horizontal:
      return "y";
    case Axis::vertical:
      return "x";
    case Axis::both:
      break;
  }
  return "both";
}

VXMAverageAxisDialog::VXMAverageAxisDialog(std::function<void()> onCancel,
                                           std::function<void(const std::string&)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(300, tr("Average"), parent), onCancel_(std::move(onCancel)), onOK_(std::move(onOK)) {
  group_ = addRadioGroup(tr("Axis:"), {tr("Horizontal"), tr("Vertical"), tr("Both")}, static_cast<int>(axis));
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { axis = static_cast<Axis>(id); });
  addHelp(tr("Moves every selected anchor point onto the average position."));
  addButtons();
}

void VXMAverageAxisDialog::ok() {
  if (onOK_) onOK_(token(axis));
}

void VXMAverageAxisDialog::cancel() {
  if (onCancel_) onCancel_();
}
