/*
 * Builds the picker's widgets over a model and keeps them in step with it. Control runs in a
 * circle: a pick, a click or a typed value calls the model, the model calls changed, and refresh
 * writes its state back into the widgets, so they need not know of one another. The view owns the
 * model, while the callbacks it installs there hold the view through a QPointer and are cleared in
 * the destructor. The value rows are tied together by index, so their creation, their commit
 * switch and the array in refresh must agree. The tab switch and the swatches page exist only when
 * there are swatches to pick.
 */
#include "palettes/colour/colour_picker_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "palettes/colour/picker_controls.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/swatches/swatch_chip.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

QColor colourPickerViewColour(const VXMColorValue& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b)); }

// Taken from the text colour at a quarter of its opacity, so it follows light and dark palettes.
QColor colourPickerViewSeparator(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.25f);
  return c;
}

// The new colour over the current one, framed together.
class ColourPickerViewNewCurrent : public QWidget {
 public:
  // Keeps no colours of its own but reads the model at each paint, so an update() from refresh is
  // enough to show a new colour.
  explicit ColourPickerViewNewCurrent(VXMColorPickerModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(56, 60);
    setToolTip(QObject::tr("new (top) / current (bottom)"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRectF(0, 0, 56, 30), colourPickerViewColour(model_.currentRGB()));
    p.fillRect(QRectF(0, 30, 56, 30), colourPickerViewColour(model_.initial()));
    // The outline's pixels as four one-pixel rectangles: stroked, its rows
    // would go to the raster engine's threads, which cost more than the fill.
    const QColor outline = colourPickerViewSeparator(palette());
    // The top and bottom rows include the corners and the side columns cover only rows 1 to 58. No
    // pixel is painted twice, which would show in a translucent colour: two coats at 25 percent
    // make about 44.
    p.fillRect(QRect(0, 0, 56, 1), outline);
    p.fillRect(QRect(0, 59, 56, 1), outline);
    p.fillRect(QRect(0, 1, 1, 58), outline);
    p.fillRect(QRect(55, 1, 1, 58), outline);
  }

 private:
  VXMColorPickerModel& model_;
};

// One swatch of the swatches tab: its chip, outlined in the accent colour
// while the swatch has the current colour.
class ColourPickerViewSwatchCell : public QAbstractButton {
 public:
  ColourPickerViewSwatchCell(const VXMSwatch& swatch, QWidget* parent) : QAbstractButton(parent) {
    look_.hex = swatch.hex;
    look_.isTint = swatch.isTint();
    look_.size = 24;
    hex_ = QString::fromStdString(swatch.hex);
    setFixedSize(26, 26);
    setToolTip(QString::fromStdString(swatch.name.empty() ? swatch.hex : swatch.name));
    setAccessibleName(toolTip());
    // Clicking a swatch leaves the keyboard where it is.
    setFocusPolicy(Qt::NoFocus);
  }
  // refresh calls this for each cell at every change, also during a drag; the early return
  // repaints only cells whose mark changes.
  void setMarked(bool marked) {
    if (marked_ == marked) return;
    marked_ = marked;
    setProperty("vxmMarked", marked);
    update();
  }
  bool marked() const { return marked_; }
  const QString& hex() const { return hex_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintSwatchChip(p, QRectF(1, 1, 24, 24), look_, palette());
    if (!marked_) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the edges at 1 and 25, so it covers 0 to 2 and 24 to 26 and
    // just fits the cell.
    p.drawRoundedRect(QRectF(1, 1, 24, 24), 2, 2);
  }

 private:
  VXMSwatchChipLook look_;
  QString hex_;
  bool marked_ = false;
};

// The fixed width lines up the captions of rows that stand under one another.
QLabel* colourPickerViewCaption(const QString& text, double points, int width, Qt::Alignment align, bool secondary,
                                QWidget* parent) {
  auto* label = new QLabel(text, parent);
  paletteFontPoints(label, points);
  label->setFixedWidth(width);
  label->setAlignment(align | Qt::AlignVCenter);
  if (secondary) {
    // A label draws its text in the WindowText colour, so the dimmer placeholder colour is put in
    // that role, in this label's palette only.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
  }
  return label;
}

// A width of 0 leaves the line to stretch with its layout.
QFrame* colourPickerViewDivider(int width, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  if (width > 0) line->setFixedWidth(width);
  return line;
}

// Indexed by the number of the axis, so the order must follow VXMColorAxis. The first "B" is
// brightness, the second blue.
const char* const kColourPickerViewAxisLetters[] = {"H", "S", "B", "R", "G", "B", "L", "a", "b"};

}  // namespace

VXMColorPickerView::VXMColorPickerView(std::unique_ptr<VXMColorPickerModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("vxm.colorpicker"));
  setFixedWidth(522);
  // Read once. The tab switch, the swatches page, its cells and the page choice in refresh all
  // rest on this list, so it must stay the same while the view lives.
  pickable_ = model_->pickableSwatches();
  new VXMPickerWindowActivator(this);

  auto* column = paletteColumn({16, 16, 16, 16}, 12, this);
  // Keeps the view from being made smaller than its contents need.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  auto* title = new QLabel(QString::fromStdString(model_->title()), this);
  title->setObjectName(QStringLiteral("vxm.colorpicker.title"));
  QFont headline = title->font();
  headline.setPointSizeF(13);
  headline.setBold(true);
  title->setFont(headline);
  column->addWidget(title);

  // Without pickable swatches the segments are never made, which is why refresh tests for them.
  if (!pickable_.empty()) {
    tab_switch_ = new QWidget(this);
    tab_switch_->setFixedWidth(240);
    auto* segments = paletteRow({0, 0, 0, 0}, 0, tab_switch_);
    auto* group = new QButtonGroup(tab_switch_);
    group->setExclusive(true);
    auto segment = [&](const QString& text) {
      auto* b = new QToolButton(tab_switch_);
      b->setText(text);
      b->setCheckable(true);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      b->setFocusPolicy(Qt::NoFocus);
      group->addButton(b);
      segments->addWidget(b);
      return b;
    };
    picker_segment_ = segment(tr("Color Picker"));
    swatches_segment_ = segment(tr("Swatches"));
    picker_segment_->setChecked(true);
    // clicked is emitted for a click but not for setChecked, so refresh can set the segments
    // without calling setTab again.
    connect(picker_segment_, &QAbstractButton::clicked, this,
            [this] { model_->setTab(VXMColorPickerModel::Tab::picker); });
    connect(swatches_segment_, &QAbstractButton::clicked, this,
            [this] { model_->setTab(VXMColorPickerModel::Tab::swatches); });
    column->addWidget(tab_switch_);
  }

  tabs_ = new QStackedWidget(this);
  // refresh picks pages by number: the picker must be page 0 and the swatches page 1.
  tabs_->addWidget(makePickerTab());
  if (!pickable_.empty()) tabs_->addWidget(makeSwatchesTab());
  column->addWidget(tabs_);

  column->addWidget(colourPickerViewDivider(0, this));
  auto* buttons = new QHBoxLayout();
  // Fills in cancel_ and ok_, so it has to come before their names and connections.
  paletteCancelOK(buttons, this, cancel_, ok_);
  cancel_->setObjectName(QStringLiteral("vxm.colorpicker.cancel"));
  // In a dialog an auto-default button with the focus answers Return, which here is meant to
  // confirm.
  cancel_->setAutoDefault(false);
  ok_->setObjectName(QStringLiteral("vxm.colorpicker.ok"));
  column->addLayout(buttons);

  QPointer<VXMColorPickerView> self(this);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancel(); });
  connect(ok_, &QPushButton::clicked, this, [this] { model_->confirm(); });
  // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut.
  for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, this);
    // Works only while the focus is in the view or its children, so other widgets of the same
    // window keep their Return key.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { model_->confirm(); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { model_->cancel(); });

  // Clearing the focus makes the field being edited commit. The window is asked for its focus
  // widget, which may lie outside the view.
  model_->endEditing = [self] {
    if (!self) return;
    if (QWidget* focus = self->window()->focusWidget()) focus->clearFocus();
  };
  model_->changed = [self] {
    if (self) self->refresh();
  };
  // Comes last, since refresh writes to the fields, the strip and the tabs without testing that
  // they exist.
  refresh();
}

VXMColorPickerView::~VXMColorPickerView() {
  // The fields commit on losing the keyboard while the view goes; the model
  // no longer reaches back into it.
  model_->changed = nullptr;
  model_->endEditing = nullptr;
}

// Only the width has a floor; the height is left as the layout gives it. The panel takes its
// fitted size from here.
QSize VXMColorPickerView::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(522, 0)); }

QWidget* VXMColorPickerView::makePickerTab() {
  auto* tab = new QWidget(this);
  auto* row = paletteRow({0, 0, 0, 0}, 10, tab);
  row->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  // The field and the strip get the axis spec now and again at each refresh, so the values they
  // report are in the units of the axis shown.
  field_ = new VXMModelField(model_->axisSpec(), [this](double x, double y) { model_->pickInField(x, y); }, tab);
  field_->setObjectName(QStringLiteral("vxm.colorpicker.field"));
  field_->setFixedSize(240, 240);
  strip_ = new VXMModelSlider(model_->axisSpec(), [this](double v) { model_->pickInStrip(v); }, tab);
  strip_->setObjectName(QStringLiteral("vxm.colorpicker.strip"));
  strip_->setFixedSize(20, 240);
  row->addWidget(field_, 0, Qt::AlignTop);
  row->addWidget(strip_, 0, Qt::AlignTop);

  auto* right = new QVBoxLayout();
  right->setSpacing(10);
  right->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  new_current_ = new ColourPickerViewNewCurrent(*model_, tab);
  right->addWidget(new_current_);

  auto* columns = new QHBoxLayout();
  columns->setSpacing(10);
  columns->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* left = new QVBoxLayout();
  left->setSpacing(5);
  left->setAlignment(Qt::AlignTop);
  auto* lab = new QVBoxLayout();
  lab->setSpacing(5);
  lab->setAlignment(Qt::AlignTop);
  using A = VXMColorAxis;
  // The first argument is the row's slot in numbers_, its case in the commit switch and its place
  // in the values array of refresh. A new or moved row has to change all three. The limits are in
  // the unit the user sees, not the model's.
  left->addWidget(makeValueRow(0, "H:", A::hue, 0, 360, QStringLiteral("°")));
  left->addWidget(makeValueRow(1, "S:", A::sat, 0, 100, QStringLiteral("%")));
  left->addWidget(makeValueRow(2, "B:", A::bri, 0, 100, QStringLiteral("%")));
  left->addWidget(colourPickerViewDivider(96, tab), 0, Qt::AlignHCenter);
  left->addWidget(makeValueRow(3, "R:", A::red, 0, 255, QString()));
  left->addWidget(makeValueRow(4, "G:", A::green, 0, 255, QString()));
  left->addWidget(makeValueRow(5, "B:", A::blue, 0, 255, QString()));
  left->addWidget(colourPickerViewDivider(96, tab), 0, Qt::AlignHCenter);
  left->addWidget(makeHexRow());
  lab->addWidget(makeValueRow(6, "L:", A::labL, 0, 100, QString()));
  lab->addWidget(makeValueRow(7, "a:", A::labA, -128, 127, QString()));
  lab->addWidget(makeValueRow(8, "b:", A::labB, -128, 127, QString()));
  lab->addWidget(colourPickerViewDivider(96, tab), 0, Qt::AlignHCenter);
  // These rows pass no axis, as the field and the strip cannot present a CMYK component, and so
  // get no radio button.
  lab->addWidget(makeValueRow(9, "C:", std::nullopt, 0, 100, QStringLiteral("%")));
  lab->addWidget(makeValueRow(10, "M:", std::nullopt, 0, 100, QStringLiteral("%")));
  lab->addWidget(makeValueRow(11, "Y:", std::nullopt, 0, 100, QStringLiteral("%")));
  lab->addWidget(makeValueRow(12, "K:", std::nullopt, 0, 100, QStringLiteral("%")));
  columns->addLayout(left);
  columns->addLayout(lab);
  right->addLayout(columns);
  row->addLayout(right);
  return tab;
}

QWidget* VXMColorPickerView::makeValueRow(int index, const QString& label, std::optional<VXMColorAxis> axis,
                                          double lower, double upper, const QString& unit) {
  auto* row = new QWidget(this);
  auto* h = paletteRow({0, 0, 0, 0}, 4, row);
  if (axis) {
    const VXMColorAxis a = *axis;
    auto* radio = new VXMAxisRadio(model_->axis() == a,
                                   tr("Preview the color model along ") + kColourPickerViewAxisLetters[int(a)],
                                   [this, a] { model_->setAxis(a); }, row);
    radio->setObjectName(QStringLiteral("vxm.colorpicker.axis.") + rawValue(a));
    // Filed by axis and not by row. Slots without a radio are skipped in refresh.
    radios_[size_t(a)] = radio;
    h->addWidget(radio);
  } else {
    // Takes the place of the radio button.
    h->addSpacing(14);
  }
  h->addWidget(colourPickerViewCaption(label, 11, 16, Qt::AlignTrailing, false, row));
  // Turns the row's unit into the model's and passes only its own component, leaving the others
  // empty for the model to fill from the current colour. Typing 128 in row 3 calls setRGB with 128
  // / 255, about 0.502, for red alone; 50 in row 1 sets the saturation to 0.5. Hue, Lab and CMYK
  // pass unchanged. The default case is the black row, index 12, so a further row would need a
  // case of its own.
  auto commit = [this, index](double v) {
    VXMColorPickerModel& m = *model_;
    switch (index) {
      case 0: return m.setHSB(v, std::nullopt, std::nullopt);
      case 1: return m.setHSB(std::nullopt, v / 100, std::nullopt);
      case 2: return m.setHSB(std::nullopt, std::nullopt, v / 100);
      case 3: return m.setRGB(v / 255, std::nullopt, std::nullopt);
      case 4: return m.setRGB(std::nullopt, v / 255, std::nullopt);
      case 5: return m.setRGB(std::nullopt, std::nullopt, v / 255);
      case 6: return m.setLab(v, std::nullopt, std::nullopt);
      case 7: return m.setLab(std::nullopt, v, std::nullopt);
      case 8: return m.setLab(std::nullopt, std::nullopt, v);
      case 9: return m.setCMYK(v, std::nullopt, std::nullopt, std::nullopt);
      case 10: return m.setCMYK(std::nullopt, v, std::nullopt, std::nullopt);
      case 11: return m.setCMYK(std::nullopt, std::nullopt, v, std::nullopt);
      default: return m.setCMYK(std::nullopt, std::nullopt, std::nullopt, v);
    }
  };
  // Starts at 0 until the constructor's closing refresh puts in the real value. The field hands
  // its pending commit to the model, which runs it before OK or Cancel, so typed text is not lost
  // when the user goes straight to a button.
  auto* field = new VXMPickerNumField(
      0, lower, upper, [this](std::function<void()> flush) { model_->registerFieldCommit(std::move(flush)); },
      nullptr, commit, row);
  field->setObjectName(QStringLiteral("vxm.colorpicker.value.%1").arg(index));
  // Drops the colon: "H:" is read out as "H".
  field->setAccessibleName(label.chopped(1));
  numbers_[size_t(index)] = field;
  h->addWidget(field);
  h->addWidget(colourPickerViewCaption(unit, 10, 12, Qt::AlignLeading, true, row));
  h->addStretch(1);
  return row;
}

QWidget* VXMColorPickerView::makeHexRow() {
  auto* row = new QWidget(this);
  auto* h = paletteRow({0, 0, 0, 0}, 4, row);
  h->addSpacing(14);
  h->addWidget(colourPickerViewCaption(QStringLiteral("#"), 11, 16, Qt::AlignTrailing, true, row));
  // The "#" is a caption, so the field holds the digits alone: "#1A2B3C" shows as "1A2B3C".
  hex_ = new VXMPickerHexField(
      model_->currentHex().substr(1),
      [this](std::function<void()> flush) { model_->registerFieldCommit(std::move(flush)); },
      [this](const std::string& digits) { model_->commitHex(digits); }, row);
  hex_->setObjectName(QStringLiteral("vxm.colorpicker.hex"));
  hex_->setAccessibleName(QStringLiteral("Hex"));
  h->addWidget(hex_);
  h->addStretch(1);
  return row;
}

QWidget* VXMColorPickerView::makeSwatchesTab() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("vxm.colorpicker.swatches"));
  scroll->setFixedSize(486, 300);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Adaptive columns of at least 26 points in the scroll view's width.
  const int usable = 486 - 12 - 14;
  // The usable width is 486 - 12 - 14 = 460. The last cell in a row needs no gap after it, so one
  // gap of 6 is added before dividing: 466 / 32 gives 14 columns, which take 14 * 26 + 13 * 6 =
  // 442. A fifteenth would need 474.
  const int columns = std::max(1, (usable + 6) / (26 + 6));
  for (size_t i = 0; i < pickable_.size(); ++i) {
    auto* cell = new ColourPickerViewSwatchCell(pickable_[i], content);
    cell->setObjectName(QString::fromStdString("vxm.colorpicker.swatch." + pickable_[i].id));
    const VXMSwatch swatch = pickable_[i];
    connect(cell, &QAbstractButton::clicked, this, [this, swatch] { model_->chooseSwatch(swatch); });
    // Fills row by row: with 14 columns, cell 13 ends the first row and cell 14 starts the second.
    grid->addWidget(cell, int(i) / columns, int(i) % columns, Qt::AlignCenter);
    // Kept under the base type, because the cell's class is local to this source; refresh casts it
    // back.
    swatch_cells_.push_back(cell);
  }
  scroll->setWidget(content);
  return scroll;
}

// Rewrites the widgets from the model whatever has changed, so a new way to change the colour
// needs only the model's changed callback.
void VXMColorPickerView::refresh() {
  const VXMColorPickerModel& m = *model_;
  const VXMAxisSpec spec = m.axisSpec();
  field_->setSpec(spec);
  strip_->setSpec(spec);
  new_current_->update();
  // At most one radio is on, the one of the model's axis.
  for (VXMColorAxis a : kAllColorAxes)
    if (radios_[size_t(a)]) radios_[size_t(a)]->setOn(m.axis() == a);
  const VXMColorValue rgb = m.currentRGB();
  const VXMLab lab = m.currentLab();
  const VXMCMYK cmyk = m.currentCMYK();
  // In the order of the row indexes and scaled to the rows' units, the reverse of the commit
  // switch: a red of 1 shows as 255. Lab and CMYK are not scaled, and show the values the user
  // committed where the model holds such.
  const double values[13] = {m.hue(), m.sat() * 100, m.bri() * 100, rgb.r * 255, rgb.g * 255, rgb.b * 255, lab.L,
                             lab.a, lab.b, cmyk.c, cmyk.m, cmyk.y, cmyk.k};
  for (size_t i = 0; i < 13; ++i) numbers_[i]->setValue(values[i]);
  const std::string hex = m.currentHex();
  hex_->setValue(hex.substr(1));
  // The list is tested as well as the tab, since page 1 does not exist without swatches.
  const bool swatches = !pickable_.empty() && m.tab() == VXMColorPickerModel::Tab::swatches;
  tabs_->setCurrentIndex(swatches ? 1 : 0);
  if (swatches_segment_) {
    swatches_segment_->setChecked(swatches);
    picker_segment_->setChecked(!swatches);
  }
  for (QAbstractButton* b : swatch_cells_) {
    // The cast holds because makeSwatchesTab alone fills this list, with cells of this type.
    auto* cell = static_cast<ColourPickerViewSwatchCell*>(b);
    // The case is ignored, as a swatch keeps its hex as it was stored. Several swatches of the
    // same colour are all marked.
    cell->setMarked(cell->hex().compare(QString::fromStdString(hex), Qt::CaseInsensitive) == 0);
  }
}

}  // namespace vxm::palettes
