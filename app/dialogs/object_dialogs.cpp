/*
 * Fills the shared frame with the content of seven object dialogs and draws the colour swatch two
 * of them show. Constructors add rows from top to bottom, tie the widgets to the dialog's own
 * public values and finish with addButtons(). User input changes those values; ok(), which the
 * frame runs after committing the number fields, turns them into what onOK_ receives. Bounds are
 * mostly applied in small static helpers on the way out, so a field may hold a number outside
 * them. Where one control depends on another, follow() brings the dependent widgets up to date and
 * is also run once during construction.
 */
#include "app/dialogs/object_dialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/dialogs/number_fields.h"
#include "app/settings/pref_ui_obj.h"
#include "app/toolbox/paint_colors.h"
#include "app/window/named_values.h"

namespace {
// Passed as -kUnbounded and kUnbounded, it gives a number field a range that turns no finite
// number away.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
}  // namespace

// An unusable radius is replaced, not moved to the nearest end: a stored 100 is kept, while 100.5,
// 0 or no stored value gives 10. The check sits on the reading side because ok() passes the typed
// radius to the settings without one.
double vxmRememberedCornerRadius(const vxm::KDSettings& settings) {
  const std::optional<double>& r = settings.round_corners_radius;
  if (r && std::isfinite(*r) && *r > 0 && *r <= 100) return *r;
  return 10;
}

std::optional<vxm::KDSettings> vxmSettingsWithCornerRadius(const vxm::KDSettings& settings, double radius) {
  // An unset radius counts as different, so confirming the default 10 for the first time still
  // yields settings to store.
  if (settings.round_corners_radius && *settings.round_corners_radius == radius) return std::nullopt;
  // The whole object is copied because ok() replaces the settings as a unit; the other preferences
  // must travel along unchanged.
  vxm::KDSettings copy = settings;
  copy.round_corners_radius = radius;
  return copy;
}

VXMRoundCornersDialog::VXMRoundCornersDialog(std::function<void()> onCancel, std::function<void(double)> onOK,
                                             vxm::KDPrefUIObj& prefs, QWidget* parent)
    : VXMObjectDialogFrame(320, tr("Round Corners"), std::move(onCancel), parent),
      onOK_(std::move(onOK)),
      prefs_(prefs) {
  // Set before the field is bound to the member, so that the field starts from the remembered
  // radius and not from the in-class 10.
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

// Reads the settings again instead of keeping those from construction, so preferences changed
// while the dialog was open are not overwritten. onOK_ stays last: the command behind it closes
// the window, so no step that uses members should follow it.
void VXMRoundCornersDialog::ok() {
  if (std::optional<vxm::KDSettings> s = vxmSettingsWithCornerRadius(prefs_.settings(), radius))
    prefs_.setSettings(std::move(*s));
  if (onOK_) onOK_(radius);
}

// The pairs cross over because points brought onto a horizontal line share one y. With
// Axis::horizontal, (0, 2) and (4, 6) are meant to end at (0, 4) and (4, 4), hence "y".
std::string VXMAverageAxisDialog::token(Axis axis) {
  static constexpr VXMNamedValue<Axis> tokens[] = {{Axis::both, "both"}, {Axis::horizontal, "y"}, {Axis::vertical, "x"}};
  return std::string(vxmNameIn(tokens, axis));
}

VXMAverageAxisDialog::VXMAverageAxisDialog(std::function<void()> onCancel,
                                           std::function<void(const std::string&)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(300, tr("Average"), std::move(onCancel), parent), onOK_(std::move(onOK)) {
  // Button ids follow the label order and are cast to and from Axis, so labels and enumerators
  // must keep the same order. The initial Axis::both is id 2, the third label.
  group_ = addRadioGroup(tr("Axis:"), {tr("Horizontal"), tr("Vertical"), tr("Both")}, static_cast<int>(axis));
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { axis = static_cast<Axis>(id); });
  addHelp(tr("Moves every selected anchor point onto the average position."));
  addButtons();
}

void VXMAverageAxisDialog::ok() {
  if (onOK_) onOK_(token(axis));
}

// The presets ignore customPPI, so a leftover odd entry does no harm unless "Other" is chosen.
// There, 5000 becomes 2400 and 0.5 becomes 300; infinity also becomes 300, since the finite check
// comes before the cap.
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
    : VXMObjectDialogFrame(340, tr("Rasterize"), std::move(onCancel), parent), onOK_(std::move(onOK)) {
  // The four labels stand in the order of Resolution, because the clicked id is cast straight to
  // it. The densities in the labels are plain text and must be kept in step with
  // handedResolution().
  resolutionGroup_ = addRadioGroup(
      tr("Resolution:"), {tr("Screen (72 ppi)"), tr("Medium (150 ppi)"), tr("High (300 ppi)"), tr("Other")},
      static_cast<int>(resolution));
  QHBoxLayout* row = addRow();
  auto* indent = new QLabel(this);
  indent->setFixedWidth(8);
  row->addWidget(indent);
  // Accepts any number, so customPPI can hold 0 or 9000; handedResolution() bounds it only when OK
  // hands it over.
  ppiField_ = numberField(&customPPI, 0, 70, -kUnbounded, kUnbounded);
  ppiField_->setObjectName("ppi");
  row->addWidget(ppiField_);
  row->addWidget(secondaryLabel(QStringLiteral("ppi")));
  row->addStretch();
  // Called once by hand because idClicked reports clicks only. With the initial choice of High,
  // the field therefore starts disabled.
  auto follow = [this] { ppiField_->setEnabled(resolution == Resolution::other); };
  follow();
  connect(resolutionGroup_, &QButtonGroup::idClicked, this, [this, follow](int id) {
    resolution = static_cast<Resolution>(id);
    follow();
  });
  addDivider();
  // Id 0 is Transparent and id 1 is White; the handler's test for 1 depends on this label order.
  backgroundGroup_ = addRadioGroup(tr("Background:"), {tr("Transparent"), tr("White")}, whiteBackground ? 1 : 0);
  connect(backgroundGroup_, &QButtonGroup::idClicked, this, [this](int id) { whiteBackground = id == 1; });
  addHelp(tr("The selection is replaced by an image of the same size; only its pixel density changes."));
  addButtons();
}

void VXMRasterizeDialog::ok() {
  if (onOK_) onOK_(handedResolution(resolution, customPPI), whiteBackground);
}

VXMExpandDialog::VXMExpandDialog(std::function<void()> onCancel, std::function<void(bool)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(340, tr("Expand"), std::move(onCancel), parent), onOK_(std::move(onOK)) {
  addHelp(tr("Groups are flattened to their shapes and every shape becomes a path."), 11, true);
  toggle_ = new QCheckBox(tr("Convert strokes to filled outlines"), this);
  // The box takes its state from outlineStroke once, here. From then on values flow from the box
  // to the member, so assigning outlineStroke later does not move the box.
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

VXMBlendOptionsDialog::VXMBlendOptionsDialog(bool appliesToSelection, int initialSteps,
                                             std::function<void()> onCancel, std::function<void(int)> onOK,
                                             QWidget* parent)
    : VXMObjectDialogFrame(360, tr("Blend Options"), std::move(onCancel), parent),
      steps(initialSteps),
      onOK_(std::move(onOK)) {
  QHBoxLayout* row = addRow();
  row->addWidget(new QLabel(tr("Spacing:"), this));
  row->addWidget(secondaryLabel(tr("Specified Steps")));
  row->addStretch();
  field_ = integerField(&steps, kMinSteps, kMaxSteps, 60, row, kMinSteps, kMaxSteps);
  field_->setObjectName("steps");
  // appliesToSelection changes this wording only; the value handed to onOK_ is worked out the same
  // way in both cases.
  help_ = addHelp(appliesToSelection
                      ? tr("The selected blend is rebuilt with this many steps between each pair of objects.")
                      : tr("New blends will use this many steps between each pair of objects."),
                  10, true);
  addHelp(tr("Smooth Color and Specified Distance spacing, and the blend orientation switch, are not implemented."),
          10, true);
  addButtons();
}

void VXMBlendOptionsDialog::ok() {
  // The clamp matters when the initial steps were out of range and never edited: 0 is handed over
  // as 1, and 500 as 256.
  if (onOK_) onOK_(std::clamp(steps, kMinSteps, kMaxSteps));
}

VXMColorSwatch::VXMColorSwatch(const QString& hex, QWidget* parent) : QWidget(parent), hex_(hex) {
  setFixedSize(26, 18);
  setObjectName(QStringLiteral("swatch"));
}

// An unchanged text returns early, so follow() can call this freely without causing repaints.
// update() only schedules the painting.
void VXMColorSwatch::setHex(const QString& hex) {
  if (hex == hex_) return;
  hex_ = hex;
  update();
}

QColor VXMColorSwatch::fillColor() const { return vxm::toolbox::colorFromHex(hex_.toStdString()); }

void VXMColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The pen is centred on the path, so the inset of 0.25, half its width, keeps the whole line
  // inside the widget. At a width of 26 the path runs from 0.25 to 25.75 and the line reaches
  // exactly 0 and 26.
  shape.addRoundedRect(QRectF(0.25, 0.25, width() - 0.5, height() - 0.5), 3, 3);
  p.fillPath(shape, fillColor());
  // Alpha 89 of 255 is about 0.35. Drawn after the fill, the outline lies on top of it and still
  // marks the swatch when the fill is clear.
  p.setPen(QPen(QColor(0, 0, 0, 89), 0.5));
  p.drawPath(shape);
}

// Serves both the swatch and ok(), so the preview is made from the very text that is handed over.
// Custom text passes through unchanged, even when empty or half typed.
QString VXMFlattenTransparencyDialog::handedHex(Background background, const QString& customHex) {
  switch (background) {
    case Background::white:
      return QStringLiteral("#FFFFFF");
    case Background::black:
      return QStringLiteral("#000000");
    case Background::custom:
      break;
  }
  return customHex;
}

VXMFlattenTransparencyDialog::VXMFlattenTransparencyDialog(std::function<void()> onCancel,
                                                           std::function<void(const std::string&)> onOK,
                                                           QWidget* parent)
    : VXMObjectDialogFrame(360, tr("Flatten Transparency"), std::move(onCancel), parent),
      onOK_(std::move(onOK)) {
  group_ = addRadioGroup(tr("Flatten against:"), {tr("White (page background)"), tr("Black"), tr("Other")},
                         static_cast<int>(background));
  QHBoxLayout* row = addRow();
  auto* indent = new QLabel(this);
  indent->setFixedWidth(8);
  row->addWidget(indent);
  hexField_ = new QLineEdit(customHex, this);
  hexField_->setObjectName(QStringLiteral("hex"));
  hexField_->setPlaceholderText(QStringLiteral("#RRGGBB"));
  hexField_->setFixedWidth(100);
  row->addWidget(hexField_);
  // The swatch must exist before the first follow(), which uses both it and the hex field.
  swatch_ = new VXMColorSwatch(handedHex(background, customHex), this);
  row->addWidget(swatch_);
  row->addStretch();
  // This is a plain line edit, not one of the number fields the frame commits on OK, so customHex
  // is kept current at every change. textChanged also covers text set by code.
  connect(hexField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    customHex = text;
    follow();
  });
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    background = static_cast<Background>(id);
    follow();
  });
  follow();
  addDivider();
  addHelp(tr("Each translucent fill and stroke is replaced by the colour it already shows over that background, "
             "and its opacity goes back to 100%. Gradients, patterns and placed images keep their transparency — "
             "use Object ▸ Rasterize… for those."),
          10, true);
  addButtons();
}

// Choosing White or Black leaves customHex alone: the swatch shows the fixed colour, and going
// back to "Other" brings the typed one back.
void VXMFlattenTransparencyDialog::follow() {
  hexField_->setEnabled(background == Background::custom);
  swatch_->setHex(handedHex(background, customHex));
}

void VXMFlattenTransparencyDialog::ok() {
  if (onOK_) onOK_(handedHex(background, customHex).toStdString());
}

// Shared by the help text and ok(), so the sentence names the grid that will be handed over.
int VXMCreateGradientMeshDialog::boundedGrid(int typed) { return std::clamp(typed, kMinGrid, kMaxGrid); }

// The negated test also catches NaN, which percent <= 0 would let through. 35 gives 0.35 and 250
// gives 1.
double VXMCreateGradientMeshDialog::highlightFraction(double percent) {
  if (!(percent > 0)) return 0;
  return std::min(percent, 100.0) / 100;
}

VXMCreateGradientMeshDialog::VXMCreateGradientMeshDialog(const QString& seedText, std::function<void()> onCancel,
                                                         std::function<void(int, int, Appearance, double)> onOK,
                                                         QWidget* parent)
    : VXMObjectDialogFrame(380, tr("Create Gradient Mesh"), std::move(onCancel), parent),
      seed(seedText),
      onOK_(std::move(onOK)) {
  // Practically no limit for typed counts, while the stepper keeps to 1 to 20. A typed 50 stays in
  // rows, the help text says 20, and the next step in either direction goes to 20.
  constexpr int kAny = std::numeric_limits<int>::max();
  // The change callback runs follow(), which uses highlight_ and help_. Both are created further
  // down, so nothing may trigger the callback before the constructor has set them.
  auto gridRow = [this](const QString& label, int* value, const char* name) {
    QHBoxLayout* row = addRow();
    row->addWidget(rowLabel(label, 76));
    // Typing is not limited: the count is bounded where it is used.
    VXMIntegerField* field = integerField(value, -kAny, kAny, 60, row, kMinGrid, kMaxGrid, [this] { follow(); });
    field->setObjectName(name);
    row->addStretch();
    return field;
  };
  rows_ = gridRow(tr("Rows:"), &rows, "rows");
  cols_ = gridRow(tr("Columns:"), &cols, "cols");
  addDivider();
  QHBoxLayout* pick = addRow();
  pick->addWidget(new QLabel(tr("Appearance:"), this));
  picker_ = new QComboBox(this);
  picker_->setObjectName(QStringLiteral("appearance"));
  picker_->addItems({tr("Flat"), tr("To Center"), tr("To Edge")});
  picker_->setCurrentIndex(static_cast<int>(appearance));
  // activated fires for the user's choice only, so setting the index above does not call follow()
  // before its widgets exist. A later setCurrentIndex() from code would not update appearance
  // either.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    appearance = static_cast<Appearance>(index);
    follow();
  });
  pick->addWidget(picker_);
  pick->addStretch();
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(tr("Highlight:"), 76));
  highlight_ = numberField(&highlight, 0, 60, -kUnbounded, kUnbounded);
  highlight_->setObjectName(QStringLiteral("highlight"));
  row->addWidget(highlight_);
  row->addWidget(secondaryLabel(QStringLiteral("%")));
  row->addStretch();
  row->addWidget(secondaryLabel(tr("From:")));
  swatch_ = new VXMColorSwatch(seed, this);
  row->addWidget(swatch_);
  // Starts empty because follow() writes the text, which contains the current grid size.
  help_ = addHelp(QString(), 10, true);
  follow();
  addButtons();
}

void VXMCreateGradientMeshDialog::follow() {
  // Only the field is disabled; highlight keeps its value, and ok() hands it over even with the
  // flat appearance.
  highlight_->setEnabled(appearance != Appearance::flat);
  help_->setText(tr("The object's fill becomes a ") + QString::number(boundedGrid(rows)) + QStringLiteral("×") +
                 QString::number(boundedGrid(cols)) +
                 tr(" mesh seeded from its current colour. Each mesh point can then be recoloured from the Gradient "
                    "palette (Mesh). The mesh is a paint, not a reshaped object: its points carry colour, not "
                    "geometry."));
}

// Bounds everything at the last moment: 50 rows, 0 columns and a highlight of 250 are handed over
// as 20, 1 and 1.0.
void VXMCreateGradientMeshDialog::ok() {
  if (onOK_) onOK_(boundedGrid(rows), boundedGrid(cols), appearance, highlightFraction(highlight));
}

