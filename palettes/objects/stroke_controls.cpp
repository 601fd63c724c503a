/*
 * Builds and paints the small controls of a stroke editor: a stepper field, a dash field and icon
 * toggles. The stepper field keeps its value logic in VXMStepperFieldModel: typing is copied into
 * the model, while steps, presets, commits and focus losses go through the model and are followed
 * by showText, which copies the resulting text, unit and preset titles back to the widgets. The
 * dash field and the toggles only report through callbacks. Colours are derived from the palette,
 * and both entry fields share one box painter.
 */
#include "palettes/objects/stroke_controls.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "app/fields/numeric_field_editing.h"
#include "app/icons/icon_lookup.h"
#include "app/settings/pref_ui_obj.h"
#include "platform/core/main_queue.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

// The text colour at 18 percent opacity contrasts with the background in light and dark schemes
// alike.
QColor strokeControlsSeparator(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.18f);
  return c;
}

QColor strokeControlsSecondary(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.55f);
  return c;
}

QWidget* strokeControlsLine(Qt::Orientation o, QWidget* parent) {
  auto* line = new QWidget(parent);
  // A plain QWidget leaves its background unpainted by default; filling it with the Window colour
  // is what draws the line.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, strokeControlsSeparator(parent->palette()));
  line->setPalette(pal);
  if (o == Qt::Horizontal)
    line->setFixedHeight(1);
  else
    line->setFixedWidth(1);
  return line;
}

QToolButton* strokeControlsArrow(const char* symbol, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  // The button takes no focus, so clicking it while the user types ends no editing period and
  // commits nothing before the step.
  b->setFocusPolicy(Qt::NoFocus);
  b->setIcon(vxm::icons::icon(symbol));
  b->setIconSize(QSize(7, 5));
  b->setToolTip(tip);
  b->setFixedSize(12, 9);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
  return b;
}

}  // namespace

void paintEntryBox(QPainter& p, const QRectF& box, const QPalette& palette) {
  // The save and restore pair hands the painter back with the caller's pen and hints.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Moving the edge in by half a pixel puts the one-pixel outline on whole pixels instead of
  // straddling two.
  path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillPath(path, palette.color(QPalette::Base));
  p.setPen(QPen(strokeControlsSeparator(palette), 1));
  p.drawPath(path);
  p.restore();
}

// ---- stepper combo field --------------------------------------------------------------------------

VXMStepperComboField::VXMStepperComboField(VXMStepperFieldConfig config, Binding binding, double fieldWidth,
                                           vxm::KDPrefUIObj* prefs, QWidget* parent)
    : QWidget(parent) {
  // The hook below keeps this raw pointer, so the settings object must outlive the field.
  vxm::KDPrefUIObj* holder = prefs ? prefs : &vxm::KDPrefUIObj::shared();
  VXMStepperFieldModel::Hooks hooks;
  hooks.get = binding.get;
  hooks.set = binding.set;
  hooks.onCommit = binding.onCommit;
  hooks.displayUnit = [holder] { return holder->settings().units; };
  // The model comes before the widgets because the handlers and showText below all go through it.
  model_ = std::make_unique<VXMStepperFieldModel>(std::move(config), std::move(hooks));

  setFixedHeight(20);
  auto* row = paletteRow({1, 1, 1, 1}, 0, this);
  auto* arrows = paletteColumn({0, 0, 0, 0}, 0);
  up_ = strokeControlsArrow("arrowtriangle.up.fill", tr("Increase"), this);
  down_ = strokeControlsArrow("arrowtriangle.down.fill", tr("Decrease"), this);
  arrows->addWidget(up_);
  arrows->addWidget(strokeControlsLine(Qt::Horizontal, this));
  arrows->addWidget(down_);
  row->addLayout(arrows);
  row->addWidget(strokeControlsLine(Qt::Vertical, this));
  auto* text = paletteRow({4, 0, 4, 0}, 2);
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  // Turns off the macOS focus ring; the box drawn in paintEvent is the field's only frame.
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(11);
  field_->setFont(mono);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  VXMNumericFieldEditing::markNumeric(field_);
  // The filter sees the line edit's focus and key events before the line edit does.
  field_->installEventFilter(this);
  text->addWidget(field_, 1);
  unit_ = new QLabel(this);
  paletteFontPoints(unit_, 9);
  QPalette secondary = unit_->palette();
  secondary.setColor(QPalette::WindowText, strokeControlsSecondary(palette()));
  unit_->setPalette(secondary);
  text->addWidget(unit_);
  auto* textBox = new QWidget(this);
  textBox->setLayout(text);
  // The width passed in covers the text and the unit label; 8 adds the side margins of 4 each.
  textBox->setFixedWidth(int(fieldWidth) + 8);
  row->addWidget(textBox);
  presets_line_ = strokeControlsLine(Qt::Vertical, this);
  row->addWidget(presets_line_);
  presets_ = new QToolButton(this);
  presets_->setAutoRaise(true);
  presets_->setFocusPolicy(Qt::NoFocus);
  presets_->setPopupMode(QToolButton::InstantPopup);
  presets_->setIcon(vxm::icons::icon("arrowtriangle.down.fill"));
  presets_->setIconSize(QSize(7, 6));
  presets_->setFixedSize(14, 18);
  presets_->setToolTip(tr("Presets"));
  presets_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; padding: 0; } QToolButton::menu-indicator { image: none; }"));
  presets_->setMenu(new QMenu(presets_));
  row->addWidget(presets_);

  // The clicked signal carries no modifier keys, so they are read from the application as the
  // click is handled.
  connect(up_, &QToolButton::clicked, this, [this] { step(+1, QApplication::keyboardModifiers()); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1, QApplication::keyboardModifiers()); });
  // textEdited fires for the user's typing but not for setText, so showText can write the field
  // without feeding its text back into the model.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setText(t.toStdString()); });
  connect(holder, &vxm::KDPrefUIObj::settingsChanged, this, [this] {
    model_->valueChanged();
    showText();
  });
  // The model starts with an empty text, so it is formatted once before showText copies it.
  model_->refreshText();
  rebuildPresets();
  showText();
}

VXMStepperComboField::~VXMStepperComboField() = default;

void VXMStepperComboField::setConfig(VXMStepperFieldConfig config) {
  // Compared before the new configuration is moved into the model. The menu is rebuilt only for a
  // different list; otherwise showText just retitles its items.
  const bool presetsChanged = config.presets != model_->config().presets;
  model_->setConfig(std::move(config));
  if (presetsChanged) rebuildPresets();
  showText();
}

void VXMStepperComboField::valueChanged() {
  model_->valueChanged();
  showText();
}

void VXMStepperComboField::showText() {
  const QString t = QString::fromStdString(model_->text());
  // QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so an
  // equal text is left alone.
  if (field_->text() != t) field_->setText(t);
  const QString label = QString::fromStdString(model_->unitLabel());
  unit_->setText(label);
  unit_->setVisible(!label.isEmpty());
  // The presets' titles carry the unit: a change of display unit retitles them.
  QMenu* menu = presets_->menu();
  const std::vector<std::string> titles = model_->presetTitles();
  const QList<QAction*> items = menu->actions();
  // Items and titles match by index, since rebuildPresets adds one item for each title in order.
  for (int i = 0; i < items.size() && i < int(titles.size()); ++i)
    items[i]->setText(QString::fromStdString(titles[size_t(i)]));
  setAccessibleDescription(t);
}

void VXMStepperComboField::rebuildPresets() {
  QMenu* menu = presets_->menu();
  // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
  // rebuilds do not pile up handlers.
  menu->clear();
  const std::vector<std::string> titles = model_->presetTitles();
  for (size_t i = 0; i < titles.size(); ++i)
    connect(menu->addAction(QString::fromStdString(titles[i])), &QAction::triggered, this, [this, i] {
      // The index is captured rather than the value: applyPreset looks it up in the list of the
      // moment and ignores one past the end.
      model_->applyPreset(i);
      showText();
    });
  // Without presets both the button and the line beside it disappear.
  presets_->setVisible(!titles.empty());
  presets_line_->setVisible(!titles.empty());
}

void VXMStepperComboField::step(int direction, Qt::KeyboardModifiers mods) {
  model_->step(direction, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
  showText();
}

bool VXMStepperComboField::eventFilter(QObject* watched, QEvent* event) {
  // Only the line edit's events are examined. Returning true swallows an event; leaving the switch
  // passes it on, as the focus events must be for the line edit to show its cursor and selection
  // properly.
  if (watched != field_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      model_->focusIn();
      break;
    case QEvent::FocusOut:
      // Tab, a click into another field and the Escape branch below all end here. The model either
      // commits or, after a revert, only clears its flag.
      model_->focusOut();
      showText();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
          model_->commitText();
          showText();
          // Ready for the next value: the field keeps the keyboard with its
          // text selected. The commit rewrote the text, which the editing
          // records as the user's own caret; this select-all is counted so
          // that the caret is not given back over it.
          QPointer<QLineEdit> field = field_;
          // The block runs later, when the field may already be gone; the QPointer copy turns null
          // in that case.
          platform::MainQueue::shared().post([field] {
            if (!field) return;
            if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
            ++VXMNumericFieldEditing::selectCount();
            field->selectAll();
          });
          // Return stops here, so the line edit emits no returnPressed and a surrounding dialog
          // does not take it for its default button.
          return true;
        }
        case Qt::Key_Escape:
          // The revert must come before clearFocus: losing focus runs focusOut, which would commit
          // the text if the flag were not yet set.
          model_->revert();
          showText();
          field_->clearFocus();
          return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
          // The key event's own modifiers are used, so they match the moment the key was pressed.
          step(key->key() == Qt::Key_Up ? +1 : -1, key->modifiers());
          return true;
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

void VXMStepperComboField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintEntryBox(p, QRectF(rect()), palette());
}

// ---- dash field ---------------------------------------------------------------------------------------

VXMDashField::VXMDashField(std::function<void(const std::string&)> onEdit, std::function<void()> onCommit,
                           QWidget* parent)
    : QLineEdit(parent), on_commit_(std::move(onCommit)) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(10);
  setFont(mono);
  setFixedWidth(28);
  setTextMargins(0, 2, 0, 2);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  VXMNumericFieldEditing::markNumeric(this);
  // The edit callback lives in the lambda alone, while the commit callback is a member because
  // focusOutEvent needs it too.
  connect(this, &QLineEdit::textEdited, this, [onEdit = std::move(onEdit)](const QString& t) {
    if (onEdit) onEdit(t.toStdString());
  });
  // Return commits and keeps the focus, and leaving the field later commits again, so the callback
  // has to accept repeated calls for one edit.
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (on_commit_) on_commit_();
  });
}

void VXMDashField::focusOutEvent(QFocusEvent* event) {
  // The line edit finishes its own focus handling before the callback runs.
  QLineEdit::focusOutEvent(event);
  if (on_commit_) on_commit_();
}

void VXMDashField::paintEvent(QPaintEvent* event) {
  {
    // The inner scope ends this painter before the base class opens its own; a widget can have
    // only one active painter at a time.
    QPainter p(this);
    paintEntryBox(p, QRectF(rect()), palette());
  }
  QLineEdit::paintEvent(event);
}

// ---- stroke icons ---------------------------------------------------------------------------------------

void paintStrokeIcon(QPainter& p, const QRectF& box, VXMStrokeIcon icon, const QPalette& palette) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The clip lets shapes start or end outside the box, such as the bar from -2 or the corner
  // running 6 past the edges, so their far ends stay out of sight.
  p.setClipRect(box);
  p.translate(box.topLeft());
  const double w = box.width(), h = box.height();
  const QColor primary = palette.color(QPalette::WindowText);
  const QColor secondary = strokeControlsSecondary(palette);
  switch (icon) {
    case VXMStrokeIcon::capButt:
    case VXMStrokeIcon::capRound:
    case VXMStrokeIcon::capSquare: {
      const Qt::PenCapStyle cap = icon == VXMStrokeIcon::capRound    ? Qt::RoundCap
                                  : icon == VXMStrokeIcon::capSquare ? Qt::SquareCap
                                                                     : Qt::FlatCap;
      QPen bar(secondary, 8, Qt::SolidLine, cap, Qt::MiterJoin);
      bar.setMiterLimit(10);
      p.setPen(bar);
      // In a box 20 wide the bar's path ends at 11. A flat cap stops there, while round and square
      // caps reach 4 further, half the pen width, to 15.
      p.drawLine(QPointF(-2, h / 2), QPointF(0.55 * w, h / 2));
      // The thin line marks where the path really ends, so the overhang of the cap can be seen
      // against it.
      p.setPen(QPen(primary, 1, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(0.55 * w, 1), QPointF(0.55 * w, h - 1));
      break;
    }
    case VXMStrokeIcon::joinMiter:
    case VXMStrokeIcon::joinRound:
    case VXMStrokeIcon::joinBevel: {
      const Qt::PenJoinStyle join = icon == VXMStrokeIcon::joinRound   ? Qt::RoundJoin
                                    : icon == VXMStrokeIcon::joinBevel ? Qt::BevelJoin
                                                                       : Qt::MiterJoin;
      QPen pen(secondary, 7, Qt::SolidLine, Qt::FlatCap, join);
      // A right-angled miter extends far less than 10 pen widths, so the corner stays sharp and is
      // not cut to a bevel.
      pen.setMiterLimit(10);
      p.setPen(pen);
      QPainterPath corner;
      corner.moveTo(7, h + 6);
      corner.lineTo(7, 7);
      corner.lineTo(w + 6, 7);
      p.drawPath(corner);
      break;
    }
    default: {
      auto inset = [&](double d) {
        // A box narrower than twice the inset gives an empty rectangle, not one of negative size.
        return QRectF(d, d, std::max(0.0, w - 2 * d), std::max(0.0, h - 2 * d));
      };
      // The pen is 4 wide and centred on its rectangle, so an inset of 6 covers 4 to 8, an inset
      // of 2 covers 0 to 4, and the remaining case covers 2 to 6. The thin outline stays at 4
      // throughout, which places the band inside, outside or across it.
      const double band = icon == VXMStrokeIcon::alignInside ? 6 : icon == VXMStrokeIcon::alignOutside ? 2 : 4;
      QColor bandColour = secondary;
      // Scales the opacity the colour already has: 0.55 times 0.55 is about 0.3.
      bandColour.setAlphaF(bandColour.alphaF() * 0.55f);
      p.setPen(QPen(bandColour, 4));
      p.drawRect(inset(band));
      p.setPen(QPen(primary, 1));
      p.drawRect(inset(4));
      break;
    }
  }
  p.restore();
}

VXMStrokeIconToggle::VXMStrokeIconToggle(VXMStrokeIcon icon, const QString& help, std::function<void()> action,
                                         QWidget* parent)
    : QToolButton(parent), icon_(icon) {
  setToolTip(help);
  setAccessibleName(help);
  setFixedSize(24, 20);
  setFocusPolicy(Qt::NoFocus);
  // A click only runs the callback. The highlight changes when the owner calls setSelected, so the
  // button shows the owner's state and not its own guess.
  connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

void VXMStrokeIconToggle::setSelected(bool selected) {
  // An unchanged state returns early, so the owner can call this on each refresh without causing a
  // repaint.
  if (selected == selected_) return;
  selected_ = selected;
  setAccessibleDescription(selected ? QStringLiteral("on") : QStringLiteral("off"));
  update();
}

void VXMStrokeIconToggle::paintEvent(QPaintEvent*) {
  // The base class is not called, so the style's own frame and its hover and pressed looks do not
  // appear.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 3, 3);
  QColor accent = palette().color(QPalette::Highlight);
  if (selected_) {
    QColor fill = accent;
    fill.setAlphaF(0.3f);
    p.fillPath(path, fill);
  } else {
    p.fillPath(path, palette().color(QPalette::Button));
  }
  p.setPen(QPen(selected_ ? accent : strokeControlsSeparator(palette()), 1));
  p.drawPath(path);
  // Set after the frame is drawn, so a disabled button fades its icon but keeps its outline.
  if (!isEnabled()) p.setOpacity(0.4);
  // Centres a 20 by 16 icon: in the 24 by 20 button it starts at 2, 2.
  paintStrokeIcon(p, QRectF((width() - 20) / 2.0, (height() - 16) / 2.0, 20, 16), icon_, palette());
}

}  // namespace vxm::palettes
