/*
 * Asks for the measurements of a shape whose kind is given as a string, and remembers them per
 * kind while the program runs. The model holds lengths in the display unit, while its memory and
 * the accepted parameters are in points, so a change of unit between two openings keeps the real
 * size. The view writes each finished edit into the model through a pointer. On OK it commits the
 * focused field, asks the model for parameters, remembers the values and calls onOK; values that
 * make no shape end in onCancel instead.
 */
#include "app/dialogs/shape_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/dialogs/number_fields.h"
#include "app/fields/numeric_input.h"
#include "app/fields/numeric_field_editing.h"

namespace {

double paramOr(const VXMShapeParams& params, const char* key, double fallback) {
  auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

QString lengthText(double v) { return vxmLocaleNumberText(v, 3); }

}  // namespace

// A function-local static: one map shared by all models, created on first use and kept until the
// program ends. Keys are kinds, values are width and height in points.
std::map<std::string, std::pair<double, double>>& VXMShapeDialogModel::sizeMemory() {
  static std::map<std::string, std::pair<double, double>> memory;
  return memory;
}

std::map<std::string, VXMShapeParams>& VXMShapeDialogModel::paramMemory() {
  static std::map<std::string, VXMShapeParams> memory;
  return memory;
}

// Starts from the remembered values of this kind, or from defaults given in points, and divides
// lengths by the unit factor. With a unit of 72 points, the default width of 100 becomes about
// 1.389. Counts are not scaled.
VXMShapeDialogModel::VXMShapeDialogModel(const std::string& k, VXMSetupUnits u) : kind(k), units(u) {
  const double f = vxmPointsPerUnit(units);
  std::pair<double, double> size{100, 100};
  if (auto it = sizeMemory().find(kind); it != sizeMemory().end()) size = it->second;
  VXMShapeParams params;
  if (auto it = paramMemory().find(kind); it != paramMemory().end()) params = it->second;
  width = size.first / f;
  height = size.second / f;
  // A plain rectangle starts with square corners, other kinds with a radius of 10 points.
  corner = paramOr(params, "rx", kind == "rect" ? 0 : 10) / f;
  radius = paramOr(params, "r", 50) / f;
  radius2 = paramOr(params, "r2", 25) / f;
  sides = int64_t(paramOr(params, "sides", 6));
  points = int64_t(paramOr(params, "points", 5));
}

// Gives the parameters in points, holding only the keys this kind uses, or nothing when a required
// length is zero, negative, NaN or infinite.
std::optional<VXMShapeParams> VXMShapeDialogModel::accepted() const {
  const double f = vxmPointsPerUnit(units);
  if (kind == "polygon" || kind == "star") {
    // Written as a negated comparison so that NaN fails as well; the product is tested because
    // scaling could overflow to infinity.
    if (!(radius * f > 0) || !std::isfinite(radius * f)) return std::nullopt;
    // A count below 3 is raised here rather than refused: 2 sides give a triangle.
    if (kind == "polygon") return VXMShapeParams{{"r", radius * f}, {"sides", double(std::max<int64_t>(sides, 3))}};
    return VXMShapeParams{{"r", radius * f}, {"r2", radius2 * f}, {"points", double(std::max<int64_t>(points, 3))}};
  }
  if (!(width * f > 0) || !(height * f > 0) || !std::isfinite(width * f) || !std::isfinite(height * f))
    return std::nullopt;
  VXMShapeParams params{{"w", width * f}, {"h", height * f}};
  // A rounded rectangle carries rx even when it is 0, with negatives raised to 0; a plain one gets
  // the key only for a positive radius.
  if (kind == "roundedrect") params["rx"] = std::max(0.0, corner * f);
  if (kind == "rect" && corner > 0) params["rx"] = corner * f;
  return params;
}

void VXMShapeDialogModel::remember() const {
  const double f = vxmPointsPerUnit(units);
  // Polygons and stars show no width or height, so no size is stored for them.
  if (kind != "polygon" && kind != "star") sizeMemory()[kind] = {width * f, height * f};
  // Replaces the whole entry with all five values, including those this kind does not show. Counts
  // are stored as typed, without the minimum of 3 that accepted() applies.
  paramMemory()[kind] = {{"r", radius * f},
                         {"r2", radius2 * f},
                         {"sides", double(sides)},
                         {"points", double(points)},
                         {"rx", corner * f}};
}

VXMShapeDialogView::VXMShapeDialogView(std::string k, VXMSetupUnits units, QWidget* parent)
    : QWidget(parent), kind(std::move(k)), model(kind, units) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(14);
  auto* form = new QFormLayout;
  const QString unit = QString::fromStdString(vxmUnitShortName(units));
  auto addLength = [&](const QString& label, const char* name, double* value) {
    auto* edit = new QLineEdit(lengthText(*value), this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(80);
    VXMNumericFieldEditing::markNumeric(edit);
    // Reads the text as a length with an optional unit first, then as plain arithmetic. If neither
    // works, or the result in points is not finite, the old value stays. The text is rewritten
    // either way, so the field shows what the model holds.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, value] {
      const double f = vxmPointsPerUnit(model.units);
      std::optional<double> v = parseUnitLength(edit->text().toStdString(), vxmUnitShortName(model.units), *value);
      if (!v) v = evaluateArithmetic(edit->text().toStdString());
      if (v && std::isfinite(*v * f)) *value = *v;
      edit->setText(lengthText(*value));
    });
    vxmAddFieldRowWithUnit(form, label, edit, unit, this);
  };
  // A count: typed freely, or stepped from 3 to 100 by its stepper.
  auto addCount = [&](const QString& label, const char* name, int64_t* value) {
    auto* edit = new QLineEdit(QString::number(*value), this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(80);
    VXMNumericFieldEditing::markNumeric(edit);
    auto* stepper = new QSpinBox(this);
    stepper->setObjectName(QString::fromLatin1(name));
    stepper->setRange(3, 100);
    stepper->setFocusPolicy(Qt::NoFocus);
    stepper->setFixedWidth(18);
    // Set before valueChanged is connected, so a remembered count of 250 stays in the model
    // although the stepper stands at 100.
    stepper->setValue(int(std::clamp<int64_t>(*value, 3, 100)));
    connect(edit, &QLineEdit::editingFinished, this, [edit, stepper, value] {
      const std::optional<double> v = evaluateArithmetic(edit->text().toStdString());
      // The limit also rejects NaN and keeps the rounding well inside int64_t; a result of 3.5
      // becomes 4.
      if (v && std::fabs(*v) < 1e9) *value = int64_t(std::llround(*v));
      edit->setText(QString::number(*value));
      // Without the blocker, typing 250 would move the stepper to 100 and its signal would write
      // 100 over the typed count.
      const QSignalBlocker quiet(stepper);
      stepper->setValue(int(std::clamp<int64_t>(*value, 3, 100)));
    });
    // Stepping starts from the stepper's own clamped value: after 250 was typed, one step down
    // gives 99.
    connect(stepper, &QSpinBox::valueChanged, this, [edit, value](int v) {
      *value = v;
      edit->setText(QString::number(v));
    });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(edit);
    fieldRow->addWidget(stepper);
    form->addRow(label, fieldRow);
  };
  if (kind == "polygon") {
    addLength(tr("Radius:"), "radius", &model.radius);
    addCount(tr("Sides:"), "sides", &model.sides);
  } else if (kind == "star") {
    addLength(tr("Radius 1:"), "radius", &model.radius);
    addLength(tr("Radius 2:"), "radius2", &model.radius2);
    addCount(tr("Points:"), "points", &model.points);
  } else {
    addLength(tr("Width:"), "width", &model.width);
    addLength(tr("Height:"), "height", &model.height);
    if (kind == "rect") addLength(tr("Corner Radius:"), "corner", &model.corner);
    if (kind == "roundedrect") addLength(tr("Corner:"), "corner", &model.corner);
  }
  row->addLayout(form);
  setFixedWidth(kind == "rect" ? 380 : 340);
  auto* buttons = new QVBoxLayout;
  auto* okButton = new QPushButton(tr("OK"), this);
  auto* cancelButton = new QPushButton(tr("Cancel"), this);
  okButton->setObjectName("ok");
  cancelButton->setObjectName("cancel");
  for (QPushButton* b : {okButton, cancelButton}) {
    // Clicking a button therefore does not take focus from the field or finish its edit, which is
    // why ok() commits it by hand.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(86);
  }
  okButton->setDefault(true);
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  buttons->addStretch();
  row->addLayout(buttons);
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });
  // Return commits the field and presses OK; Escape is Cancel.
  auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(enter, &QShortcut::activated, this, [this] { ok(); });
  auto* enterPad = new QShortcut(QKeySequence(Qt::Key_Enter), this);
  connect(enterPad, &QShortcut::activated, this, [this] { ok(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (onCancel) onCancel();
  });
}

// The stepper shares its object name with the edit beside it; searching by QLineEdit type picks
// the edit. Null when this kind has no such field.
QLineEdit* VXMShapeDialogView::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

void VXMShapeDialogView::ok() {
  // Only a modified field is committed. Reparsing an untouched one would replace the model's value
  // with its rounded text, such as 1.389 for 1.38889.
  if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); edit && edit->isModified()) {
    Q_EMIT edit->editingFinished();
    edit->setModified(false);
  }
  const std::optional<VXMShapeParams> params = model.accepted();
  // Unusable values, such as a width of 0, close the request as a cancel, and nothing is
  // remembered.
  if (!params) {
    if (onCancel) onCancel();
    return;
  }
  // Remembered before the callback, so the model is not needed any more if onOK closes the view.
  model.remember();
  if (onOK) onOK(*params);
}
