/*
 * Builds the stamping dialog's controls and runs it modally, returning the chosen parameters or
 * nothing. Controls write into the model, the model calls changed, and refresh copies the result
 * back into the number fields, labels and enabled states. Text boxes, pickers and the slider write
 * as the user acts, while number fields write on commit, so Apply commits them before it asks
 * canApply. The builders must have run before the first refresh, because it uses the widgets they
 * create. The view refers to the dialog's model and must be destroyed before it.
 */
#include "pdfui/stamping/batch_ops_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/dialogs/number_fields.h"
#include "app/icons/icon_lookup.h"
#include "app/shell/appkit_utils.h"
#include "app/toolbox/color_picker_view.h"
#include "app/values/colour/colour_values.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

QLabel* batch_secondary(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QHBoxLayout* batch_row(QBoxLayout* into) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  into->addLayout(row);
  return row;
}

QGroupBox* batch_group(const QString& title, QWidget* parent, QVBoxLayout** content) {
  auto* box = new QGroupBox(title, parent);
  *content = new QVBoxLayout(box);
  (*content)->setSpacing(10);
  (*content)->setContentsMargins(8, 6, 8, 6);
  return box;
}

// The half-pixel inset puts the one-pixel outline on pixel centres, so it fills the outermost
// pixels of the 40 by 18 image without being cut off at the edge.
QIcon batch_colour_swatch(double r, double g, double b) {
  QPixmap pixmap(40, 18);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(0, 0, 0, 110));
  painter.setBrush(QColor::fromRgbF(float(r), float(g), float(b)));
  painter.drawRoundedRect(QRectF(0.5, 0.5, 39, 17), 3, 3);
  return QIcon(pixmap);
}

// The first `count` names, each the choice of its index.
std::vector<std::pair<QString, int>> batch_named_choices(const char* const* names, int count) {
  std::vector<std::pair<QString, int>> choices;
  for (int i = 0; i < count; ++i) choices.emplace_back(QString::fromUtf8(names[i]), i);
  return choices;
}

}  // namespace

// ---- number fields ----------------------------------------------------------------------------

VXMBatchNumberValidator::VXMBatchNumberValidator(double low, double high, int fractionDigits, QObject* parent)
    : QValidator(parent), low_(low), high_(high), fractionDigits_(fractionDigits) {}

// Invalid makes the line edit refuse the keystroke, so it is kept for characters that can't belong
// to a number here, among them group separators. Anything that might still become a valid number
// is Intermediate: it can be typed, but it does not finish the editing.
QValidator::State VXMBatchNumberValidator::validate(QString& input, int&) const {
  const QLocale loc = locale();
  const QString text = input.trimmed();
  int digits = 0, fraction = 0;
  bool separator = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isDigit()) {
      ++digits;
      if (separator) ++fraction;
    } else if (i == 0 && (c == loc.negativeSign().front() || c == loc.positiveSign().front() || c == u'-' ||
                          c == u'+')) {
    } else if (!separator && fractionDigits_ > 0 && c == loc.decimalPoint().front()) {
      separator = true;
    } else {
      return Invalid;
    }
  }
  // An empty box or a lone sign lands here, which lets the user clear the field and start over.
  if (digits == 0) return Intermediate;
  // A number out of range is Intermediate too. With limits of -360 and 360, 400 can be typed and
  // then corrected, but it is not accepted.
  return value(input) ? Acceptable : Intermediate;
}

// The one place that decides whether a text counts as a number: validate uses it for acceptance
// and commit uses it for the value to write. Parsing follows the validator's locale, and the
// limits themselves are allowed.
std::optional<double> VXMBatchNumberValidator::value(const QString& text) const {
  bool ok = false;
  const double v = locale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v) || v < low_ || v > high_) return std::nullopt;
  const QString trimmed = text.trimmed();
  const qsizetype at = trimmed.indexOf(locale().decimalPoint());
  // Counts the characters after the decimal point. In "1.25" the point is at 1 and the size is 4,
  // so the fraction is 4 - 1 - 1 = 2, which a field with one fraction digit rejects.
  const qsizetype fraction = at < 0 ? 0 : trimmed.size() - at - 1;
  if (fraction > fractionDigits_) return std::nullopt;
  return v;
}

// The field takes ownership of the validator. read and write are still empty at this point; the
// caller sets them after construction, and until then showValue and commit leave the model alone.
VXMBatchNumberField::VXMBatchNumberField(VXMBatchNumberValidator* validator, int fractionDigits, QWidget* parent)
    : QLineEdit(parent), validator_(validator), fractionDigits_(fractionDigits) {
  validator->setParent(this);
  setValidator(validator);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // QLineEdit emits this on Return or on losing focus, and only while the validator accepts the
  // text.
  connect(this, &QLineEdit::editingFinished, this, &VXMBatchNumberField::commit);
}

// The upper limit of 1e15 lies below 2^53, so whole numbers in this range pass through double
// exactly before the callers round them to int64_t.
VXMBatchNumberField* VXMBatchNumberField::integer(int low, QWidget* parent) {
  return new VXMBatchNumberField(new VXMBatchNumberValidator(low, 1e15, 0), 0, parent);
}

VXMBatchNumberField* VXMBatchNumberField::decimal(double low, double high, int fractionDigits, QWidget* parent) {
  return new VXMBatchNumberField(new VXMBatchNumberValidator(low, high, fractionDigits), fractionDigits, parent);
}

void VXMBatchNumberField::showValue() {
  if (!read) return;
  const QString text = vxmLocaleNumberText(read(), fractionDigits_);
  // setText moves the cursor and clears the modified flag, so an unchanged text is left as it is.
  if (text != this->text()) setText(text);
}

// Writes an accepted text to the model, then shows what the model kept. In a document of 10 pages,
// typing 50 into From writes 50, the model clamps it to 10, and the field changes to 10. A text
// that is not accepted is dropped in favour of the model's value. The final showValue is needed
// because the refresh caused by write passes over a field that has focus and unsaved typing.
void VXMBatchNumberField::commit() {
  if (write)
    if (const std::optional<double> value = validator_->value(text())) write(*value);
  showValue();
}

void VXMBatchNumberField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Text the validator does not accept never ends the editing: it goes.
  if (!hasAcceptableInput()) showValue();
}

// ---- the view ----------------------------------------------------------------------------------

VXMBatchOpsView::VXMBatchOpsView(VXMBatchOpsModel& m, QWidget* parent) : QWidget(parent), model(m) {
  setObjectName(id("view"));
  setFixedWidth(model.kind == VXMBatchKind::headerFooter ? 560 : 480);
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(14);
  stack->setContentsMargins(18, 18, 18, 18);
  stack->addWidget(kindGroup());
  stack->addWidget(appearanceGroup());
  stack->addWidget(rangeGroup());
  stack->addWidget(noticeRow());
  stack->addWidget(buttonRow());
  // Set after the groups are built, since refresh uses their widgets without a null check, apart
  // from the preview and the opacity text.
  model.changed = [this] { refresh(); };
  // The number fields, count and notice are created empty and get their first contents here.
  refresh();
}

QString VXMBatchOpsView::id(const char* suffix) const {
  return QString::fromStdString(model.identifierPrefix() + "." + suffix);
}

// Ties a text box to one string of the parameters through a member pointer. textEdited reports
// typing but not setText, and each keystroke goes to the model at once, so the preview and the
// Apply button follow along. refresh never writes these boxes back, which leaves the cursor where
// the user put it. A width of 0 lets the layout decide.
QLineEdit* VXMBatchOpsView::textField(const char* suffix, int width, std::string VXMBatchParams::*field) {
  auto* edit = new QLineEdit(QString::fromStdString(model.params.*field), this);
  edit->setObjectName(id(suffix));
  if (width > 0) edit->setFixedWidth(width);
  connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
    model.edit([&](VXMBatchParams& p) { p.*field = text.toStdString(); });
  });
  return edit;
}

// Registers the field in numbers_, the list that refresh and commitFields walk. A number field
// left out of it would not show model changes, and Apply would miss text still being typed in it.
VXMBatchNumberField* VXMBatchOpsView::bind(VXMBatchNumberField* field, const char* suffix, int width) {
  field->setObjectName(id(suffix));
  field->setFixedWidth(width);
  numbers_.push_back(field);
  return field;
}

QComboBox* VXMBatchOpsView::picker(const char* suffix, int width) {
  auto* box = new QComboBox(this);
  box->setObjectName(id(suffix));
  box->setFixedWidth(width);
  return box;
}

// field returns a reference into the parameters it is handed, so one function serves both to read
// the starting value and to store the choice. It is a plain function pointer, so the lambdas
// passed in can't capture anything.
QComboBox* VXMBatchOpsView::choicePicker(const char* suffix, int width,
                                         const std::vector<std::pair<QString, int>>& choices,
                                         int64_t& (*field)(VXMBatchParams& params)) {
  QComboBox* box = picker(suffix, width);
  for (const auto& [title, value] : choices) box->addItem(title, value);
  // Looks the item up by its stored value, not by position. The watermark's "Place as" list runs
  // 2, 0, 1, so the default medium 2 is found at index 0.
  box->setCurrentIndex(box->findData(int(field(model.params))));
  // activated reports the user's choice but not setCurrentIndex, so building the list does not
  // edit the model.
  connect(box, &QComboBox::activated, this, [this, box, field](int) {
    model.edit([&](VXMBatchParams& p) { field(p) = box->currentData().toInt(); });
  });
  return box;
}

// Brings text that is still being typed into the model. Fields commit in the order they were
// bound, and each write triggers a refresh that leaves a focused, modified field alone until its
// own turn.
void VXMBatchOpsView::commitFields() {
  for (VXMBatchNumberField* field : numbers_) field->commit();
}

QWidget* VXMBatchOpsView::kindGroup() {
  QVBoxLayout* content = nullptr;
  QGroupBox* box = batch_group(QString::fromStdString(model.groupTitle()), this, &content);
  switch (model.kind) {
    case VXMBatchKind::bates: {
      QHBoxLayout* names = batch_row(content);
      names->addWidget(new QLabel(QStringLiteral("Prefix:"), box));
      names->addWidget(textField("prefix", 110, &VXMBatchParams::prefix));
      names->addWidget(new QLabel(QStringLiteral("Suffix:"), box));
      names->addWidget(textField("suffix", 110, &VXMBatchParams::suffix));
      names->addStretch();
      QHBoxLayout* numbers = batch_row(content);
      numbers->addWidget(new QLabel(QStringLiteral("Start at:"), box));
      VXMBatchNumberField* start = bind(VXMBatchNumberField::integer(0, box), "start", 76);
      start->read = [this] { return double(model.params.start); };
      start->write = [this](double v) { model.edit([&](VXMBatchParams& p) { p.start = int64_t(std::llround(v)); }); };
      numbers->addWidget(start);
      numbers->addWidget(new QLabel(QStringLiteral("Digits:"), box));
      std::vector<std::pair<QString, int>> digitCounts;
      // The model's default digit count of 6 has to stay within this list, otherwise findData
      // gives -1 and the picker starts blank.
      for (int d = 3; d <= 12; ++d) digitCounts.emplace_back(QString::number(d), d);
      numbers->addWidget(
          choicePicker("digits", 70, digitCounts, [](VXMBatchParams& p) -> int64_t& { return p.digits; }));
      numbers->addStretch();
      // Created for Bates numbering alone; in the other kinds preview_ stays null, which refresh
      // checks for.
      preview_ = batch_secondary(QString(), box);
      preview_->setObjectName(id("preview"));
      content->addWidget(preview_);
      content->addWidget(positionBlock());
      break;
    }
    case VXMBatchKind::headerFooter: {
      const struct {
        const char* name;
        const char* suffix;
        std::string VXMBatchParams::*field;
      } cells[6] = {{"Top left", "topleft", &VXMBatchParams::topLeft},
                    {"Top centre", "topcentre", &VXMBatchParams::topCenter},
                    {"Top right", "topright", &VXMBatchParams::topRight},
                    {"Bottom left", "bottomleft", &VXMBatchParams::bottomLeft},
                    {"Bottom centre", "bottomcentre", &VXMBatchParams::bottomCenter},
                    {"Bottom right", "bottomright", &VXMBatchParams::bottomRight}};
      for (int rowIndex = 0; rowIndex < 2; ++rowIndex) {
        QHBoxLayout* row = batch_row(content);
        // Row 0 takes cells 0 to 2 and row 1 takes cells 3 to 5, so the table's order is the
        // layout on screen, top row first.
        for (int i = rowIndex * 3; i < rowIndex * 3 + 3; ++i) {
          auto* cell = new QVBoxLayout;
          cell->setSpacing(3);
          QLabel* caption = batch_secondary(QString::fromUtf8(cells[i].name), box);
          QFont small = caption->font();
          small.setPointSizeF(small.pointSizeF() * 0.85);
          caption->setFont(small);
          cell->addWidget(caption);
          cell->addWidget(textField(cells[i].suffix, 158, cells[i].field));
          row->addLayout(cell);
        }
        row->addStretch();
      }
      QHBoxLayout* date = batch_row(content);
      date->addWidget(new QLabel(QStringLiteral("Date:"), box));
      date->addWidget(textField("date", 150, &VXMBatchParams::dateText));
      date->addWidget(batch_secondary(QStringLiteral("Placeholders: {page}, {pages}, {date}"), box));
      date->addStretch();
      content->addWidget(marginsRow());
      break;
    }
    case VXMBatchKind::watermark: {
      QHBoxLayout* text = batch_row(content);
      text->addWidget(new QLabel(QStringLiteral("Text:"), box));
      text->addWidget(textField("text", 0, &VXMBatchParams::text), 1);
      QHBoxLayout* turn = batch_row(content);
      turn->addWidget(new QLabel(QStringLiteral("Rotation:"), box));
      VXMBatchNumberField* rotation = bind(VXMBatchNumberField::decimal(-360, 360, 1, box), "rotation", 64);
      rotation->read = [this] { return model.params.rotation; };
      rotation->write = [this](double v) { model.edit([&](VXMBatchParams& p) { p.rotation = v; }); };
      turn->addWidget(rotation);
      turn->addWidget(batch_secondary(QStringLiteral("\u00B0"), box));
      QLabel* opacity = new QLabel(QStringLiteral("Opacity:"), box);
      opacity->setContentsMargins(8, 0, 0, 0);
      turn->addWidget(opacity);
      auto* slider = new QSlider(Qt::Horizontal, box);
      slider->setObjectName(id("opacity"));
      slider->setFixedWidth(120);
      slider->setRange(5, 100);
      // Set before the signal is connected, so placing the slider does not count as an edit. An
      // opacity of 0.25 becomes 25, and the handler divides by 100 on the way back. The range of 5
      // to 100 keeps the user from choosing a fully transparent watermark.
      slider->setValue(int(std::lround(model.params.appearance.opacity * 100)));
      connect(slider, &QSlider::valueChanged, this, [this](int value) {
        model.edit([&](VXMBatchParams& p) { p.appearance.opacity = value / 100.0; });
      });
      turn->addWidget(slider);
      opacityText_ = batch_secondary(QString(), box);
      opacityText_->setFixedWidth(44);
      turn->addWidget(opacityText_);
      turn->addStretch();
      QHBoxLayout* place = batch_row(content);
      place->addWidget(new QLabel(QStringLiteral("Place as:"), box));
      place->addWidget(choicePicker("medium", 300,
                                    {{QStringLiteral("Annotation (removable, over the page)"), 2},
                                     {QStringLiteral("Page content, over the page"), 0},
                                     {QStringLiteral("Page content, behind the page"), 1}},
                                    [](VXMBatchParams& p) -> int64_t& { return p.medium; }));
      place->addStretch();
      content->addWidget(positionBlock());
      break;
    }
  }
  return box;
}

QWidget* VXMBatchOpsView::positionBlock() {
  auto* block = new QWidget(this);
  auto* column = vxmBoxLayout<QVBoxLayout>(block, {0, 0, 0, 0}, 10);
  QHBoxLayout* row = batch_row(column);
  row->addWidget(new QLabel(QStringLiteral("Position:"), block));
  // Centre is the last of the seven names, so a count of 6 drops it for Bates numbering.
  // Reordering the names would change which position is left out as well as what the stored index
  // means.
  const int anchors = model.kind == VXMBatchKind::watermark ? 7 : 6;
  row->addWidget(choicePicker("anchor", 170, batch_named_choices(kVXMBatchAnchorNames, anchors),
                              [](VXMBatchParams& p) -> int64_t& { return p.anchor; }));
  row->addStretch();
  column->addWidget(marginsRow());
  return block;
}

QWidget* VXMBatchOpsView::marginsRow() {
  auto* rowWidget = new QWidget(this);
  auto* row = vxmBoxLayout<QHBoxLayout>(rowWidget, {0, 0, 0, 0}, 8);
  const QString unit = QString::fromStdString(model.unitAbbreviation());
  const int digits = model.marginFractionDigits();
  row->addWidget(new QLabel(QStringLiteral("Margins \u2014 side:"), rowWidget));
  // The wide limits leave the real bounds to the model, which applies them in points after
  // converting the unit. Typing -5 is therefore accepted here, stored as 0 and shown as 0 once the
  // commit ends.
  VXMBatchNumberField* side = bind(VXMBatchNumberField::decimal(-1e9, 1e9, digits, rowWidget), "marginh", 66);
  side->read = [this] { return model.shownMargin(model.params.marginHPt); };
  side->write = [this](double v) { model.setMarginH(v); };
  row->addWidget(side);
  row->addWidget(batch_secondary(unit, rowWidget));
  QLabel* tops = new QLabel(QStringLiteral("top/bottom:"), rowWidget);
  tops->setContentsMargins(6, 0, 0, 0);
  row->addWidget(tops);
  VXMBatchNumberField* top = bind(VXMBatchNumberField::decimal(-1e9, 1e9, digits, rowWidget), "marginv", 66);
  top->read = [this] { return model.shownMargin(model.params.marginVPt); };
  top->write = [this](double v) { model.setMarginV(v); };
  row->addWidget(top);
  row->addWidget(batch_secondary(unit, rowWidget));
  row->addStretch();
  return rowWidget;
}

QWidget* VXMBatchOpsView::appearanceGroup() {
  QVBoxLayout* content = nullptr;
  QGroupBox* box = batch_group(QStringLiteral("Appearance"), this, &content);
  QHBoxLayout* row = batch_row(content);
  row->addWidget(new QLabel(QStringLiteral("Font:"), box));
  row->addWidget(choicePicker("font", 150, batch_named_choices(kVXMBatchFontNames, 8),
                              [](VXMBatchParams& p) -> int64_t& { return p.appearance.font; }));
  row->addWidget(new QLabel(QStringLiteral("Size:"), box));
  // The lower limit of 1 means that a size entered here also passes the model's test for a size
  // above 0.
  VXMBatchNumberField* size = bind(VXMBatchNumberField::decimal(1, 720, 2, box), "size", 58);
  size->read = [this] { return model.params.appearance.sizePt; };
  size->write = [this](double v) { model.edit([&](VXMBatchParams& p) { p.appearance.sizePt = v; }); };
  row->addWidget(size);
  row->addWidget(batch_secondary(QStringLiteral("pt"), box));
  color_ = new QToolButton(box);
  color_->setObjectName(id("color"));
  color_->setAccessibleName(QStringLiteral("Colour"));
  color_->setIconSize(QSize(40, 18));
  connect(color_, &QToolButton::clicked, this, [this] {
    // A reference into the live parameters, read for the starting colour before the picker can
    // change them.
    const VXMBatchAppearance& a = model.params.appearance;
    QDialog picker(window());
    picker.setWindowTitle(QStringLiteral("Colour"));
    picker.setModal(true);
    auto* layout = new QVBoxLayout(&picker);
    // Without a registered picker the click has no effect; the dialog on the stack is discarded
    // before it is shown.
    if (!vxm::toolbox::colorPickerViewFactory()) return;
    vxm::toolbox::VXMColorPickerRequest request;
    request.title = "Text Colour";
    request.initialHex = hexStringFromRGB(std::clamp(a.red, 0.0, 1.0), std::clamp(a.green, 0.0, 1.0),
                                          std::clamp(a.blue, 0.0, 1.0));
    // Capturing the local dialog by reference works because exec blocks below until it closes.
    // setColor runs first, so the swatch is already repainted through refresh when the picker goes
    // away.
    request.onOK = [this, &picker](const std::string& hex) {
      const VXMColorValue rgb = rgbFromHex(hex);
      model.setColor(rgb.r, rgb.g, rgb.b);
      picker.accept();
    };
    request.onCancel = [&picker] { picker.reject(); };
    QWidget* view = vxm::toolbox::colorPickerViewFactory()(std::move(request), &picker);
    if (!view) return;
    layout->addWidget(view);
    picker.exec();
  });
  row->addWidget(color_);
  row->addStretch();
  return box;
}

QWidget* VXMBatchOpsView::rangeGroup() {
  QVBoxLayout* content = nullptr;
  QGroupBox* box = batch_group(QStringLiteral("Page Range"), this, &content);
  auto* group = new QButtonGroup(box);
  all_ = new QRadioButton(QStringLiteral("All"), box);
  all_->setObjectName(id("range.all"));
  group->addButton(all_);
  content->addWidget(all_);
  QHBoxLayout* fromRow = batch_row(content);
  fromRadio_ = new QRadioButton(QStringLiteral("From:"), box);
  fromRadio_->setObjectName(id("range.range"));
  group->addButton(fromRadio_);
  fromRow->addWidget(fromRadio_);
  // The field accepts any whole number from 1 up, and setFrom brings it down to the page count.
  // From may still end up above To; the count then reads 0 pages and Apply is disabled.
  from_ = bind(VXMBatchNumberField::integer(1, box), "from", 56);
  from_->read = [this] { return double(model.params.range.from); };
  from_->write = [this](double v) { model.setFrom(int64_t(std::llround(v))); };
  fromRow->addWidget(from_);
  fromRow->addWidget(new QLabel(QStringLiteral("To:"), box));
  to_ = bind(VXMBatchNumberField::integer(1, box), "to", 56);
  to_->read = [this] { return double(model.params.range.to); };
  to_->write = [this](double v) { model.setTo(int64_t(std::llround(v))); };
  fromRow->addWidget(to_);
  fromRow->addWidget(batch_secondary(QStringLiteral("of %1").arg(model.info.pageCount), box));
  fromRow->addStretch();
  // clicked, unlike toggled, does not fire when refresh calls setChecked, so showing the model's
  // state does not come back as another edit.
  connect(all_, &QRadioButton::clicked, this, [this] { model.edit([](VXMBatchParams& p) { p.range.all = true; }); });
  connect(fromRadio_, &QRadioButton::clicked, this,
          [this] { model.edit([](VXMBatchParams& p) { p.range.all = false; }); });
  QHBoxLayout* parityRow = batch_row(content);
  parityRow->addWidget(new QLabel(QStringLiteral("Apply to:"), box));
  parityRow->addWidget(choicePicker("parity", 190, batch_named_choices(kVXMBatchParityNames, 3),
                                    [](VXMBatchParams& p) -> int64_t& { return p.range.parity; }));
  count_ = batch_secondary(QString(), box);
  count_->setObjectName(id("count"));
  parityRow->addWidget(count_);
  parityRow->addStretch();
  return box;
}

QWidget* VXMBatchOpsView::noticeRow() {
  auto* rowWidget = new QWidget(this);
  rowWidget->setObjectName(id("permanence"));
  auto* row = vxmBoxLayout<QHBoxLayout>(rowWidget, {0, 0, 0, 0}, 6);
  row->setAlignment(Qt::AlignTop);
  noticeIcon_ = new QLabel(rowWidget);
  noticeIcon_->setObjectName(id("permanence.icon"));
  noticeIcon_->setFixedSize(18, 18);
  row->addWidget(noticeIcon_, 0, Qt::AlignTop);
  notice_ = batch_secondary(QString(), rowWidget);
  notice_->setObjectName(id("permanence.text"));
  // The two notices differ in length, so the row's height can change when the placement does.
  notice_->setWordWrap(true);
  row->addWidget(notice_, 1);
  return rowWidget;
}

QWidget* VXMBatchOpsView::buttonRow() {
  auto* rowWidget = new QWidget(this);
  auto* row = vxmBoxLayout<QHBoxLayout>(rowWidget, {0, 4, 0, 0}, 12);
  row->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), rowWidget);
  cancel->setObjectName(id("cancel"));
  cancel->setAccessibleName(QStringLiteral("Cancel"));
  cancel->setMinimumWidth(74);
  // Keeps Cancel from taking over as the default button when it has focus, so Return stays with
  // Apply.
  cancel->setAutoDefault(false);
  apply_ = new QPushButton(QStringLiteral("Apply"), rowWidget);
  apply_->setObjectName(id("ok"));
  apply_->setAccessibleName(QStringLiteral("Apply"));
  apply_->setMinimumWidth(74);
  apply_->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    // Must come before the check: a number field can still hold typing the model has not seen, for
    // instance when its text is not yet committed at the click. The button was enabled for the old
    // values, so canApply is asked again for the new ones.
    commitFields();
    if (model.canApply() && onOK) onOK();
  });
  row->addWidget(cancel);
  row->addWidget(apply_);
  return rowWidget;
}

// Copies model state into the widgets and must not edit the model, because an edit would call
// changed and enter this function again. It runs after each change, including once per keystroke
// in a text box.
void VXMBatchOpsView::refresh() {
  const VXMBatchParams& p = model.params;
  // A field the user is typing in is skipped, otherwise an update from elsewhere would wipe out
  // the unfinished number. A focused field without changes is still brought up to date.
  for (VXMBatchNumberField* field : numbers_)
    if (!field->hasFocus() || !field->isModified()) field->showValue();
  if (preview_) {
    const std::string preview = model.batesPreview();
    // A single space keeps the label one line high when no page is selected, so the fixed-size
    // dialog does not shrink and grow again.
    preview_->setText(QString::fromStdString(preview.empty() ? " " : preview));
  }
  if (opacityText_) opacityText_->setText(QString::asprintf("%.0f%%", p.appearance.opacity * 100));
  all_->setChecked(p.range.all);
  fromRadio_->setChecked(!p.range.all);
  // From and To keep their values while All is chosen, so going back to the range restores them.
  from_->setEnabled(!p.range.all);
  to_->setEnabled(!p.range.all);
  count_->setText(QString::fromStdString(model.selectedCountText()));
  color_->setIcon(batch_colour_swatch(p.appearance.red, p.appearance.green, p.appearance.blue));
  notice_->setText(QString::fromStdString(model.permanenceText()));
  const QIcon icon = vxm::icons::icon(model.permanent() ? "exclamationmark.triangle" : "info.circle");
  noticeIcon_->setPixmap(icon.pixmap(18, 18));
  noticeIcon_->setProperty("symbol", model.permanent() ? "exclamationmark.triangle" : "info.circle");
  // Follows the last committed values, which is why the click handler checks again.
  apply_->setEnabled(model.canApply());
}

// ---- the window and its run --------------------------------------------------------------------

VXMBatchOpsDialog::VXMBatchOpsDialog(VXMBatchKind kind, const VXMBatchInfo& info, VXMSetupUnits units)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), model(kind, info, units) {
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(QString::fromStdString(model.windowTitle()));
  setObjectName(QString::fromStdString(model.identifierPrefix()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window follows its content's size hint and can't be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  view = new VXMBatchOpsView(model, this);
  layout->addWidget(view);
  view->onOK = [this] { accept(); };
  view->onCancel = [this] { reject(); };
  // Runs once the event loop is reached, after construction is complete. With the dialog as
  // context, the call is dropped if the dialog is gone by then.
  QTimer::singleShot(0, this, [this] { focusFirstEditableField(this); });
}

// A child widget is normally deleted by the QWidget base, which runs after the dialog's own
// members, the model among them, are destroyed. Deleting the view by hand keeps its reference to
// the model valid to the end. changed is cleared first because its lambda points at the view.
VXMBatchOpsDialog::~VXMBatchOpsDialog() {
  // The view goes before the model it edits.
  model.changed = nullptr;
  delete view;
}

// Runs one dialog from construction to destruction and returns a copy of the parameters, as the
// model dies with the dialog. Nothing comes back when the dialog is cancelled or when the final
// values can't be applied.
std::optional<VXMBatchParams> runBatchOpsDialog(VXMBatchKind kind, const VXMBatchInfo& info, VXMSetupUnits units) {
  VXMBatchOpsDialog dialog(kind, info, units);
  if (!commandDialogRunner()(dialog)) return std::nullopt;
  // Apply took the parameters as they stood; a runner that accepted the
  // dialog itself hands on what the fields hold too.
  dialog.view->commitFields();
  // The commit above may have changed the values, for example to a range with no pages, so being
  // accepted is not enough on its own.
  if (!dialog.model.canApply()) return std::nullopt;
  return dialog.model.params;
}

}  // namespace vxm::pdfui
