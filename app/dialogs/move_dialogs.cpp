/*
 * Builds two widgets whose number fields write straight into the doubles of a model the widget
 * holds, and hands the result out through callbacks. In the Move view a committed field recomputes
 * the other pair of values, redraws the fields and posts a preview to the engine. In the Transform
 * Each view a slider and a field share one double, and the model goes out when OK or Copy is
 * pressed. Both views commit pending typing before a button reads the model. Engine work is posted
 * to the main queue with a weak pointer, so an engine destroyed in the meantime just drops it.
 */
#include "app/dialogs/move_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/dialogs/number_fields.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"

namespace {

// Copy and OK share one callback and differ only in the flag it gets. The connections hold their
// own copies of both callbacks, so these may be temporaries at the call.
void buttonRow(QWidget* self, QVBoxLayout* column, const QString& okTitle, std::function<void(bool copy)> ok,
               std::function<void()> cancel) {
  auto* row = new QHBoxLayout;
  auto* copy = new QPushButton(QObject::tr("Copy"), self);
  copy->setObjectName("copy");
  row->addWidget(copy);
  row->addStretch();
  auto* cancelButton = new QPushButton(QObject::tr("Cancel"), self);
  cancelButton->setObjectName("cancel");
  auto* okButton = new QPushButton(okTitle, self);
  okButton->setObjectName("ok");
  okButton->setDefault(true);
  row->addWidget(cancelButton);
  row->addWidget(okButton);
  column->addLayout(row);
  // A click leaves the focus in the edited field, so no focus-out commit happens. The ok callbacks
  // must therefore commit the fields themselves.
  for (QPushButton* b : {copy, cancelButton, okButton}) b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(okButton, &QPushButton::clicked, self, [ok] { ok(false); });
  QObject::connect(copy, &QPushButton::clicked, self, [ok] { ok(true); });
  QObject::connect(cancelButton, &QPushButton::clicked, self, [cancel] { cancel(); });
  // A shortcut acts for the whole window by default, so Escape cancels whichever field has the
  // focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), self);
  QObject::connect(escape, &QShortcut::activated, self, [cancel] { cancel(); });
}

}  // namespace

void VXMMoveModel::derivePolar() {
  distance = std::hypot(horizontal, vertical);
  // Vertical grows downwards while angles grow counterclockwise, hence the minus: horizontal 3 and
  // vertical -4 give distance 5 and about 53.13°. The result lies within -180° to 180°; horizontal
  // -5 with vertical 0 gives -180°, because the negated zero is -0.0.
  angle = std::atan2(-vertical, horizontal) * 180 / std::numbers::pi;
}

// Distance 10 at 30° gives horizontal 8.66 and vertical -5. A negative distance moves the opposite
// way and stays negative in its field, since the polar pair is not derived again afterwards.
void VXMMoveModel::deriveCartesian() {
  const double radians = angle * std::numbers::pi / 180;
  horizontal = distance * std::cos(radians);
  vertical = -distance * std::sin(radians);
}

VXMMoveDialogView::VXMMoveDialogView(VXMMoveModel m, QWidget* parent, VXMSetupUnits u)
    : QWidget(parent), model(m), units(u) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  setFixedWidth(400);
  auto* position = new QGroupBox(tr("Position"), this);
  auto* form = new QFormLayout(position);
  column->addWidget(position);
  // Each derivation writes only the other pair, so the numbers the user typed are kept exactly.
  // The refresh sets text without committing, so the two lambdas cannot trigger each other.
  auto polar = [this] { model.derivePolar(), refresh(), updatePreview(); };
  auto cartesian = [this] { model.deriveCartesian(), refresh(), updatePreview(); };
  const QString unitName = QString::fromStdString(vxmUnitShortName(units));
  auto addField = [&](const QString& label, const char* name, double* value, const QString& unit,
                      std::function<void()> committed) {
    auto* edit = new VXMUnitTextField(value, unit, 3, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->onCommit = std::move(committed);
    vxmAddFieldRowWithUnit(form, label, edit, unit, this);
  };
  addField(tr("Horizontal:"), "horizontal", &model.horizontal, unitName, polar);
  addField(tr("Vertical:"), "vertical", &model.vertical, unitName, polar);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  form->addRow(divider);
  addField(tr("Distance:"), "distance", &model.distance, unitName, cartesian);
  // The degree sign is no length unit, so this field's text is read as plain arithmetic: "90/2"
  // gives 45, and "+10" is the angle 10, not a step from the current one.
  addField(tr("Angle:"), "angle", &model.angle, QStringLiteral("°"), cartesian);
  // Objects always, patterns never: shown, not choosable.
  auto* options = new QGroupBox(tr("Options"), this);
  auto* optionColumn = new QVBoxLayout(options);
  for (const auto& [title, on] : {std::pair{tr("Objects"), true}, std::pair{tr("Patterns"), false}}) {
    auto* box = new QCheckBox(title, options);
    box->setChecked(on);
    box->setEnabled(false);
    optionColumn->addWidget(box);
  }
  column->addWidget(options);
  auto* previewBox = new QCheckBox(tr("Preview"), this);
  previewBox->setObjectName("preview");
  // Toggling the box does not commit the field being typed in, so the preview shows the last
  // committed offset.
  previewBox->setFocusPolicy(Qt::NoFocus);
  connect(previewBox, &QCheckBox::toggled, this, [this](bool on) {
    preview = on;
    updatePreview();
  });
  column->addWidget(previewBox);
  buttonRow(
      this, column, tr("OK"),
      [this](bool copy) {
        // A commit here may post one more preview, so the clear has to be posted after it.
        commitPending();
        if (copy) return copyMove();
        clearPreview();
        // Reached for OK only, since Copy has returned through copyMove. The model is in display
        // units and is converted to points here.
        if (onOK) onOK(model.horizontal * pointsPerUnit(), model.vertical * pointsPerUnit(), false);
      },
      [this] {
        clearPreview();
        if (onCancel) onCancel();
      });
}

// A field with no user edit does nothing here. The results are ignored: refused text falls back to
// the field's last value and the button still acts.
void VXMMoveDialogView::commitPending() {
  for (VXMUnitTextField* edit : findChildren<VXMUnitTextField*>()) edit->commitPending();
}

void VXMMoveDialogView::updatePreview() {
  std::shared_ptr<VXMEditorEngine> e = engine ? engine() : nullptr;
  if (!e) return;
  // The queued work must not keep the engine alive, so the strong pointer ends with this call and
  // only the weak one is captured.
  std::weak_ptr<VXMEditorEngine> weak = e;
  // The offset and the Preview state are copied now, so the queued work never touches this view,
  // which may be gone by the time it runs.
  const double dx = model.horizontal * pointsPerUnit(), dy = model.vertical * pointsPerUnit();
  const bool on = preview;
  platform::MainQueue::shared().post([weak, dx, dy, on] {
    std::shared_ptr<VXMEditorEngine> target = weak.lock();
    if (!target) return;
    if (on)
      target->js_move_preview_a(dx, dy, {});
    else
      target->js_clear_preview_transform_a({});
  });
}

// Ignores the Preview state. Closing by a button can run it twice, once from the button and once
// from hideEvent; the second run only posts another clear.
void VXMMoveDialogView::clearPreview() {
  std::shared_ptr<VXMEditorEngine> e = engine ? engine() : nullptr;
  if (!e) return;
  std::weak_ptr<VXMEditorEngine> weak = e;
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMEditorEngine> target = weak.lock()) target->js_clear_preview_transform_a({});
  });
}

// With an engine the duplicate is made there directly and onOK stays silent; the owner hears
// onCancel instead. Without one, the copy is handed to the owner through onOK with the flag set.
void VXMMoveDialogView::copyMove() {
  const double dx = model.horizontal * pointsPerUnit(), dy = model.vertical * pointsPerUnit();
  std::shared_ptr<VXMEditorEngine> e = engine ? engine() : nullptr;
  if (!e) {
    if (onOK) onOK(dx, dy, true);
    return;
  }
  std::weak_ptr<VXMEditorEngine> weak = e;
  platform::MainQueue::shared().post([weak, dx, dy] {
    std::shared_ptr<VXMEditorEngine> target = weak.lock();
    if (!target) return;
    // The duplicate is sent from the reply to the clear, so it never overtakes it. The reply's
    // result is not looked at, and the engine is locked again because it may have gone while the
    // reply was pending.
    target->js_clear_preview_transform_a([weak, dx, dy](VXMResult<void>) {
      if (std::shared_ptr<VXMEditorEngine> again = weak.lock()) again->js_duplicate_selection_a(dx, dy, {});
    });
  });
  // The queued work holds only the weak engine and two numbers, so the owner may close this view
  // here.
  if (onCancel) onCancel();
}

void VXMMoveDialogView::hideEvent(QHideEvent* event) {
  clearPreview();
  QWidget::hideEvent(event);
}

// Null for a name no line edit carries, which includes the names of the box and the buttons.
QLineEdit* VXMMoveDialogView::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

// The field with the focus skips this, but if it caused the refresh, its own commit has already
// rewritten its text.
void VXMMoveDialogView::refresh() {
  for (VXMUnitTextField* edit : findChildren<VXMUnitTextField*>()) edit->valueChanged();
}

VXMTransformEachDialogView::VXMTransformEachDialogView(VXMTransformEachModel m, QWidget* parent)
    : QWidget(parent), model(m) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  setFixedWidth(380);
  auto addRow = [&](QFormLayout* form, const QString& label, const char* name, double* value, double low, double high,
                    const QString& sign, bool withSlider) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* edit = new VXMLocaleNumberField(value, low, high, 2, this);
    edit->setObjectName(QString::fromLatin1(name));
    if (withSlider) {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setObjectName(QString::fromLatin1(name));
      slider->setFocusPolicy(Qt::NoFocus);
      slider->setRange(int(low), int(high));
      // The slider holds whole numbers only: a value of 99.6 puts it at 100 while the model and
      // the field keep 99.6.
      slider->setValue(int(std::lround(*value)));
      // Typing 12.4 moves the slider to 12; 12.4 also rounds to 12, so the handler returns and the
      // fraction survives. Dragging on to 13 differs and overwrites the value with 13.
      connect(slider, &QSlider::valueChanged, this, [value, edit](int v) {
        // A field commit moving the slider leaves the typed fraction alone.
        if (std::lround(*value) == v) return;
        *value = v;
        edit->valueChanged();
      });
      edit->onCommit = [slider, value] { slider->setValue(int(std::lround(*value))); };
      row->addWidget(slider);
    }
    row->addWidget(edit);
    row->addWidget(new QLabel(sign, this));
    form->addRow(label, row);
  };
  auto group = [&](const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout(box);
    column->addWidget(box);
    return form;
  };
  QFormLayout* scale = group(tr("Scale"));
  addRow(scale, tr("Horizontal"), "scaleH", &model.scaleH, 0, 400, QStringLiteral("%"), true);
  addRow(scale, tr("Vertical"), "scaleV", &model.scaleV, 0, 400, QStringLiteral("%"), true);
  QFormLayout* move = group(tr("Move"));
  addRow(move, tr("Horizontal"), "moveH", &model.moveH, -500, 500, QStringLiteral("pt"), true);
  addRow(move, tr("Vertical"), "moveV", &model.moveV, -500, 500, QStringLiteral("pt"), true);
  QFormLayout* rotate = group(tr("Rotate"));
  // Without a slider the field gets no onCommit; a commit just writes the model.
  addRow(rotate, tr("Angle"), "angle", &model.angle, 0, 360, QStringLiteral("°"), false);
  auto* options = new QHBoxLayout;
  options->setSpacing(16);
  auto addBox = [&](const QString& title, const char* name, bool* flag) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setFocusPolicy(Qt::NoFocus);
    box->setChecked(*flag);
    // The flag is written at once, so the boxes need no commit step before the model is handed
    // out.
    connect(box, &QCheckBox::toggled, this, [flag](bool on) { *flag = on; });
    options->addWidget(box);
  };
  addBox(tr("Random"), "random", &model.random);
  addBox(tr("Preview"), "preview", &model.preview);
  options->addStretch();
  column->addLayout(options);
  buttonRow(
      this, column, tr("OK"),
      [this](bool copy) {
        // Reading pending text also clamps it: 450 typed in a scale row reaches onApply as 400.
        for (VXMLocaleNumberField* edit : findChildren<VXMLocaleNumberField*>()) edit->commitPending();
        if (onApply) onApply(model, copy);
      },
      [this] {
        if (onCancel) onCancel();
      });
}

QLineEdit* VXMTransformEachDialogView::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

// A slider and its field share one name; the type given to findChild tells them apart. The angle
// has no slider, so asking for it gives null.
QSlider* VXMTransformEachDialogView::slider(const char* name) const {
  return findChild<QSlider*>(QString::fromLatin1(name));
}
