/*
 * Shows the controls that one kind of transform needs and reports their values as a dictionary
 * while the user edits. Changes to the numbers, the axis, Uniform or the preview box go through
 * refreshPreview(), which sends the parameters, or an empty optional to withdraw the preview. OK
 * and Copy hand over the same parameters and differ in the flag. Copy and Cancel withdraw the
 * preview before their own callback, OK does not, and hiding the widget withdraws it in every
 * case.
 */
#include "app/dialogs/transform_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "app/controller/variant_numbers.h"
#include "app/dialogs/number_fields.h"
#include "app/fields/numeric_field_editing.h"
#include "platform/qt/user_defaults.h"

namespace {

// The name the choice is stored under; with another name a saved choice is no longer found and the
// setting reads as on.
constexpr const char* kScaleStrokesKey = "vxm_scale_strokes";

}  // namespace

// An entry that is absent or of the wrong type leaves that member's default in place.
VXMTransformParams VXMTransformParams::fromDictionary(const QVariantMap& d) {
  VXMTransformParams p;
  const QVariant kind = d.value("kind"), sx = d.value("sx"), sy = d.value("sy"), angle = d.value("angle"),
                 axis = d.value("axis");
  if (kind.typeId() == QMetaType::QString) p.kind = kind.toString().toStdString();
  if (vxmVariantIsNumber(sx)) p.sx = sx.toDouble();
  // Relies on sx having been read just above: a dictionary with sx 150 and no sy scales both ways
  // by 150.
  p.sy = vxmVariantIsNumber(sy) ? sy.toDouble() : p.sx;
  if (vxmVariantIsNumber(angle)) p.angle = angle.toDouble();
  if (axis.typeId() == QMetaType::QString) p.axis = axis.toString().toStdString();
  return p;
}

VXMTransformPreviewDialog::VXMTransformPreviewDialog(std::string k, platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), kind(std::move(k)), defaults_(defaults) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* form = new QFormLayout;
  auto addField = [&](const QString& label, const char* name, double* value, const QString& sign) {
    auto* edit = new VXMTransformNumField(value, this);
    edit->setObjectName(QString::fromLatin1(name));
    // Return refreshes the preview, then presses OK (the default button).
    edit->onCommit = [this] { refreshPreview(); };
    auto* row = new QHBoxLayout;
    // The Uniform handler finds the vertical row by this name, "syRow".
    row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    row->addWidget(edit);
    row->addWidget(new QLabel(sign, this));
    form->addRow(label, row);
    return row;
  };
  auto addBox = [&](const QString& title, const char* name, bool on, std::function<void(bool)> changed) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    // Set before the signal is connected, so building the form runs no handler.
    box->setChecked(on);
    // A click on the box leaves the keyboard focus in the number field.
    box->setFocusPolicy(Qt::NoFocus);
    connect(box, &QCheckBox::toggled, this, std::move(changed));
    form->addRow(QString(), box);
  };
  if (kind == "scale") {
    // The row is looked up when the box is clicked, since it is created only after this box.
    addBox(tr("Uniform"), "uniform", uniform, [this, form](bool on) {
      uniform = on;
      form->setRowVisible(findChild<QHBoxLayout*>("syRow"), !on);
      refreshPreview();
    });
    addField(tr("Horizontal:"), "sx", &sx, QStringLiteral("%"));
    form->setRowVisible(addField(tr("Vertical:"), "sy", &sy, QStringLiteral("%")), !uniform);
    // This choice is not part of parameters(): it is stored at once, even if the dialog is then
    // cancelled, and reported through its own callback.
    addBox(tr("Scale Strokes & Effects"), "scaleStrokes", scaleStrokes(), [this](bool on) {
      setScaleStrokes(on);
      if (onScaleStrokes) onScaleStrokes(on);
    });
  } else {
    if (kind != "reflect") addField(tr("Angle:"), "angle", &angle, QStringLiteral("°"));
  }
  if (kind == "reflect" || kind == "shear") {
    // The axis as a radio group: reflect lists the vertical axis first; shear
    // lists Horizontal first, yet starts on vertical too.
    const bool reflect = kind == "reflect";
    const std::pair<QString, const char*> choices[] = {
        {reflect ? tr("Vertical axis (flip horizontally)") : tr("Horizontal"), reflect ? "vertical" : "horizontal"},
        {reflect ? tr("Horizontal axis (flip vertically)") : tr("Vertical"), reflect ? "horizontal" : "vertical"}};
    auto* group = new QButtonGroup(this);
    auto* column = new QVBoxLayout;
    for (const auto& [title, value] : choices) {
      auto* radio = new QRadioButton(title, this);
      radio->setObjectName(QStringLiteral("axis-") + QString::fromLatin1(value));
      radio->setFocusPolicy(Qt::NoFocus);
      radio->setChecked(axis == value);
      group->addButton(radio);
      column->addWidget(radio);
      connect(radio, &QRadioButton::toggled, this, [this, v = std::string(value)](bool on) {
        // A switch toggles two radios, one off and one on; ignoring the first gives one preview
        // per switch.
        if (!on) return;
        axis = v;
        refreshPreview();
      });
    }
    form->addRow(tr("Axis:"), column);
  }
  addBox(tr("Preview"), "preview", preview, [this](bool on) {
    preview = on;
    refreshPreview();
  });
  column->addLayout(form);

  auto* row = new QHBoxLayout;
  auto* copy = new QPushButton(tr("Copy"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* ok = new QPushButton(tr("OK"), this);
  copy->setObjectName("copy");
  cancel->setObjectName("cancel");
  ok->setObjectName("ok");
  for (QPushButton* b : {copy, cancel, ok}) {
    b->setFocusPolicy(Qt::NoFocus);
    // Keeps Return for OK, the only button made default.
    b->setAutoDefault(false);
  }
  ok->setDefault(true);
  row->addWidget(copy);
  row->addStretch();
  row->addWidget(cancel);
  row->addWidget(ok);
  column->addLayout(row);

  // A typed number is already the value (the fields take every keystroke).
  connect(ok, &QPushButton::clicked, this, [this] {
    if (onCommit) onCommit(parameters(), false);
  });
  connect(copy, &QPushButton::clicked, this, [this] {
    // The preview has to go first, so that the copy is not requested while the trial is still
    // showing.
    if (onPreview) onPreview(std::nullopt);
    if (onCommit) onCommit(parameters(), true);
  });
  auto cancelled = [this] {
    if (onPreview) onPreview(std::nullopt);
    if (onCancel) onCancel();
  };
  connect(cancel, &QPushButton::clicked, this, cancelled);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, cancelled);
  // Tracks the name of the focused line edit, and clears it when focus goes to anything that is
  // not a line edit directly in this dialog.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    auto* edit = qobject_cast<QLineEdit*>(now);
    focusedField = edit && edit->parentWidget() == this ? edit->objectName().toStdString() : std::string();
  });
}

// Reads as on until a choice has been stored.
bool VXMTransformPreviewDialog::scaleStrokes() const { return defaults_.boolean(kScaleStrokesKey).value_or(true); }

void VXMTransformPreviewDialog::setScaleStrokes(bool on) { defaults_.set_boolean(kScaleStrokesKey, on); }

QVariantMap VXMTransformPreviewDialog::parameters() const {
  // While Uniform is on, sy goes out as sx but the member keeps its own number: 50 and 80 are sent
  // as 50 and 50, and 80 counts again once Uniform is off.
  return {{"kind", QString::fromStdString(kind)},
          {"sx", sx},
          {"sy", uniform ? sx : sy},
          {"angle", angle},
          {"axis", QString::fromStdString(axis)}};
}

QLineEdit* VXMTransformPreviewDialog::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

QCheckBox* VXMTransformPreviewDialog::box(const char* name) const {
  return findChild<QCheckBox*>(QString::fromLatin1(name));
}

void VXMTransformPreviewDialog::refreshPreview() {
  if (!onPreview) return;
  // With the preview box off, each change sends the empty optional again, so the receiver must
  // accept it when nothing is showing.
  if (preview)
    onPreview(parameters());
  else
    onPreview(std::nullopt);
}

// Covers a dialog that goes away without one of its buttons. After OK it comes as a further
// withdrawal.
void VXMTransformPreviewDialog::hideEvent(QHideEvent* event) {
  if (onPreview) onPreview(std::nullopt);
  QWidget::hideEvent(event);
}
