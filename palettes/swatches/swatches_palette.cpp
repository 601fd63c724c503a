/*
 * Builds the swatches palette: the paint-target and tint row, the find field, the notes, the
 * scrolling list or grid, the bottom bar and the menu commands. Clicks in the collection are
 * handed to the palette view, which updates its selection and asks the swatches view model to
 * apply, create, move or delete. Changes come back through the view model's observer and the info
 * panel's signal, and both run followCurrentPaint() and then refresh(), which rewrites every
 * widget from the view's state. The selection is a primary id plus a set of ids, with a flag that
 * pins a multiple selection against the following of the paint. Dialogs and reordering are queued
 * on the main queue and check a weak token first, since the palette can be gone by then.
 */
#include "palettes/swatches/swatches_palette.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <locale>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/shell/app_delegate.h"
#include "app/values/colour/colour_values.h"
#include "app/window/panel_view_models.h"
#include "canvas/view/skia_view.h"
#include "engines/core/text_edit_state.h"
#include "palettes/common/palette_root.h"
#include "palettes/swatches/new_swatch_dialog.h"
#include "palettes/swatches/swatch_chip.h"
#include "palettes/swatches/swatch_dialogs.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/drop_target.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/enum_names.h"

namespace vxm::palettes {

namespace {

constexpr const char* kSwatchesViewModeKey = "VXMSwatchesViewMode";
// The tint menu is filled from this array in this order, and its handler turns the chosen index
// straight back into an entry here, so index 5 is 50%. Items added to the menu by any other route
// would break that mapping.
constexpr double kSwatchesTints[] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0};
// Shared by heightForWidth(), which adds the rows up, and itemRect(), which places them.
constexpr int kSwatchesRowHeight = 24;

// Works byte by byte, so letters of several UTF-8 bytes are not folded. The cast to unsigned char
// is needed because tolower() is undefined for negative char values.
std::string swatchesPaletteLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text made up only of blanks gives an empty string. That case has to return early, because
// substr() would throw if it were started at npos.
std::string swatchesPaletteTrim(const std::string& text, const char* blanks) {
  const size_t from = text.find_first_not_of(blanks);
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(blanks) - from + 1);
}

// Rounds to the nearest whole number with halves away from zero, so 127.5 gives "128".
std::string swatchesPaletteWhole(double v) { return std::to_string(std::llround(v)); }

// Queues work instead of running it inside the caller's event handler. Tasks that touch the
// palette carry a weak copy of alive_ and test it first, because the palette may be destroyed
// before they run.
void swatchesPalettePost(std::function<void()> task) { platform::MainQueue::shared().post(std::move(task)); }

QToolButton* swatchesPaletteButton(const char* symbol, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(vxm::icons::icon(symbol));
  b->setIconSize(QSize(14, 14));
  b->setToolTip(tip);
  return b;
}

// One shared view model for palettes without a document. Its address doubles as the marker for
// that state: refresh() compares against it and disables the palette. It is never deleted, so
// references to it hold until the process ends.
VXMSwatchesVM& swatchesPlaceholderVM() {
  static VXMSwatchesVM* placeholder = new VXMSwatchesVM;
  return *placeholder;
}

// The strings written to the user defaults for each view mode. Changing one makes a stored choice
// unreadable, and it then falls back to the name view.
constexpr VXMEnumNames<VXMSwatchesViewMode, 3> kSwatchesViewModeRaw{{{{VXMSwatchesViewMode::name, "name"},
                                                                      {VXMSwatchesViewMode::small, "small"},
                                                                      {VXMSwatchesViewMode::large, "large"}}}};

}  // namespace

const char* rawValue(VXMSwatchesViewMode mode) { return kSwatchesViewModeRaw.name(mode); }

// An unknown string gives the name view, so a damaged or outdated setting cannot leave the palette
// without a mode.
VXMSwatchesViewMode swatchesViewModeFromRaw(const std::string& raw) {
  return kSwatchesViewModeRaw.value(raw).value_or(VXMSwatchesViewMode::name);
}

// ---- the palette --------------------------------------------------------------------------

VXMSwatchesPaletteView::VXMSwatchesPaletteView(VXMSwatchesVM& vm, SVGInfoPanelVM& info,
                                               platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), vm_(vm), info_(&info), defaults_(defaults) {
  setObjectName("vxm.swatches.palette");
  // Both a missing setting and an unrecognised one end in the name view.
  view_mode_ = swatchesViewModeFromRaw(defaults_.string(kSwatchesViewModeKey).value_or("name"));
  setMinimumSize(250, 160);
  setMaximumWidth(250);
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);

  // 1. Paint target and tint.
  auto* tintRow = paletteRow({8, 0, 8, 6}, 6);
  target_group_ = new QButtonGroup(this);
  const std::pair<const char*, VXMSwatchTarget> targets[] = {
      {"Fill", VXMSwatchTarget::fill}, {"A", VXMSwatchTarget::text}, {"Stroke", VXMSwatchTarget::stroke}};
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  for (const auto& [label, target] : targets) {
    auto* b = new QToolButton(this);
    b->setText(label);
    b->setCheckable(true);
    if (target == VXMSwatchTarget::text) b->setToolTip("Text: apply the colour to the characters of the selected text");
    if (target == VXMSwatchTarget::fill) b->setToolTip("Fill: apply the colour inside the selected shapes");
    if (target == VXMSwatchTarget::stroke) b->setToolTip("Stroke: apply the colour to the selected shapes' outlines");
    // The enum value is the button's id and also its index in target_buttons_, so idClicked gives
    // the target back by a plain cast and refresh() finds the button without a search.
    target_group_->addButton(b, int(target));
    target_buttons_[int(target)] = b;
    segments->addWidget(b);
  }
  target_group_->setExclusive(true);
  // idClicked reports clicks only. refresh() can therefore check a segment in code without coming
  // back into setPaintTarget().
  connect(target_group_, &QButtonGroup::idClicked, this, [this](int id) { setPaintTarget(VXMSwatchTarget(id)); });
  tintRow->addLayout(segments);
  tintRow->addStretch();
  auto* tintLabel = new QLabel("Tint:", this);
  QFont small = tintLabel->font();
  small.setPointSize(11);
  tintLabel->setFont(small);
  tintLabel->setForegroundRole(QPalette::PlaceholderText);
  tintRow->addWidget(tintLabel);
  tint_menu_ = new QComboBox(this);
  tint_menu_->setFixedWidth(76);
  // Each item carries its percentage as data, which refresh() looks up to show the current tint.
  for (double t : kSwatchesTints) tint_menu_->addItem(QString::number(t) + "%", t);
  // activated is sent for the user's choices and not for setCurrentIndex(), so synchronising the
  // menu does not apply a colour. Picking the current entry again does reach setTint(), which
  // returns early for an unchanged value.
  connect(tint_menu_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    setTint(kSwatchesTints[index]);
  });
  tintRow->addWidget(tint_menu_);
  column->addLayout(tintRow);

  // 2. Find.
  find_row_ = new QWidget(this);
  auto* findLayout = paletteRow({8, 0, 8, 6}, 4, find_row_);
  auto* glass = new QLabel(find_row_);
  // The glass is the desktop theme's picture when it has one, and the theme's
  // first lookup reads its index: after the launch's first frame, the row
  // laid out around a blank of the glass's size until then.
  const qreal ratio = qApp->devicePixelRatio();
  // The pixmap is made in device pixels and carries the ratio, so at a ratio of 2 it is 20 x 20
  // pixels but still takes up 10 x 10 in the layout.
  glass->setPixmap(paletteClearPixmap(QSize(10, 10) * ratio, ratio));
  // The callback holds a guarded pointer because the label may have been destroyed before the
  // first frame is done.
  VXMAppDelegate::afterLaunchFrame([glass = QPointer<QLabel>(glass)] {
    if (glass) glass->setPixmap(vxm::icons::icon("magnifyingglass").pixmap(10, 10));
  });
  glass_ = glass;
  findLayout->addWidget(glass);
  find_field_ = new QLineEdit(find_row_);
  find_field_->setPlaceholderText("Find");
  find_field_->setFont(small);
  // Clearing the field also sends textChanged, so the Clear button needs no refresh of its own.
  connect(find_field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    find_text_ = text.toStdString();
    refresh();
  });
  findLayout->addWidget(find_field_);
  clear_find_ = swatchesPaletteButton("xmark.circle.fill", "Clear", find_row_);
  clear_find_->setIconSize(QSize(10, 10));
  connect(clear_find_, &QToolButton::clicked, this, [this] { find_field_->clear(); });
  findLayout->addWidget(clear_find_);
  column->addWidget(find_row_);

  // 3. The PDF colour-space note.
  note_row_ = new QWidget(this);
  auto* noteLayout = new QHBoxLayout(note_row_);
  noteLayout->setContentsMargins(8, 0, 8, 6);
  note_label_ = new QLabel(note_row_);
  QFont tiny = note_label_->font();
  tiny.setPointSize(10);
  note_label_->setFont(tiny);
  note_label_->setForegroundRole(QPalette::PlaceholderText);
  // A narrow palette wraps the note rather than cutting it at its edge.
  note_label_->setWordWrap(true);
  noteLayout->addWidget(note_label_, 1);
  note_row_->setToolTip("The default swatches follow the document's own colour space, so the values you pick are "
                        "written to the file without a conversion.");
  column->addWidget(note_row_);

  auto divider = [this, column] { column->addWidget(paletteMidDivider(this)); };
  divider();
  // 5. The list or grid.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scroll area sizes the collection to its viewport, and vertical scrolling comes from the
  // minimum height that relayout() sets on the collection.
  scroll_->setWidgetResizable(true);
  collection_ = new VXMSwatchCollection(*this);
  scroll_->setWidget(collection_);
  column->addWidget(scroll_, 1);
  // 6. Status.
  status_row_ = new QWidget(this);
  auto* statusLayout = new QVBoxLayout(status_row_);
  statusLayout->setContentsMargins(8, 3, 8, 3);
  status_label_ = new QLabel(status_row_);
  status_label_->setFont(tiny);
  status_label_->setWordWrap(true);
  status_label_->setForegroundRole(QPalette::PlaceholderText);
  statusLayout->addWidget(status_label_);
  column->addWidget(status_row_);
  divider();
  // 8. Bottom bar.
  auto* bar = paletteRow({8, 5, 8, 5}, 12);
  new_button_ = swatchesPaletteButton("plus", "New Swatch", this);
  delete_button_ = swatchesPaletteButton("trash", "Delete Swatch", this);
  options_button_ = swatchesPaletteButton("pencil", "Swatch Options\u2026", this);
  connect(new_button_, &QToolButton::clicked, this, [this] { newSwatchCommand(); });
  connect(delete_button_, &QToolButton::clicked, this, [this] { deleteSelection(); });
  connect(options_button_, &QToolButton::clicked, this, [this] { swatchOptionsCommand(); });
  bar->addWidget(new_button_);
  bar->addWidget(delete_button_);
  bar->addStretch();
  bar->addWidget(options_button_);
  column->addLayout(bar);

  // Has to come before the first refresh(), which uses the view actions, the find action and
  // several menu items without testing them for null.
  buildMenu();
  // A weak copy of the token expires together with the palette, which is how callbacks that
  // outlive it notice that they must not touch it.
  std::weak_ptr<bool> alive = alive_;
  vm_observer_ = vm_.observe([this, alive] {
    if (alive.expired()) return;
    // The observer runs for any change of the view model, so the scan result is compared with the
    // last one seen and handled only when it differs. This comes before followCurrentPaint(),
    // which then finds the selection already pinned and leaves it alone.
    if (vm_.unused_request() != last_unused_) {
      last_unused_ = vm_.unused_request();
      handleUnusedResult(last_unused_);
    }
    followCurrentPaint();
    refresh();
  });
  // Takes over whatever result the view model already holds, so a newly built palette does not
  // announce an earlier scan.
  last_unused_ = vm_.unused_request();
  // Only the properties that decide the current paint matter here. An empty property name is
  // treated as a change that may concern any of them.
  connect(info_, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    if (property == "fillHex" || property == "strokeHex" || property == "active_paint" || property == "fillPaint" ||
        property == "strokePaint" || property.isEmpty()) {
      followCurrentPaint();
      refresh();
    }
  });
  refresh();
}

// The view model is held by reference and not owned, so it must still exist here. Without the
// unobserve() it would keep a callback that captures this palette.
VXMSwatchesPaletteView::~VXMSwatchesPaletteView() {
  *alive_ = false;
  vm_.unobserve(vm_observer_);
}

// Created on first use and kept for the life of the palette. showEvent() calls it just for that
// effect, so the store exists before the New Swatch dialog asks for it.
VXMSpotLibraryStore& VXMSwatchesPaletteView::spotStore() {
  if (!spot_store_) spot_store_ = std::make_unique<VXMSpotLibraryStore>();
  return *spot_store_;
}

// The list is reloaded before the paint is followed, since the highlight is searched for among the
// view model's swatches; refresh() comes last so that it draws the outcome of both.
void VXMSwatchesPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  spotStore();
  vm_.reload(false);
  followCurrentPaint();
  refresh();
}

// Fills menu_actions_, which is both the menu offered by the palette's chrome and the table that
// menuAction() searches by text. The texts are therefore keys: refreshEnabling() repeats some of
// them letter for letter.
void VXMSwatchesPaletteView::buildMenu() {
  auto add = [this](const QString& text, std::function<void()> run) {
    return paletteMenuItem(menu_actions_, this, text, std::move(run));
  };
  auto rule = [this] { paletteMenuSeparator(menu_actions_, this); };
  add("New Swatch\u2026", [this] { newSwatchCommand(); });
  add("Duplicate Swatch", [this] { duplicateSwatch(); });
  add("New Tint Swatch", [this] { newTintSwatch(); });
  add("Delete Swatch", [this] { deleteSelection(); });
  rule();
  add("Swatch Options\u2026", [this] { swatchOptionsCommand(); });
  rule();
  add("Select All Unused", [this] { selectAllUnused(); });
  add("Add All Unused Colors", [this] { addAllUnusedColors(); });
  rule();
  add("Sort by Kind", [this] { vm_.sortByKind(); });
  add("Sort by Name", [this] { vm_.sortByName(); });
  add("Sort by Hue", [this] { vm_.sortByColor(); });
  rule();
  auto* group = new QActionGroup(this);
  const std::pair<const char*, VXMSwatchesViewMode> modes[] = {{"Name View", VXMSwatchesViewMode::name},
                                                              {"Small Swatch View", VXMSwatchesViewMode::small},
                                                              {"Large Swatch View", VXMSwatchesViewMode::large}};
  for (const auto& [text, mode] : modes) {
    // The mode is copied into the handler under a new name, because the loop's binding is gone by
    // the time the action runs.
    QAction* a = add(text, [this, m = mode] { setViewMode(m); });
    a->setCheckable(true);
    group->addAction(a);
    // Indexed by the enum value. refresh() walks indexes 0 to 2, so a fourth mode needs changes
    // here, in the array's size and in that loop.
    view_actions_[int(mode)] = a;
  }
  rule();
  QAction* merge = add("Merge Swatches", [] {});
  merge->setEnabled(false);
  rule();
  find_action_ = add("Show Find Field", [this] { setShowFind(find_action_->isChecked()); });
  find_action_->setCheckable(true);
}

// Matches the whole text exactly, including the ellipsis character, and gives null when nothing
// matches. refreshEnabling() uses the result directly, so a renamed item must be renamed there
// too.
QAction* VXMSwatchesPaletteView::menuAction(const QString& text) const {
  for (QAction* a : menu_actions_)
    if (a->text() == text) return a;
  return nullptr;
}

QToolButton* VXMSwatchesPaletteView::targetSegment(VXMSwatchTarget target) const {
  return target_buttons_[int(target)];
}

void VXMSwatchesPaletteView::setViewMode(VXMSwatchesViewMode mode) {
  view_mode_ = mode;
  defaults_.set_string(kSwatchesViewModeKey, rawValue(mode));
  refresh();
}

void VXMSwatchesPaletteView::setShowFind(bool on) {
  show_find_ = on;
  refresh();
}

// Called repeatedly while a drag moves, so an unchanged target returns without a repaint. Only the
// marker changes, which is why a repaint is enough and no new layout is made.
void VXMSwatchesPaletteView::setDropTarget(const std::optional<std::string>& id) {
  if (drop_target_id_ == id) return;
  drop_target_id_ = id;
  collection_->update();
}

// The one place that brings the widgets in line with the state. Methods change the fields first
// and then call this, and it may be called at any time after the constructor has built the widgets
// and the menu.
void VXMSwatchesPaletteView::refresh() {
  const bool enabled = &vm_ != &swatchesPlaceholderVM();
  setEnabled(enabled);
  find_row_->setVisible(show_find_);
  clear_find_->setVisible(!find_text_.empty());
  note_row_->setVisible(vm_.pdf_mode());
  note_label_->setText(QString::fromStdString(colourSpaceNote()));
  status_row_->setVisible(!status_.empty());
  status_label_->setText(QString::fromStdString(status_));
  const VXMSwatchTarget target = paintTarget();
  if (target_buttons_[int(target)] && !target_buttons_[int(target)]->isChecked())
    target_buttons_[int(target)]->setChecked(true);
  // A tint that is not among the menu's entries gives -1, and the menu then keeps the entry it
  // shows.
  const int tintIndex = tint_menu_->findData(tint_);
  if (tintIndex >= 0 && tint_menu_->currentIndex() != tintIndex) {
    // Keeps the menu's own change signals quiet while it is only being brought in line with tint_.
    const QSignalBlocker block(tint_menu_);
    tint_menu_->setCurrentIndex(tintIndex);
  }
  for (int i = 0; i < 3; ++i) view_actions_[i]->setChecked(int(view_mode_) == i);
  find_action_->setChecked(show_find_);
  refreshEnabling();
  collection_->relayout();
}

// None and gradients have no options, copies or tints. A tint can be edited and duplicated but not
// tinted again, and the tint menu is off while one is selected.
void VXMSwatchesPaletteView::refreshEnabling() {
  const std::optional<VXMSwatch> s = selectedSwatch();
  const bool editable = s && !s->isNone() && !s->isGradient();
  tint_menu_->setEnabled(!(s && s->isTint()));
  tint_menu_->setToolTip(QString::fromStdString(tintHelp()));
  delete_button_->setEnabled(canDeleteSelection());
  options_button_->setEnabled(editable);
  menuAction("Duplicate Swatch")->setEnabled(editable);
  menuAction("New Tint Swatch")->setEnabled(editable && !s->isTint());
  menuAction("Delete Swatch")->setEnabled(canDeleteSelection());
  menuAction("Swatch Options\u2026")->setEnabled(editable);
  // The chrome is not always found, so this step is skipped when of() gives null. The items are
  // handed over after their enabled states have been set.
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this)) chrome->setOptionsItems(menu_actions_);
}

// ---- derived values -------------------------------------------------------------------------

VXMSwatchesPaletteView::VXMSwatchTarget VXMSwatchesPaletteView::paintTarget() const {
  // The target is derived from two shared states and not stored here. Stroke is tested first, so
  // the text family counts only while the panel's active paint is something other than stroke.
  if (info_ && info_->active_paint() == SVGPanelEnumColorType::stroke) return VXMSwatchTarget::stroke;
  if (VXMTextEditState::shared().paint_family() == "text") return VXMSwatchTarget::text;
  return VXMSwatchTarget::fill;
}

// Writes both states that paintTarget() reads. Choosing text must also move the panel off stroke,
// or paintTarget() would go on answering stroke whatever the family says.
void VXMSwatchesPaletteView::setPaintTarget(VXMSwatchTarget target) {
  if (info_)
    info_->set_active_paint(target == VXMSwatchTarget::stroke ? SVGPanelEnumColorType::stroke
                                                              : SVGPanelEnumColorType::fill);
  vm_.setPaintFamily(target == VXMSwatchTarget::text ? "text" : "shape");
  refresh();
}

// The id may belong to a swatch that has since been removed, so it is looked up on each call and
// can give nothing even while selected_id_ is set. The result is a copy and stays valid when the
// list changes.
std::optional<VXMSwatch> VXMSwatchesPaletteView::selectedSwatch() const {
  if (!selected_id_) return std::nullopt;
  for (const VXMSwatch& s : vm_.swatches())
    if (s.id == *selected_id_) return s;
  return std::nullopt;
}

// True as soon as one selected swatch other than None exists in the list. Ids that are no longer
// in the list do not count.
bool VXMSwatchesPaletteView::canDeleteSelection() const {
  for (const VXMSwatch& s : vm_.swatches())
    if ((selected_ids_.count(s.id) || s.id == selected_id_) && !s.isNone()) return true;
  return false;
}

// The find text filters only while the field is shown; hiding the field brings back the full list
// even though the text is kept. Case and outer blanks are ignored, and name and hex are both
// searched, so " ff0 " finds "#FF0000".
std::vector<VXMSwatch> VXMSwatchesPaletteView::visibleSwatches() const {
  const std::string q = swatchesPaletteLower(swatchesPaletteTrim(find_text_, " \t"));
  if (!show_find_ || q.empty()) return vm_.swatches();
  std::vector<VXMSwatch> out;
  for (const VXMSwatch& s : vm_.swatches())
    if (swatchesPaletteLower(s.name).find(q) != std::string::npos ||
        swatchesPaletteLower(s.hex).find(q) != std::string::npos)
      out.push_back(s);
  return out;
}

// Gives the panel's text for the active paint as it stands. That need not be a colour:
// followCurrentPaint() also expects "mixed", and "none" is handled by normalizedHex().
std::optional<std::string> VXMSwatchesPaletteView::currentPaintHex() const {
  if (!info_) return std::nullopt;
  const std::string& hex = info_->active_paint() == SVGPanelEnumColorType::stroke ? info_->strokeHex() : info_->fillHex();
  if (hex.empty()) return std::nullopt;
  return hex;
}

// Brings colour texts to one form so that they can be compared as strings. " #f0a " becomes
// "#FF00AA", "ff00aa" becomes "#FF00AA" and "none" becomes "NONE". Anything else is only trimmed
// and put in upper case, so "mixed" becomes "MIXED".
std::string VXMSwatchesPaletteView::normalizedHex(const std::string& text) {
  const std::string trimmed = swatchesPaletteTrim(text, " \t\r\n\v\f");
  if (swatchesPaletteLower(trimmed) == "none") return "NONE";
  std::string body = trimmed.rfind('#', 0) == 0 ? trimmed.substr(1) : trimmed;
  // Doubles each character before the digits are checked. That does no harm for a text such as
  // "xyz", because the last return uses the trimmed input and not this expanded body.
  if (body.size() == 3) body = std::string{body[0], body[0], body[1], body[1], body[2], body[2]};
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  if (body.size() == 6 && std::all_of(body.begin(), body.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return "#" + upper(body);
  return upper(trimmed);
}

// Gives the swatch with its colour as it should be shown now: a tint is recomputed on a copy from
// its current base, so it follows a change of the base. A tint whose base cannot be found keeps
// its stored colour.
VXMSwatch VXMSwatchesPaletteView::displaySwatch(const VXMSwatch& swatch) const {
  if (!swatch.isTint()) return swatch;
  std::optional<VXMSwatch> base = vm_.parent(swatch);
  if (!base) return swatch;
  VXMSwatch d = swatch;
  d.refreshTint(*base);
  return d;
}

// The tint menu belongs to the primary selected swatch alone. The others are shown solid,
// including further members of a multiple selection.
double VXMSwatchesPaletteView::displayTint(const VXMSwatch& swatch) const {
  return selected_id_ && swatch.id == *selected_id_ ? tint_ : 100;
}

// The first swatch in list order wins when several share a colour. Tints are compared by their
// recomputed colour, while None and gradients are passed over unless the text itself means none.
std::optional<std::string> VXMSwatchesPaletteView::swatchID(const std::string& matchingHex) const {
  const std::string n = normalizedHex(matchingHex);
  if (n == "NONE") {
    for (const VXMSwatch& s : vm_.swatches())
      if (s.isNone()) return s.id;
    return std::nullopt;
  }
  for (const VXMSwatch& s : vm_.swatches()) {
    if (s.isNone() || s.isGradient()) continue;
    if (normalizedHex(displaySwatch(s).hex) == n) return s.id;
  }
  return std::nullopt;
}

// Compares the paint with the swatch mixed at the current tint and not with its solid colour.
// After a swatch has been applied at 50%, the paint holds the lighter colour, and this is what
// lets that swatch still count as the match.
bool VXMSwatchesPaletteView::matchesCurrentPaint(const VXMSwatch& swatch) const {
  if (swatch.isGradient()) return false;
  const std::optional<std::string> paint = currentPaintHex();
  if (!paint) return false;
  const std::string n = normalizedHex(*paint);
  if (n == "NONE") return swatch.isNone();
  if (swatch.isNone()) return false;
  return normalizedHex(displaySwatch(swatch).tintedHex(tint_)) == n;
}

// The fallback for a paint that no swatch matches: a swatch named white in any letter case, then
// the first one that is not None, then whatever stands first. Only an empty list gives nothing.
std::optional<std::string> VXMSwatchesPaletteView::defaultHighlightID() const {
  for (const VXMSwatch& s : vm_.swatches())
    if (!s.isTint() && swatchesPaletteLower(s.name) == "white") return s.id;
  for (const VXMSwatch& s : vm_.swatches())
    if (!s.isNone()) return s.id;
  if (!vm_.swatches().empty()) return vm_.swatches().front().id;
  return std::nullopt;
}

std::string VXMSwatchesPaletteView::tintHelp() const {
  const std::optional<VXMSwatch> s = selectedSwatch();
  if (s && s->isTint()) {
    const std::optional<VXMSwatch> base = vm_.parent(*s);
    return "This swatch is already a tint of " + (base ? base->name : std::string("its base colour")) +
           ". Select the base swatch to change the tint.";
  }
  return "Tint (100% = solid color, 0% = white). Mixes toward white, not transparency. Always measured from the "
         "highlighted swatch's solid colour.";
}

std::string VXMSwatchesPaletteView::colourSpaceNote() const {
  if (vm_.pdf_color_mode() == "rgb") return "RGB document \u2014 RGB swatches";
  if (vm_.pdf_color_mode() == "cmyk") return "CMYK document \u2014 process swatches";
  return "Colour space not declared by the file \u2014 CMYK swatches";
}

// Adds the non-zero colour components to a name that does not already state them. A non-process
// swatch "Brand" with #0080FF reads "Brand G=128 B=255", as its R rounds to 0, and at a tint of 50
// it ends in "— tint 50%". A name equal to the value label or the automatic name stays without
// components.
std::string VXMSwatchesPaletteView::swatchLabel(const VXMSwatch& swatch, double tint) const {
  if (swatch.isNone() || swatch.isGradient()) return swatch.name;
  std::vector<std::string> parts{swatch.name};
  const std::string lower = swatchesPaletteLower(swatch.name);
  if (lower != swatchesPaletteLower(swatch.valueLabel()) && lower != swatchesPaletteLower(swatch.autoName())) {
    if (!swatch.isProcess()) {
      const VXMColorValue rgb = rgbFromHex(swatch.hex);
      // RGB components run from 0 to 1 and are scaled to 255 here, whereas the process components
      // below are printed in the scale they are stored in.
      const std::pair<const char*, double> comps[] = {{"R=", rgb.r}, {"G=", rgb.g}, {"B=", rgb.b}};
      for (const auto& [key, v] : comps)
        if (std::llround(v * 255) > 0) parts.push_back(key + swatchesPaletteWhole(v * 255));
    } else {
      // Reads the four optional components without a test, relying on isProcess() being true only
      // when all of them are set.
      const std::pair<const char*, double> comps[] = {{"C=", *swatch.c}, {"M=", *swatch.m}, {"Y=", *swatch.y}, {"K=", *swatch.k}};
      for (const auto& [key, v] : comps)
        if (std::llround(v) > 0) parts.push_back(key + swatchesPaletteWhole(v));
    }
  }
  if (tint < 100) parts.push_back("\u2014 tint " + swatchesPaletteWhole(tint) + "%");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

// ---- following the paint, the tint -------------------------------------------------------------

void VXMSwatchesPaletteView::selectOnly(const std::string& id) {
  // Keeps the primary id and the set in step. It neither refreshes nor clears multi_pinned_, so
  // callers do both where they need it.
  selected_id_ = id;
  selected_ids_ = {id};
}

void VXMSwatchesPaletteView::resetTint() {
  // Returning here matters for the flag as well: tint_sync_ is raised only when a change will
  // follow to consume it. Left raised, it would swallow the user's next tint choice.
  if (tint_ == 100) return;
  // Marks the change as internal, so tintChanged() does not paint the document's selection with
  // the swatch at 100%.
  tint_sync_ = true;
  setTint(100);
}

// Moves the highlight to the swatch that matches the active paint, in this order: a pinned
// multiple selection is kept, a mixed paint clears the highlight, a selected swatch that still
// fits stays, and otherwise the first match or the default is highlighted. It applies nothing to
// the document.
void VXMSwatchesPaletteView::followCurrentPaint() {
  const std::vector<VXMSwatch>& list = vm_.swatches();
  if (list.empty()) return;
  auto exists = [&list](const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const VXMSwatch& s) { return s.id == id; });
  };
  // A pinned selection is only pruned of ids that no longer exist. If the primary id was among
  // those, the first survivor in list order takes its place; if none survives, the pin is dropped
  // and the paint is followed as usual.
  if (multi_pinned_) {
    std::set<std::string> kept;
    for (const std::string& id : selected_ids_)
      if (exists(id)) kept.insert(id);
    if (!kept.empty()) {
      if (kept != selected_ids_) selected_ids_ = kept;
      if (selected_id_ && kept.count(*selected_id_)) return;
      for (const VXMSwatch& s : list)
        if (kept.count(s.id)) {
          selected_id_ = s.id;
          break;
        }
      return;
    }
    multi_pinned_ = false;
  }
  const std::optional<std::string> paint = currentPaintHex();
  if (paint && swatchesPaletteLower(*paint) == "mixed") {
    if (!selected_id_ && selected_ids_.empty()) return;
    selected_id_.reset();
    selected_ids_.clear();
    return;
  }
  // Keeping a selected swatch that still fits matters with duplicate colours. With two swatches of
  // #FF0000 and the second one selected, a fresh search would return the first and the highlight
  // would jump. An unknown paint also leaves the selection as it is.
  if (const std::optional<VXMSwatch> s = selectedSwatch()) {
    if (!paint) return;
    if (matchesCurrentPaint(*s)) return;
  }
  std::optional<std::string> id = paint ? swatchID(*paint) : std::nullopt;
  if (!id) id = defaultHighlightID();
  if (!id) return;
  highlight(*id);
}

// Selects before the tint is reset, because resetTint() refreshes and must already find the new
// swatch.
void VXMSwatchesPaletteView::highlight(const std::string& id) {
  selectOnly(id);
  resetTint();
}

void VXMSwatchesPaletteView::setTint(double percent) {
  // Nothing changes, so tintChanged() will not run; the flag has to be lowered here instead.
  if (percent == tint_) {
    tint_sync_ = false;
    return;
  }
  // Stored before tintChanged() applies the swatch, because matchesCurrentPaint() mixes with
  // tint_. If applying brings a change notice back, the new paint must be compared at the new
  // percentage, or the highlight could move away.
  tint_ = percent;
  tintChanged(percent);
  refresh();
}

// Applies the selected swatch at the new percentage, unless the change came from resetTint(),
// whose flag is used up here. None has no colour to mix, so it is left out.
void VXMSwatchesPaletteView::tintChanged(double percent) {
  if (tint_sync_) {
    tint_sync_ = false;
    return;
  }
  const std::optional<VXMSwatch> s = selectedSwatch();
  if (!s || s->isNone()) return;
  if (paintTarget() == VXMSwatchTarget::text)
    vm_.apply(*s, percent);
  else if (info_)
    vm_.apply(*s, info_->active_paint(), percent);
}

// ---- clicks, drops, unused, status ------------------------------------------------------------

void VXMSwatchesPaletteView::handleSwatchClick(const VXMSwatch& given, bool command) {
  const VXMSwatch swatch = given;  // a row of the collection, rebuilt by what this does
  // With Ctrl or Meta the click only toggles membership and applies no colour. If the primary
  // swatch is removed, the smallest remaining id takes over, which follows the order of the set
  // and not of the list.
  if (command) {
    if (selected_ids_.count(swatch.id)) {
      selected_ids_.erase(swatch.id);
      if (selected_id_ == swatch.id)
        selected_id_ = selected_ids_.empty() ? std::nullopt : std::optional<std::string>(*selected_ids_.begin());
    } else {
      selected_ids_.insert(swatch.id);
      selected_id_ = swatch.id;
    }
    // Two or more swatches are held against the paint. Back at one or none, the highlight follows
    // the paint again.
    multi_pinned_ = selected_ids_.size() > 1;
    refresh();
    return;
  }
  multi_pinned_ = false;
  selectOnly(swatch.id);
  // A tint already carries its percentage, so it is applied at 100 and the menu goes back to 100.
  // A plain swatch keeps the menu's value: with 50 set, clicking another plain swatch applies that
  // one at 50%.
  if (swatch.isTint()) resetTint();
  const double t = swatch.isTint() ? 100 : tint_;
  const VXMSwatchTarget target = paintTarget();
  if (target == VXMSwatchTarget::text) {
    // Gradients are not applied to text; the click then only selects the swatch.
    if (!swatch.isGradient()) vm_.apply(swatch, t);
  } else if (info_) {
    if (swatch.isGradient())
      vm_.applyGradient(swatch.gradient, info_->active_paint());
    else
      vm_.apply(swatch, info_->active_paint(), t);
  }
  refresh();
}

// Selects the swatch and asks for its options without calling apply itself. None is left out here,
// and openOptions() leaves out gradients.
void VXMSwatchesPaletteView::handleSwatchDoubleClick(const VXMSwatch& given) {
  const VXMSwatch swatch = given;  // a row of the collection, rebuilt by what this does
  multi_pinned_ = false;
  selectOnly(swatch.id);
  refresh();
  if (!swatch.isNone()) openOptions(swatch);
}

bool VXMSwatchesPaletteView::performSwatchDrop(const std::string& droppedId, const VXMSwatch& onto) {
  // The target's id is copied first because the argument refers to an element of the collection's
  // list, which a refresh replaces.
  const std::string target = onto.id;
  setDropTarget(std::nullopt);
  // With find text present the list may show only some of the swatches, so a drop is turned down
  // instead of reordering among hidden neighbours.
  if (!swatchesPaletteTrim(find_text_, " \t").empty()) return false;
  std::weak_ptr<bool> alive = alive_;
  // The move is queued so that the list is not rearranged inside the drop event. The true returned
  // below therefore means that the drop was accepted, not that the move has already taken place.
  swatchesPalettePost([this, alive, droppedId, target] {
    if (!alive.expired()) vm_.moveSwatch(droppedId, target);
  });
  return true;
}

// Tells three outcomes apart: nothing to report, usage that could not be read, and a finished
// scan. The first two, and a scan that found nothing, leave the selection alone.
void VXMSwatchesPaletteView::handleUnusedResult(const std::optional<VXMSwatchesVM::VXMUnusedResult>& result) {
  if (!result) return;
  if (!result->readable) return showStatus("Couldn't read swatch usage \u2014 nothing selected.");
  if (result->ids.empty()) return showStatus("No unused swatches \u2014 every swatch is used in this document.");
  selected_ids_ = result->ids;
  // The primary swatch becomes the first unused one in list order, and stays empty if none of the
  // ids is in the list.
  selected_id_.reset();
  for (const VXMSwatch& s : vm_.swatches())
    if (result->ids.count(s.id)) {
      selected_id_ = s.id;
      break;
    }
  // Pinned even when a single swatch was found, unlike a toggling click. The observer follows the
  // paint straight after this, and without the pin it could replace the result by the swatch of
  // the current paint.
  multi_pinned_ = true;
  showStatus(result->ids.size() == 1 ? std::string("1 unused swatch selected.")
                                     : std::to_string(result->ids.size()) + " unused swatches selected.");
}

void VXMSwatchesPaletteView::showStatus(const std::string& text) {
  status_ = text;
  // Each message gets a number, so an older timer cannot clear a newer message. With A shown at 0
  // s and B at 2 s, the timer at 4 s finds a different number and does nothing, and B is cleared
  // at 6 s.
  const int64_t token = ++status_token_;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post_after(4.0, [this, alive, token](bool) {
    if (alive.expired() || status_token_ != token) return;
    status_.clear();
    refresh();
  });
  refresh();
}

// ---- commands --------------------------------------------------------------------------------

std::pair<std::string, std::optional<VXMSwatchesVM::CMYK>> VXMSwatchesPaletteView::newSwatchSeed() const {
  // Black without process values is the seed whenever the current paint does not give a plain
  // colour, be it absent, mixed, none or malformed.
  std::pair<std::string, std::optional<VXMSwatchesVM::CMYK>> seed{"#000000", std::nullopt};
  if (!info_) return seed;
  const bool stroke = info_->active_paint() == SVGPanelEnumColorType::stroke;
  // While the active side holds a paint object, its hex text is not used as the seed.
  if (stroke ? info_->strokePaint().has_value() : info_->fillPaint().has_value()) return seed;
  const std::optional<std::string> paint = currentPaintHex();
  if (!paint) return seed;
  std::string v = swatchesPaletteTrim(*paint, " \t\r\n\v\f");
  if (v.rfind('#', 0) == 0) v.erase(0, 1);
  // Eight digits are cut to the first six, so "FF000080" seeds "#FF0000".
  if (v.size() == 8) v.resize(6);
  if ((v.size() != 3 && v.size() != 6) ||
      !std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return seed;
  seed.first = normalizedHex("#" + v);
  // When a swatch of the same colour exists and is a process one, its own CMYK values are passed
  // along, so the dialog need not derive them from the hex.
  if (const std::optional<std::string> id = swatchID(seed.first))
    for (const VXMSwatch& s : vm_.swatches())
      if (s.id == *id) {
        const VXMSwatch d = displaySwatch(s);
        if (d.isProcess()) seed.second = VXMSwatchesVM::CMYK{*d.c, *d.m, *d.y, *d.k};
        break;
      }
  return seed;
}

void VXMSwatchesPaletteView::newSwatchCommand() {
  // The seed is taken at the moment of the command and carried into the queued task, so a change
  // of the paint in between does not alter it.
  const auto seed = newSwatchSeed();
  std::weak_ptr<bool> alive = alive_;
  swatchesPalettePost([this, alive, seed] {
    if (alive.expired()) return;
    std::optional<VXMNewSwatchResult> result = presentNewSwatchDialog(vm_, spotStore(), seed.first, seed.second);
    // The dialog runs its own event loop and the palette can be destroyed meanwhile, so the token
    // is tested again before the result is used.
    if (result && !alive.expired()) addSwatchFrom(*result);
  });
}

// Turns the dialog's answer into a swatch by its kind, then selects and registers it. If nothing
// was made, the selection stays, though a pinned multiple selection has by then lost its pin.
void VXMSwatchesPaletteView::addSwatchFrom(const VXMNewSwatchResult& result) {
  multi_pinned_ = false;
  std::optional<VXMSwatch> made;
  switch (result.kind) {
    case VXMNewSwatchModel::cmyk: made = vm_.addSwatch(result.name, true, result.hex, result.cmyk); break;
    case VXMNewSwatchModel::spot:
      made = vm_.addSpotSwatch(result.name, result.hex, result.cmyk, result.library);
      break;
    case VXMNewSwatchModel::tint:
      // The base is looked up by id in the current list. If it is no longer there, no tint is
      // made.
      for (const VXMSwatch& s : vm_.swatches())
        if (s.id == result.parentId) {
          made = vm_.createTint(s, result.percent);
          break;
        }
      break;
    case VXMNewSwatchModel::rgb: {
      // An RGB swatch is put together here and needs its own new id before it is appended. A name
      // of blanks only is replaced by the automatic name, which is taken after the hex has been
      // set.
      VXMSwatch s;
      s.id = VXMSwatch::newId();
      s.hex = result.hex;
      s.name = swatchesPaletteTrim(result.name, " \t");
      if (s.name.empty()) s.name = s.autoName();
      vm_.appendSwatch(s);
      made = s;
      break;
    }
  }
  if (!made) return;
  selectOnly(made->id);
  refresh();
  registerCreatedSwatch(*made);
}

// Registration is queued, and its answer comes through a callback that may arrive later still, so
// the token is tested at both points. An empty id leaves the selection as it is; any other id
// becomes the selected one.
void VXMSwatchesPaletteView::registerCreatedSwatch(const VXMSwatch& swatch) {
  if (swatch.isNone()) return;
  std::weak_ptr<bool> alive = alive_;
  swatchesPalettePost([this, alive, swatch] {
    if (alive.expired()) return;
    vm_.registerNewSwatch(swatch, [this, alive](std::string id) {
      if (alive.expired() || id.empty()) return;
      selectOnly(id);
      refresh();
    });
  });
}

void VXMSwatchesPaletteView::duplicateSwatch() {
  multi_pinned_ = false;
  const std::optional<VXMSwatch> s = selectedSwatch();
  if (!s || s->isNone()) return;
  // A tint is copied as another tint of the same base with the same percentage. Without a base it
  // falls through and becomes an ordinary swatch with its stored colour.
  if (s->isTint()) {
    if (const std::optional<VXMSwatch> base = vm_.parent(*s)) {
      if (std::optional<VXMSwatch> t = vm_.createTint(*base, *s->tintPercent)) selectOnly(t->id);
      refresh();
      return;
    }
  }
  // The view model first adds a new swatch, and the update then gives it the source's name with "
  // copy", its colour and, for a process swatch, its four components.
  const VXMSwatch made = vm_.newSwatch();
  std::optional<VXMSwatchesVM::CMYK> cmyk;
  if (s->isProcess()) cmyk = VXMSwatchesVM::CMYK{*s->c, *s->m, *s->y, *s->k};
  vm_.updateSwatch(made.id, s->name + " copy", s->hex, s->isProcess(), cmyk);
  selectOnly(made.id);
  refresh();
}

void VXMSwatchesPaletteView::newTintSwatch() {
  const std::optional<VXMSwatch> s = selectedSwatch();
  if (!s) return;
  // The menu's percentage becomes the new swatch's own, so with 40 set the result is a 40% tint of
  // the selected swatch.
  const std::optional<VXMSwatch> t = vm_.createTint(*s, tint_);
  if (!t) return;
  multi_pinned_ = false;
  selectOnly(t->id);
  // The percentage now lives in the swatch. Left at 40, the menu would have the new tint shown at
  // 40% of its already lightened colour.
  resetTint();
  refresh();
  openOptions(*t);
}

void VXMSwatchesPaletteView::deleteSelection() {
  // Works on a copy that joins the set and the primary id, because the view model's observer can
  // change the selection while the deletion runs.
  std::set<std::string> ids = selected_ids_;
  if (selected_id_) ids.insert(*selected_id_);
  if (ids.empty()) return;
  vm_.deleteSwatches(ids);
  selected_id_.reset();
  selected_ids_.clear();
  multi_pinned_ = false;
  refresh();
}

void VXMSwatchesPaletteView::swatchOptionsCommand() {
  const std::optional<VXMSwatch> s = selectedSwatch();
  if (s && !s->isNone()) openOptions(*s);
}

// The task gets a copy of the swatch and a pointer to the view model, so it needs nothing from the
// palette beyond the token. The call inside returns only when the dialog has ended.
void VXMSwatchesPaletteView::openOptions(const VXMSwatch& swatch) {
  if (swatch.isNone() || swatch.isGradient()) return;
  std::weak_ptr<bool> alive = alive_;
  VXMSwatchesVM* vm = &vm_;
  swatchesPalettePost([alive, vm, swatch] {
    if (!alive.expired()) presentSwatchOptions(swatch, *vm);
  });
}

void VXMSwatchesPaletteView::selectAllUnused() {
  // The old message is cleared before the scan is requested, so a message that the result brings
  // up is not wiped. The result itself arrives through the view model's observer.
  status_.clear();
  vm_.requestUnusedScan();
  refresh();
}

void VXMSwatchesPaletteView::addAllUnusedColors() { vm_.addUnusedColors(); }

// ---- the collection ----------------------------------------------------------------------------

VXMSwatchCollection::VXMSwatchCollection(VXMSwatchesPaletteView& palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
  setObjectName("vxm.swatches.collection");
  // A swatch's id dragged as text moves that swatch onto the one it is dropped on.
  new VXMDropTarget(
      this, [](const QMimeData& data, QPoint) { return data.hasText(); },
      [this](std::optional<QPoint> at) { markDropAt(at); },
      [this](const QMimeData& data, QPoint at) { return takeDrop(data, at); });
  // Without tracking, move events arrive only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

double VXMSwatchCollection::cellSize() const { return palette_.viewMode() == VXMSwatchesViewMode::large ? 28 : 16; }

// A row has margins of 8 on both sides and gaps of 4 between cells; the extra 4 accounts for the
// last cell having no gap after it. At a width of 250, small cells give 238 / 20, so 11 columns,
// and large cells give 238 / 32, so 7. A very narrow width still gives one, which keeps the
// divisions by this number valid.
int VXMSwatchCollection::columns(int width) const {
  const double s = cellSize();
  return std::max(1, int(std::floor((width - 16 + 4) / (s + 4))));
}

// Replaces the list of shown swatches, so references and indexes into shown_ do not survive it.
// The height must follow the new count, since the scroll area takes its range from the minimum
// height.
void VXMSwatchCollection::relayout() {
  shown_ = palette_.visibleSwatches();
  updateGeometry();
  setMinimumHeight(heightForWidth(std::max(width(), 1)));
  update();
}

// Has to agree with itemRect(), or the last items would be cut off. With 30 small swatches at a
// width of 250 there are 11 columns and 3 rows, so 16 + 3 * 16 + 2 * 4 = 72; the name view needs
// 30 * 24 = 720. An empty grid keeps its margins of 16.
int VXMSwatchCollection::heightForWidth(int width) const {
  const int n = int(shown_.size());
  if (palette_.viewMode() == VXMSwatchesViewMode::name) return n * kSwatchesRowHeight;
  const int cols = columns(width);
  const int rows = (n + cols - 1) / cols;
  return 16 + rows * int(cellSize()) + std::max(0, rows - 1) * 4;
}

QSize VXMSwatchCollection::sizeHint() const { return {250, heightForWidth(250)}; }

// In a small grid 250 wide, index 12 falls in column 1 of row 1, at x 28 and y 28. An index out of
// range gives an empty rectangle, which contains no point.
QRect VXMSwatchCollection::itemRect(int index) const {
  if (index < 0 || index >= int(shown_.size())) return {};
  if (palette_.viewMode() == VXMSwatchesViewMode::name) return {0, index * kSwatchesRowHeight, width(), kSwatchesRowHeight};
  const int cols = columns(width()), s = int(cellSize());
  return {8 + (index % cols) * (s + 4), 8 + (index / cols) * (s + 4), s, s};
}

// Uses the same rectangles as the painting. A point in a margin or in a gap between cells gives
// -1.
int VXMSwatchCollection::indexAt(const QPoint& at) const {
  for (int i = 0; i < int(shown_.size()); ++i)
    if (itemRect(i).contains(at)) return i;
  return -1;
}

int VXMSwatchCollection::indexOf(const std::string& id) const {
  for (int i = 0; i < int(shown_.size()); ++i)
    if (shown_[size_t(i)].id == id) return i;
  return -1;
}

void VXMSwatchCollection::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  const QColor accent = palette().color(QPalette::Highlight);
  const bool names = palette_.viewMode() == VXMSwatchesViewMode::name;
  for (int i = 0; i < int(shown_.size()); ++i) {
    const QRect r = itemRect(i);
    if (!r.intersects(dirty)) continue;
    const VXMSwatch& s = shown_[size_t(i)];
    // The recomputed copy supplies the colour and the label. The stored swatch supplies the id and
    // the tint and gradient marks.
    const VXMSwatch d = palette_.displaySwatch(s);
    const double tint = palette_.displayTint(s);
    const bool selected = (palette_.selectedID() && *palette_.selectedID() == s.id) || palette_.selectedIDs().count(s.id);
    VXMSwatchChipLook look{d.tintedHex(tint), d.isNone(), s.isTint(), s.isSpot.value_or(false), names ? 16 : cellSize(),
                           s.gradient};
    if (names) {
      if (selected) {
        QColor a = accent;
        a.setAlphaF(0.25f);
        p.fillRect(r, a);
      }
      paintSwatchChip(p, QRectF(r.left() + 8, r.top() + 4, 16, 16), look, palette());
      QFont f = font();
      f.setPointSize(12);
      p.setFont(f);
      p.setPen(palette().color(QPalette::WindowText));
      // The right edge still free for the label; each column drawn from the right moves it left.
      // In a row 250 wide it starts at 241, goes to 222 after the mode icon and to 190 after the
      // count, which leaves 158 for text starting at 32.
      int right = r.right() - 8;
      if (!s.isTint() && !s.isGradient()) {
        const VXMSwatchModeIcon::Kind kind = d.isNone() ? VXMSwatchModeIcon::Kind::none
                                             : d.isProcess() ? VXMSwatchModeIcon::Kind::cmyk
                                                             : VXMSwatchModeIcon::Kind::rgb;
        p.save();
        p.translate(right - 11, r.top() + (r.height() - 11) / 2);
        VXMSwatchModeIcon::paint(p, kind, d.hex, 11, palette());
        p.restore();
        right -= 11 + 8;
      }
      // Swatches without a recorded use get no count, and their label takes over that space.
      auto use = palette_.vm().usage().find(s.id);
      if (use != palette_.vm().usage().end() && use->second >= 1) {
        QFont uf = font();
        uf.setPointSize(10);
        p.setFont(uf);
        p.setPen(palette().color(QPalette::PlaceholderText));
        const QRect ur(right - 24, r.top(), 24, r.height());
        p.drawText(ur, Qt::AlignRight | Qt::AlignVCenter, QString::number(use->second));
        right -= 24 + 8;
        // The label is drawn next, so its font and colour are put back after the count.
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
      }
      const QRect text(r.left() + 32, r.top(), right - (r.left() + 32), r.height());
      p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(QString::fromStdString(palette_.swatchLabel(d, tint)), Qt::ElideRight,
                                            text.width()));
      // Two pixels on the row's upper edge, one of them over the row above. The rows are painted
      // from top to bottom, so that row cannot cover the line.
      if (palette_.dropTargetID() == s.id) p.fillRect(QRect(r.left(), r.top() - 1, r.width(), 2), palette().color(QPalette::WindowText));
    } else {
      paintSwatchChip(p, QRectF(r.topLeft(), r.size()), look, palette());
      if (selected) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r), 2, 2);
      }
      // The bar stands in the gap of 4 to the left of the cell, with one pixel free on either
      // side.
      if (palette_.dropTargetID() == s.id) p.fillRect(QRect(r.left() - 3, r.top(), 2, r.height()), palette().color(QPalette::WindowText));
    }
  }
}

bool VXMSwatchCollection::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int i = indexAt(help->pos());
    if (i < 0) {
      QToolTip::hideText();
      return true;
    }
    const VXMSwatch& s = shown_[size_t(i)];
    const VXMSwatch d = palette_.displaySwatch(s);
    QString tip;
    if (d.isNone()) {
      tip = "None (no fill/stroke)";
    } else if (palette_.viewMode() == VXMSwatchesViewMode::name) {
      const QRect r = itemRect(i);
      auto use = palette_.vm().usage().find(s.id);
      // Repeats the column arithmetic of paintEvent() and has to change with it. In a row 250 wide
      // the count starts at 249 - 8 - 19 - 24 = 198, or at 217 for tints and gradients, which have
      // no mode icon.
      const int countLeft = r.right() - 8 - (s.isTint() || s.isGradient() ? 0 : 19) - 24;
      if (use != palette_.vm().usage().end() && use->second >= 1 && help->pos().x() >= countLeft &&
          help->pos().x() < countLeft + 24)
        tip = "Used by " + QString::number(use->second) + " paint(s) in this document";
      else
        tip = QString::fromStdString(s.isGradient() ? s.name : d.tintedHex(palette_.displayTint(s)));
    } else {
      tip = QString::fromStdString(palette_.swatchLabel(d, palette_.displayTint(s)));
    }
    QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  // The end of the wait that mouseReleaseEvent() started. Timers with another id go on to QWidget.
  if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == click_timer_) {
    killTimer(click_timer_);
    click_timer_ = 0;
    // The pending click is taken out and reset before the palette is called, since handling it
    // rebuilds the list.
    const int i = pending_click_;
    pending_click_ = -1;
    // The list may have become shorter during the wait, so the index is checked again.
    if (i >= 0 && i < int(shown_.size())) palette_.handleSwatchClick(shown_[size_t(i)], pending_command_);
    return true;
  }
  return QWidget::event(event);
}

// A press on the swatch area never moves the palette window: only the
// chrome's strip does.
void VXMSwatchCollection::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  press_at_ = event->position().toPoint();
  press_index_ = indexAt(press_at_);
  // The modifier is read at the press, so letting go of the key before the mouse button still
  // counts as a toggling click.
  press_command_ = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  dragging_ = false;
}

void VXMSwatchCollection::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!(event->buttons() & Qt::LeftButton) || press_index_ < 0 || dragging_) return;
  // Small movements below the platform's drag distance still count as part of a click.
  if ((event->position().toPoint() - press_at_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  // The drag carries the swatch's id as plain text, which takeDrop() reads back.
  mime->setText(QString::fromStdString(shown_[size_t(press_index_)].id));
  drag->setMimeData(mime);
  // Blocks until the drag has ended. dragging_ stays set until the next press, so a release that
  // arrives afterwards is not taken for a click.
  drag->exec(Qt::CopyAction | Qt::MoveAction);
  press_index_ = -1;
}

void VXMSwatchCollection::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || dragging_) return;
  const int i = indexAt(event->position().toPoint());
  // A click counts only if it is released on the item where it was pressed.
  if (i < 0 || i != press_index_) return;
  // Held back for the double-click interval: a double click opens the
  // options and applies nothing.
  pending_click_ = i;
  pending_command_ = press_command_;
  // There is one timer and one pending click, so another release within the interval replaces the
  // earlier click.
  if (click_timer_) killTimer(click_timer_);
  click_timer_ = startTimer(QApplication::doubleClickInterval());
}

void VXMSwatchCollection::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // Drops the click that the first release left waiting, so its timer no longer fires.
  if (click_timer_) killTimer(click_timer_);
  click_timer_ = 0;
  pending_click_ = -1;
  const int i = indexAt(event->position().toPoint());
  if (i >= 0) palette_.handleSwatchDoubleClick(shown_[size_t(i)]);
}

// No position, or one that hits no item, clears the drop marker.
void VXMSwatchCollection::markDropAt(std::optional<QPoint> at) {
  const int i = at ? indexAt(*at) : -1;
  palette_.setDropTarget(i >= 0 ? std::optional<std::string>(shown_[size_t(i)].id) : std::nullopt);
}

// A drop beside the items is refused. Otherwise the answer is that of performSwatchDrop(), which
// can still refuse because of the find text.
bool VXMSwatchCollection::takeDrop(const QMimeData& data, QPoint at) {
  const int i = indexAt(at);
  if (i < 0 || !data.hasText()) return false;
  return palette_.performSwatchDrop(data.text().toStdString(), shown_[size_t(i)]);
}

// ---- registration ------------------------------------------------------------------------------

void registerSwatchesPalette() {
  // Alerts from the swatches view model are shown in the active document's canvas view. Without an
  // active document or such a view, the alert is dropped.
  VXMSwatchesVM::alertPresenter() = [](const std::string& title, const std::string& message) {
    std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
    if (!doc || !doc->main_skia_view) return;
    doc->main_skia_view->showUserAlert(title, message);
  };
  PaletteWindowManager::registerBody("Swatches", [](PaletteWindowManager& manager) -> QWidget* {
    // The inner function keeps this pointer and can run after the present call has returned, so
    // the manager and its defaults must outlive the palette root.
    platform::UserDefaults* defaults = &manager.defaults();
    return new VXMDocumentPaletteRoot(
        manager, QStringLiteral("vxm.swatches.root"),
        [defaults](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& info) -> QWidget* {
          // Without a document the palette is built on the shared placeholder, which refresh()
          // recognises by its address and answers by disabling the whole view.
          return new VXMSwatchesPaletteView(doc ? doc->panelState().svg_swatches_vm : swatchesPlaceholderVM(), info,
                                            *defaults);
        });
  });
}

}  // namespace vxm::palettes
