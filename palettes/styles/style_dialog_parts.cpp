/*
 * Builds the widgets that style dialogs share: labels, colour chips, number fields, the based-on
 * picker, the footer and a pane that can be replaced while the dialog is open. The frame class
 * ties them together: rebuildPane() retires the old pane, has the subclass fill a new one through
 * buildPane(), then shows it. Number fields made on the way are recorded by key, and the frame's
 * event filter uses that key to commit a field when Return is pressed.
 */
#include "palettes/styles/style_dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "palettes/styles/style_values.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

QLabel* styleDialogCaption(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  paletteQuietText(l, 9);
  return l;
}

QLabel* styleDialogLabel(const QString& text, int width) {
  auto* l = new QLabel(text);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFixedWidth(width);
  return l;
}

QLabel* styleDialogHeading(const QString& text) {
  auto* heading = new QLabel(text);
  QFont f = heading->font();
  f.setPointSizeF(11);
  f.setWeight(QFont::Medium);
  heading->setFont(f);
  return heading;
}

QFrame* styleDialogDivider(bool vertical) {
  auto* f = new QFrame;
  f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

QPixmap styleDialogChip(const std::optional<std::string>& hex, int size) {
  // Twice the pixels for the same drawn size keeps the chip sharp on dense screens: a size of 12
  // gives 24 by 24 pixels.
  QPixmap pm = paletteClearPixmap(QSize(size, size) * 2, 2);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline is 0.5 wide and centred on this rectangle, so an inset of 0.25 puts its outer edge
  // exactly on the border. For size 12 it runs from 0.25 to 11.75.
  QRectF r(0.25, 0.25, size - 0.5, size - 0.5);
  if (hex) {
    // With no colour, or one that cannot be read, the painter keeps its default empty brush and
    // the chip is an outline alone.
    if (auto c = styleSwatchColor(*hex)) p.setBrush(QColor::fromRgbF(float(c->r), float(c->g), float(c->b)));
  }
  p.setPen(QPen(QColor(128, 128, 128, 128), 0.5));
  p.drawRoundedRect(r, 2, 2);
  return pm;
}

QLabel* styleDialogUnit(const QString& unit) {
  auto* u = new QLabel(unit);
  paletteQuietText(u, 11);
  return u;
}

QWidget* styleDialogBasedOnRow(const QString& caption, const QString& name, const std::vector<VXMStyleOption>& options,
                               const std::string& current, QObject* context,
                               std::function<void(const std::string&)> chosen, QComboBox** picker) {
  auto* based = new QWidget;
  auto* h = paletteRow({0, 0, 0, 0}, 8, based);
  h->addWidget(styleDialogLabel(caption, 80));
  auto* combo = new QComboBox;
  combo->setFixedWidth(260);
  combo->setAccessibleName(name);
  for (size_t i = 0; i < options.size(); ++i) {
    combo->addItem(QString::fromStdString(options[i].label), QString::fromStdString(options[i].value));
    // If no option matches, the combo box stays on its first entry; if several match, the last one
    // is shown.
    if (options[i].value == current) combo->setCurrentIndex(int(i));
  }
  // activated fires for a user's pick and not for setCurrentIndex(), so filling the list does not
  // call `chosen`. The connection ends when `context` is destroyed.
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), context,
                   [combo, chosen = std::move(chosen)](int index) {
                     chosen(combo->itemData(index).toString().toStdString());
                   });
  h->addWidget(combo);
  h->addStretch(1);
  if (picker) *picker = combo;
  return based;
}

QHBoxLayout* styleDialogRow(QWidget* row, const QString& label, int labelWidth) {
  auto* h = paletteRow({0, 0, 0, 0}, 8, row);
  h->addWidget(styleDialogLabel(label, labelWidth));
  return h;
}

QLineEdit* styleDialogNumberField(const QString& label, const std::string& key, const QString& text, int width,
                                  QObject* filter, std::function<void(const QString&)> edited) {
  auto* field = new QLineEdit(text);
  field->setFixedWidth(width);
  // This property marks the line edit as a number field for VXMStyleDialogFrame::eventFilter(),
  // which hands the key to commitFields().
  field->setProperty("vxmKey", QString::fromStdString(key));
  field->setAccessibleName(label);
  field->installEventFilter(filter);
  // textEdited reports typing but not setText(), so code can rewrite a field without calling
  // `edited` again.
  QObject::connect(field, &QLineEdit::textEdited, filter, std::move(edited));
  return field;
}

QVBoxLayout* styleDialogFreshPane(QWidget*& pane, QWidget* host, int spacing) {
  if (pane) {
    pane->hide();
    // Deleted later because a rebuild can be started by a signal from a control inside this very
    // pane. Hiding it first takes it off the screen and out of the layout's space at once.
    pane->deleteLater();
  }
  // The new pane is not in the host's layout yet; the caller fills the returned column and then
  // calls styleDialogShowPane().
  pane = new QWidget(host);
  auto* column = paletteColumn({0, 0, 0, 0}, spacing, pane);
  return column;
}

void styleDialogShowPane(QVBoxLayout* column, QWidget* pane, QWidget* host) {
  // Added after the content, so the stretch takes the spare height and the controls stay at the
  // top. The host needs a layout, which styleDialogPaneHost() gives it.
  column->addStretch(1);
  host->layout()->addWidget(pane);
  pane->show();
}

QWidget* styleDialogPaneHost(int width) {
  auto* host = new QWidget;
  host->setFixedWidth(width);
  host->setMinimumHeight(330);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  return host;
}

QHBoxLayout* styleDialogFooter(QDialog* dialog, bool checked, bool enabled, const QString& tip,
                               std::function<void(bool)> toggled, std::function<void()> confirm, QCheckBox*& apply,
                               QPushButton*& cancel, QPushButton*& ok) {
  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  apply = new QCheckBox(QObject::tr("Apply Style to Selection"));
  paletteFontPoints(apply, 11);
  // The starting state is set before the connection is made, so `toggled` hears about the user's
  // changes and not about this one.
  apply->setChecked(checked);
  apply->setEnabled(enabled);
  apply->setToolTip(tip);
  QObject::connect(apply, &QCheckBox::toggled, dialog, std::move(toggled));
  footer->addWidget(apply);
  footer->addStretch(1);
  cancel = new QPushButton(QObject::tr("Cancel"));
  // An auto-default button becomes the default while it has the focus; turning that off here keeps
  // Return from picking Cancel that way.
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  ok = new QPushButton(QObject::tr("OK"));
  ok->setDefault(true);
  // OK runs `confirm` and does not close the dialog by itself, so `confirm` decides whether to
  // accept.
  QObject::connect(ok, &QPushButton::clicked, dialog, std::move(confirm));
  footer->addWidget(cancel);
  footer->addWidget(ok);
  return footer;
}

VXMStyleDialogFrame::VXMStyleDialogFrame(QWidget* parent) : QDialog(parent) {
  // Customized hints with just the title leave out the close button; the dialog ends through its
  // own buttons or Escape.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
}

// Finds fields of the pane now shown; a key that belongs to another pane gives null.
QLineEdit* VXMStyleDialogFrame::numberField(const std::string& key) const {
  auto it = number_fields_.find(key);
  return it == number_fields_.end() ? nullptr : it->second;
}

void VXMStyleDialogFrame::rebuildPane() {
  // Cleared before the old pane is retired, since the map's pointers would dangle once its fields
  // are deleted. buildPane() fills it again through numberFieldRow().
  number_fields_.clear();
  QVBoxLayout* column = styleDialogFreshPane(pane_, pane_host_, generalShown() ? 10 : 8);
  buildPane(column);
  styleDialogShowPane(column, pane_, pane_host_);
}

QWidget* VXMStyleDialogFrame::numberFieldRow(const QString& label, const std::string& key, const QString& unit,
                                             int labelWidth, int fieldWidth, const QString& help, const QString& text,
                                             std::function<void(const QString&)> edited) {
  auto* row = new QWidget;
  QHBoxLayout* h = styleDialogRow(row, label, labelWidth);
  QLineEdit* field = styleDialogNumberField(label, key, text, fieldWidth, this, std::move(edited));
  // A key used twice in one pane keeps the later field, so keys need to be unique within a pane.
  number_fields_[key] = field;
  h->addWidget(field);
  h->addWidget(styleDialogUnit(unit));
  h->addStretch(1);
  if (!help.isEmpty()) row->setToolTip(help);
  return row;
}

// Sees a key press before the field does. Return or Enter in a number field commits its text and
// is swallowed; otherwise it would go on to the dialog and press the default OK button.
bool VXMStyleDialogFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (auto* field = qobject_cast<QLineEdit*>(watched); field && field->property("vxmKey").isValid()) {
        commitFields(field->property("vxmKey").toString().toStdString(), field->text().toStdString());
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The name field gets neither the key property nor the event filter, so Return in it is left to
// the dialog's default button.
void VXMStyleDialogFrame::addNameRow(QVBoxLayout* body, const std::string& name,
                                     std::function<void(const QString&)> edited) {
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(styleDialogLabel(tr("Style Name:"), 110));
  name_ = new QLineEdit(QString::fromStdString(name));
  name_->setFixedWidth(300);
  name_->setAccessibleName(tr("Style Name"));
  connect(name_, &QLineEdit::textEdited, this, std::move(edited));
  header->addWidget(name_);
  header->addStretch(1);
  body->addLayout(header);
}

}  // namespace vxm::palettes
