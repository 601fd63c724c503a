/*
 * Puts a line edit, a suffix label and an optional pair of arrows in front of a NumberBoxModel,
 * which holds the text and the commit rules. Typing reaches the model through textEdited, focus
 * changes and special keys through eventFilter. After a commit, a step or a revert, showText
 * copies the model's text back into the field. A bound value changed elsewhere shows up once the
 * owner calls refreshFromModel.
 */
#include "app/fields/number_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controller/palette_manager.h"
#include "app/fields/numeric_field_editing.h"
#include "app/palettes/palette_window_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "app/toolbox/tool_glyphs.h"

namespace vxm::fields {

VXMNumberBox::VXMNumberBox(NumberBoxConfig config, Binding binding, bool shows_stepper, vxm::KDPrefUIObj* prefs,
                           QWidget* parent)
    : QWidget(parent) {
  // The display_unit hook keeps this raw pointer and reads it whenever a unit is needed, so a
  // holder passed in must outlive the box.
  vxm::KDPrefUIObj* holder = prefs ? prefs : &vxm::KDPrefUIObj::shared();
  NumberBoxModel::Hooks hooks;
  hooks.get = binding.get;
  hooks.set = binding.set;
  hooks.on_commit = binding.on_commit;
  hooks.on_relative_step = binding.on_relative_step;
  hooks.beep = [] { QApplication::beep(); };
  hooks.alert = [this](const std::string& title, const std::string& message) {
    Q_EMIT rejected(QString::fromStdString(title), QString::fromStdString(message));
  };
  hooks.display_unit = [holder] { return holder->settings().units; };
  // Unless the box starts out mixed, the model calls hooks.get while it is being constructed, so
  // the binding's getter must already work here.
  model_ = std::make_unique<NumberBoxModel>(std::move(config), std::move(hooks));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(5, 2, 5, 2);
  row->setSpacing(2);
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(11);
  field_->setFont(mono);
  field_->setFixedWidth(48);
  VXMNumericFieldEditing::markNumeric(field_);
  field_->installEventFilter(this);
  row->addWidget(field_);
  const std::string suffix = model_->unitSuffix();
  suffix_ = new QLabel(QString::fromStdString(suffix), this);
  suffix_->setVisible(!suffix.empty());
  row->addWidget(suffix_);
  if (shows_stepper) {
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setToolTip(tr("Increase"));
    up->setFixedSize(11, 8);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setToolTip(tr("Decrease"));
    down->setFixedSize(11, 8);
    connect(up, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
    stepper->addWidget(up);
    stepper->addWidget(down);
    row->addLayout(stepper);
  }
  // Return hands the keyboard back to the active document's canvas.
  connect(this, &VXMNumberBox::focusReturnRequested, this, [] {
    // If the shared manager is of another type, the cast gives null and the request does nothing.
    if (auto* manager = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&VXMPaletteManager::shared()))
      manager->focusActiveDocument();
  });
  // textEdited reports the user's edits but not setText, so showText does not feed its own text
  // back into the model.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setText(text.toStdString()); });
  connect(holder, &vxm::KDPrefUIObj::settingsChanged, this, [this] {
    // While the field has focus the model keeps the typed text, yet the suffix below still
    // changes; a bare number is then committed in the new unit.
    model_->displayUnitChanged();
    const std::string s = model_->unitSuffix();
    suffix_->setText(QString::fromStdString(s));
    suffix_->setVisible(!s.empty());
    showText();
  });
  showText();
}

VXMNumberBox::~VXMNumberBox() = default;

void VXMNumberBox::showText() {
  const QString text = QString::fromStdString(model_->text());
  // Setting equal text again would still move the cursor to the end and drop the undo history,
  // hence the comparison.
  if (field_->text() != text) field_->setText(text);
  if (!ax_identifier_.isEmpty()) setAccessibleDescription(text);
}

void VXMNumberBox::refreshFromModel() {
  model_->boundValueChanged();
  showText();
}

void VXMNumberBox::setMixed(bool mixed) {
  model_->setMixed(mixed);
  showText();
}

void VXMNumberBox::setAccessibility(const QString& identifier, const QString& label) {
  ax_identifier_ = identifier;
  vxm::toolbox::vxmA11yTag(*this, identifier, label, identifier.isEmpty() ? QString() : field_->text());
}

void VXMNumberBox::step(int direction) {
  // The clicked signal carries no modifiers, so they are asked of the application; the arrow keys
  // take them from their event.
  const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
  model_->step(direction, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
  showText();
}

bool VXMNumberBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      model_->focusIn();
      break;
    case QEvent::FocusOut:
      model_->focusOut();
      showText();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          // Submitting comes before clearFocus, whose FocusOut passes through this filter and
          // commits a second time. The model skips that repeat when the value still shows the same
          // text, except in a mixed plain box. The signal comes last, so the canvas takes the
          // focus after the field has let go.
          model_->submit();
          showText();
          field_->clearFocus();
          Q_EMIT focusReturnRequested();
          return true;
        case Qt::Key_Escape:
          // escape() must run before clearFocus: it sets the flag that makes the coming FocusOut
          // drop the typed text instead of committing it.
          model_->escape();
          showText();
          field_->clearFocus();
          return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
          const Qt::KeyboardModifiers mods = key->modifiers();
          model_->step(key->key() == Qt::Key_Up ? +1 : -1, mods.testFlag(Qt::ShiftModifier),
                       mods.testFlag(Qt::AltModifier));
          showText();
          return true;
        }
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vxm::fields
