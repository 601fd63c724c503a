/*
 * Builds and runs the modal dialog that edits an object style, with a list of sections on the left
 * and the pane of the chosen section on the right. All edits go into the model the dialog refers
 * to. Pickers and switches change its params directly, while number fields change only its texts,
 * which have to be committed before the params are read. Edits that change what a pane shows ask
 * for it to be built again, and the caller gets the params back only when the dialog was accepted.
 */
#include "palettes/styles/object_style_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/shell/appkit_utils.h"
#include "palettes/styles/style_dialog_parts.h"
#include "palettes/styles/style_options_dialog.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

QString objStyleDialogQ(const std::string& s) { return QString::fromStdString(s); }

// The order here is the order of the rows in the section list.
constexpr VXMObjStyleSection kObjStyleDialogSections[] = {VXMObjStyleSection::general, VXMObjStyleSection::fill,
                                                          VXMObjStyleSection::stroke, VXMObjStyleSection::corners};

// Unset, on and off each have a symbol of their own, since an unset value means something other
// than off.
const char* objStyleDialogSymbol(const std::optional<bool>& value) {
  return !value ? "minus.square" : *value ? "checkmark.square.fill" : "square";
}

}  // namespace

// The dialog keeps a reference to the model, so the model must outlive it.
VXMObjectStyleOptionsDialog::VXMObjectStyleOptionsDialog(VXMObjStyleOptionsModel& model, QWidget* parent)
    : VXMStyleDialogFrame(parent), model_(model) {
  setObjectName("vxmObjectStyleOptions");
  setWindowTitle(model_.isNew ? tr("New Object Style") : tr("Object Style Options"));
  auto* body = paletteColumn({16, 16, 16, 16}, 12, this);
  addNameRow(body, model_.params.name, [this](const QString& t) {
    model_.params.name = t.toStdString();
    refreshFooter();
    // Only the general pane carries the settings summary, so the other panes are left alone while
    // a name is typed.
    if (model_.section == VXMObjStyleSection::general) rebuildSoon();
  });

  auto* main = new QHBoxLayout;
  main->setSpacing(14);
  auto* list = new QFrame;
  list->setObjectName("vxmObjStyleSections");
  list->setFixedWidth(220);
  list->setFrameShape(QFrame::StyledPanel);
  auto* listColumn = paletteColumn({0, 0, 0, 0}, 0, list);
  for (VXMObjStyleSection s : kObjStyleDialogSections) {
    auto* row = new QWidget;
    row->setAutoFillBackground(true);
    auto* h = paletteRow({8, 4, 8, 4}, 4, row);
    // A section for which this gives null has no switch of its own and gets a plain row.
    if (objStyleSectionSwitch(s, model_.params)) {
      auto* toggle = new QToolButton;
      toggle->setAutoRaise(true);
      toggle->setFixedSize(18, 18);
      toggle->setIconSize(QSize(14, 14));
      toggle->setAccessibleName(objStyleDialogQ(objStyleSectionTitle(s)));
      connect(toggle, &QToolButton::clicked, this, [this, s] {
        // The pointer is looked up again at each click. It is not null here, because the button
        // exists only for a section that has a switch.
        stepTriState(*objStyleSectionSwitch(s, model_.params));
        refreshSections();
        if (model_.section == VXMObjStyleSection::general) rebuildSoon();
      });
      section_switches_[s] = toggle;
      h->addWidget(toggle);
    } else {
      // As wide as the switch button, so the titles of rows with and without one line up.
      h->addSpacing(18);
    }
    auto* title = new QLabel(objStyleDialogQ(objStyleSectionTitle(s)));
    paletteFontPoints(title, 11);
    // A QLabel has no clicked signal. The section number travels with the label as a property, and
    // eventFilter reads it back when the mouse button is released.
    title->setProperty("vxmSection", int(s));
    title->installEventFilter(this);
    h->addWidget(title, 1);
    section_titles_[s] = title;
    section_rows_[s] = row;
    listColumn->addWidget(row);
  }
  listColumn->addStretch(1);
  main->addWidget(list);
  main->addWidget(styleDialogDivider(true));
  pane_host_ = styleDialogPaneHost(400);
  main->addWidget(pane_host_, 1, Qt::AlignTop);
  body->addLayout(main);
  body->addWidget(styleDialogDivider());

  body->addLayout(styleDialogFooter(
      this, model_.applyToSelection, model_.canApplyToSelection,
      model_.canApplyToSelection ? tr("Put the selected objects on this style once it is saved.")
                                 : tr("Select an object on the canvas to apply the style as it is saved."),
      [this](bool on) { model_.applyToSelection = on && model_.canApplyToSelection; },
      [this] {
        // The name is tested here too, so accepting does not depend only on the button being
        // disabled.
        if (!model_.nameIsValid()) return;
        // Must come before accept(): numbers typed since the last commit exist only as texts, and
        // the caller reads the params.
        model_.commitNumericFields();
        accept();
      },
      apply_, cancel_, ok_));
  setFixedWidth(680);

  // These come last because they use the section rows, the pane host and the OK button created
  // above.
  refreshSections();
  rebuildPane();
  refreshFooter();
}

VXMObjectStyleOptionsDialog::~VXMObjectStyleOptionsDialog() = default;

QLabel* VXMObjectStyleOptionsDialog::sectionTitle(VXMObjStyleSection s) const {
  auto it = section_titles_.find(s);
  return it == section_titles_.end() ? nullptr : it->second;
}

// Null for a section that has no switch.
QToolButton* VXMObjectStyleOptionsDialog::sectionSwitch(VXMObjStyleSection s) const {
  auto it = section_switches_.find(s);
  return it == section_switches_.end() ? nullptr : it->second;
}

// Knows just the pickers of the pane on show. The pointer is good until the pane is built again,
// and a key from another section gives null.
QComboBox* VXMObjectStyleOptionsDialog::picker(const std::string& key) const {
  auto it = pickers_.find(key);
  return it == pickers_.end() ? nullptr : it->second;
}

// Null unless the fill pane is the one on show.
QListWidget* VXMObjectStyleOptionsDialog::fillList() const { return fill_list_; }

// The model has to change section first, since both the row highlight and the choice of pane are
// read from it.
void VXMObjectStyleOptionsDialog::showSection(VXMObjStyleSection s) {
  // Typed texts reach the model as they are typed; the switch commits them.
  model_.selectSection(s);
  refreshSections();
  rebuildPane();
}

void VXMObjectStyleOptionsDialog::refreshFooter() { ok_->setEnabled(model_.nameIsValid()); }

void VXMObjectStyleOptionsDialog::refreshSections() {
  QColor highlight = palette().color(QPalette::Highlight);
  highlight.setAlphaF(0.25f);
  for (auto& [s, row] : section_rows_) {
    QPalette pal = row->palette();
    // The other rows are set back to transparent, which removes the highlight from the section
    // shown before. The colour shows because the rows fill their own background.
    pal.setColor(QPalette::Window, s == model_.section ? highlight : QColor(Qt::transparent));
    row->setPalette(pal);
  }
  for (auto& [s, toggle] : section_switches_) {
    // The map holds only sections whose switch was found when the rows were built, so the pointer
    // can be followed without a test.
    const std::optional<bool> value = *objStyleSectionSwitch(s, model_.params);
    const char* symbol = objStyleDialogSymbol(value);
    toggle->setIcon(vxm::icons::icon(symbol));
    toggle->setProperty("vxmSymbol", symbol);
    toggle->setToolTip(objStyleDialogQ(objStyleCategoryHelp(s, value)));
  }
}

bool VXMObjectStyleOptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // The property tells section titles from other watched labels, whose events go on to the base
    // class.
    if (auto* title = qobject_cast<QLabel*>(watched); title && title->property("vxmSection").isValid()) {
      showSection(VXMObjStyleSection(title->property("vxmSection").toInt()));
      return true;
    }
  }
  return VXMStyleDialogFrame::eventFilter(watched, event);
}

// Stores one text but commits all the numeric fields, then writes the model's texts back so that
// the fields show what the commit left there.
void VXMObjectStyleOptionsDialog::commitFields(const std::string& key, const std::string& text) {
  model_.text[key] = text;
  model_.commitNumericFields();
  for (auto& [k, f] : number_fields_) f->setText(objStyleDialogQ(model_.text[k]));
}

bool VXMObjectStyleOptionsDialog::generalShown() const { return model_.section == VXMObjStyleSection::general; }

void VXMObjectStyleOptionsDialog::buildPane(QVBoxLayout* column) {
  // The old entries point to widgets of the pane being replaced. The builder called below fills in
  // those of the new one.
  pickers_.clear();
  fill_list_ = nullptr;
  switch (model_.section) {
    case VXMObjStyleSection::general: buildGeneral(column); break;
    case VXMObjStyleSection::fill: buildFill(column); break;
    case VXMObjStyleSection::stroke: buildStroke(column); break;
    case VXMObjStyleSection::corners: buildCorners(column); break;
  }
}

// The row starts from the model's text and not from the params, so a number typed but not yet
// committed survives a rebuild. Typing changes that text alone.
QWidget* VXMObjectStyleOptionsDialog::numberRow(const QString& label, const std::string& key, const QString& unit,
                                                int labelWidth, int fieldWidth, const QString& help) {
  return numberFieldRow(label, key, unit, labelWidth, fieldWidth, help, objStyleDialogQ(model_.text[key]),
                        [this, key](const QString& t) { model_.text[key] = t.toStdString(); });
}

// The row keeps the field pointer for as long as its combo box lives, so it must point into the
// model and not at a copy. An unset field and an option with an empty value stand for each other
// in both directions. When trailingField is given, a number field in points is added to the same
// row.
QWidget* VXMObjectStyleOptionsDialog::pickerRow(const QString& label, int labelWidth, int width,
                                                const std::string& key, const std::vector<VXMStyleOption>& options,
                                                std::optional<std::string>* field, QLineEdit** trailingField,
                                                const std::string& trailingKey) {
  auto* row = new QWidget;
  QHBoxLayout* h = styleDialogRow(row, label, labelWidth);
  auto* combo = new QComboBox;
  combo->setFixedWidth(width);
  combo->setAccessibleName(label);
  const std::string current = field->value_or("");
  int selected = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    combo->addItem(objStyleDialogQ(options[i].label), objStyleDialogQ(options[i].value));
    // The first match wins and index 0 is the fallback. With the values "", "A" and "B", a field
    // holding "B" selects 2, while an unset field or an unlisted value selects 0.
    if (options[i].value == current && selected == 0) selected = int(i);
  }
  combo->setCurrentIndex(selected);
  // Qt emits activated for a choice the user makes and not for setCurrentIndex, so filling the box
  // never writes to the field.
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo, field](int index) {
    const std::string v = combo->itemData(index).toString().toStdString();
    if (v.empty())
      field->reset();
    else
      *field = v;
    // The list drops a marked choice once another one is picked.
    rebuildSoon();
  });
  pickers_[key] = combo;
  h->addWidget(combo);
  if (trailingField) {
    QLineEdit* f = styleDialogNumberField(
        label, trailingKey, objStyleDialogQ(model_.text[trailingKey]), 60, this,
        [this, trailingKey](const QString& t) { model_.text[trailingKey] = t.toStdString(); });
    // Registered so that commitFields can show the model's text in it again after a commit.
    number_fields_[trailingKey] = f;
    *trailingField = f;
    h->addWidget(f);
    h->addWidget(styleDialogUnit(tr("pt")));
  }
  h->addStretch(1);
  return row;
}

// The toggle is handed the pointer to the value, which must therefore outlive it. The handler
// connected here does not touch the value; it only gets the summary drawn again when the general
// pane is on show.
QWidget* VXMObjectStyleOptionsDialog::triStateRow(const QString& label, std::optional<bool>* value) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* toggle = new VXMStyleTriStateToggle(label, value);
  connect(toggle, &QToolButton::clicked, this, [this] {
    if (model_.section == VXMObjStyleSection::general) rebuildSoon();
  });
  h->addWidget(toggle);
  h->addStretch(1);
  return row;
}

void VXMObjectStyleOptionsDialog::buildGeneral(QVBoxLayout* column) {
  QComboBox* combo = nullptr;
  // A new base style asks for a rebuild, because the summary below is written for the params as
  // they stand.
  column->addWidget(styleDialogBasedOnRow(
      tr("Based On:"), tr("Based On"), model_.basedOnChoices(), model_.params.basedOn, this,
      [this](const std::string& value) {
        model_.params.basedOn = value;
        rebuildSoon();
      },
      &combo));
  pickers_["basedOn"] = combo;
  column->addWidget(triStateRow(tr("Nonprinting"), &model_.params.nonprinting));
  column->addWidget(styleDialogHeading(tr("Style Settings:")));
  auto* scroll = new QScrollArea;
  scroll->setFixedHeight(170);
  // The label takes the width of the view, so long summaries wrap and scroll downwards instead of
  // sideways.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text is taken once, when the pane is built. That is why the name, the section switches and
  // the toggles ask for a rebuild while this pane is on show.
  auto* summary = new QLabel(objStyleDialogQ(model_.settingsSummary()));
  summary->setObjectName("vxmObjStyleSummary");
  summary->setWordWrap(true);
  summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  summary->setContentsMargins(6, 6, 6, 6);
  paletteFontPoints(summary, 11);
  scroll->setWidget(summary);
  column->addWidget(scroll);
  column->addWidget(styleDialogCaption(
      tr("A field left empty is not a default \u2014 it means the style says nothing about that attribute and "
         "inherits it from the style it is based on. Applying this style writes its NAME on the selected objects, so "
         "editing it afterwards re-paints every object that is on it.")));
}

void VXMObjectStyleOptionsDialog::buildFill(QVBoxLayout* column) {
  column->addWidget(styleDialogHeading(tr("Fill")));
  auto* list = new QListWidget;
  list->setObjectName("vxmObjStyleFillList");
  list->setFixedHeight(150);
  list->setIconSize(QSize(14, 14));
  // Qt's own selection is turned off. The current fill is marked by the item's background, which
  // follows the model.
  list->setSelectionMode(QAbstractItemView::NoSelection);
  QColor highlight = palette().color(QPalette::Highlight);
  highlight.setAlphaF(0.25f);
  // An unset fill becomes the empty text and so lights the choice whose value is empty.
  const std::string current = model_.params.fillRef.value_or("");
  for (const VXMStyleOption& choice : model_.swatchChoices(model_.params.fillRef)) {
    // Stays empty for a choice that matches no swatch of the document, and the chip is then drawn
    // without a colour value.
    std::optional<std::string> hex;
    for (const auto& s : model_.swatches)
      if (s.id == choice.value) {
        hex = s.hex;
        break;
      }
    auto* item = new QListWidgetItem(QIcon(styleDialogChip(hex, 14)), objStyleDialogQ(choice.label));
    item->setData(Qt::UserRole, objStyleDialogQ(choice.value));
    const bool lit = choice.value == current;
    // Records next to the value whether the item is the current fill, so the mark can be read
    // without comparing colours.
    item->setData(Qt::UserRole + 1, lit);
    if (lit) item->setBackground(highlight);
    list->addItem(item);
  }
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const std::string v = item->data(Qt::UserRole).toString().toStdString();
    if (v.empty())
      model_.params.fillRef.reset();
    else
      model_.params.fillRef = v;
    // Items are lit only while the list is being filled, so moving the mark takes a new list.
    rebuildSoon();
  });
  fill_list_ = list;
  column->addWidget(list);
  column->addWidget(numberRow(tr("Tint:"), "fillTint", "%", 104, 70,
                              tr("A percentage, or -1 \u2014 the value IDML writes for \u201Cthis style declares no "
                                 "tint of its own\u201D.")));
  column->addWidget(triStateRow(tr("Overprint Fill"), &model_.params.overprintFill));
  column->addWidget(styleDialogCaption(
      model_.swatches.empty()
          ? tr("This document publishes no named swatches, so a style cannot name a colour of its own.")
          : tr("The colours are this document's own swatches (Resources/Graphic.xml) \u2014 a style's colour has to "
               "be one of them. The FILL is one of the four keys the canvas really resolves through the applied "
               "object style; the tint and the overprint are stored and not drawn.")));
}

void VXMObjectStyleOptionsDialog::buildStroke(QVBoxLayout* column) {
  // A reference, not a copy: the rows below keep addresses of its fields and write through them
  // long after this method has returned.
  VXMObjStyleParams& p = model_.params;
  column->addWidget(pickerRow(tr("Stroke:"), 104, 230, "strokeRef", model_.swatchChoices(p.strokeRef), &p.strokeRef));
  column->addWidget(numberRow(tr("Weight:"), "strokeWeight", tr("pt")));
  column->addWidget(numberRow(tr("Tint:"), "strokeTint", "%"));
  column->addWidget(styleDialogDivider());
  // The options are made from the value the field holds now, so they fit only until the next pick,
  // which asks for a rebuild. The cap, join and corner pickers work the same way.
  column->addWidget(pickerRow(tr("Align Stroke:"), 104, 230, "strokeAlignment",
                              styleValuePickerOptions(styleObjectStrokeAlignmentOptions(), p.strokeAlignment,
                                                      kStyleNotOneOfIDMLValues),
                              &p.strokeAlignment));
  column->addWidget(pickerRow(tr("Cap:"), 104, 200, "endCap",
                              styleValuePickerOptions(styleEndCapOptions(), p.endCap, kStyleNotOneOfIDMLValues),
                              &p.endCap));
  column->addWidget(pickerRow(tr("Join:"), 104, 200, "endJoin",
                              styleValuePickerOptions(styleEndJoinOptions(), p.endJoin, kStyleNotOneOfIDMLValues),
                              &p.endJoin));
  column->addWidget(numberRow(tr("Mitre Limit:"), "miterLimit", "\u00D7"));
  column->addWidget(triStateRow(tr("Overprint Stroke"), &p.overprintStroke));
  column->addWidget(styleDialogCaption(
      tr("The stroke colour, its weight and the CAP are resolved through the applied object style by the canvas. The "
         "alignment, the join, the tint, the mitre limit and the overprint are written into the file and kept \u2014 "
         "this build does not draw them, and the palette says so on the style's row.")));
  column->addWidget(styleDialogCaption(
      tr("Stroke TYPE (solid / dashed / striped) and the gap colour are deliberately absent: a type names a "
         "<StrokeStyle> this build neither lists nor draws, and a gap colour without a type would be a colour for "
         "nothing.")));
}

void VXMObjectStyleOptionsDialog::buildCorners(QVBoxLayout* column) {
  VXMObjStyleParams& p = model_.params;
  // Shared by the global corner and the four single ones, each passing its own current value.
  auto corners = [](const std::optional<std::string>& v) {
    return styleValuePickerOptions(styleCornerOptions(), v, kStyleNotOneOfIDMLValues);
  };
  column->addWidget(pickerRow(tr("Corner Shape:"), 104, 200, "cornerOption", corners(p.cornerOption), &p.cornerOption));
  column->addWidget(numberRow(tr("Corner Size:"), "cornerRadius", tr("pt")));
  column->addWidget(styleDialogDivider());
  column->addWidget(styleDialogHeading(tr("Per corner")));
  // Pairs each corner's shape with its size. The table lives only during this call, which is
  // enough because pickerRow copies the keys into strings and keeps the field pointer itself.
  struct Corner {
    QString label;
    const char* option;
    std::optional<std::string>* field;
    const char* radius;
  } const rows[] = {
      {tr("Top Left:"), "tlCornerOption", &p.tlCornerOption, "tlCornerRadius"},
      {tr("Top Right:"), "trCornerOption", &p.trCornerOption, "trCornerRadius"},
      {tr("Bottom Left:"), "blCornerOption", &p.blCornerOption, "blCornerRadius"},
      {tr("Bottom Right:"), "brCornerOption", &p.brCornerOption, "brCornerRadius"},
  };
  for (const Corner& c : rows) {
    QLineEdit* radius = nullptr;
    // The address of radius is what makes pickerRow add the size field, so "tlCornerOption" and
    // "tlCornerRadius" share one row. The picker is 160 wide here instead of 200, beside a field
    // of 60.
    column->addWidget(pickerRow(c.label, 104, 160, c.option, corners(*c.field), c.field, &radius, c.radius));
  }
  column->addWidget(styleDialogCaption(
      tr("IDML carries BOTH a global corner pair and one per corner, and the built-in styles of every package declare "
         "all ten. They are written faithfully and layout programs honour them \u2014 this build's projector reads a "
         "frame's corners out of its path geometry and not out of these attributes, so nothing here redraws when "
         "they change.")));
}

std::optional<VXMObjStyleDialogResult> runObjectStyleOptionsDialog(const VXMObjStyleParams& params,
                                                                   const std::vector<VXMObjectStyleRow>& styles,
                                                                   const std::vector<VXMCharStyleSwatch>& swatches,
                                                                   bool isNew, bool canApplyToSelection,
                                                                   const std::optional<std::string>& editingID,
                                                                   QWidget* parent) {
  // Declared before the dialog and so destroyed after it, as the dialog's reference to it
  // requires.
  VXMObjStyleOptionsModel model(params, styles, swatches, isNew, canApplyToSelection, editingID);
  VXMObjectStyleOptionsDialog dialog(model, parent);
  // Runs once the event loop of exec() has started. With the dialog as its context, the call is
  // dropped if the dialog is gone by then.
  QTimer::singleShot(0, &dialog, [&dialog] { focusFirstEditableField(&dialog); });
  const int code = dialog.exec();
  dialog.hide();
  // Cancelling or closing throws the edits away together with the local model.
  if (code != QDialog::Accepted) return std::nullopt;
  // The OK handler has committed the number fields by now, so the params include the last typed
  // values.
  return VXMObjStyleDialogResult{model.params, model.applyToSelection};
}

}  // namespace vxm::palettes
