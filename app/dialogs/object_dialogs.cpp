#include "app/dialogs/object_dialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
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

double VXMRasterizeDialog::handedResolution(Resolution resolution, double customPPI) {
  switch (resolution) {
    case Resolution::screen:
      return 72;
    case Resolution::medium:
      return 150;
    case Resolution::high:
      return 300;
    case Resolution::other:
      break;
  }
  if (std::isfinite(customPPI) && customPPI >= 1) return std::min(customPPI, 2400.0);
  return 300;
}

VXMRasterizeDialog::VXMRasterizeDialog(std::function<void()> onCancel, std::function<void(double, bool)> onOK,
                                       QWidget* parent)
    : VXMObjectDialogFrame(340, tr("Rasterize"), parent), onCancel_(std::move(onCancel)), onOK_(std::move(onOK)) {
  resolutionGroup_ = addRadioGroup(
      tr("Resolution:"), {tr("Screen (72 ppi)"), tr("Medium (150 ppi)"), tr("High (300 ppi)"), tr("Other")},
      static_cast<int>(resolution));
  QHBoxLayout* row = addRow();
  auto* indent = new QLabel(this);
  indent->setFixedWidth(8);
  row->addWidget(indent);
  ppiField_ = numberField(&customPPI, 0, 70, -kUnbounded, kUnbounded);
  ppiField_->setObjectName("ppi");
  row->addWidget(ppiField_);
  row->addWidget(secondaryLabel(QStringLiteral("ppi")));
  row->addStretch();
  auto follow = [this] { ppiField_->setEnabled(resolution == Resolution::other); };
  follow();
  connect(resolutionGroup_, &QButtonGroup::idClicked, this, [this, follow](int id) {
    resolution = static_cast<Resolution>(id);
    follow();
  });
  addDivider();
  backgroundGroup_ = addRadioGroup(tr("Background:"), {tr("Transparent"), tr("White")}, whiteBackground ? 1 : 0);
  connect(backgroundGroup_, &QButtonGroup::idClicked, this, [this](int id) { whiteBackground = id == 1; });
  addHelp(tr("The selection is replaced by an image of the same size; only its pixel density changes."));
  addButtons();
}

void VXMRasterizeDialog::ok() {
  if (onOK_) onOK_(handedResolution(resolution, customPPI), whiteBackground);
}

void VXMRasterizeDialog::cancel() {
  if (onCancel_) onCancel_();
}

VXMExpandDialog::VXMExpandDialog(std::function<void()> onCancel, std::function<void(bool)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(340, tr("Expand"), parent), onCancel_(std::move(onCancel)), onOK_(std::move(onOK)) {
  addHelp(tr("Groups are flattened to their shapes and every shape becomes a path."), 11, true);
  toggle_ = new QCheckBox(tr("Convert strokes to filled outlines"), this);
  toggle_->setChecked(outlineStroke);
  connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { outlineStroke = on; });
  column_->addWidget(toggle_);
  addHelp(tr("Off, the expanded paths keep their live stroke. On, every stroke — straight or curved, including "
             "circles and ellipses — becomes a filled outline band."),
          10, true);
  addButtons();
}

void VXMExpandDialog::ok() {
  if (onOK_) onOK_(outlineStroke);
}

void VXMExpandDialog::cancel() {
  if (onCancel_) onCancel_();
}

VXMBlendOptionsDialog::VXMBlendOptionsDialog(bool appliesToSelection, int initialSteps,
                                             std::function<void()> onCancel, std::function<void(int)> onOK,
                                             QWidget* parent)
    : VXMObjectDialogFrame(360, tr("Blend Options"), parent),
      steps(initialSteps),
      onCancel_(std::move(onCancel)),
      onOK_(std::move(onOK)) {
  QHBoxLayout* row = addRow();
  row->addWidget(new QLabel(tr("Spacing:"), this));
  row->addWidget(secondaryLabel(tr("Specified Steps")));
  row->addStretch();
  field_ = integerField(&steps, kMinSteps, kMaxSteps, 60, row, kMinSteps, kMaxSteps);
  field_->setObjectName("steps");
  help_ = addHelp(appliesToSelection
                      ? tr("The selected blend is rebuilt with this many steps between each pair of objects.")
                      : tr("New blends will use this many steps between each pair of objects."),
                  10, true);
  addHelp(tr("Smooth Color and Specified Distance spacing, and the blend orientation switch, are not implemented."),
          10, true);
  addButtons();
}

void VXMBlendOptionsDialog::ok() {
  if (onOK_) onOK_(std::clamp(steps, kMinSteps, kMaxSteps));
}

void VXMBlendOptionsDialog::cancel() {
  if (onCancel_) onCancel_();
}
