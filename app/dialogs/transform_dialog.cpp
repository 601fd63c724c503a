#include "app/dialogs/transform_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "app/dialogs/numeric_input.h"
#include "app/fields/numeric_field_editing.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kScaleStrokesKey = "vxm_scale_strokes";

bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

QString numberText(double v) { return QString::number(v, 'g', 10); }

}  // namespace

VXMTransformParams VXMTransformParams::fromDictionary(const QVariantMap& d) {
  VXMTransformParams p;
  const QVariant kind = d.value("kind"), sx = d.value("sx"), sy = d.value("sy"), angle = d.value("angle"),
                 axis = d.value("axis");
  if (kind.typeId() == QMetaType::QString) p.kind = kind.toString().toStdString();
  if (isNumber(sx)) p.sx = sx.toDouble();
  p.sy = isNumber(sy) ? sy.toDouble() : p.sx;
  if (isNumber(angle)) p.angle = angle.toDouble();
  if (axis.typeId() == QMetaType::QString) p.axis = axis.toString().toStdString();
  return p;
}

VXMTransformPreviewDialog::VXMTransformPreviewDialog(std::string k, platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), kind(std::move(k)), defaults_(defaults) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* form = new QFormLayout;
  auto addField = [&](const QString& label, const char* name, double* value) {
    auto* edit = new QLineEdit(numberText(*value), this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(90);
    VXMNumericFieldEditing::markNumeric(edit);
    // Return (and leaving the field) commits it; Return never presses OK here.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, value] { commitField(edit, value); });
    form->addRow(label, edit);
  };
  auto addBox = [&](const QString& title, const char* name, bool on, std::function<void(bool)> changed) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    box->setFocusPolicy(Qt::NoFocus);
    connect(box, &QCheckBox::toggled, this, std::move(changed));
    form->addRow(QString(), box);
  };
  if (kind == "scale") {
    addField(tr("Horizontal (%):"), "sx", &sx);
    addField(tr("Vertical (%):"), "sy", &sy);
    addBox(tr("Uniform"), "uniform", uniform, [this](bool on) {
      uniform = on;
      if (on) sy = sx;
      refresh();
      sendPreview();
    });
    addBox(tr("Scale Strokes & Effects"), "scaleStrokes", scaleStrokes(), [this](bool on) {
      setScaleStrokes(on);
      if (onScaleStrokes) onScaleStrokes(on);
      sendPreview();
    });
  } else {
    addField(tr("Angle (°):"), "angle", &angle);
  }
  if (kind == "reflect" || kind == "shear") {
    auto* axisMenu = new QComboBox(this);
    axisMenu->setObjectName("axis");
    axisMenu->setFocusPolicy(Qt::NoFocus);
    axisMenu->addItem(tr("Vertical"), QStringLiteral("vertical"));
    axisMenu->addItem(tr("Horizontal"), QStringLiteral("horizontal"));
    connect(axisMenu, &QComboBox::currentIndexChanged, this, [this, axisMenu](int) {
      axis = axisMenu->currentData().toString().toStdString();
      sendPreview();
    });
    form->addRow(tr("Axis:"), axisMenu);
  }
  addBox(tr("Preview"), "preview", preview, [this](bool on) {
    preview = on;
    if (!onPreview) return;
    if (on)
      onPreview(parameters());
    else
      onPreview(std::nullopt);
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
    b->setAutoDefault(false);
  }
  row->addWidget(copy);
  row->addStretch();
  row->addWidget(cancel);
  row->addWidget(ok);
  column->addLayout(row);
  refresh();

  auto commitFocused = [this] {
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) Q_EMIT edit->editingFinished();
  };
  auto commit = [this, commitFocused](bool withCopy) {
    commitFocused();
    if (onCommit) onCommit(parameters(), withCopy);
  };
  connect(ok, &QPushButton::clicked, this, [commit] { commit(false); });
  connect(copy, &QPushButton::clicked, this, [commit] { commit(true); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    if (onCancel) onCancel();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    auto* edit = qobject_cast<QLineEdit*>(now);
    focusedField = edit && edit->parentWidget() == this ? edit->objectName().toStdString() : std::string();
  });
}

bool VXMTransformPreviewDialog::scaleStrokes() const { return defaults_.boolean(kScaleStrokesKey).value_or(true); }

void VXMTransformPreviewDialog::setScaleStrokes(bool on) { defaults_.set_boolean(kScaleStrokesKey, on); }

QVariantMap VXMTransformPreviewDialog::parameters() const {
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

void VXMTransformPreviewDialog::commitField(QLineEdit* edit, double* value) {
  const std::optional<double> v = evaluateArithmetic(edit->text().toStdString());
  const bool changed = v && *v != *value;
  if (v) *value = *v;
  if (uniform && value == &sx) sy = sx;
  if (uniform && value == &sy) sx = sy;
  refresh();
  if (changed) sendPreview();
}

void VXMTransformPreviewDialog::refresh() {
  const std::pair<const char*, double> values[] = {{"sx", sx}, {"sy", sy}, {"angle", angle}};
  for (const auto& [name, value] : values)
    if (QLineEdit* edit = field(name); edit && edit->text() != numberText(value)) edit->setText(numberText(value));
}

void VXMTransformPreviewDialog::sendPreview() {
  if (preview && onPreview) onPreview(parameters());
}
