/*
 * Edits a character or paragraph style through a modal dialog that works directly on the caller's
 * options model. The section list selects a pane, and each pane is built afresh from the model, so
 * a change that affects what other rows show is followed by a rebuild. Pickers, switches and the
 * fill list write to the model at once, while number fields only stage their text until
 * commitTexts runs, on Return or OK. The two run functions at the end show the dialog and copy the
 * outcome out of the model when it was accepted.
 */
#include "palettes/styles/style_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/shell/appkit_utils.h"
#include "palettes/colour/colour_picker_model.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/styles/style_dialog_parts.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

QString styleDialogQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// `value` points at the optional being edited, usually a field of the model's params, and is read
// and written through for the toggle's whole life. The optional must therefore outlive the button
// and stay at the same address.
VXMStyleTriStateToggle::VXMStyleTriStateToggle(const QString& label, std::optional<bool>* value, QWidget* parent)
    : QToolButton(parent), label_(label), value_(value) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  setText(label);
  setAccessibleName(label);
  // The button is not checkable: its state lives only in *value_, and refresh() has to follow each
  // change to bring icon and tooltip into line.
  connect(this, &QToolButton::clicked, this, [this] {
    *value_ = triStateToggle(*value_);
    refresh();
  });
  refresh();
}

void VXMStyleTriStateToggle::refresh() {
  // One star tests whether a value is present, two stars read the bool. An unset optional gives
  // the dash, true the tick and false the empty box, so "off" and "not set" stay distinct.
  const char* symbol = !*value_ ? "minus.square" : **value_ ? "checkmark.square.fill" : "square";
  setIcon(vxm::icons::icon(symbol));
  setProperty("vxmSymbol", symbol);
  setToolTip(helpText(label_, *value_));
}

// The texts spell out the cycle of clicks: not set, on, explicitly off, then not set again.
QString VXMStyleTriStateToggle::helpText(const QString& label, std::optional<bool> value) {
  if (!value) return QObject::tr("%1: not set \u2014 the style says nothing about it. Click to turn it on.").arg(label);
  if (*value) return QObject::tr("%1: on. Click to turn it explicitly off.").arg(label);
  return QObject::tr("%1: explicitly off \u2014 the style turns it off. Click to unset it.").arg(label);
}

// The dialog keeps a reference to `model`, which has to outlive it. para_ is null for a model that
// is not a paragraph one, and that null test is what selects the widths, tips, captions and
// paragraph-only rows throughout.
VXMStyleOptionsDialog::VXMStyleOptionsDialog(VXMStyleOptionsModel& model, const QString& title, QWidget* parent)
    : VXMStyleDialogFrame(parent), model_(model), para_(dynamic_cast<VXMParaStyleOptionsModel*>(&model)) {
  setWindowTitle(title);
  auto* body = paletteColumn({16, 16, 16, 16}, 12, this);
  // The name goes into the model on each edit, and OK is re-evaluated straight away because it
  // depends on the name alone.
  addNameRow(body, model_.styleName(), [this](const QString& t) {
    model_.styleName() = t.toStdString();
    refreshFooter();
  });

  auto* main = new QHBoxLayout;
  main->setSpacing(14);
  sections_ = new QListWidget;
  sections_->setFixedWidth(190);
  sections_->setFrameShape(QFrame::StyledPanel);
  for (VXMStyleSection s : model_.sections()) {
    auto* item = new QListWidgetItem(styleDialogQ(styleSectionTitle(s)));
    // The row carries its section as an int, so clicks and highlighting go by section and not by
    // the row's position or title.
    item->setData(Qt::UserRole, int(s));
    sections_->addItem(item);
  }
  // itemClicked comes from the user's clicks only, so the setCurrentRow in buildPane cannot start
  // another rebuild. The list lies outside the pane, which lets this handler rebuild at once
  // instead of deferring.
  connect(sections_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    model_.selectSection(VXMStyleSection(item->data(Qt::UserRole).toInt()));
    rebuildPane();
  });
  main->addWidget(sections_, 0, Qt::AlignTop);
  main->addWidget(styleDialogDivider(true));
  pane_host_ = styleDialogPaneHost(para_ ? 420 : 400);
  main->addWidget(pane_host_, 1, Qt::AlignTop);
  body->addLayout(main);
  body->addWidget(styleDialogDivider());

  const QString tip =
      para_ ? (model_.canApplyToSelection
                   ? tr("Apply this style to the paragraph the Type tool's caret is in.")
                   : tr("Click into a text frame with the Type tool to apply the style as it is saved."))
            : (model_.canApplyToSelection ? tr("Format the characters selected with the Type tool with this style.")
                                          : tr("Select characters with the Type tool to apply the style as it is saved."));
  body->addLayout(styleDialogFooter(
      this, model_.applyToSelection, model_.canApplyToSelection, tip,
      [this](bool on) { model_.applyToSelection = on; },
      [this] {
        // Tested again here, so the dialog cannot be accepted without a name even if confirm is
        // reached by a way other than the OK button.
        if (!model_.hasName()) return;
        // Text typed without Return is still only staged; it has to be committed before accept(),
        // since the caller reads the params once exec() returns.
        model_.commitTexts();
        accept();
      },
      apply_, cancel_, ok_));
  setFixedWidth(para_ ? 680 : 660);

  // Must come after sections_ and pane_host_ exist, because buildPane walks the section list. It
  // is called in this constructor and not in the base's, where the virtual buildPane would not yet
  // reach this class.
  rebuildPane();
  // Needs ok_, which styleDialogFooter fills in above.
  refreshFooter();
}

VXMStyleOptionsDialog::~VXMStyleOptionsDialog() = default;

void VXMStyleOptionsDialog::refreshFooter() { ok_->setEnabled(model_.hasName()); }

// Stages the field's text, commits all staged texts, then writes the model's own wording back into
// each field of the pane, so the fields show what the model now holds for them.
void VXMStyleOptionsDialog::commitFields(const std::string& key, const std::string& text) {
  model_.setFieldText(key, text);
  model_.commitTexts();
  for (auto& [k, f] : number_fields_) f->setText(styleDialogQ(model_.fieldText(k)));
  // These two panes also show things read from the model once, at build time, such as the settings
  // summary in General, and a new build is what brings those up to date.
  if (model_.section == VXMStyleSection::general || model_.section == VXMStyleSection::basic) rebuildPane();
}

bool VXMStyleOptionsDialog::generalShown() const { return model_.section == VXMStyleSection::general; }

void VXMStyleOptionsDialog::buildPane(QVBoxLayout* column) {
  // Highlights the row of the model's section on each build, so the list follows the model even
  // when no click chose the section, as on opening.
  for (int i = 0; i < sections_->count(); ++i)
    if (sections_->item(i)->data(Qt::UserRole).toInt() == int(model_.section)) sections_->setCurrentRow(i);
  switch (model_.section) {
    case VXMStyleSection::general: buildGeneral(column); break;
    case VXMStyleSection::basic: buildBasic(column); break;
    case VXMStyleSection::advanced: buildAdvanced(column); break;
    case VXMStyleSection::indents: buildIndents(column); break;
    case VXMStyleSection::colour: buildColour(column); break;
  }
}

// `key` names the text in the model and also the field in number_fields_, so it must be one the
// model's fieldText and setFieldText know. An edit only stages the text; the params change at the
// next commitTexts.
QWidget* VXMStyleOptionsDialog::numberRow(const QString& label, const std::string& key, const QString& unit,
                                          const QString& help) {
  return numberFieldRow(label, key, unit, 104, 70, help, styleDialogQ(model_.fieldText(key)),
                        [this, key](const QString& t) { model_.setFieldText(key, t.toStdString()); });
}

// Builds a labelled pop-up whose items carry the option's value beside its label, so `store`
// receives the value and never the translated label. `rebuild` is for choices that alter what
// other rows of the pane offer.
QWidget* VXMStyleOptionsDialog::pickerRow(const QString& label, int width, const std::vector<VXMStyleOption>& options,
                                          const std::string& current, std::function<void(const std::string&)> store,
                                          bool rebuild) {
  auto* row = new QWidget;
  QHBoxLayout* h = styleDialogRow(row, label, 104);
  auto* combo = new QComboBox;
  combo->setFixedWidth(width);
  combo->setAccessibleName(label);
  // Index 0 is shown when no option matches `current`. Lists that open with an empty value thus
  // show "(Not set)" for an unset field.
  int selected = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    combo->addItem(styleDialogQ(options[i].label), styleDialogQ(options[i].value));
    if (options[i].value == current && selected == 0) selected = int(i);
  }
  combo->setCurrentIndex(selected);
  // activated is sent for a user's choice and not for setCurrentIndex above, so building the row
  // never writes to the model.
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo, store, rebuild](int index) {
    store(combo->itemData(index).toString().toStdString());
    // The rebuild is queued because this combo box belongs to the pane about to be replaced and is
    // still sending its signal.
    if (rebuild) rebuildSoon();
  });
  h->addWidget(combo);
  h->addStretch(1);
  return row;
}

// Maps between an optional field and the pop-up's plain strings: unset is shown as the empty
// value, and choosing the empty value resets the field instead of storing "". With the options ""
// and "Bold", picking the first leaves nullopt and the second stores "Bold". `field` must stay
// valid as long as the row exists.
QWidget* VXMStyleOptionsDialog::optionalPickerRow(const QString& label, int width,
                                                  const std::vector<VXMStyleOption>& options,
                                                  std::optional<std::string>* field, bool rebuild) {
  return pickerRow(
      label, width, options, field->value_or(""),
      [field](const std::string& v) {
        if (v.empty())
          field->reset();
        else
          *field = v;
      },
      rebuild);
}

void VXMStyleOptionsDialog::buildGeneral(QVBoxLayout* column) {
  column->addWidget(styleDialogBasedOnRow(tr("Based On:"), tr("Based On"), model_.basedOnOptions(),
                                          model_.styleBasedOn(), this, [this](const std::string& value) {
                                            model_.styleBasedOn() = value;
                                            // Waits for the event loop, since the pop-up that made
                                            // the choice sits in the pane being replaced. With
                                            // `this` as context the call is dropped if the dialog
                                            // goes first.
                                            QTimer::singleShot(0, this, [this] { rebuildPane(); });
                                          }));
  column->addWidget(styleDialogHeading(tr("Style Settings:")));
  auto* scroll = new QScrollArea;
  scroll->setFixedHeight(180);
  scroll->setWidgetResizable(true);
  // The summary is fixed text taken at build time, which is why a new Based On choice has to
  // rebuild the pane.
  auto* summary = new QLabel(styleDialogQ(model_.settingsSummary()));
  summary->setObjectName("vxmStyleSettingsSummary");
  summary->setWordWrap(true);
  summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  summary->setContentsMargins(6, 6, 6, 6);
  scroll->setWidget(summary);
  column->addWidget(scroll);
  column->addWidget(styleDialogCaption(
      para_ ? tr("A field left empty is not a default \u2014 it means the style says nothing about that attribute and "
                 "inherits it from the style it is based on. A paragraph style carries both halves of the formatting: "
                 "the character attributes and the paragraph ones.")
            : tr("A character style declares only what it overrides. A field left empty is not a default \u2014 it "
                 "means the style says nothing about that attribute, and text keeps whatever it already had.")));
}

// The rows are given addresses of fields inside model_.chars(), so those params must not be moved
// or replaced by another object while the pane is up.
void VXMStyleOptionsDialog::buildBasic(QVBoxLayout* column) {
  VXMCharStyleParams& c = model_.chars();
  // The empty value comes first so that an unset font lands on index 0, the fallback of pickerRow.
  std::vector<VXMStyleOption> families{{"", "(Not set)"}};
  for (const std::string& n : model_.fontFamilyNames()) families.push_back({n, n});
  // The only picker here that asks for a rebuild: the font styles below are read from the model
  // while the pane is built, so a new family needs a new list.
  column->addWidget(optionalPickerRow(tr("Font Family:"), 250, families, &c.font, true));
  std::vector<VXMStyleOption> faces{{"", "(Not set)"}};
  for (const std::string& n : model_.fontStyleNames()) faces.push_back({n, n});
  column->addWidget(optionalPickerRow(tr("Font Style:"), 250, faces, &c.fontStyle));
  column->addWidget(numberRow(tr("Size:"), "size", "pt"));
  column->addWidget(numberRow(tr("Leading:"), "leading", "pt",
                              tr("A number in points, or the word Auto \u2014 IDML spells leading either as a unit "
                                 "value or as the enumeration Auto.")));
  // Auto leading is a paragraph attribute, so the row and its key are used only with a paragraph
  // model.
  if (para_)
    column->addWidget(numberRow(tr("Auto Leading:"), "autoLeading", "%",
                                tr("The percentage of the point size an Auto leading resolves to. It is a PARAGRAPH "
                                   "attribute (@AutoLeading) and it is what makes the Auto above mean a number.")));
  column->addWidget(optionalPickerRow(tr("Kerning:"), 200, model_.kerningOptions(), &c.kerning));
  column->addWidget(numberRow(tr("Tracking:"), "tracking", "/1000 em"));
  column->addWidget(
      optionalPickerRow(tr("Case:"), 220, styleValuePickerOptions(styleCaseOptions(), c.caseValue), &c.caseValue));
  column->addWidget(optionalPickerRow(tr("Position:"), 220, styleValuePickerOptions(stylePositionOptions(), c.position),
                                      &c.position));
  column->addWidget(styleDialogDivider());
  auto* flags = new QHBoxLayout;
  flags->setSpacing(24);
  flags->addWidget(new VXMStyleTriStateToggle(tr("Underline"), &c.underline));
  flags->addWidget(new VXMStyleTriStateToggle(tr("Ligatures"), &c.ligatures));
  flags->addWidget(new VXMStyleTriStateToggle(tr("No Break"), &c.noBreak));
  flags->addStretch(1);
  column->addLayout(flags);
  auto* strike = new QHBoxLayout;
  strike->addWidget(new VXMStyleTriStateToggle(tr("Strikethrough"), &c.strikeThrough));
  strike->addStretch(1);
  column->addLayout(strike);
  column->addWidget(styleDialogCaption(tr("A dash means the style says nothing about that switch; a tick turns it on "
                                          "and an empty box turns it explicitly off.")));
}

// Both kinds of style use this pane, as the rows edit the character attributes, which a paragraph
// style has too; only the palette named in the last caption differs.
void VXMStyleOptionsDialog::buildAdvanced(QVBoxLayout* column) {
  VXMCharStyleParams& c = model_.chars();
  column->addWidget(numberRow(tr("Horizontal Scale:"), "hScale", "%"));
  column->addWidget(numberRow(tr("Vertical Scale:"), "vScale", "%"));
  column->addWidget(numberRow(tr("Baseline Shift:"), "baselineShift", "pt"));
  column->addWidget(numberRow(tr("Skew:"), "skew", "\u00B0"));
  column->addWidget(styleDialogDivider());
  column->addWidget(optionalPickerRow(tr("Language:"), 250, model_.languageOptions(), &c.language));
  column->addWidget(styleDialogCaption(
      model_.languages.empty()
          ? tr("This document declares no languages of its own, so a style cannot name one.")
          : tr("The languages are the ones this document declares (its designmap's <Language> elements), so a style "
               "can only name a language the file already knows.")));
  column->addWidget(styleDialogCaption(
      tr("These attributes are written into the style and kept by the file \u2014 this build's canvas does not draw "
         "them yet, and the %1 palette says so on the style's row.")
          .arg(para_ ? tr("Paragraph Styles") : tr("Character Styles"))));
}

// These fields exist only in the paragraph model and are reached through para_, not model_. With a
// character model the pane stays empty.
void VXMStyleOptionsDialog::buildIndents(QVBoxLayout* column) {
  if (!para_) return;
  VXMParaStyleParams& p = para_->params;
  column->addWidget(optionalPickerRow(tr("Alignment:"), 260,
                                      styleValuePickerOptions(styleJustificationOptions(), p.justification),
                                      &p.justification));
  column->addWidget(styleDialogDivider());
  column->addWidget(numberRow(tr("Left Indent:"), "leftIndent", "pt"));
  column->addWidget(numberRow(tr("First Line:"), "firstLineIndent", "pt",
                              tr("Negative values are legal and are how a hanging indent is written.")));
  column->addWidget(numberRow(tr("Right Indent:"), "rightIndent", "pt"));
  column->addWidget(numberRow(tr("Last Line:"), "lastLineIndent", "pt"));
  column->addWidget(styleDialogDivider());
  column->addWidget(numberRow(tr("Space Before:"), "spaceBefore", "pt"));
  column->addWidget(numberRow(tr("Space After:"), "spaceAfter", "pt"));
  column->addWidget(styleDialogDivider());
  auto* hy = new QHBoxLayout;
  hy->addWidget(new VXMStyleTriStateToggle(tr("Hyphenate"), &p.hyphenation));
  hy->addStretch(1);
  column->addLayout(hy);
  column->addWidget(styleDialogCaption(
      tr("Only the hyphenate SWITCH is written. A package's hyphenation settings hold nine more numbers with it (zone, "
         "ladder limit, shortest word\u2026) that describe a hyphenation nothing in this build performs.")));
  column->addWidget(styleDialogCaption(
      tr("Alignment, the indents and the spacing are the attributes clicking this style in the palette really "
         "applies to a paragraph. Auto leading and the last-line indent are stored in the file but cannot be "
         "applied \u2014 the palette's \u26A0 badge names them on the style's row.")));
}

// The fill is chosen from a list, not a pop-up, so that colours show as chips. The rows are "(Not
// set)", "[None]", a row for an unknown reference if there is one, then the document's swatches.
void VXMStyleOptionsDialog::buildColour(QVBoxLayout* column) {
  VXMCharStyleParams& c = model_.chars();
  column->addWidget(styleDialogHeading(tr("Fill")));
  auto* list = new QListWidget;
  list->setObjectName("vxmStyleFillList");
  list->setFixedHeight(120);
  list->setIconSize(QSize(14, 14));
  // The label and chip are for show; the value in Qt::UserRole is what a click stores. A null
  // `hex` gives the transparent chip. The lambda captures locals by reference and is used only
  // during this build.
  auto add = [&](const QString& label, const std::optional<std::string>& hex, const std::string& value, bool selected) {
    auto* item = new QListWidgetItem(QIcon(styleDialogChip(hex, 14)), label);
    item->setData(Qt::UserRole, styleDialogQ(value));
    list->addItem(item);
    if (selected) list->setCurrentItem(item);
  };
  // Unset becomes "", which the tests below treat as "no fill named". "[None]" is different: it is
  // an explicit reference the style holds.
  const std::string fill = c.fillRef.value_or("");
  add(tr("(Not set)"), std::nullopt, "", fill.empty());
  add(tr("[None]"), std::nullopt, std::string(kStyleNoneSwatch), fill == kStyleNoneSwatch);
  // A reference that no swatch carries still gets a selected row, so the style's present fill
  // stays visible. With fill "S9" and swatches "S1" and "S2", `listed` is false and a third row
  // reading "S9" with the note is added ahead of them.
  const bool listed = std::any_of(model_.swatches.begin(), model_.swatches.end(),
                                  [&](const VXMCharStyleSwatch& s) { return s.id == fill; });
  if (!fill.empty() && fill != kStyleNoneSwatch && !listed)
    add(styleDialogQ(fill + " \u2014 not in this document's swatches"), std::nullopt, fill, true);
  // The test for an empty fill keeps a swatch with an empty id from taking the selection away from
  // "(Not set)".
  for (const auto& s : model_.swatches) add(styleDialogQ(s.name), s.hex, s.id, !fill.empty() && s.id == fill);
  // Only a click writes the fill; the setCurrentItem calls made while filling the list do not send
  // itemClicked. The empty value of the first row resets the reference.
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const std::string v = item->data(Qt::UserRole).toString().toStdString();
    if (v.empty())
      model_.chars().fillRef.reset();
    else
      model_.chars().fillRef = v;
  });
  column->addWidget(list);
  auto* newColour = new QPushButton(vxm::icons::icon("plus.circle"), tr("New Colour\u2026"));
  newColour->setFlat(true);
  // Push buttons in a dialog are auto-default, so without this the button would answer Return in
  // place of OK when it has the focus.
  newColour->setAutoDefault(false);
  connect(newColour, &QPushButton::clicked, this, [this] {
    // The flag is the request that openNewColour checks. The sheet is opened from the event loop,
    // so its own nested loop does not run inside this button's click handler.
    model_.showColorPicker = true;
    QTimer::singleShot(0, this, [this] { openNewColour(); });
  });
  auto* nc = new QHBoxLayout;
  nc->addWidget(newColour);
  nc->addStretch(1);
  column->addLayout(nc);
  column->addWidget(numberRow(tr("Tint:"), "fillTint", "%",
                              tr("A percentage, or -1 \u2014 the value IDML writes for \u201Cthis style declares no "
                                 "tint of its own\u201D.")));
  column->addWidget(styleDialogDivider());
  column->addWidget(optionalPickerRow(tr("Stroke:"), 220, model_.strokeSwatchOptions(), &c.strokeRef));
  column->addWidget(numberRow(tr("Weight:"), "strokeWeight", "pt"));
  column->addWidget(numberRow(tr("Stroke Tint:"), "strokeTint", "%"));
  column->addWidget(numberRow(tr("Mitre Limit:"), "miterLimit", "\u00D7"));
  column->addWidget(optionalPickerRow(tr("Stroke Alignment:"), 220,
                                      styleValuePickerOptions(styleStrokeAlignmentOptions(), c.strokeAlignment),
                                      &c.strokeAlignment));
  auto* over = new QHBoxLayout;
  over->setSpacing(24);
  over->addWidget(new VXMStyleTriStateToggle(tr("Overprint Fill"), &c.overprintFill));
  over->addWidget(new VXMStyleTriStateToggle(tr("Overprint Stroke"), &c.overprintStroke));
  over->addStretch(1);
  column->addLayout(over);
  column->addWidget(styleDialogCaption(
      model_.swatches.empty()
          ? tr("This document publishes no named swatches, so a style cannot name a colour of its own. Use \u201CNew "
               "Colour\u2026\u201D to create one.")
          : tr("The colours are this document's own swatches (Resources/Graphic.xml) \u2014 a style's colour has to "
               "be one of them, or a new one made with \u201CNew Colour\u2026\u201D.")));
}

// Runs the colour picker in a modal sheet and stages the chosen colour as the style's fill.
// Closing the sheet without a choice leaves the fill as it was.
void VXMStyleOptionsDialog::openNewColour() {
  if (!model_.showColorPicker) return;
  std::string hex = "#000000";
  // Starts from the colour of the present fill when it names a swatch with a hex value. An unset
  // fill, an unknown reference, or a swatch whose hex is empty or "none" starts from black.
  if (const auto& ref = model_.chars().fillRef)
    for (const auto& s : model_.swatches)
      if (s.id == *ref && s.hex) hex = *s.hex;
  if (hex.empty() || hex == "none") hex = "#000000";
  QDialog sheet(this);
  sheet.setObjectName("vxmNewColourSheet");
  sheet.setWindowTitle(tr("New Colour"));
  sheet.setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  sheet.setFixedSize(522, 420);
  // The outer optional tells a choice from a cancel; the inner one holds the four CMYK components
  // only when the picker supplied them.
  std::optional<std::pair<std::string, std::optional<std::vector<double>>>> chosen;
  auto done = [&sheet](bool ok) { ok ? sheet.accept() : sheet.reject(); };
  // The callbacks capture `chosen`, `done` and the sheet by reference. That holds because exec()
  // blocks in this function and the picker, a child of the sheet, is destroyed with it.
  auto model = std::make_unique<VXMColorPickerModel>(
      "New Colour", hex, [&] { done(false); }, nullptr,
      [&](const std::string& h) {
        // The result is stored before done() closes the sheet. This callback gets no CMYK values,
        // so the inner optional stays empty.
        chosen = {h, std::nullopt};
        done(true);
      },
      [&](const std::string& h, const std::optional<VXMCMYK>& cmyk) {
        std::optional<std::vector<double>> four;
        if (cmyk) four = std::vector<double>{cmyk->c, cmyk->m, cmyk->y, cmyk->k};
        chosen = {h, four};
        done(true);
      },
      std::vector<VXMSwatch>{}, std::nullopt);
  auto* picker = new VXMColorPickerView(std::move(model), &sheet);
  auto* layout = new QVBoxLayout(&sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picker);
  sheet.exec();
  // Cleared on either outcome, so the next opening needs a new request.
  model_.showColorPicker = false;
  if (chosen) {
    model_.stageNewFillColour(chosen->first, chosen->second);
    // The fill list is filled only at build time, so the pane is rebuilt to reread the fill and
    // swatches from the model.
    rebuildPane();
  }
}

namespace {

// Shared by both kinds of style; `Params` has to match the type of the model's `params`. Cancel
// yields nullopt but does not roll the model back: edits already written to it remain, so a caller
// should go by the result and not by the model.
template <class Params, class Model>
std::optional<VXMStyleDialogResult<Params>> styleDialogRun(Model& model, const QString& title, QWidget* parent) {
  VXMStyleOptionsDialog dialog(model, title, parent);
  // Fires once exec() has started its event loop, when the dialog is on screen and can take the
  // focus.
  QTimer::singleShot(0, &dialog, [&dialog] { focusFirstEditableField(&dialog); });
  const int code = dialog.exec();
  dialog.hide();
  if (code != QDialog::Accepted) return std::nullopt;
  // Read after OK has committed the staged texts, so the params include numbers typed without
  // Return.
  return VXMStyleDialogResult<Params>{model.params, model.applyToSelection, model.resultFillMint()};
}

}  // namespace

// Blocks until the dialog closes. isNew affects only the title here; adding or changing the style
// is left to the caller, using the result.
std::optional<VXMStyleDialogResult<VXMCharStyleParams>> runCharacterStyleDialog(VXMCharStyleOptionsModel& model,
                                                                                QWidget* parent) {
  return styleDialogRun<VXMCharStyleParams>(
      model, model.isNew ? QObject::tr("New Character Style") : QObject::tr("Character Style Options"), parent);
}

// The same run with the paragraph model, which the dialog recognises by its dynamic type and gives
// the paragraph rows.
std::optional<VXMStyleDialogResult<VXMParaStyleParams>> runParagraphStyleDialog(VXMParaStyleOptionsModel& model,
                                                                                QWidget* parent) {
  return styleDialogRun<VXMParaStyleParams>(
      model, model.isNew ? QObject::tr("New Paragraph Style") : QObject::tr("Paragraph Style Options"), parent);
}

}  // namespace vxm::palettes
