/*
 * Builds the widgets of the Text palette's character section and keeps them in step with a model
 * that holds the state. Data goes round in one direction: a click, pick or drag calls the model,
 * the model reports a change through its port, and a single redraw pulls every value back out of
 * the model into the widgets. Selection and text editing events ask for a fresh read of the
 * attributes, while catalogue and recents changes just redraw. The redraw relies on the
 * constructor having made the widgets first, and it blocks signals wherever writing to a widget
 * could be taken for a user's edit.
 */
#include "palettes/text/character_view.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/font_families.h"
#include "app/fields/number_box.h"
#include "app/icons/icon_lookup.h"
#include "app/toolbox/color_picker_view.h"
#include "app/toolbox/paint_colors.h"
#include "app/values/colour/colour_values.h"
#include "app/window/panel_view_models.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/text/font_family_list_view.h"
#include "palettes/text/font_family_picker.h"
#include "palettes/text/font_recents.h"
#include "palettes/text/text_editing_follow.h"
#include "palettes/text/text_engine_lookup.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

using Toggle = VXMCharacterPaletteModel::Toggle;

QString character_view_qs(const std::string& s) { return QString::fromStdString(s); }

// The factor multiplies the alpha the palette colour already has instead of replacing it: a
// placeholder colour at alpha 0.5 with a factor of 0.22 comes out at 0.11.
QColor character_view_secondary(const QWidget* w, double alpha = 1) {
  QColor c = w->palette().color(QPalette::PlaceholderText);
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

QFont character_view_font(double points) {
  QFont f;
  f.setPointSizeF(points);
  return f;
}

// The picture is coloured and scaled once, from the parent's palette and pixel ratio at the time
// of the call. The parent owns the label.
QLabel* character_view_symbol(const char* name, int side, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(QPixmap::fromImage(vxm::icons::image(name, QSize(side, side), parent->devicePixelRatioF(),
                                                        character_view_secondary(parent), false)));
  return label;
}

QWidget* character_view_divider(int height, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(height);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

}  // namespace

// ---- a style toggle ----------------------------------------------------------------------------

VXMStyleToggleButton::VXMStyleToggleButton(const char* symbol, QWidget* parent) : QToolButton(parent), symbol_(symbol) {
  setFixedSize(22, 20);
  setAutoRaise(true);
  // Without a focus policy a click on a toggle leaves the keyboard focus where it was, for
  // instance in the text being edited.
  setFocusPolicy(Qt::NoFocus);
  setProperty("vxm_symbol", QString::fromUtf8(symbol));
}

// The button is not checkable, so a click does not flip it; what it shows comes from the model
// through this call. std::tie passes the two fields by reference, so the helper can compare them
// with the new pair and store both together.
void VXMStyleToggleButton::setState(bool on, bool mixed) {
  paletteRepaintOnChange(*this, std::tie(on_, mixed_), std::tuple(on, mixed));
}

// Mixed wins over on, in the ground as in the ink. At the fixed 22 by 20 size the 14 point picture
// lands at (4, 3), and the mixed dash is 10 wide at x 6, y 17.5, which leaves one point below it.
void VXMStyleToggleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(rect());
  QPainterPath ground;
  ground.addRoundedRect(frame, 4, 4);
  // The clip also holds the picture and the mixed dash inside the rounded corners.
  p.setClipPath(ground);
  const QColor accent = palette().color(QPalette::Highlight);
  if (mixed_) {
    p.fillPath(ground, character_view_secondary(this, 0.22));
  } else if (on_) {
    QColor fill = accent;
    fill.setAlphaF(0.25f);
    p.fillPath(ground, fill);
  }
  QColor ink = mixed_ ? palette().color(QPalette::WindowText) : on_ ? accent : character_view_secondary(this);
  if (mixed_) ink.setAlphaF(0.7f);
  // Dimming multiplies the ink's own alpha, so a disabled mixed toggle is drawn at 0.7 times 0.4,
  // or 0.28.
  if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.4f);
  const QImage picture = vxm::icons::image(symbol_, QSize(14, 14), devicePixelRatioF(), ink, false);
  p.drawImage(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), picture);
  if (mixed_) p.fillRect(QRectF((width() - 10) / 2.0, height() - 1 - 1.5, 10, 1.5), character_view_secondary(this));
}

// ---- the section -------------------------------------------------------------------------------

VXMCharacterPaletteView::VXMCharacterPaletteView(std::shared_ptr<VXMDocManager> doc, SVGInfoPanelVM& vm,
                                                 QWidget* parent)
    : QWidget(parent), doc_(doc), vm_(&vm), self_(std::make_shared<VXMCharacterPaletteView*>(this)) {
  setObjectName(QStringLiteral("vxm.character"));
  VXMCharacterPaletteModel::Port port;
  // The engine is looked up at each call and not stored here, so a request goes to whichever
  // document is active at that moment.
  port.engine = [] { return vxmActiveTextEngine(); };
  // The closures that go through the view model test vm_ first and answer null, empty or nothing
  // without it; the seeds are then dropped.
  port.delegate = [this] { return vm_ ? vm_->panelDelegate() : nullptr; };
  port.bridge = [this] { return vm_ ? vm_->svg_info_delegatex.lock() : nullptr; };
  port.catalogueFamilies = [this] {
    std::vector<std::string> names;
    if (vm_)
      for (const SVGFont& f : vm_->svg_font_collection().fonts) names.push_back(f.font_name);
    return names;
  };
  port.recentFamilies = [] { return VXMFontRecents::shared().families(); };
  port.styleMembers = VXMFontStyleCatalog::members;
  port.axes = fontAxesForFamily;
  port.seedSize = [this](double size) {
    if (vm_) vm_->pdfSeedFontSize = size;
  };
  port.seedFamily = [this](const std::string& family) {
    if (vm_) vm_->pdfSeedFontFamily = family;
  };
  port.hasDocument = [] { return vxmTextActiveDocument() != nullptr; };
  port.hasTextTarget = [] {
    std::shared_ptr<VXMDocManager> active = vxmTextActiveDocument();
    return active && active->textCommandsAvailable();
  };
  port.textEditing = [] { return VXMTextEditState::shared().is_text_editing(); };
  port.panelText = [this]() -> std::optional<std::string> {
    if (!vm_ || !vm_->svg_panel()) return std::nullopt;
    return vm_->svg_panel()->text_content;
  };
  // Every change the model reports redraws the whole section. showModel dereferences model_ and
  // the widgets, so both have to exist by the time a report arrives.
  port.changed = [this] { showModel(); };
  model_ = std::make_unique<VXMCharacterPaletteModel>(std::move(port));

  setFont(character_view_font(12));
  // This call is handed body_ and fade_ to set, so it has to come before the rows below, which use
  // body_ as their parent.
  QVBoxLayout* column = paletteDimmingColumn(*this, 300, 7, body_, fade_);

  // Family and style.
  auto* familyRow = new QHBoxLayout;
  familyRow->setSpacing(6);
  picker_ = new VXMFontFamilyPicker(body_);
  picker_->setFixedWidth(158);
  picker_->previewText = [this] { return model_->previewText(); };
  // The picker reports in two ways: a selection changes the family the model holds, while a commit
  // carries a flag telling the model whether to apply it.
  picker_->onSelection = [this](const std::string& family) { model_->setSelectedFamily(family); };
  picker_->onCommit = [this](const std::string& family, bool apply) { model_->commitFamily(family, apply); };
  familyRow->addWidget(picker_);
  style_ = new QComboBox(body_);
  style_->setObjectName(QStringLiteral("vxm.character.style"));
  style_->setFixedWidth(112);
  style_->setFocusPolicy(Qt::NoFocus);
  // activated fires for a user's choice and not for setCurrentIndex, so refilling the list in
  // showModel does not come back as a style change. The item's data is the face's PostScript name;
  // the blank row for mixed styles carries an empty string.
  connect(style_, &QComboBox::activated, this, [this](int index) {
    model_->setSelectedStyleID(style_->itemData(index).toString().toStdString());
  });
  familyRow->addWidget(style_);
  familyRow->addStretch(1);
  column->addLayout(familyRow);

  // Size with its presets.
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(3);
  sizeRow->addWidget(character_view_symbol("textformat.size", 14, body_));
  vxm::fields::NumberBoxConfig config;
  config.unit = "";
  config.min_value = 6;
  config.max_value = 288;
  config.fractional = false;
  config.mixed_text = "";
  config.reject_out_of_range = true;
  config.reject_alert_title = "Text size out of range";
  // The message spells out the bounds, so it has to change together with min_value and max_value.
  config.reject_alert_message = "Enter a size between 6 and 288 points.";
  // The four callbacks go by position: read the size, take a value from the box, commit a value,
  // and step a mixed size. The last one returns the model's answer on whether it took the step.
  size_ = new vxm::fields::VXMNumberBox(
      config,
      {[this] { return double(model_->fontSize()); }, [this](double v) { model_->setFontSizeValue(v); },
       [this](double v) { model_->commitSize(v); }, [this](double amount) { return model_->stepMixedSize(amount); }},
      true, nullptr, body_);
  size_->setObjectName(QStringLiteral("vxm.character.size"));
  size_->setAccessibility(QStringLiteral("vxm.character.size"), tr("Font size"));
  // The alert appears on the active document's canvas, not on the palette. With no active document
  // or no canvas, the rejected entry brings up no message.
  connect(size_, &vxm::fields::VXMNumberBox::rejected, this, [this](const QString& title, const QString& message) {
    std::shared_ptr<VXMDocManager> active = vxmTextActiveDocument();
    if (VXMSkiaView* canvas = active ? active->main_skia_view.data() : nullptr)
      canvas->showUserAlert(title.toStdString(), message.toStdString());
  });
  sizeRow->addWidget(size_);
  presets_ = new QToolButton(body_);
  presets_->setObjectName(QStringLiteral("vxm.character.size.presets"));
  presets_->setText(QStringLiteral("pt"));
  presets_->setFont(character_view_font(10));
  presets_->setAutoRaise(true);
  presets_->setPopupMode(QToolButton::InstantPopup);
  presets_->setToolTip(tr("Pick a preset size"));
  presets_->setFixedWidth(16);
  // The button is just 16 wide, so the menu arrow is removed to leave the room to the "pt" text.
  presets_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* presetMenu = new QMenu(presets_);
  for (int preset : VXMCharacterPaletteModel::fontSizePresets()) {
    QAction* item = presetMenu->addAction(QString::number(preset) + QStringLiteral(" pt"));
    connect(item, &QAction::triggered, this, [this, preset] {
      model_->pickPresetSize(preset);
      // The box shows a copy of the model's size, so it is told to read it again after a preset,
      // whether or not the model reported a change.
      size_->refreshFromModel();
    });
  }
  presets_->setMenu(presetMenu);
  sizeRow->addWidget(presets_);
  sizeRow->addStretch(1);
  column->addLayout(sizeRow);

  // The style toggles: Bold Italic | Underline Strikethrough | Super Sub | All Caps Small Caps.
  auto* toggleRow = new QHBoxLayout;
  toggleRow->setSpacing(6);
  for (const VXMCharacterPaletteModel::ToggleInfo& info : VXMCharacterPaletteModel::toggles()) {
    // A divider goes in front of the first toggle of the second, third and fourth pair, so this
    // test depends on the order of the toggle table.
    if (info.toggle == Toggle::underline || info.toggle == Toggle::superscript || info.toggle == Toggle::allCaps)
      toggleRow->addWidget(character_view_divider(16, body_));
    auto* button = new VXMStyleToggleButton(info.symbol, body_);
    // Small caps gets a suffix of its own, which keeps its object name distinct even if its
    // availability key equals that of another toggle.
    button->setObjectName(QStringLiteral("vxm.character.toggle.") + QString::fromUtf8(info.key) +
                          (info.toggle == Toggle::smallCaps ? QStringLiteral(".small") : QString()));
    button->setAccessibleName(tr(info.help));
    const Toggle t = info.toggle;
    connect(button, &QToolButton::clicked, this, [this, t] { model_->press(t); });
    toggles_[t] = button;
    toggleRow->addWidget(button);
  }
  toggleRow->addStretch(1);
  column->addLayout(toggleRow);

  // The PDF text colour.
  color_row_ = new QWidget(body_);
  color_row_->setObjectName(QStringLiteral("vxm.character.color"));
  auto* colorRow = paletteRow({0, 0, 0, 0}, 6, color_row_);
  auto* colorLabel = new QLabel(tr("Color"), color_row_);
  colorLabel->setForegroundRole(QPalette::PlaceholderText);
  colorRow->addWidget(colorLabel);
  color_swatch_ = new QToolButton(color_row_);
  color_swatch_->setObjectName(QStringLiteral("vxm.character.color.swatch"));
  color_swatch_->setAccessibleName(tr("Text Color"));
  color_swatch_->setFixedSize(38, 18);
  color_swatch_->setAutoRaise(true);
  connect(color_swatch_, &QToolButton::clicked, this, [this] { openColorPicker(); });
  colorRow->addWidget(color_swatch_);
  color_text_ = new QLabel(color_row_);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(10);
  color_text_->setFont(mono);
  color_text_->setForegroundRole(QPalette::PlaceholderText);
  colorRow->addWidget(color_text_);
  colorRow->addStretch(1);
  column->addWidget(color_row_);

  // The axes of a variable family.
  axes_ = new QWidget(body_);
  axes_->setObjectName(QStringLiteral("vxm.character.axes"));
  auto* axesColumn = paletteColumn({0, 0, 0, 0}, 7, axes_);
  axesColumn->addWidget(paletteDivider(axes_));
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  header->addWidget(character_view_symbol("slider.horizontal.3", 13, axes_));
  auto* variable = new QLabel(tr("Variable"), axes_);
  variable->setFont(character_view_font(11));
  variable->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(variable);
  axes_mixed_ = new QLabel(QStringLiteral("\u2014 mixed"), axes_);
  axes_mixed_->setFont(character_view_font(11));
  axes_mixed_->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(axes_mixed_);
  header->addStretch(1);
  reset_all_ = new QToolButton(axes_);
  reset_all_->setObjectName(QStringLiteral("vxm.character.axes.reset"));
  reset_all_->setText(tr("Reset"));
  reset_all_->setFont(character_view_font(11));
  reset_all_->setAutoRaise(true);
  reset_all_->setToolTip(tr("Reset every axis to the font's own default"));
  connect(reset_all_, &QToolButton::clicked, this, [this] { model_->resetAllAxes(); });
  header->addWidget(reset_all_);
  axesColumn->addLayout(header);
  axes_rows_ = new QVBoxLayout;
  axes_rows_->setSpacing(7);
  axesColumn->addLayout(axes_rows_);
  column->addWidget(axes_);

  // Reads: a new selection record, the text selection tick; redraws: the
  // catalogue and the recents.
  connect(&vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    // A new selection record may carry other attributes, so they are read again. A new catalogue
    // changes just the entries on offer, for which a redraw is enough.
    if (property == QLatin1String("svg_panel")) scheduleRead();
    if (property == QLatin1String("svg_font_collection")) showModel();
  });
  // The first callback asks for a read of the attributes, the second merely redraws from what the
  // model already holds. The token is given back in the destructor.
  text_state_token_ = textPaletteFollowEditing(
      self_, [](VXMCharacterPaletteView& view) { view.scheduleRead(); },
      [](VXMCharacterPaletteView& view) { view.showModel(); });
  // The subscription holds a weak pointer, so it does not keep self_ alive, and a call after the
  // view has gone finds nothing to lock and does nothing.
  std::weak_ptr<VXMCharacterPaletteView*> weak = self_;
  recents_token_ = VXMFontRecents::shared().subscribe([weak] {
    if (std::shared_ptr<VXMCharacterPaletteView*> self = weak.lock()) (*self)->showModel();
  });
  // This comes last because showModel touches the widgets made above, and toggles_.at throws for a
  // toggle that has no button yet.
  showModel();
}

VXMCharacterPaletteView::~VXMCharacterPaletteView() {
  // Both tokens belong to shared objects that live on without this view, so they have to be
  // returned here.
  VXMTextEditState::shared().unsubscribe(text_state_token_);
  VXMFontRecents::shared().unsubscribe(recents_token_);
}

VXMStyleToggleButton* VXMCharacterPaletteView::toggleButton(Toggle toggle) const {
  auto it = toggles_.find(toggle);
  return it == toggles_.end() ? nullptr : it->second;
}

// Null for a tag without a row. The pointer holds until showAxes next rebuilds the rows, which
// deletes the slider, so callers should not keep it; the same goes for the two lookups below.
QSlider* VXMCharacterPaletteView::axisSlider(const std::string& tag) const {
  auto it = axis_rows_.find(tag);
  return it == axis_rows_.end() ? nullptr : it->second.slider;
}

QToolButton* VXMCharacterPaletteView::axisResetButton(const std::string& tag) const {
  auto it = axis_rows_.find(tag);
  return it == axis_rows_.end() ? nullptr : it->second.reset;
}

QLabel* VXMCharacterPaletteView::axisValueText(const std::string& tag) const {
  auto it = axis_rows_.find(tag);
  return it == axis_rows_.end() ? nullptr : it->second.value;
}

void VXMCharacterPaletteView::scheduleRead() { read_.request(); }

void VXMCharacterPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, as when a window is restored from its
  // minimised state. The model syncs just when the application itself shows the section.
  if (event->spontaneous()) return;
  model_->syncOnAppear();
}

void VXMCharacterPaletteView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // As in showEvent, minimising the window does not count as the section going away, so it leaves
  // no seed.
  if (event->spontaneous()) return;
  model_->disappearSeed();
}

// Copies the model's whole state into the widgets and may be run any number of times, since it
// changes nothing in the model.
void VXMCharacterPaletteView::showModel() {
  const VXMCharacterPaletteModel& m = *model_;
  const bool work = m.hasTextToWorkOn();
  // Qt keeps a child disabled while its parent is, so the setEnabled calls further down take
  // effect only once there is text to work on. The fade runs the opposite way and dims the section
  // while the body is disabled.
  body_->setEnabled(work);
  fade_->setEnabled(!work);

  // Family.
  picker_->setBridge(m.bridge());
  picker_->setFamilies(m.familyEntries());
  picker_->setSelection(m.selectedFamily());
  const bool family = m.attrAvailable("family");
  picker_->setEnabled(family);
  picker_->button()->setEnabled(family);
  picker_->setToolTip(character_view_qs(m.attrHelp("family", "Font family")));
  picker_->button()->setToolTip(picker_->toolTip());
  if (picker_->list()) picker_->list()->setPreviewText(m.previewText());

  // Style.
  {
    // clear, addItem and setCurrentIndex each can change the current index, and listeners should
    // not hear of the states in between.
    const QSignalBlocker block(style_);
    style_->clear();
    if (m.styleMixed()) style_->addItem(QString(), QString());
    // While styles are mixed the blank row at index 0 is current. Otherwise -1 stands until a
    // member matches and leaves the box empty if none does: with Regular and Bold listed and Bold
    // selected, the count is 1 when Bold is reached, so current becomes 1.
    int current = m.styleMixed() ? 0 : -1;
    for (const VXMFontStyleMember& member : m.styleMembers()) {
      // The count is taken before addItem, so it is the index this member is about to get.
      if (member.psName == m.selectedStyleID() && !m.styleMixed()) current = style_->count();
      style_->addItem(character_view_qs(member.style), character_view_qs(member.psName));
    }
    style_->setCurrentIndex(current);
  }
  // The style has no availability key of its own; it follows the family's.
  style_->setEnabled(family);
  style_->setToolTip(character_view_qs(m.attrHelp("family", "Font style")));

  // Size.
  size_->setMixed(m.attrs().sizeMixed);
  size_->refreshFromModel();

  // Toggles.
  for (const VXMCharacterPaletteModel::ToggleInfo& info : VXMCharacterPaletteModel::toggles()) {
    // at is sure to find the button, because the constructor made one for each entry of this same
    // table.
    VXMStyleToggleButton* button = toggles_.at(info.toggle);
    const bool mixed = m.toggleMixed(info.toggle);
    button->setState(m.toggleOn(info.toggle), mixed);
    const bool available = m.attrAvailable(info.key);
    button->setEnabled(available);
    // The toggle's own help while it acts (with " — mixed" while mixed); the engine's reason while it cannot.
    button->setToolTip(available ? QString::fromUtf8(info.help) + (mixed ? QStringLiteral(" \u2014 mixed") : QString())
                                 : character_view_qs(m.attrHelp(info.key, info.helpDefault)));
  }

  // Colour.
  const bool colourRow = m.colorRowShown();
  color_row_->setVisible(colourRow);
  // A hidden row is left as it was; the redraw that shows it again fills in its texts and swatch.
  if (colourRow) {
    color_row_->setEnabled(m.attrAvailable("color"));
    color_swatch_->setToolTip(
        character_view_qs(m.attrHelp("color", "Set the text\u2019s colour with the app\u2019s colour picker")));
    // Empty when the attributes name no colour: the text is then hidden and the swatch gets the
    // faint ground.
    const std::optional<std::string>& colour = m.attrs().color;
    color_text_->setVisible(colour.has_value());
    color_text_->setText(colour ? character_view_qs(*colour).toUpper() : QString());
    // The swatch: the colour (or a faint ground without one) in a thin frame.
    const int ratio = int(std::ceil(devicePixelRatioF()));
    // The ratio is rounded up to a whole number, so a screen at 1.5 gets a pixmap of 76 by 36
    // pixels, while the drawing below keeps to 38 by 18 coordinates.
    QPixmap swatch = paletteClearPixmap(QSize(38, 18) * ratio, ratio);
    {
      // The painter has a scope of its own so that it has finished before the pixmap is handed to
      // the icon.
      QPainter p(&swatch);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      // The half point inset puts the frame's edges at 0.5 and 37.5, so its stroke is not cut off
      // at the border of the pixmap.
      shape.addRoundedRect(QRectF(0.5, 0.5, 37, 17), 3, 3);
      p.fillPath(shape, colour ? vxm::toolbox::colorFromHex(*colour) : character_view_secondary(this, 0.25));
      QColor edge = palette().color(QPalette::WindowText);
      edge.setAlphaF(0.35f);
      p.setPen(QPen(edge, 0.5));
      p.drawPath(shape);
    }
    color_swatch_->setIcon(QIcon(swatch));
    color_swatch_->setIconSize(QSize(38, 18));
  }
  showAxes();
}

// Rows are rebuilt when the list of tags or its order differs from the one shown; otherwise they
// are updated in place. This lets the slider under the pointer survive the redraws its own drag
// sets off.
void VXMCharacterPaletteView::showAxes() {
  const std::vector<VXMCharacterPaletteModel::AxisEntry> entries = model_->axisEntries();
  axes_->setVisible(!entries.empty());
  std::vector<std::string> tags;
  for (const auto& e : entries) tags.push_back(e.tag);
  if (tags != axes_shown_) {
    // The slider's parent is the row widget, and deleting it takes the labels, the slider and the
    // reset button along. The map then holds dangling pointers, so it is cleared at once.
    for (auto& [tag, row] : axis_rows_) delete row.slider->parentWidget();
    axis_rows_.clear();
    for (const VXMCharacterPaletteModel::AxisEntry& entry : entries) {
      auto* rowWidget = new QWidget(axes_);
      rowWidget->setObjectName(QStringLiteral("vxm.character.axis.") + character_view_qs(entry.tag));
      auto* row = paletteRow({0, 0, 0, 0}, 6, rowWidget);
      AxisRow r;
      r.name = new QLabel(rowWidget);
      r.name->setFont(character_view_font(11));
      r.name->setForegroundRole(QPalette::PlaceholderText);
      r.name->setFixedWidth(74);
      // The name is cut to the label's own width of 74; the tooltip carries it in full with the
      // tag and the range.
      r.name->setText(r.name->fontMetrics().elidedText(character_view_qs(entry.axis.name), Qt::ElideRight, 74));
      r.name->setToolTip(character_view_qs(entry.axis.name + " \u2014 " + entry.tag + " " + formatAxisValue(entry.lower()) +
                                           "\u2026" + formatAxisValue(entry.upper())));
      row->addWidget(r.name);
      r.slider = new QSlider(Qt::Horizontal, rowWidget);
      r.slider->setObjectName(QStringLiteral("vxm.character.axis.") + character_view_qs(entry.tag) +
                              QStringLiteral(".slider"));
      r.slider->setFocusPolicy(Qt::NoFocus);
      // With a page step of 0 a page action leaves the slider where it is; a move outside a drag
      // would not reach the model anyway.
      r.slider->setPageStep(0);
      // The slider counts whole steps from the lower bound: an axis from 100 to 900 with step 1
      // has positions 0 to 800. If both bounds are equal, sliderUpper adds 0.001, which rounds to
      // 0 steps, and the maximum of 1 keeps the range from being empty.
      r.slider->setRange(0, std::max(1, int(std::lround((entry.sliderUpper() - entry.lower()) / entry.step()))));
      r.slider->setAccessibleName(character_view_qs(entry.axis.name));
      // The handlers run long after the local entries are gone, so they capture a copy of the tag
      // and look the entry up again in the model.
      const std::string tag = entry.tag;
      connect(r.slider, &QSlider::sliderPressed, this, [this] { model_->axisEditingChanged(true); });
      connect(r.slider, &QSlider::valueChanged, this, [this, tag](int position) {
        // Positions count just between sliderPressed and sliderReleased, which turn the model's
        // dragging state on and off.
        if (!model_->axisDragging()) return;
        for (const auto& e : model_->axisEntries())
          if (e.tag == tag) model_->previewAxis(e, sliderValue(e, position));
      });
      connect(r.slider, &QSlider::sliderReleased, this, [this] { model_->axisEditingChanged(false); });
      row->addWidget(r.slider, 1);
      r.value = new QLabel(rowWidget);
      QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      mono.setPointSizeF(11);
      r.value->setFont(mono);
      r.value->setFixedWidth(40);
      r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(r.value);
      r.reset = new QToolButton(rowWidget);
      r.reset->setObjectName(QStringLiteral("vxm.character.axis.") + character_view_qs(entry.tag) +
                             QStringLiteral(".reset"));
      r.reset->setAutoRaise(true);
      r.reset->setIcon(vxm::icons::icon("arrow.counterclockwise"));
      r.reset->setIconSize(QSize(12, 12));
      r.reset->setToolTip(character_view_qs("Reset " + entry.axis.name + " to " + formatAxisValue(entry.axis.value)));
      connect(r.reset, &QToolButton::clicked, this, [this, tag] {
        // If the family has changed and no longer has this tag, the loop ends without a match and
        // nothing is reset.
        for (const auto& e : model_->axisEntries())
          if (e.tag == tag) return model_->resetAxis(e);
      });
      row->addWidget(r.reset);
      axes_rows_->addWidget(rowWidget);
      axis_rows_[entry.tag] = r;
    }
    // Remembered only after the rows are built, as the list the next call compares with.
    axes_shown_ = tags;
  }
  axes_mixed_->setVisible(model_->attrs().variationsMixed);
  reset_all_->setEnabled(!model_->allAxesAtDefault());
  for (const VXMCharacterPaletteModel::AxisEntry& entry : entries) {
    AxisRow& r = axis_rows_.at(entry.tag);
    const double value = model_->axisValue(entry.tag, entry.axis.value);
    // During a drag the slider being held is left to the pointer, while the others still follow
    // the model.
    if (!model_->axisDragging() || !r.slider->isSliderDown()) {
      // setValue would emit valueChanged, and while another slider is being dragged that would
      // pass the axisDragging test and preview this axis at its rounded position.
      const QSignalBlocker block(r.slider);
      r.slider->setValue(sliderPosition(entry, value));
    }
    const bool atDefault = model_->axisAtDefault(entry);
    // The text shows the model's value and not the slider's: on an axis from 100 with step 1,
    // 433.4 puts the slider at 333, which alone would read back as 433.
    r.value->setText(character_view_qs(formatAxisValue(value)));
    r.value->setForegroundRole(atDefault ? QPalette::PlaceholderText : QPalette::WindowText);
    r.reset->setEnabled(!atDefault);
  }
}

// Values outside the axis are clamped first: on an axis from 100 to 900 with step 1, 950 becomes
// 900 and gives position 800.
int VXMCharacterPaletteView::sliderPosition(const VXMCharacterPaletteModel::AxisEntry& entry, double value) const {
  return int(std::lround((std::clamp(value, entry.lower(), entry.sliderUpper()) - entry.lower()) / entry.step()));
}

// The way back from sliderPosition. Rounding the number of steps can put the last position past
// the end: from 0 to 5 with step 3 there are 2 steps, and position 2 would give 6, so the result
// is held at 5.
double VXMCharacterPaletteView::sliderValue(const VXMCharacterPaletteModel::AxisEntry& entry, int position) const {
  return std::min(entry.lower() + position * entry.step(), entry.sliderUpper());
}

void VXMCharacterPaletteView::openColorPicker() {
  // While a popup is open, another request does not put a second one on top.
  if (color_popup_) return;
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setObjectName(QStringLiteral("vxm.character.color.popover"));
  // Closing the popup also deletes it, which is why the callbacks below hold it through a QPointer
  // and test that before use.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(8, 8, 8, 8);
  const VXMColorValue rgb = ::rgbFromHex(model_->textColorSeed());
  QPointer<QFrame> weak(popup);
  // The seed has been through RGB and back, so the picker starts from the form hexStringFromRGB
  // writes, whatever form the attribute had.
  vxm::toolbox::VXMColorPickerRequest request;
  request.title = "Text Color";
  request.initialHex = ::hexStringFromRGB(rgb.r, rgb.g, rgb.b);
  request.onCancel = [weak] {
    if (weak) weak->close();
  };
  // The colour is sent before the popup closes, and the pointer is tested after that because the
  // popup may be gone by then. Cancelling closes without sending anything.
  request.onOK = [this, weak](const std::string& hex) {
    model_->commitTextColor(hex);
    if (weak) weak->close();
  };
  // The request is moved into the factory's call, so it must not be used after this. With no
  // factory registered the picker is null.
  QWidget* picker = vxm::toolbox::colorPickerViewFactory() ? vxm::toolbox::colorPickerViewFactory()(std::move(request), popup)
                                                           : nullptr;
  if (!picker) {
    // The popup has not been shown or stored in color_popup_ yet, so it is simply deleted and the
    // next click can try again.
    delete popup;
    return;
  }
  column->addWidget(picker);
  // The position below is worked out from the popup's height, so the size has to be settled first.
  popup->adjustSize();
  // The popup goes above the swatch with a gap of 4, or below it when that would pass the top of
  // the screen's available area. With a height of 300 and the swatch at y 200 the first try is
  // -104, so on a screen starting at 0 it opens at 200 + 18 + 4 = 222.
  QPoint at = color_swatch_->mapToGlobal(QPoint(0, -popup->height() - 4));
  if (QScreen* screen = color_swatch_->screen())
    if (at.y() < screen->availableGeometry().top()) at = color_swatch_->mapToGlobal(QPoint(0, color_swatch_->height() + 4));
  popup->move(at);
  color_popup_ = popup;
  popup->show();
}

}  // namespace vxm::palettes
