/*
 * Lets the user define a new swatch as a CMYK or RGB colour, a tint of an existing swatch, or a
 * spot colour from a library, and hands the choice back as a result without adding it to the
 * document here. Switching model or library throws away the section's widgets and builds new ones,
 * while the choices live in members and so outlast them. Every route to a result, be it the colour
 * picker, OK or a double click on a spot row, ends in create, which fills in the fields for the
 * current model. presentNewSwatchDialog wraps the widget in a modal window and turns its callbacks
 * into an optional return value.
 */
#include "palettes/swatches/new_swatch_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "palettes/colour/colour_picker_model.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/swatches/swatch_chip.h"
#include "palettes/swatches/swatch_dialogs.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

// Remembers the chosen spot library between dialogs: written by setSourceID, read in the
// constructor.
constexpr const char* kSpotSourceKey = "VXMSwatchesSpotSource";

QLabel* newSwatchLabel(const QString& text, int points, QWidget* parent, bool secondary = false) {
  auto* l = new QLabel(text, parent);
  paletteFontPoints(l, points);
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// Works byte by byte. The cast matters because std::tolower is undefined for negative values,
// which the bytes of non-ASCII UTF-8 text are where char is signed.
std::string newSwatchLower(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// One row of the spot colour list: a click selects, a double click creates.
class SpotRow : public QWidget {
 public:
  SpotRow(const VXMSpotColor& color, bool selected, std::function<void()> click, std::function<void()> twice,
          QWidget* parent)
      : QWidget(parent), click_(std::move(click)), twice_(std::move(twice)) {
    // The tinted Window colour set below is painted only because auto fill is on; an unselected
    // row leaves its background to its parent.
    setAutoFillBackground(selected);
    if (selected) {
      QPalette pal = palette();
      QColor a = pal.color(QPalette::Highlight);
      a.setAlphaF(0.25f);
      pal.setColor(QPalette::Window, a);
      setPalette(pal);
    }
    auto* row = paletteRow({6, 3, 6, 3}, 8, this);
    VXMSwatchChipLook look;
    look.hex = color.hex;
    row->addWidget(new VXMSwatchChip(look, this));
    row->addWidget(newSwatchLabel(QString::fromStdString(color.name), 12, this));
    row->addStretch();
    row->addWidget(newSwatchLabel(color.isProcess() ? "CMYK" : "RGB", 9, this, true));
  }

 protected:
  // A double click begins with an ordinary press and release, so a colour is selected before it is
  // created.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (click_) click_();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (twice_) twice_();
  }

 private:
  std::function<void()> click_, twice_;
};

}  // namespace

// Returned by reference, so a caller can put another function in place of the file dialog. The
// panel yields the chosen path, or none on cancel.
std::function<std::optional<std::string>()>& newSwatchImportPanel() {
  static std::function<std::optional<std::string>()> panel = []() -> std::optional<std::string> {
    VXMPaletteManager::shared().beginOpenHide();
    QFileDialog dialog(VXMResponderChain::dialogParent(), "Import .ASE\u2026");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter("Swatch exchange files (*.ase)");
    // The outcome is kept in a variable so that endOpenHide runs after a cancel too, pairing with
    // beginOpenHide above.
    const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    VXMPaletteManager::shared().endOpenHide(QApplication::activeWindow());
    if (!ok) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  };
  return panel;
}

// An empty seed colour becomes black, and "css" is the library when none has been remembered. The
// section is built last, since it reads the members and buttons set up before it.
VXMNewSwatchDialog::VXMNewSwatchDialog(VXMSwatchesVM& vm, VXMSpotLibraryStore& store, platform::UserDefaults& defaults,
                                       std::string seedHex, std::optional<VXMSwatchesVM::CMYK> seedCMYK,
                                       std::function<void()> onCancel, std::function<void(VXMNewSwatchResult)> onCreate,
                                       std::function<void()> onContentResize, QWidget* parent)
    : QWidget(parent),
      vm_(vm),
      store_(store),
      defaults_(defaults),
      on_cancel_(std::move(onCancel)),
      on_create_(std::move(onCreate)),
      on_content_resize_(std::move(onContentResize)),
      seed_cmyk_(seedCMYK),
      color_hex_(seedHex.empty() ? "#000000" : seedHex),
      source_id_(defaults.string(kSpotSourceKey).value_or("css")) {
  setFixedWidth(554);
  auto* column = paletteColumn({16, 16, 16, 16}, 12, this);
  auto* modelRow = new QHBoxLayout;
  modelRow->setSpacing(8);
  modelRow->addWidget(newSwatchLabel("Color Model:", 12, this));
  segments_ = new QButtonGroup(this);
  segments_->setExclusive(true);
  const std::pair<const char*, VXMNewSwatchModel> models[] = {{"CMYK", VXMNewSwatchModel::cmyk},
                                                              {"RGB", VXMNewSwatchModel::rgb},
                                                              {"Tint", VXMNewSwatchModel::tint},
                                                              {"Spot", VXMNewSwatchModel::spot}};
  for (const auto& [label, m] : models) {
    auto* b = new QToolButton(this);
    b->setText(label);
    b->setCheckable(true);
    // The button's id is the model's enum value, which the idClicked handler casts back.
    segments_->addButton(b, int(m));
    modelRow->addWidget(b);
  }
  segments_->button(int(model_))->setChecked(true);
  // idClicked reports user clicks only, so the setChecked call in setModel does not lead back
  // here.
  connect(segments_, &QButtonGroup::idClicked, this, [this](int id) { setModel(VXMNewSwatchModel(id)); });
  modelRow->addStretch();
  column->addLayout(modelRow);
  section_ = new QWidget(this);
  section_layout_ = new QVBoxLayout(section_);
  section_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(section_);
  button_row_ = new QWidget(this);
  auto* buttons = new QHBoxLayout(button_row_);
  buttons->setContentsMargins(0, 0, 0, 0);
  paletteCancelOK(buttons, button_row_, cancel_, ok_);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (on_cancel_) on_cancel_();
  });
  // The black passed here never reaches a result: this button is shown for tint and spot only, and
  // create ignores the hex for both.
  connect(ok_, &QPushButton::clicked, this, [this] { create("#000000", std::nullopt); });
  column->addWidget(button_row_);
  // seedTintParent
  if (tint_parent_id_.empty()) {
    const std::vector<VXMSwatch> candidates = tintCandidates();
    if (!candidates.empty()) tint_parent_id_ = candidates.front().id;
  }
  rebuildSection();
}

QWidget* VXMNewSwatchDialog::modelSegment(VXMNewSwatchModel model) const { return segments_->button(int(model)); }

// Choosing the current model again is ignored, so its section is not rebuilt under the user. The
// tint percentage, the spot selection and the search text survive a switch because they are
// members. The resize callback comes after the rebuild, as the new section may have another
// height.
void VXMNewSwatchDialog::setModel(VXMNewSwatchModel model) {
  if (model == model_) return;
  model_ = model;
  segments_->button(int(model))->setChecked(true);
  rebuildSection();
  if (on_content_resize_) on_content_resize_();
}

// A tint cannot be based on another tint, nor on the "none" swatch.
std::vector<VXMSwatch> VXMNewSwatchDialog::tintCandidates() const {
  std::vector<VXMSwatch> out;
  for (const VXMSwatch& s : vm_.swatches())
    if (!s.isNone() && !s.isTint()) out.push_back(s);
  return out;
}

VXMSpotLibrary VXMNewSwatchDialog::currentLibrary() const {
  for (const VXMSpotLibrary& lib : store_.libraries())
    if (lib.id == source_id_) return lib;
  // Reached when the remembered id is not among the store's libraries. source_id_ itself is left
  // as it was.
  return VXMSpotLibraryStore::cssLibrary();
}

std::vector<VXMSpotColor> VXMNewSwatchDialog::filteredSpotColors() const {
  std::string q = spot_find_text_;
  const size_t from = q.find_first_not_of(" \t");
  // Trims blanks at both ends: for "  red " from is 2 and the last non-blank is at 4, so three
  // characters, "red", remain. A query of blanks alone becomes empty and the whole library is
  // returned.
  q = from == std::string::npos ? std::string() : q.substr(from, q.find_last_not_of(" \t") - from + 1);
  const VXMSpotLibrary lib = currentLibrary();
  if (q.empty()) return lib.colors;
  q = newSwatchLower(q);
  std::vector<VXMSpotColor> out;
  // Both sides are lowered and the query may match anywhere in the name or the hex text, so "ff0"
  // finds "#FF0000".
  for (const VXMSpotColor& c : lib.colors)
    if (newSwatchLower(c.name).find(q) != std::string::npos || newSwatchLower(c.hex).find(q) != std::string::npos)
      out.push_back(c);
  return out;
}

// Governs the OK button only. create repeats the tint and spot conditions itself, because a double
// click on a row does not go through that button.
bool VXMNewSwatchDialog::canCreate() const {
  switch (model_) {
    case VXMNewSwatchModel::cmyk:
    case VXMNewSwatchModel::rgb: return true;
    case VXMNewSwatchModel::tint: return !tint_parent_id_.empty();
    case VXMNewSwatchModel::spot: return spot_sel_.has_value();
  }
  return false;
}

void VXMNewSwatchDialog::create(const std::string& hex, std::optional<VXMSwatchesVM::CMYK> cmyk) {
  VXMNewSwatchResult r;
  r.kind = model_;
  switch (model_) {
    case VXMNewSwatchModel::cmyk:
      r.name = name_, r.hex = hex, r.cmyk = cmyk;
      break;
    // CMYK values are dropped for an RGB swatch even if the caller passes some.
    case VXMNewSwatchModel::rgb:
      r.name = name_, r.hex = hex;
      break;
    // Only the parent's id and the percentage are reported; name and hex keep their defaults.
    case VXMNewSwatchModel::tint:
      if (tint_parent_id_.empty()) return;
      r.parentId = tint_parent_id_, r.percent = tint_percent_;
      break;
    case VXMNewSwatchModel::spot:
      if (!spot_sel_) return;
      r.name = spot_sel_->name, r.hex = spot_sel_->hex, r.library = currentLibrary().name;
      // The four components are optionals read without a test, so this relies on isProcess being
      // true only when all of them are set.
      if (spot_sel_->isProcess()) r.cmyk = VXMSwatchesVM::CMYK{*spot_sel_->c, *spot_sel_->m, *spot_sel_->y, *spot_sel_->k};
      break;
  }
  if (on_create_) on_create_(std::move(r));
}

void VXMNewSwatchDialog::setSourceID(const std::string& id) {
  source_id_ = id;
  defaults_.set_string(kSpotSourceKey, id);
  // The result takes its library name from the current library, so a colour kept from the previous
  // one would be reported under the wrong name. Clearing it also disables OK until a new row is
  // chosen.
  spot_sel_.reset();
  rebuildSection();
}

// The rows carry their highlight from construction, so the list is rebuilt to move it.
void VXMNewSwatchDialog::chooseSpot(const VXMSpotColor& color) {
  spot_sel_ = color;
  rebuildSpotRows();
  refreshButtons();
}

void VXMNewSwatchDialog::importSpotLibrary(const std::string& path) {
  // A failed import leaves the library, the selection and the list as they were. A successful one
  // makes the new library current and remembers it for the next dialog.
  const std::optional<std::string> id = store_.importASE(path);
  if (!id) return;
  setSourceID(*id);
}

void VXMNewSwatchDialog::setTintParentID(const std::string& id) {
  tint_parent_id_ = id;
  refreshTint();
}

void VXMNewSwatchDialog::setTintPercent(double percent) {
  // Whole percents from 0 to 100: 33.4 becomes 33 and 140 becomes 100.
  tint_percent_ = std::round(std::clamp(percent, 0.0, 100.0));
  refreshTint();
}

void VXMNewSwatchDialog::refreshButtons() {
  // Hidden for CMYK and RGB, where the colour picker reports cancel and creation through its own
  // callbacks.
  button_row_->setVisible(model_ == VXMNewSwatchModel::tint || model_ == VXMNewSwatchModel::spot);
  ok_->setEnabled(canCreate());
}

void VXMNewSwatchDialog::rebuildSection() {
  while (QLayoutItem* item = section_layout_->takeAt(0)) {
    // Deleting a layout item does not delete its widget. deleteLater is needed because a rebuild
    // can start inside a child's own signal: after an import, the Import button is still handling
    // its click while it is being replaced.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old widgets are on their way out, so each pointer is cleared before the new section sets
  // the ones it uses. refreshTint and rebuildSpotRows test these pointers to tell which section is
  // present.
  picker_ = nullptr, spot_find_ = nullptr, library_picker_ = nullptr, tint_picker_ = nullptr, tint_slider_ = nullptr;
  tint_value_ = nullptr, tint_empty_ = nullptr, preview_row_ = nullptr, preview_chip_ = nullptr, preview_name_ = nullptr;
  spot_list_ = nullptr, spot_rows_ = nullptr, import_ = nullptr;
  auto* body = new QWidget(section_);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  section_layout_->addWidget(body);
  if (model_ == VXMNewSwatchModel::cmyk || model_ == VXMNewSwatchModel::rgb) {
    layout->setSpacing(10);
    // "none" is a valid swatch value but not a colour the picker can start from, so it becomes
    // black too.
    const std::string start = color_hex_.empty() || color_hex_ == "none" ? "#000000" : color_hex_;
    std::optional<VXMCMYK> cmyk;
    if (seed_cmyk_) cmyk = VXMCMYK{seed_cmyk_->c, seed_cmyk_->m, seed_cmyk_->y, seed_cmyk_->k};
    // The picker's callbacks hold a guarded pointer, which turns null if this dialog is destroyed
    // before one of them runs.
    QPointer<VXMNewSwatchDialog> self(this);
    auto model = std::make_unique<VXMColorPickerModel>(
        model_ == VXMNewSwatchModel::cmyk ? "CMYK Color" : "RGB Color", start,
        [self] {
          if (self && self->on_cancel_) self->on_cancel_();
        },
        VXMColorPickerModel::OnHex(),
        [self](const std::string& hex) {
          if (self) self->create(hex, std::nullopt);
        },
        [self](const std::string& hex, const std::optional<VXMCMYK>& c) {
          if (!self) return;
          self->create(hex, c ? std::optional<VXMSwatchesVM::CMYK>({c->c, c->m, c->y, c->k}) : std::nullopt);
        },
        std::vector<VXMSwatch>(), cmyk);
    picker_ = new VXMColorPickerView(std::move(model), body);
    layout->addWidget(picker_);
  } else if (model_ == VXMNewSwatchModel::tint) {
    layout->setSpacing(12);
    const std::vector<VXMSwatch> candidates = tintCandidates();
    // With nothing to tint only the message is shown. The other tint pointers stay null, and
    // refreshTint then skips the value and the preview.
    if (candidates.empty()) {
      tint_empty_ = newSwatchLabel("No base swatch available to tint.", 12, body, true);
      layout->addWidget(tint_empty_);
    } else {
      auto* based = new QHBoxLayout;
      based->setSpacing(8);
      based->addWidget(newSwatchLabel("Based On:", 12, body));
      tint_picker_ = new QComboBox(body);
      tint_picker_->setFixedWidth(210);
      for (const VXMSwatch& s : candidates) tint_picker_->addItem(QString::fromStdString(s.name), QString::fromStdString(s.id));
      tint_picker_->setCurrentIndex(tint_picker_->findData(QString::fromStdString(tint_parent_id_)));
      connect(tint_picker_, qOverload<int>(&QComboBox::activated), this,
              [this](int i) { setTintParentID(tint_picker_->itemData(i).toString().toStdString()); });
      based->addWidget(tint_picker_);
      based->addStretch();
      layout->addLayout(based);
      auto* tintRow = new QHBoxLayout;
      tintRow->setSpacing(8);
      tintRow->addWidget(newSwatchLabel("Tint:", 12, body));
      tint_slider_ = new QSlider(Qt::Horizontal, body);
      tint_slider_->setRange(0, 100);
      tint_slider_->setFocusPolicy(Qt::NoFocus);
      // Set before the signal is connected, so building the slider does not count as a change.
      tint_slider_->setValue(int(tint_percent_));
      connect(tint_slider_, &QSlider::valueChanged, this, [this](int v) { setTintPercent(v); });
      tintRow->addWidget(tint_slider_, 1);
      tint_value_ = newSwatchLabel("", 12, body);
      tint_value_->setFixedWidth(40);
      tint_value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      tintRow->addWidget(tint_value_);
      layout->addLayout(tintRow);
      preview_row_ = new QWidget(body);
      auto* preview = paletteRow({0, 0, 0, 0}, 8, preview_row_);
      preview->addWidget(newSwatchLabel("Preview:", 12, preview_row_));
      VXMSwatchChipLook look;
      look.isTint = true;
      preview_chip_ = new VXMSwatchChip(look, preview_row_);
      preview->addWidget(preview_chip_);
      preview_name_ = newSwatchLabel("", 12, preview_row_, true);
      preview->addWidget(preview_name_);
      preview->addStretch();
      layout->addWidget(preview_row_);
    }
    refreshTint();
  } else {
    layout->setSpacing(8);
    auto* libRow = new QHBoxLayout;
    libRow->setSpacing(8);
    libRow->addWidget(newSwatchLabel("Library:", 12, body));
    library_picker_ = new QComboBox(body);
    for (const VXMSpotLibrary& lib : store_.libraries())
      library_picker_->addItem(QString::fromStdString(lib.name), QString::fromStdString(lib.id));
    // Looks up the library actually in use rather than source_id_, so after the fallback the
    // picker agrees with the colours listed.
    const int at = library_picker_->findData(QString::fromStdString(currentLibrary().id));
    library_picker_->setCurrentIndex(at);
    connect(library_picker_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
      const std::string id = library_picker_->itemData(i).toString().toStdString();
      // The rebuild replaces this very combo box, so it waits until the box has finished its
      // signal. The id is read beforehand, while the item still exists.
      QTimer::singleShot(0, this, [this, id] { setSourceID(id); });
    });
    libRow->addWidget(library_picker_, 1);
    import_ = new QPushButton("Import .ASE\u2026", body);
    connect(import_, &QPushButton::clicked, this, [this] {
      // The first pair of parentheses fetches the panel function, the second runs it.
      if (const std::optional<std::string> path = newSwatchImportPanel()()) importSpotLibrary(*path);
    });
    libRow->addWidget(import_);
    layout->addLayout(libRow);
    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(4);
    auto* glass = new QLabel(body);
    glass->setPixmap(vxm::icons::icon("magnifyingglass").pixmap(10, 10));
    findRow->addWidget(glass);
    spot_find_ = new QLineEdit(QString::fromStdString(spot_find_text_), body);
    spot_find_->setPlaceholderText("Find");
    paletteFontPoints(spot_find_, 11);
    // Only the rows are rebuilt, not the section, so the field keeps its focus and cursor while
    // the user types. The text is stored so that a later rebuild can restore it.
    connect(spot_find_, &QLineEdit::textChanged, this, [this](const QString& t) {
      spot_find_text_ = t.toStdString();
      rebuildSpotRows();
    });
    findRow->addWidget(spot_find_);
    layout->addLayout(findRow);
    auto* scroll = new QScrollArea(body);
    // A fixed height keeps the dialog's size steady however many colours the search leaves.
    scroll->setFixedHeight(300);
    scroll->setWidgetResizable(true);
    spot_list_ = new QWidget(scroll);
    spot_rows_ = paletteColumn({2, 2, 2, 2}, 0, spot_list_);
    scroll->setWidget(spot_list_);
    layout->addWidget(scroll);
    rebuildSpotRows();
  }
  refreshButtons();
}

void VXMNewSwatchDialog::rebuildSpotRows() {
  // A click on a row selects through a timer, which may fire after the user has moved to another
  // model; there is then no list to fill.
  if (!spot_rows_) return;
  while (QLayoutItem* item = spot_rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const VXMSpotColor& c : filteredSpotColors()) {
    // Compared by id, since rows hold copies. The selection is not tied to the search: a chosen
    // colour that the filter hides stays chosen, and OK can still create it.
    const bool selected = spot_sel_ && spot_sel_->id == c.id;
    // Selecting rebuilds the list and discards the clicked row, so it is put off until the row's
    // mouse event is over. A double click stores the colour itself before calling create, which
    // takes its data from spot_sel_.
    spot_rows_->addWidget(new SpotRow(
        c, selected,
        [this, c] { QTimer::singleShot(0, this, [this, c] { chooseSpot(c); }); },
        [this, c] {
          spot_sel_ = c;
          create("#000000", std::nullopt);
        },
        spot_list_));
  }
  // Takes up the spare height, so a short list stays at the top.
  spot_rows_->addStretch();
}

// Updates the tint widgets in place, so the slider can call it during a drag without being
// replaced. The preview is hidden when the parent id matches no current candidate.
void VXMNewSwatchDialog::refreshTint() {
  if (tint_value_) tint_value_->setText(QString::number(std::llround(tint_percent_)) + "%");
  if (preview_row_) {
    std::optional<VXMSwatch> parent;
    for (const VXMSwatch& s : tintCandidates())
      if (s.id == tint_parent_id_) parent = s;
    preview_row_->setVisible(parent.has_value());
    if (parent) {
      // Starts from the chip's present look and changes only the hex, which keeps the tint flag
      // given to it at construction.
      VXMSwatchChipLook look = preview_chip_->look();
      look.hex = parent->tintedHex(tint_percent_);
      preview_chip_->setLook(look);
      preview_name_->setText(QString::fromStdString(VXMSwatch::tintName(parent->name, tint_percent_)));
    }
  }
  if (ok_) ok_->setEnabled(canCreate());
}

std::optional<VXMNewSwatchResult> presentNewSwatchDialog(VXMSwatchesVM& vm, VXMSpotLibraryStore& store,
                                                         const std::string& seedHex,
                                                         std::optional<VXMSwatchesVM::CMYK> seedCMYK) {
  // When this call returns true no second window is opened, and the caller gets the same empty
  // answer as for a cancel.
  if (raiseOpenSwatchModal()) return std::nullopt;
  // Filled by the create callback through a reference. That works because the modal loop runs
  // inside this function, so the variable outlives the dialog.
  std::optional<VXMNewSwatchResult> box;
  QDialog window(VXMResponderChain::dialogParent());
  window.setWindowTitle("New Swatch");
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Keeps the window at its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QPointer<QDialog> guard(&window);
  auto* dialog = new VXMNewSwatchDialog(
      vm, store, platform::UserDefaults::standard(), seedHex, seedCMYK,
      [guard] {
        if (guard) guard->done(QDialog::Rejected);
      },
      [guard, &box](VXMNewSwatchResult r) {
        box = std::move(r);
        if (guard) guard->done(QDialog::Accepted);
      },
      [guard] {
        // Refitted on a later turn, the top edge kept.
        QTimer::singleShot(0, guard, [guard] {
          if (!guard) return;
          const int top = guard->geometry().top();
          guard->adjustSize();
          QRect g = guard->geometry();
          // moveTop shifts the rectangle without changing its height, so the window grows or
          // shrinks at its lower edge.
          g.moveTop(top);
          guard->setGeometry(g);
        });
      },
      &window);
  dialog->setObjectName("vxm.swatches.newSwatch");
  layout->addWidget(dialog);
  if (!runSwatchModal(&window, dialog, 360, 200)) return std::nullopt;
  return box;
}

}  // namespace vxm::palettes
