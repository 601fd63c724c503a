/*
 * Builds parameter forms on the shared dialog frame and turns what was typed into arguments for a
 * callback. Each constructor hands onCancel to the frame, adds its rows from top to bottom and
 * gives every input the address of a public member, so those members, not the widgets, hold the
 * dialog's state. ok() reads the members, converts lengths with the points-per-unit factor and
 * calls onOK_ if one was given. Out-of-range values are dealt with there or by the receiver,
 * because the fields themselves accept an open range.
 */
#include "app/dialogs/path_effect_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/dialogs/number_fields.h"

namespace {

// Used as both limits of a field, so typing is never clamped to a range; a bound that matters has
// to be applied in ok() or by whoever receives the values.
constexpr double kOpenRange = std::numeric_limits<double>::infinity();

}  // namespace

// Converting a double outside the range of uint32_t is undefined in C++, so both ends are settled
// before the cast. 12.9 gives 12, -3 gives 0.
uint32_t vxmRoughenSeed(double typed) {
  if (!(typed >= 0)) return 0;  // NaN too
  if (typed >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(std::trunc(typed));
}

// The bound is exclusive: the draw is 0 to 9999998, and adding 1 keeps 0, the dialog's starting
// seed, from coming up.
double vxmRandomRoughenSeed() { return static_cast<double>(QRandomGenerator::system()->bounded(9999999u)) + 1; }

// The negated test also sends NaN to 0. 25 gives 0.25 and 150 gives 1.
double vxmTrimFraction(double percent) {
  if (!(percent > 0)) return 0;
  return std::min(percent, 100.0) / 100;
}

VXMRoughenDialogView::VXMRoughenDialogView(std::function<void()> onCancel,
                                           std::function<void(double, double, uint32_t)> onOK, VXMSetupUnits units,
                                           QWidget* parent)
    : VXMObjectDialogFrame(380, tr("Roughen"), std::move(onCancel), parent),
      units(units),
      onOK_(std::move(onOK)) {
  const QString unit = QString::fromStdString(vxmUnitShortName(units));
  detail_ = lengthRow(tr("Detail:"), &detail, "detail", unit);
  size_ = lengthRow(tr("Size:"), &size, "size", unit);
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(tr("Seed:"), 70));
  // Zero decimals only concerns the field; the member stays a double, and vxmRoughenSeed() makes
  // it a whole number in range when OK is pressed.
  seed_ = numberField(&seed, 0, 80, -kOpenRange, kOpenRange);
  seed_->setObjectName("seed");
  row->addWidget(seed_);
  randomize_ = new QPushButton(tr("Randomize"), this);
  randomize_->setObjectName("randomize");
  // Without focus of its own, the button leaves the keyboard in the field being edited when it is
  // clicked.
  randomize_->setFocusPolicy(Qt::NoFocus);
  connect(randomize_, &QPushButton::clicked, this, [this] {
    // The member is set first, then the field is notified, since the new number did not come from
    // typing.
    seed = vxmRandomRoughenSeed();
    seed_->valueChanged();
  });
  row->addWidget(randomize_);
  row->addStretch();
  addHelp(tr("Detail is the length of each roughened segment; Size is how far a point may move. The same seed "
             "always produces the same result."),
          10, true);
  addButtons();
}

// Both lengths are scaled to points and the seed is not. With a unit of 72 points, the defaults 10
// and 3 are handed on as 720 and 216.
void VXMRoughenDialogView::ok() {
  const double f = vxmPointsPerUnit(units);
  if (onOK_) onOK_(detail * f, size * f, vxmRoughenSeed(seed));
}

VXMTrimPathDialogView::VXMTrimPathDialogView(std::function<void()> onCancel,
                                             std::function<void(double, double, bool)> onOK, QWidget* parent)
    : VXMObjectDialogFrame(380, tr("Trim Path"), std::move(onCancel), parent), onOK_(std::move(onOK)) {
  // Capturing by reference is fine here because the lambda runs only inside this constructor; what
  // outlives it is the pointer to the member.
  auto percentRow = [&](const QString& label, double* value, const char* name) {
    QHBoxLayout* row = addRow();
    row->addWidget(rowLabel(label, 60));
    VXMLocaleNumberField* field = numberField(value, 2, 80, -kOpenRange, kOpenRange);
    field->setObjectName(name);
    row->addWidget(field);
    row->addWidget(secondaryLabel(QStringLiteral("%")));
    row->addStretch();
    return field;
  };
  start_ = percentRow(tr("Start:"), &start, "start");
  end_ = percentRow(tr("End:"), &end, "end");
  keep_ = new QCheckBox(tr("Keep the outside instead"), this);
  // The box starts unchecked and keepOutside starts false, so the two agree without an initial
  // sync.
  connect(keep_, &QCheckBox::toggled, this, [this](bool on) { keepOutside = on; });
  column_->addWidget(keep_);
  addHelp(tr("The percentages are measured along the whole outline. Paint is left untouched — this is a geometry "
             "edit, meant for stroked artwork."),
          10, true);
  addButtons();
}

// Each end is limited to 0..1 by itself and the order is kept: 80 and 20 arrive as 0.8 and 0.2,
// neither swapped nor rejected.
void VXMTrimPathDialogView::ok() {
  if (onOK_) onOK_(vxmTrimFraction(start), vxmTrimFraction(end), keepOutside);
}

VXMHatchFillDialogView::VXMHatchFillDialogView(std::function<void()> onCancel,
                                               std::function<void(double, double, double)> onOK, VXMSetupUnits units,
                                               QWidget* parent)
    : VXMObjectDialogFrame(400, tr("Hatch Fill"), std::move(onCancel), parent),
      units(units),
      onOK_(std::move(onOK)) {
  const QString unit = QString::fromStdString(vxmUnitShortName(units));
  // The shown text is only a label beside the field; it converts nothing, so ok() must know which
  // rows are lengths.
  auto numberRow = [&](const QString& label, double* value, int digits, const QString& shown, const char* name) {
    QHBoxLayout* row = addRow();
    row->addWidget(rowLabel(label, 70));
    VXMLocaleNumberField* field = numberField(value, digits, 80, -kOpenRange, kOpenRange);
    field->setObjectName(name);
    row->addWidget(field);
    row->addWidget(secondaryLabel(shown));
    row->addStretch();
    return field;
  };
  angle_ = numberRow(tr("Angle:"), &angle, 2, QStringLiteral("°"), "angle");
  spacing_ = numberRow(tr("Spacing:"), &spacing, 3, unit, "spacing");
  width_ = numberRow(tr("Line width:"), &width, 3, unit, "width");
  addHelp(tr("The hatch is added as a new path above each selected object, clipped to its filled area and stroked "
             "in its own colour. The object itself is kept."),
          10, true);
  addButtons();
}

// The angle goes out in degrees as typed; only spacing and width are multiplied by the unit
// factor.
void VXMHatchFillDialogView::ok() {
  const double f = vxmPointsPerUnit(units);
  if (onOK_) onOK_(angle, spacing * f, width * f);
}

VXMPatternAlongPathDialogView::VXMPatternAlongPathDialogView(
    std::function<void()> onCancel, std::function<void(int, int, double, double, double)> onOK, VXMSetupUnits units,
    QWidget* parent)
    : VXMObjectDialogFrame(400, tr("Pattern Along Path"), std::move(onCancel), parent),
      units(units),
      onOK_(std::move(onOK)) {
  const QString unit = QString::fromStdString(vxmUnitShortName(units));
  auto menuRow = [&](const QString& label, const QStringList& items, int* value, int width, const char* name) {
    QHBoxLayout* row = addRow();
    row->addWidget(rowLabel(label, 70));
    auto* menu = new QComboBox(this);
    menu->setObjectName(name);
    menu->addItems(items);
    // Selected before the signal is connected, so the member's default decides the first entry and
    // is not written back.
    menu->setCurrentIndex(*value);
    menu->setFixedWidth(width);
    // Captures the pointer by value, as the lambda outlives menuRow's parameters. An index of -1
    // means no selection and leaves the last valid choice in place.
    connect(menu, &QComboBox::currentIndexChanged, this, [value](int i) {
      if (i >= 0) *value = i;
    });
    row->addWidget(menu);
    row->addStretch();
    return menu;
  };
  // The position in the list is the number handed to onOK, so reordering the entries changes their
  // meaning.
  stamp_ = menuRow(tr("Shape:"), {tr("Dot"), tr("Square"), tr("Triangle"), tr("Dash")}, &stamp, 130, "stamp");
  size_ = lengthRow(tr("Size:"), &size, "size", unit);
  // The returned field is not kept, but its value still reaches ok() through the spacing member.
  lengthRow(tr("Spacing:"), &spacing, "spacing", unit);
  phase_ = lengthRow(tr("Offset:"), &phase, "offset", unit);
  style_ = menuRow(tr("Orient:"), {tr("Keep upright"), tr("Follow tangent"), tr("Bend to path")}, &style, 150,
                   "style");
  addHelp(tr("The pattern is added as a new path above each selected object, filled in its stroke colour. The "
             "object itself is kept."),
          10, true);
  addButtons();
}

void VXMPatternAlongPathDialogView::ok() {
  const double f = vxmPointsPerUnit(units);
  if (onOK_) onOK_(stamp, style, size * f, spacing * f, phase * f);
}

