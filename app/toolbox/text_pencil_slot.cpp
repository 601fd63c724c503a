/*
 * Builds the text pencil's options popup around one working copy, drafts_ with draft_start_, held
 * by the slot and not by the controls. openOptions refills the copy, buildOptions then makes
 * controls that start from it and write each edit straight back through references or lambdas, and
 * commit stores it. The references work because the copy is a member, so its address stays the
 * same from one opening to the next. The popup's stack keeps the options page at index 0, and
 * pickColour puts a colour picker above it and drops back to that index when done.
 */
#include "app/toolbox/text_pencil_slot.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/controller/font_families.h"
#include "app/fields/numeric_input.h"
#include "app/fields/numeric_field_editing.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/color_picker_view.h"
#include "app/icons/icon_lookup.h"
#include "app/toolbox/paint_colors.h"
#include "app/toolbox/tool_glyphs.h"
#include "app/toolbox/tool_slots.h"
#include "app/toolbox/variable_font_badge.h"
#include "app/window/panel_view_models.h"
#include "app/window/widget_parts.h"
#include "platform/qt/user_defaults.h"

namespace vxm::toolbox {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* caption(const QString& text, QWidget* parent) { return vxmQuietLabel(text, 10, parent); }

// A numeric field over a double: typed numbers and arithmetic change the value,
// other text leaves it.
QLineEdit* numberField(double& value, int decimals, int width, const QString& id, QWidget* parent) {
  // The field shows a rounded value but does not change the number behind it: a size of 12.6 with
  // 0 decimals reads "13" and stays 12.6 until someone types.
  auto* field = new QLineEdit(QString::number(value, 'f', decimals), parent);
  field->setObjectName(id);
  field->setFixedWidth(width);
  field->setAlignment(Qt::AlignRight);
  VXMNumericFieldEditing::markNumeric(field);
  // textEdited fires for typing only, not for setText(), so filling the field from code leaves the
  // value alone. The lambda keeps a reference, so the caller must pass a number that outlives the
  // field; here they are all members of the slot. While the text does not evaluate, the last
  // number that did stays in place.
  QObject::connect(field, &QLineEdit::textEdited, field, [&value](const QString& text) {
    if (std::optional<double> v = evaluateArithmetic(text.toStdString())) value = *v;
  });
  return field;
}

// A check box over a row of controls it enables, both added to `column`;
// `flag` follows the box.
QHBoxLayout* switchedRow(QVBoxLayout* column, QWidget* page, const QString& label, const QString& id, bool& flag,
                         int spacing) {
  auto* box = new QCheckBox(label, page);
  box->setObjectName(id);
  box->setChecked(flag);
  auto* group = new QWidget(page);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  // The box was checked before toggled is connected, so the first enabled state has to be set by
  // hand. Disabling the group disables all controls parented to it, which is why callers create
  // theirs on the returned row's parentWidget() and not on the page.
  group->setEnabled(flag);
  QObject::connect(box, &QCheckBox::toggled, group, [&flag, group](bool on) {
    flag = on;
    group->setEnabled(on);
  });
  column->addWidget(box);
  column->addWidget(group);
  return row;
}

}  // namespace

VXMTextPencilToolSlot::VXMTextPencilToolSlot(SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                                             QWidget* parent)
    : VXMPopoverToolCell(vxm_tool::tool_text_pencil, tool_vm, manager, cell, QStringLiteral("vxm.tool.textpencil"),
                         tr("Text Pencil"),
                         tr("Text Pencil — draw and the text follows the stroke (double-click for options)"), parent) {}

void VXMTextPencilToolSlot::loadDrafts() {
  // load() already gives the defaults for sizes and speeds not above 0, a start
  // of 0 for a negative one and normalised colours.
  drafts_ = VXMTextPencilPrefs::load(manager_.defaults());
  // The start position is edited as a double because numberField binds to one. drafts_.start is
  // not updated by typing; commit hands draft_start_ to write() separately.
  draft_start_ = double(drafts_.start);
  const std::vector<std::string> families = vxmSortedFontFamilies();
  // A stored family that is no longer installed is replaced here, before the combo box is built.
  // setCurrentText ignores a text missing from the list, so the box would otherwise show its first
  // entry while the draft still held the missing name.
  if (std::find(families.begin(), families.end(), drafts_.family) == families.end())
    drafts_.family = families.empty() ? std::string("Helvetica") : families.front();
}

void VXMTextPencilToolSlot::openOptions() {
  if (popover_) return;
  // The copy must be filled before buildOptions, since the controls take their starting values
  // from it and are not refreshed afterwards. Reloading on each opening also discards edits left
  // over from a cancelled one.
  loadDrafts();
  auto* popup = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup->setObjectName(QStringLiteral("vxm.textpencil.options"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(popup);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(popup);
  outer->addWidget(stack_);
  auto* options = new QWidget(stack_);
  buildOptions(options);
  // The options page has to be the first one added: pickColour returns to index 0 and looks for
  // the swatches in widget(0).
  stack_->addWidget(options);
  popover_ = popup;
  showOnTrailingEdge(this, popup);
}

void VXMTextPencilToolSlot::buildOptions(QWidget* page) {
  page->setFixedWidth(360 + 24);
  QVBoxLayout* column = popoverColumn(page, tr("Text Pencil Options"));

  column->addWidget(caption(tr("Text"), page));
  auto* text = new QPlainTextEdit(qs(drafts_.text), page);
  text->setObjectName(QStringLiteral("vxm.textpencil.text"));
  // Room for three lines of text plus 10 pixels: a line spacing of 16 gives a height of 58. Longer
  // phrases scroll.
  text->setFixedHeight(text->fontMetrics().lineSpacing() * 3 + 10);
  connect(text, &QPlainTextEdit::textChanged, this, [this, text] { drafts_.text = text->toPlainText().toStdString(); });
  column->addWidget(text);

  auto* font_row = new QHBoxLayout;
  font_row->setSpacing(8);
  auto* font = new QComboBox(page);
  font->setObjectName(QStringLiteral("vxm.textpencil.font"));
  font->setFixedWidth(210);
  // Each family tagged with its name, a variable one with the badge.
  for (const std::string& family : vxmSortedFontFamilies()) {
    if (VXMVariableFontBadge::familyIsVariable(family))
      font->addItem(VXMVariableFontBadge::picture(), qs(family));
    else
      font->addItem(qs(family));
  }
  font->setCurrentText(qs(drafts_.family));
  // Connected only after the list is filled and the draft's family selected. The first addItem
  // makes its entry current, and an earlier connection would have written that family over the
  // draft.
  connect(font, &QComboBox::currentTextChanged, this, [this](const QString& f) { drafts_.family = f.toStdString(); });
  font_row->addWidget(font);
  font_row->addWidget(numberField(drafts_.size, 0, 48, QStringLiteral("vxm.textpencil.size"), page));
  font_row->addWidget(caption(tr("pt"), page));
  column->addLayout(font_row);

  auto radios = [&](const QString& label, const QString& id, const QString& off, const QString& on, bool& value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, page));
    // Radio buttons with the same parent exclude each other by default. The two pairs share the
    // page, so each needs its own group, or choosing a spacing would clear the choice of advance.
    auto* group = new QButtonGroup(page);
    group->setObjectName(id);
    auto* a = new QRadioButton(off, page);
    auto* b = new QRadioButton(on, page);
    (value ? b : a)->setChecked(true);
    group->addButton(a, 0);
    group->addButton(b, 1);
    // A change of choice fires twice, once for the button going off and once for the one going on;
    // only the second counts. Clicking "Per word" sends id 0 unchecked, which is ignored, then id
    // 1 checked, which sets the flag to true. The captured reference names the caller's draft
    // field, so it stays valid after this helper returns.
    connect(group, &QButtonGroup::idToggled, this, [&value](int id, bool checked) {
      if (checked) value = id == 1;
    });
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch(1);
    column->addLayout(row);
  };
  radios(tr("Advance"), QStringLiteral("vxm.textpencil.advance"), tr("Per character"), tr("Per word"),
         drafts_.per_word);
  radios(tr("Spacing"), QStringLiteral("vxm.textpencil.spacing"), tr("Perfect (font metrics)"),
         tr("Natural (fit to stroke)"), drafts_.natural_spacing);

  auto* start_row = new QHBoxLayout;
  start_row->setSpacing(8);
  start_row->addWidget(caption(tr("Start at character"), page));
  start_row->addWidget(numberField(draft_start_, 0, 52, QStringLiteral("vxm.textpencil.start"), page));
  start_row->addStretch(1);
  column->addLayout(start_row);
  auto* auto_advance = new QCheckBox(tr("Continue on the next stroke"), page);
  auto_advance->setObjectName(QStringLiteral("vxm.textpencil.autoadvance"));
  auto_advance->setChecked(drafts_.auto_advance);
  connect(auto_advance, &QCheckBox::toggled, this, [this](bool on) { drafts_.auto_advance = on; });
  column->addWidget(auto_advance);

  auto* divider = new QFrame(page);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  QHBoxLayout* speed_row = switchedRow(column, page, tr("Size by speed"), QStringLiteral("vxm.textpencil.sizebyspeed"),
                                       drafts_.size_by_speed, 6);
  // The group made by switchedRow. Captions and fields are created on it so that they grey out
  // together with the check box.
  QWidget* speeds = speed_row->parentWidget();
  speed_row->addWidget(caption(tr("Slow ×"), speeds));
  speed_row->addWidget(numberField(drafts_.speed_min, 2, 52, QStringLiteral("vxm.textpencil.speedmin"), speeds));
  speed_row->addWidget(caption(tr("Fast ×"), speeds));
  speed_row->addWidget(numberField(drafts_.speed_max, 2, 52, QStringLiteral("vxm.textpencil.speedmax"), speeds));
  speed_row->addStretch(1);
  speed_row->addWidget(caption(tr("Base speed"), speeds));
  speed_row->addWidget(numberField(drafts_.speed_ref, 0, 56, QStringLiteral("vxm.textpencil.speedref"), speeds));
  speed_row->addWidget(caption(tr("px/s"), speeds));

  QHBoxLayout* well_row = switchedRow(column, page, tr("Color by speed"), QStringLiteral("vxm.textpencil.colorbyspeed"),
                                      drafts_.color_by_speed, 16);
  QWidget* wells = well_row->parentWidget();
  for (bool fast : {false, true}) {
    well_row->addWidget(caption(fast ? tr("Fast color") : tr("Slow color"), wells));
    auto* swatch = new QPushButton(wells);
    swatch->setObjectName(fast ? QStringLiteral("vxm.textpencil.fastcolor") : QStringLiteral("vxm.textpencil.slowcolor"));
    swatch->setFixedSize(38, 18);
    // Must follow setObjectName: showSwatch reads the object name back to use as the accessibility
    // identifier.
    showSwatch(swatch, fast);
    swatch->setToolTip(fast ? tr("Choose the fast color with the app's colour picker")
                            : tr("Choose the slow color with the app's colour picker"));
    connect(swatch, &QPushButton::clicked, this, [this, fast] { pickColour(fast); });
    well_row->addWidget(swatch);
  }
  well_row->addStretch(1);

  auto* buttons = new QHBoxLayout;
  auto* reset = new QPushButton(tr("Reset"), page);
  reset->setObjectName(QStringLiteral("vxm.textpencil.reset"));
  reset->setToolTip(tr("Start the phrase again from the start position"));
  reset->setAutoDefault(false);
  auto* cancel = new QPushButton(tr("Cancel"), page);
  cancel->setObjectName(QStringLiteral("vxm.textpencil.cancel"));
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(tr("OK"), page);
  ok->setObjectName(QStringLiteral("vxm.textpencil.ok"));
  ok->setDefault(true);
  connect(reset, &QPushButton::clicked, this, [this] { commit(true); });
  connect(ok, &QPushButton::clicked, this, [this] { commit(false); });
  // Cancel leaves the edited copy as it is and stores nothing; the next openOptions loads over it.
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (popover_) popover_->close();
  });
  buttons->addWidget(reset);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
}

// Swaps the options for a colour picker inside the same popup. Without a stack or a picker factory
// nothing happens, and if the factory returns no widget the options stay in view. The choice
// changes only the draft, so it still needs OK or Reset to be stored.
void VXMTextPencilToolSlot::pickColour(bool fast) {
  if (!stack_ || !colorPickerViewFactory()) return;
  const std::string& hex = fast ? drafts_.fast_color : drafts_.slow_color;
  // An empty or "none" draft would become the clear colour, so the picker starts from black for
  // those.
  const QColor initial = colorFromHex(hex.empty() || hex == "none" ? std::string_view("#000000") : hex);
  // The callbacks must exist before the picker they remove, so they share a pointer holder that is
  // filled once the factory returns. QPointer turns null if the picker is deleted first.
  // deleteLater is used because the callback may be running inside the picker's own signal
  // handler.
  auto weak = std::make_shared<QPointer<QWidget>>();
  auto back = [this, weak] {
    stack_->setCurrentIndex(0);
    if (*weak) (*weak)->deleteLater();
  };
  VXMColorPickerRequest request;
  request.title = (fast ? tr("Fast Color") : tr("Slow Color")).toStdString();
  // The name is "#rrggbb" without alpha and lower-case, so "#ff3b30" is passed on as "#FF3B30".
  request.initialHex = initial.name(QColor::HexRgb).toUpper().toStdString();
  request.onCancel = back;
  request.onOK = [this, fast, back](const std::string& chosen) {
    std::string& target = fast ? drafts_.fast_color : drafts_.slow_color;
    target = VXMTextPencilPrefs::normalizedHex(chosen, fast ? "#FF3B30" : "#000000");
    // The swatch is found by object name, so these two names must match the ones given in
    // buildOptions.
    if (QWidget* options = stack_->widget(0)) {
      const QString id = fast ? QStringLiteral("vxm.textpencil.fastcolor") : QStringLiteral("vxm.textpencil.slowcolor");
      if (auto* swatch = options->findChild<QPushButton*>(id)) showSwatch(swatch, fast);
    }
    back();
  };
  QWidget* picker = colorPickerViewFactory()(std::move(request), stack_);
  if (!picker) return;
  *weak = picker;
  picker->setObjectName(QStringLiteral("vxm.textpencil.colorpicker"));
  stack_->addWidget(picker);
  // Adding a page to a stack that already has one does not show it, so it is made current
  // explicitly.
  stack_->setCurrentWidget(picker);
}

void VXMTextPencilToolSlot::showSwatch(QPushButton* swatch, bool fast) {
  const std::string& hex = fast ? drafts_.fast_color : drafts_.slow_color;
  const QColor c = colorFromHex(hex);
  // "#FF3B30" gives rgba(255, 59, 48, 255). An empty or "none" draft has alpha 0, so only the
  // border shows.
  swatch->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border: 0.5px solid gray; border-radius: 3px;")
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue())
                            .arg(c.alpha()));
  vxmA11yTag(*swatch, swatch->objectName(), fast ? tr("Fast color") : tr("Slow color"), qs(hex));
}

// Stores first and publishes second, because applyTextPencilSettings is given only the reset flag
// and none of the values. With no active document the preferences are still saved and the tool is
// still chosen.
void VXMTextPencilToolSlot::commit(bool reset_cursor) {
  VXMTextPencilPrefs::write(drafts_, draft_start_, manager_.defaults());
  // Reads the numbers back so that the copy holds what load() accepts: sizes and speeds above 0
  // and a start that is not negative.
  const VXMTextPencilPrefs stored = VXMTextPencilPrefs::load(manager_.defaults());
  drafts_.speed_min = stored.speed_min;
  drafts_.speed_max = stored.speed_max;
  drafts_.speed_ref = stored.speed_ref;
  drafts_.size = stored.size;
  draft_start_ = double(stored.start);
  if (std::shared_ptr<VXMDocManager> doc = manager_.active_doc()) doc->applyTextPencilSettings(reset_cursor);
  if (popover_) popover_->close();
  chooseTool();
}

// The background goes first, as the symbol is drawn over it. The centre is taken from a QRectF
// because QRect::center() works in whole pixels: a 28 pixel cell has its centre at 14, where QRect
// would say 13.
void VXMTextPencilToolSlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintToolCellBackground(p, rect(), palette(), isChecked());
  // The signature symbol as a template in the primary colour, 15 points.
  vxm::icons::paint(p, QRectF(QRectF(rect()).center() - QPointF(7.5, 7.5), QSizeF(15, 15)), "signature", palette());
}

}  // namespace vxm::toolbox
