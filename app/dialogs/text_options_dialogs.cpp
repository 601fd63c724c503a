/*
 * Builds the two text option forms and turns their state into one values struct for the caller's
 * OK callback. Each number field is handed the address of a double member, and each picker or
 * check box writes its member from a signal, so ok() reads members and not widgets. In the area
 * type form some members depend on others: linked insets are copied to each other on commit, and
 * the baseline mode decides whether the minimum can be edited. Negative numbers are accepted while
 * typing, and each ok() raises to 0 only the ones that must not go below it.
 */
#include "app/dialogs/text_options_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <utility>

#include "app/dialogs/number_fields.h"

namespace {

// Passed with both signs as a field's limits, so no finite entry is out of range.
constexpr double kOpen = std::numeric_limits<double>::infinity();

// The label is translated for display, while the key is the untranslated text held in the values
// and compared in code, such as "fixed". A key changed here must change in those comparisons too.
struct TextOptionsChoice {
  const char* label;
  const char* key;
};

// The order here is only the order in the picker, because a choice is read back by its key and not
// by its index.
constexpr TextOptionsChoice kVerticalJustification[] = {
    {"Top", "top"}, {"Center", "center"}, {"Bottom", "bottom"}, {"Justify", "justify"}};
constexpr TextOptionsChoice kFirstBaseline[] = {{"Ascent", "ascent"},   {"Cap Height", "cap"},
                                                {"Leading", "leading"}, {"x Height", "xheight"},
                                                {"Em Box Height", "embox"}, {"Fixed", "fixed"}};
constexpr TextOptionsChoice kPathAlign[] = {
    {"Ascender", "ascender"}, {"Descender", "descender"}, {"Center", "center"}, {"Baseline", "baseline"}};

// A picker of the choices, each carrying its key; a key that is none of them
// leaves the picker without a choice (and the key as it was).
template <size_t N>
QComboBox* textOptionsPicker(QWidget* parent, const TextOptionsChoice (&choices)[N], const std::string& key,
                             const char* name) {
  auto* picker = new QComboBox(parent);
  picker->setObjectName(name);
  picker->setFixedWidth(140);
  // Both the stored data and the text searched for below are QStrings, so findData compares like
  // with like. It gives -1 for an unknown key, which is also Qt's index for no selection.
  for (const TextOptionsChoice& c : choices) picker->addItem(QObject::tr(c.label), QString::fromLatin1(c.key));
  picker->setCurrentIndex(picker->findData(QString::fromStdString(key)));
  return picker;
}

QLabel* textOptionsHeading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Works on a copy of the label's font and changes only the weight, so family and size stay as
  // the label had them.
  QFont f = label->font();
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  return label;
}

// A value below 0, or not a number, becomes 0.
double textOptionsNonNegative(double v) { return v >= 0 ? v : 0; }

// The link button's pictures: two chain links, in the accent colour while
// linked; unlinked, in the secondary colour with a plus badge.
QIcon textOptionsLinkIcon(bool linked, const QPalette& palette) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = linked ? palette.color(QPalette::Highlight) : palette.color(QPalette::PlaceholderText);
  p.setPen(QPen(colour, 1.6));
  p.setBrush(Qt::NoBrush);
  // The painter applies the later call first: the links are turned about the origin and then moved
  // to the middle of the 20 by 20 picture. Along their axis they run from -8 to 1 and from -1 to
  // 8, so they overlap by 2 at the centre.
  p.translate(10, 10);
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-8, -3, 9, 6), 3, 3);
  p.drawRoundedRect(QRectF(-1, -3, 9, 6), 3, 3);
  // The badge is placed in plain picture coordinates, so the turn has to be gone before it is
  // drawn. Its two strokes are 7 long and cross at (15, 15.5).
  p.resetTransform();
  if (!linked) {
    p.setPen(QPen(colour, 1.4));
    p.drawLine(QPointF(15, 12), QPointF(15, 19));
    p.drawLine(QPointF(11.5, 15.5), QPointF(18.5, 15.5));
  }
  return QIcon(pixmap);
}

}  // namespace

bool vxmAreaTypeBaselineChanged(const std::string& mode, const std::string& initialMode, double fixedMin,
                                double initialMin) {
  if (mode != initialMode) return true;
  // The minimum counts only while the mode is "fixed". Going from 12 to 14 is a change with
  // "fixed" at both ends, and none with "ascent" at both ends. The comparison is exact, with no
  // tolerance.
  return mode == "fixed" && fixedMin != initialMin;
}

// The values are copied into the members before the body runs, since the body hands out the
// members' addresses to the fields. The fields therefore edit this dialog's own copy, and the
// caller's struct stays untouched until OK reports.
VXMAreaTypeOptionsDialog::VXMAreaTypeOptionsDialog(
    bool compactForm, std::function<void()> onCancel,
    std::function<void(const VXMAreaTypeOptionsValues&, bool)> onOK, const VXMAreaTypeOptionsValues& start,
    bool chained, VXMSetupUnits displayUnit, std::string openingMode, double openingMin, QWidget* parent)
    : VXMObjectDialogFrame(460, compactForm ? tr("Text Frame Options") : tr("Area Type Options"), std::move(onCancel),
                           parent),
      compact(compactForm),
      values(start),
      insetChained(chained),
      unit(displayUnit),
      initialMode(std::move(openingMode)),
      initialMin(openingMin),
      onOK_(std::move(onOK)) {
  const QString unitText = QString::fromStdString(vxmUnitShortName(unit));
  // The compact form has no size fields, so the width and height it was given go back through OK
  // unchanged.
  if (!compact) {
    QHBoxLayout* size = addRow();
    size->addWidget(rowLabel(tr("Width:"), 96));
    lengthField(&values.width, "width", 70, size);
    size->addWidget(secondaryLabel(unitText));
    size->addWidget(rowLabel(tr("Height:"), 56));
    lengthField(&values.height, "height", 70, size);
    size->addWidget(secondaryLabel(unitText));
    size->addStretch();
    addDivider();
  }

  auto* insets = new QVBoxLayout;
  insets->setSpacing(8);
  insets->addWidget(textOptionsHeading(tr("Inset Spacing"), this));
  auto* sides = new QHBoxLayout;
  sides->setSpacing(10);
  // The lambda captures by reference because it runs only inside this constructor. The commit
  // handler it installs runs later, so that one captures the pointer by value.
  auto insetRow = [&](QVBoxLayout* column, const QString& label, double* value, const char* name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(rowLabel(label, 60));
    VXMLocaleNumberField* f = lengthField(value, name, 64, row);
    f->onCommit = [this, value] { insetCommitted(value); };
    QLabel* u = secondaryLabel(unitText);
    u->setFixedWidth(22);
    row->addWidget(u);
    column->addLayout(row);
  };
  auto* first = new QVBoxLayout;
  auto* second = new QVBoxLayout;
  for (QVBoxLayout* column : {first, second}) {
    column->setSpacing(6);
    column->setAlignment(Qt::AlignRight);
  }
  // The fields are created in the order top, bottom, left, right, which gives Qt's default tab
  // order. The link button between the two columns takes no focus and so stays out of it.
  insetRow(first, tr("Top:"), &values.insetTop, "insetTop");
  insetRow(first, tr("Bottom:"), &values.insetBottom, "insetBottom");
  link_ = new QToolButton(this);
  link_->setObjectName(QStringLiteral("link"));
  link_->setAutoRaise(true);
  link_->setFocusPolicy(Qt::NoFocus);
  link_->setIconSize(QSize(20, 20));
  link_->setAccessibleName(tr("Link inset values"));
  connect(link_, &QToolButton::clicked, this, &VXMAreaTypeOptionsDialog::toggleLink);
  insetRow(second, tr("Left:"), &values.insetLeft, "insetLeft");
  insetRow(second, tr("Right:"), &values.insetRight, "insetRight");
  sides->addLayout(first);
  sides->addWidget(link_);
  sides->addLayout(second);
  sides->addStretch();
  insets->addLayout(sides);
  column_->addLayout(insets);
  // Sets only the picture and the tool tip. A dialog opened linked with four different insets
  // shows them as they are until one is committed or the link is toggled.
  followLink();
  addDivider();

  column_->addWidget(textOptionsHeading(tr("Vertical Justification"), this));
  QHBoxLayout* alignRow = addRow();
  alignRow->addWidget(rowLabel(tr("Align:"), 96));
  align_ = textOptionsPicker(this, kVerticalJustification, values.vAlign, "vAlign");
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so a key
  // the picker does not know survives to OK unless the user picks another.
  connect(align_, &QComboBox::activated, this,
          [this](int index) { values.vAlign = align_->itemData(index).toString().toStdString(); });
  alignRow->addWidget(align_);
  alignRow->addStretch();
  auto* limit = new QWidget(this);
  limit->setObjectName(QStringLiteral("spacingLimit"));
  limit->setToolTip(tr("Not implemented: Justify spreads the free space evenly across the lines."));
  auto* limitRow = new QHBoxLayout(limit);
  limitRow->setContentsMargins(0, 0, 0, 0);
  limitRow->setSpacing(8);
  limitRow->addWidget(secondaryLabel(tr("Paragraph Spacing Limit:")));
  // Static because the field is given its address, which has to stay valid after the constructor
  // returns.
  static double kNoLimit = 0;
  auto* limitField = new VXMLocaleNumberField(&kNoLimit, 0, 0, 2, limit);
  limitField->setObjectName(QStringLiteral("paragraphSpacingLimit"));
  limitField->setFixedWidth(56);
  limitField->setEnabled(false);
  limitRow->addWidget(limitField);
  limitRow->addWidget(secondaryLabel(unitText));
  limitRow->addStretch();
  column_->addWidget(limit);

  if (!compact) {
    QHBoxLayout* baseline = addRow();
    baseline->addWidget(rowLabel(tr("First Baseline:"), 96));
    baseline_ = textOptionsPicker(this, kFirstBaseline, values.mode, "firstBaseline");
    connect(baseline_, &QComboBox::activated, this, [this](int index) {
      values.mode = baseline_->itemData(index).toString().toStdString();
      followMode();
    });
    baseline->addWidget(baseline_);
    minLabel_ = new QLabel(tr("Min:"), this);
    baseline->addWidget(minLabel_);
    lengthField(&values.fixedMin, "fixedMin", 56, baseline);
    baseline->addWidget(secondaryLabel(unitText));
    baseline->addStretch();
    // Called last because followMode() uses both the minimum's label and its field without a null
    // test. Both exist only in the full form, so it must not be called in the compact one.
    followMode();
  }
  addButtons();
}

VXMLocaleNumberField* VXMAreaTypeOptionsDialog::lengthField(double* value, const char* name, int width,
                                                            QHBoxLayout* row) {
  // The member stays in points and the scale converts for display: with 72 points to the unit, a
  // stored 36 shows as 0.5. Changing the scale never changes what OK reports.
  VXMLocaleNumberField* f = numberField(value, 2, width, -kOpen, kOpen);
  f->setObjectName(name);
  f->setScale(vxmPointsPerUnit(unit));
  row->addWidget(f);
  return f;
}

VXMLocaleNumberField* VXMAreaTypeOptionsDialog::field(const char* name) const {
  // The object name is the only tie between a field and its users here, so a name changed in the
  // constructor must also change in insetCommitted() and followMode(), which use the result
  // without a null test.
  return findChild<VXMLocaleNumberField*>(QString::fromLatin1(name));
}

// Runs after a field has written its member, so the new number is read through the pointer. With
// the link on, typing 10 into the left field while the others hold 4 makes all four 10, and
// valueChanged() then lets each field show it. With the link off the other three keep their
// values.
void VXMAreaTypeOptionsDialog::insetCommitted(double* inset) {
  if (!insetChained) return;
  const double v = *inset;
  values.insetTop = values.insetRight = values.insetBottom = values.insetLeft = v;
  for (const char* name : {"insetTop", "insetRight", "insetBottom", "insetLeft"}) field(name)->valueChanged();
}

void VXMAreaTypeOptionsDialog::toggleLink() {
  // The flag has to turn first, since insetCommitted() does nothing while the insets are unlinked.
  // Linking 5, 8, 0, 0 with 5 at the top gives 5 four times; unlinking leaves the numbers as they
  // are.
  insetChained = !insetChained;
  if (insetChained) insetCommitted(&values.insetTop);
  followLink();
}

void VXMAreaTypeOptionsDialog::followLink() {
  link_->setIcon(textOptionsLinkIcon(insetChained, palette()));
  link_->setToolTip(insetChained ? tr("Insets are linked — typing one sets all four") : tr("Insets are independent"));
}

// Leaving "fixed" disables the minimum but keeps its number, so it is there again when the user
// returns to that mode.
void VXMAreaTypeOptionsDialog::followMode() {
  const bool fixed = values.mode == "fixed";
  field("fixedMin")->setEnabled(fixed);
  QPalette p = minLabel_->palette();
  // The colour comes from the dialog's palette and not the label's, because the label's own may
  // still hold the grey an earlier call put there.
  p.setColor(QPalette::WindowText, palette().color(fixed ? QPalette::WindowText : QPalette::PlaceholderText));
  minLabel_->setPalette(p);
}

void VXMAreaTypeOptionsDialog::ok() {
  // Compares the values as held, before the insets are adjusted, with what the text had at
  // opening.
  const bool changed = vxmAreaTypeBaselineChanged(values.mode, initialMode, values.fixedMin, initialMin);
  // Adjusts a copy, so an inset of -3 goes out as 0 while the dialog's own member still holds -3.
  VXMAreaTypeOptionsValues out = values;
  out.insetTop = textOptionsNonNegative(out.insetTop);
  out.insetRight = textOptionsNonNegative(out.insetRight);
  out.insetBottom = textOptionsNonNegative(out.insetBottom);
  out.insetLeft = textOptionsNonNegative(out.insetLeft);
  if (onOK_) onOK_(out, changed);
}

QString vxmTypeOnPathOffsetNote(double pathLength) {
  // Written as a negated test so that a length that is not a number also gives the plain "px", as
  // 0 and negative lengths do.
  if (!(pathLength > 0)) return QStringLiteral("px");
  const double rounded = std::round(pathLength);
  // The limit lies just under the largest long long, because converting a larger or infinite
  // double to that type is undefined. Such lengths are printed from the double instead. In the
  // usual case 123.5 becomes 124 and is printed without a fraction.
  const QString length = std::isfinite(rounded) && std::fabs(rounded) < 9.2e18
                             ? QString::number(static_cast<long long>(rounded))
                             : QString::number(rounded, 'f', 0);
  return QObject::tr("px  (path length %1 px)").arg(length);
}

VXMTypeOnPathOptionsDialog::VXMTypeOnPathOptionsDialog(std::function<void()> onCancel,
                                                       std::function<void(const VXMTypeOnPathOptionsValues&)> onOK,
                                                       const VXMTypeOnPathOptionsValues& values, QWidget* parent)
    : VXMObjectDialogFrame(380, tr("Type on a Path Options"), std::move(onCancel), parent),
      align(values.align),
      flip(values.flip),
      spacing(values.spacing),
      offset(values.offset),
      pathLength(values.pathLength),
      canFlip(values.canFlip),
      onOK_(std::move(onOK)) {
  // Adds a small wrapped line, indented past the 96 wide label column, and returns its label so
  // that the caller can keep it.
  auto note = [this](const QString& text) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(104, 0, 0, 0);
    QLabel* label = secondaryLabel(text);
    QFont f = label->font();
    f.setPointSize(10);
    label->setFont(f);
    label->setWordWrap(true);
    row->addWidget(label);
    column_->addLayout(row);
    return label;
  };
  QHBoxLayout* effectRow = addRow();
  effectRow->addWidget(rowLabel(tr("Effect:"), 96));
  effect_ = new QComboBox(this);
  effect_->setObjectName(QStringLiteral("effect"));
  effect_->setFixedWidth(140);
  QString effectLabel = QString::fromLatin1(kVXMFollowPathEffect);
  // Only the shown label gets the capital; the item's data keeps the key as it is. The key must
  // have at least one character for this index to be valid.
  effectLabel[0] = effectLabel[0].toUpper();
  effect_->addItem(effectLabel, QString::fromLatin1(kVXMFollowPathEffect));
  effect_->setEnabled(false);
  effectRow->addWidget(effect_);
  effectRow->addStretch();
  note(tr("Skew, 3D Ribbon, Stair Step and Gravity are not yet supported."));

  QHBoxLayout* alignRow = addRow();
  alignRow->addWidget(rowLabel(tr("Align to Path:"), 96));
  align_ = textOptionsPicker(this, kPathAlign, align, "align");
  connect(align_, &QComboBox::activated, this,
          [this](int index) { align = align_->itemData(index).toString().toStdString(); });
  alignRow->addWidget(align_);
  alignRow->addStretch();

  QHBoxLayout* spacingRow = addRow();
  spacingRow->addWidget(rowLabel(tr("Spacing:"), 96));
  // No scale is set here or on the offset, so both show the number as held. A negative spacing
  // goes through to OK, while a negative offset becomes 0 there.
  spacing_ = numberField(&spacing, 2, 70, -kOpen, kOpen);
  spacing_->setObjectName(QStringLiteral("spacing"));
  spacingRow->addWidget(spacing_);
  spacingRow->addWidget(secondaryLabel(tr("px")));
  spacingRow->addStretch();

  QHBoxLayout* offsetRow = addRow();
  offsetRow->addWidget(rowLabel(tr("Offset:"), 96));
  offset_ = numberField(&offset, 2, 70, -kOpen, kOpen);
  offset_->setObjectName(QStringLiteral("offset"));
  offsetRow->addWidget(offset_);
  note_ = secondaryLabel(vxmTypeOnPathOffsetNote(pathLength));
  note_->setObjectName(QStringLiteral("offsetNote"));
  offsetRow->addWidget(note_);
  offsetRow->addStretch();

  QHBoxLayout* flipRow = addRow();
  flipRow->addWidget(rowLabel(QString(), 96));
  flip_ = new QCheckBox(tr("Flip"), this);
  flip_->setObjectName(QStringLiteral("flip"));
  // Set before the signal is connected, so the opening state does not run the handler. With the
  // box disabled, flip keeps the value the dialog was opened with.
  flip_->setChecked(flip);
  flip_->setEnabled(canFlip);
  connect(flip_, &QCheckBox::toggled, this, [this](bool on) { flip = on; });
  flipRow->addWidget(flip_);
  flipRow->addStretch();
  if (!canFlip) flipNote_ = note(tr("Flip is unavailable: the underlying path could not be reversed."));
  addButtons();
}

void VXMTypeOnPathOptionsDialog::ok() {
  // Fills a fresh struct rather than returning the one received. The path length and canFlip only
  // served the display, so they go back as 0 and true whatever the dialog opened with.
  VXMTypeOnPathOptionsValues out;
  out.align = align;
  out.flip = flip;
  out.spacing = spacing;
  out.offset = textOptionsNonNegative(offset);
  out.pathLength = 0;
  out.canFlip = true;
  out.effect = kVXMFollowPathEffect;
  if (onOK_) onOK_(out);
}

