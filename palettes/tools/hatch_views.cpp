/*
 * Builds the hatch controls, the Beta Tools palette and the Hatch palette around two shared
 * objects, the hatch store and the beta switch state. User actions go to these objects or to the
 * user defaults, and their change notices bring each view back to a single refresh method that
 * rewrites its widgets. Refreshes block signals on sliders and check boxes, so showing a value
 * does not count as editing it. The Hatch palette keeps colours and size in the defaults and the
 * figure in the store's definition, and rebuilds the figure's markup when one of these settings
 * changes.
 */
#include "palettes/tools/hatch_views.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/settings/debug_pane.h"
#include "app/toolbox/paint_colors.h"
#include "app/values/colour/colour_values.h"
#include "engines/core/engine_values.h"
#include "models/vector/skia_model.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/patterns/pattern_fills.h"
#include "palettes/patterns/pattern_grids.h"
#include "palettes/tools/beta_tools_state.h"
#include "palettes/tools/hatch_presets.h"
#include "palettes/tools/pattern_swatch.h"
#include "palettes/tools/pattern_view.h"
#include "palettes/tools/tile_panel_parts.h"
#include "platform/qt/user_defaults.h"
#include "scene/geometry/numfmt.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

namespace {

// These settings live in the user defaults and not in the hatch definition, so they outlast the
// palette. The definition carries just the markup made from them.
constexpr const char* kHatchColorKey = "vxm_hatch_preset_color";
constexpr const char* kHatchSizeKey = "vxm_hatch_preset_size";
constexpr const char* kHatchUseBackgroundKey = "vxm_hatch_preset_use_bg";
constexpr const char* kHatchBackgroundKey = "vxm_hatch_preset_bg";
// QSlider holds integers, so each range is cut into this many steps: 0.3 for spacing, 0.0039 for
// size and 0.18 for angle.
constexpr int kHatchSliderTicks = 1000;

QLabel* hatch_views_text(const QString& text, double points, QWidget* parent, QPalette::ColorRole role = QPalette::WindowText) {
  auto* label = new QLabel(text, parent);
  paletteFontPoints(label, points);
  label->setForegroundRole(role);
  return label;
}

// The wrapped 9.5-point note at a panel's foot, `width` wide.
QLabel* hatch_views_note(int width, QWidget* parent) {
  QLabel* note = hatch_views_text(QString(), 9.5, parent, QPalette::PlaceholderText);
  note->setWordWrap(true);
  note->setFixedWidth(width);
  return note;
}

// Gives each generated definition a new identity, in upper case and without braces.
std::string hatch_views_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

// ---- hatch fill controls -----------------------------------------------------------------

VXMHatchFillControls::VXMHatchFillControls(VXMHatchStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.hatchfill"));
  auto* column = paletteColumn({8, 8, 8, 8}, 6, this);
  auto* objectRow = new QHBoxLayout;
  objectRow->setSpacing(6);
  objectRow->addWidget(hatch_views_text(tr("Hatch object:"), 10, this, QPalette::PlaceholderText));
  summary_ = hatch_views_text(QString(), 10, this);
  QFont medium = summary_->font();
  medium.setWeight(QFont::Medium);
  summary_->setFont(medium);
  objectRow->addWidget(summary_, 1);
  column->addLayout(objectRow);
  define_ = new QPushButton(tr("Use Selection as Hatch Object"), this);
  define_->setObjectName(QStringLiteral("vxm.hatchfill.define"));
  // The store is held by reference throughout this widget, so it must outlive it.
  connect(define_, &QPushButton::clicked, this, [this] { store_.defineFromSelection(); });
  column->addWidget(define_, 0, Qt::AlignLeft);
  column->addWidget(paletteDivider(this));

  // The ranges here must equal those passed to `place` in showStore; otherwise a slider would show
  // one value and send another.
  struct Row {
    VXMHatchStore::Field field;
    const char* label;
    double min, max;
  };
  for (const Row& r : {Row{VXMHatchStore::Field::spacing, "Spacing", 0, 300},
                       Row{VXMHatchStore::Field::scale, "Size", 0.1, 4},
                       Row{VXMHatchStore::Field::angle, "Angle", 0, 180}}) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QLabel* label = hatch_views_text(QString::fromUtf8(r.label), 10, this);
    // Measuring the longest label, "Spacing", for each row gives the three rows one label width,
    // so their sliders start at the same place in any font.
    label->setFixedWidth(std::max(44, label->fontMetrics().horizontalAdvance(QStringLiteral("Spacing")) + 4));
    line->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("vxm.hatchfill.") + QString::fromUtf8(r.label).toLower());
    slider->setRange(0, kHatchSliderTicks);
    // Without focus the sliders take no keyboard input, and using one leaves the focus where it
    // was.
    slider->setFocusPolicy(Qt::NoFocus);
    const VXMHatchStore::Field field = r.field;
    const double min = r.min, max = r.max;
    // Press and release tell the store where a drag begins and ends; the value changes in between
    // each send an update.
    connect(slider, &QSlider::sliderPressed, this, [this] { store_.setEditing(true); });
    connect(slider, &QSlider::sliderReleased, this, [this] { store_.setEditing(false); });
    connect(slider, &QSlider::valueChanged, this, [this, field, min, max](int tick) {
      // Tick 500 gives 150 for spacing, 2.05 for size and 90 for angle.
      store_.update(field, min + (max - min) * double(tick) / kHatchSliderTicks);
    });
    line->addWidget(slider, 1);
    QLabel* value = hatch_views_text(QString(), 9, this);
    value->setFixedWidth(36);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    // showStore looks the slider and its value label up by field, so both maps must be filled
    // before its first call.
    sliders_[field] = slider;
    values_[field] = value;
    column->addLayout(line);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  apply_ = new QPushButton(tr("Apply Hatch to Selection"), this);
  apply_->setObjectName(QStringLiteral("vxm.hatchfill.apply"));
  connect(apply_, &QPushButton::clicked, this, [this] { store_.applyToSelection(); });
  buttons->addWidget(apply_);
  buttons->addStretch(1);
  remove_ = new QPushButton(tr("Remove Hatch"), this);
  remove_->setObjectName(QStringLiteral("vxm.hatchfill.remove"));
  connect(remove_, &QPushButton::clicked, this, [this] { store_.removeFromSelection(); });
  buttons->addWidget(remove_);
  column->addLayout(buttons);
  // The width is the Beta Tools column's 280 less this panel's own left and right margins of 8.
  help_ = hatch_views_note(280 - 16, this);
  column->addWidget(help_);

  connect(&store_, &VXMHatchStore::changed, this, [this] { showStore(); });
  // The first fill comes last because it touches the widgets made above, and the store sends
  // nothing just because a view connects.
  showStore();
}

void VXMHatchFillControls::showStore() {
  const VXMHatchDef& d = store_.def;
  summary_->setText(QString::fromStdString(hatchObjectSummary(d)));
  const auto place = [&](VXMHatchStore::Field f, double v, double min, double max, const std::string& text) {
    // Without the block, setValue would send the rounded position back to the store: a spacing of
    // 10 lands on tick 33, which reads back as 9.9.
    const QSignalBlocker block(sliders_[f]);
    // A value outside the range rests at the slider's end while the label still tells it: spacing
    // 450 shows a full slider and "450". A value that is not finite must not reach lround, whose
    // result would be unspecified.
    const double t = std::isfinite(v) ? std::clamp((v - min) / (max - min), 0.0, 1.0) : 0;
    sliders_[f]->setValue(int(std::lround(t * kHatchSliderTicks)));
    values_[f]->setText(QString::fromStdString(text));
  };
  place(VXMHatchStore::Field::spacing, d.spacing, 0, 300, hatchSpacingText(d.spacing));
  place(VXMHatchStore::Field::scale, d.scale, 0.1, 4, hatchScaleText(d.scale));
  place(VXMHatchStore::Field::angle, d.angle, 0, 180, hatchAngleText(d.angle));
  // Without markup there is nothing to tile, so applying waits until an object has been defined.
  apply_->setEnabled(!d.markup.empty());
  help_->setText(QString::fromStdString(hatchControlsHelp(d, store_.selection_is_hatch)));
}

// ---- Beta Tools --------------------------------------------------------------------------

VXMBetaToolsPaletteView::VXMBetaToolsPaletteView(VXMBetaToolsState& state, VXMHatchStore& store, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("vxm.betatools"));
  setFixedWidth(300);
  auto* column = paletteColumn({10, 10, 10, 10}, 10, this);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* tube = new QLabel(this);
  tube->setPixmap(vxm::icons::icon("testtube.2").pixmap(18, 18));
  tube->setAlignment(Qt::AlignTop);
  header->addWidget(tube, 0, Qt::AlignTop);
  QLabel* intro = hatch_views_text(tr("Experimental tools, off by default. They are safe to try \u2014 your files are "
                                      "always saved in the standard format \u2014 but they can still change or "
                                      "disappear in a later build."),
                                   10.5, this, QPalette::PlaceholderText);
  intro->setWordWrap(true);
  // The width is what remains of 300 after the column's margins (20), the header's spacing (8) and
  // the icon (18), which is 254.
  intro->setFixedWidth(300 - 20 - 8 - 18);  // wrapped text needs its width to find its height
  header->addWidget(intro, 1);
  column->addLayout(header);

  bool first = true;
  // The rows are built once from the table; later changes of the switches go through showState,
  // which adds no rows.
  for (const VXMBetaTool& tool : state_.table()) {
    if (!first) column->addWidget(paletteDivider(this));
    first = false;
    auto* group = new QVBoxLayout;
    group->setSpacing(3);
    if (tool.toggle) {
      // The title wraps beside its checkbox; a click on it switches too.
      auto* row = new QHBoxLayout;
      row->setSpacing(5);
      auto* box = new QCheckBox(this);
      box->setObjectName(QStringLiteral("vxm.betatools.") + QString::fromStdString(tool.key));
      box->setAccessibleName(QString::fromStdString(tool.title));
      // The handler keeps its own copy of the key, so it does not depend on the loop's reference
      // into the table.
      const std::string key = tool.key;
      // Setting the switch notifies the listeners, this view among them, so a click also refreshes
      // the panel and the relaunch notice.
      connect(box, &QCheckBox::toggled, this, [this, key](bool on) { state_.set(key, on); });
      toggles_[tool.key] = box;
      row->addWidget(box, 0, Qt::AlignTop);
      auto* title = new QLabel(QString::fromStdString(tool.title), this);
      QFont f = title->font();
      f.setPointSizeF(12);
      title->setFont(f);
      title->setWordWrap(true);
      // The title gets the 280 of the column less the row's spacing and the check box, whose width
      // depends on the style and is therefore asked for.
      title->setFixedWidth(280 - 5 - box->sizeHint().width());
      title->setBuddy(box);
      // A QLabel has no clicked signal, so the event filter catches the mouse release, and the
      // property below tells it which switch the title belongs to.
      title->installEventFilter(this);
      title->setProperty("vxm.betatools.toggles", QString::fromStdString(tool.key));
      row->addWidget(title, 1);
      group->addLayout(row);
    } else {
      auto* row = new QHBoxLayout;
      row->setSpacing(5);
      auto* hand = new QLabel(this);
      hand->setPixmap(vxm::icons::icon("hand.point.up.left").pixmap(14, 14));
      row->addWidget(hand);
      QLabel* title = hatch_views_text(QString::fromStdString(tool.title), 12, this);
      QFont f = title->font();
      f.setWeight(QFont::Medium);
      title->setFont(f);
      title->setWordWrap(true);
      // The width is 280 less the spacing of 5 and the icon's 14.
      title->setFixedWidth(280 - 5 - 14);
      row->addWidget(title, 1);
      group->addLayout(row);
    }
    QLabel* blurb = hatch_views_text(
        QString::fromStdString(tool.blurb + (tool.needs_relaunch ? " Takes effect at the next launch of the app." : "")),
        10.5, this, QPalette::PlaceholderText);
    blurb->setWordWrap(true);
    blurb->setFixedWidth(280);
    group->addWidget(blurb);
    // The controls exist just when the table has a row for this panel, and hatch_ is tested before
    // use in showState for that reason.
    if (tool.panel == VXMBetaToolPanel::hatch_fill) {
      hatch_ = new VXMHatchFillControls(store, this);
      group->addSpacing(4);
      group->addWidget(hatch_);
    }
    column->addLayout(group);
  }
  // One container holds the divider, the notice and the button, so a single setVisible shows or
  // hides them together.
  relaunch_ = new QWidget(this);
  auto* relaunch = new QVBoxLayout(relaunch_);
  relaunch->setContentsMargins(0, 0, 0, 0);
  relaunch->addWidget(paletteDivider(relaunch_));
  auto* relaunchRow = new QHBoxLayout;
  relaunchRow->setSpacing(8);
  QLabel* notice = hatch_views_text(tr("Relaunch the app to apply your change."), 10.5, relaunch_, QPalette::PlaceholderText);
  notice->setWordWrap(true);
  notice->setFixedWidth(170);
  relaunchRow->addWidget(notice, 1);
  relaunchRow->addSpacing(4);
  auto* now = new QPushButton(tr("Relaunch Now"), relaunch_);
  connect(now, &QPushButton::clicked, this, [] { vxmRelaunchApplication(); });
  relaunchRow->addWidget(now);
  relaunch->addLayout(relaunchRow);
  column->addWidget(relaunch_);
  column->addStretch(1);

  // The token is kept because the callback captures `this` and has to be removed before the view
  // goes away.
  token_ = state_.addListener([this] { showState(); });
  showState();
}

// The state can outlive this view; a listener left behind would call showState on a destroyed
// widget.
VXMBetaToolsPaletteView::~VXMBetaToolsPaletteView() { state_.removeListener(token_); }

// Informational rows have no check box and give null, like unknown keys.
QCheckBox* VXMBetaToolsPaletteView::toggle(const std::string& key) const {
  const auto it = toggles_.find(key);
  return it == toggles_.end() ? nullptr : it->second;
}

bool VXMBetaToolsPaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // Toggling the box sends its toggled signal, so a click on the title takes the same road as
    // one on the box.
    if (QCheckBox* box = toggle(watched->property("vxm.betatools.toggles").toString().toStdString())) box->toggle();
    // The release is used up here and does not reach the label; other events pass through.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void VXMBetaToolsPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the palette sets a new base for the relaunch notice, so the notice speaks of changes
  // made since the last show. The reload inside also picks up switches changed in the defaults by
  // other means.
  state_.snapshotAtOpen();
}

void VXMBetaToolsPaletteView::showState() {
  for (auto& [key, box] : toggles_) {
    // Unblocked, setChecked would send toggled, write the defaults again and notify the listeners
    // from within their own notification.
    const QSignalBlocker block(box);
    box->setChecked(state_.isOn(key));
  }
  // The hatch controls follow their row's switch, and a row without a check box would keep them
  // hidden even if its key were on.
  for (const VXMBetaTool& tool : state_.table())
    if (tool.panel == VXMBetaToolPanel::hatch_fill && hatch_) hatch_->setVisible(tool.toggle && state_.isOn(tool.key));
  relaunch_->setVisible(state_.needsRelaunch());
}

// ---- Hatch -------------------------------------------------------------------------------

VXMHatchPaletteView::VXMHatchPaletteView(const std::shared_ptr<VXMDocManager>& doc, VXMHatchStore& store,
                                         VXMBetaToolsState& beta, QWidget* parent)
    : QWidget(parent), doc_(doc), store_(store), beta_(beta) {
  setObjectName(QStringLiteral("vxm.hatch"));
  setFixedWidth(236);
  auto* column = paletteColumn({10, 10, 10, 10}, 8, this);

  VXMTileList tiles(this);
  fills_ = new VXMPatternFillsGrid(tiles.list);
  // The pick passes true, so a click both makes the figure current and applies it to the
  // selection.
  fills_->onPick = [this](const VXMPatternFills::Preset& p) { applyPatternFill(p.id, true); };
  tiles.column->addWidget(fills_);
  QGridLayout* grid = tiles.classicGrid();
  int i = 0;
  for (const VXMHatchPreset& p : VXMHatchPresets::all()) {
    auto* cell = new VXMPatternPresetCell({p.type, p.label}, tiles.list);
    cell->setObjectName(QStringLiteral("vxm.hatch.classic.") + QString::fromStdString(p.type));
    // The type is copied into the handler because `p` belongs to the loop.
    connect(cell, &QAbstractButton::clicked, this, [this, type = p.type] { applyClassicPreset(type, true); });
    classic_.push_back(cell);
    // Four cells go in a row: index 5 lands in row 1, column 1, and the seven figures fill one row
    // of four and one of three.
    grid->addWidget(cell, i / 4, i % 4, Qt::AlignLeft);
    ++i;
  }
  tiles.finish(column);

  color_well_ = new VXMPatternColorWell(this);
  color_well_->setObjectName(QStringLiteral("vxm.hatch.color"));
  color_well_->setToolTip(tr("Hatch color"));
  connect(color_well_, &QAbstractButton::clicked, this, [this] { editColor(false); });
  size_ = new QLineEdit(this);
  size_->setObjectName(QStringLiteral("vxm.hatch.size"));
  size_->setFixedWidth(48);
  size_->setAlignment(Qt::AlignRight);
  connect(size_, &QLineEdit::returnPressed, this, [this] {
    // The typed number is clamped to the same 6 … 400 that hatchSize applies. Unreadable text
    // changes nothing, and the showStore below puts the stored size back in the field.
    const std::optional<double> v = hatchFieldNumber(size_->text().toStdString(), 6, 400);
    if (v) {
      // The default is written before the rebuild because the rebuild reads the size from there.
      platform::UserDefaults::standard().set_real(kHatchSizeKey, *v);
      // The flag decides how far the change reaches: with a hatch selected it is redrawn,
      // otherwise just the current definition is replaced.
      rebuildFromPreset(store_.selection_is_hatch);
    }
    showStore();
  });
  apply_ = new QPushButton(tr("Apply"), this);
  apply_->setObjectName(QStringLiteral("vxm.hatch.apply"));
  apply_->setToolTip(tr("Fill the selected shapes with the current motif"));
  connect(apply_, &QPushButton::clicked, this, [this] {
    // The hatch feature is switched on before the first use, so applying from this palette does
    // not require a visit to Beta Tools.
    ensureHatchFillOn();
    store_.applyToSelection();
  });
  column->addLayout(tileSizeRow(this, color_well_, size_, apply_));

  use_background_ = new QCheckBox(this);
  use_background_->setObjectName(QStringLiteral("vxm.hatch.usebackground"));
  connect(use_background_, &QCheckBox::toggled, this, [this](bool on) {
    // As with the size, the default must be written first, since rebuildFromPreset takes the
    // choice from there.
    platform::UserDefaults::standard().set_boolean(kHatchUseBackgroundKey, on);
    rebuildFromPreset(store_.selection_is_hatch);
    showStore();
  });
  background_well_ = new VXMPatternColorWell(this);
  background_well_->setObjectName(QStringLiteral("vxm.hatch.background"));
  background_well_->setToolTip(tr("The hatch's background colour: click to choose another"));
  connect(background_well_, &QAbstractButton::clicked, this, [this] { editColor(true); });
  column->addLayout(tileBackgroundRow(this, use_background_, background_well_));

  preview_ = tilePreview(this, column);
  column->addWidget(paletteDivider(this));

  auto* removeRow = new QHBoxLayout;
  removeRow->setSpacing(6);
  QLabel* hint = hatch_views_text(tr("Click a figure to hatch the selection."), 10, this, QPalette::PlaceholderText);
  hint->setWordWrap(true);
  removeRow->addWidget(hint, 1);
  remove_ = new QPushButton(tr("Remove"), this);
  remove_->setObjectName(QStringLiteral("vxm.hatch.remove"));
  remove_->setToolTip(tr("Take the hatch off the selected hatch groups (the shapes are kept)"));
  connect(remove_, &QPushButton::clicked, this, [this] { store_.removeFromSelection(); });
  removeRow->addWidget(remove_);
  column->addLayout(removeRow);
  footnote_ = hatch_views_note(236 - 20, this);
  column->addWidget(footnote_);
  column->addStretch(1);

  connect(&store_, &VXMHatchStore::changed, this, [this] { showStore(); });
  // A palette made without a document is shown but disabled as a whole, and it is still filled in
  // below.
  setEnabled(doc != nullptr);
  showStore();
}

VXMHatchPaletteView::~VXMHatchPaletteView() = default;

VXMPatternPresetCell* VXMHatchPaletteView::classicCell(const std::string& type) const {
  for (VXMPatternPresetCell* c : classic_)
    if (c->preset().type == type) return c;
  return nullptr;
}

// The readers below ask the defaults at each call and supply the fallback where nothing is stored,
// so a change needs no cached copy updated.
std::string VXMHatchPaletteView::colorText() const {
  return platform::UserDefaults::standard().string(kHatchColorKey).value_or("#000000");
}
std::string VXMHatchPaletteView::backgroundText() const {
  return platform::UserDefaults::standard().string(kHatchBackgroundKey).value_or("#ffffff");
}
bool VXMHatchPaletteView::useBackground() const {
  return platform::UserDefaults::standard().boolean(kHatchUseBackgroundKey).value_or(false);
}
// The number comes back as stored and may lie outside the usable range; its users pass it through
// hatchSize.
double VXMHatchPaletteView::storedSize() const {
  return platform::UserDefaults::standard().real(kHatchSizeKey).value_or(12);
}

void VXMHatchPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The snapshot also reloads the switches, so ensureHatchFillOn later tests the current state and
  // not an old one.
  beta_.snapshotAtOpen();
}

// Joins two sources: the figure comes from the store's definition, the colours, size and
// background choice from the defaults. Code that writes a default therefore has to call this
// itself, as the store reports just its own changes.
void VXMHatchPaletteView::showStore() {
  const VXMHatchDef& d = store_.def;
  const QColor ink = vxm::toolbox::colorFromHex(colorText()), paper = vxm::toolbox::colorFromHex(backgroundText());
  // The same preset text goes to both kinds of cells: a built-in fill is stored with the "pf:"
  // prefix and so equals no classic type. An empty preset, the user's own drawing, marks no
  // classic cell.
  fills_->setSelected(d.preset);
  fills_->setColors(ink, paper);
  for (VXMPatternPresetCell* c : classic_) c->show(ink, c->preset().type == d.preset);
  color_well_->setColor(ink);
  background_well_->setColor(paper);
  const bool bg = useBackground();
  background_well_->setEnabled(bg);
  // The cast requires the well to carry a QGraphicsOpacityEffect already, so the background row
  // must be laid out before the first showStore.
  static_cast<QGraphicsOpacityEffect*>(background_well_->graphicsEffect())->setOpacity(bg ? 1 : 0.4);
  {
    // Unblocked, setChecked would run the toggled handler, which rebuilds the figure and calls
    // showStore again from inside this call.
    const QSignalBlocker block(use_background_);
    use_background_->setChecked(bg);
  }
  // The field shows the clamped size: a stored 2 appears as 6.
  size_->setText(QString::fromStdString(svgscene::fmt_g6(hatchSize(storedSize()))));
  apply_->setEnabled(!d.markup.empty());
  // With no preset to draw, the preview falls back to dots in the current colours. The paper
  // colour is passed even while the background is off, when the fill behind the figure is
  // transparent.
  preview_->setStyle({d.preset.empty() ? std::string("dots") : d.preset, hatchSize(storedSize()), ink,
                      bg ? paper : QColor(Qt::transparent), paper});
  footnote_->setText(QString::fromStdString(hatchFootnote(d, store_.selection_is_hatch)));
}

void VXMHatchPaletteView::ensureHatchFillOn() {
  // The test avoids a needless write and a round of notifications when the switch is already on.
  if (!beta_.isOn(kVXMBetaHatchFillKey)) beta_.set(kVXMBetaHatchFillKey, true);
}

// Makes the markup first and leaves the store and the switch untouched if there is none. With
// `redraw` false just the store's definition is replaced, which later applies then use.
void VXMHatchPaletteView::applyClassicPreset(const std::string& type, bool redraw) {
  const double s = hatchSize(storedSize());
  const VXMOptString markup =
      VXMSkiaModel::patternTileMarkup(type, colorText(), useBackground() ? backgroundText() : std::string(), s);
  if (!markup || markup->empty()) return;
  if (redraw) ensureHatchFillOn();
  store_.setDefinition(hatchFigureDefinition(store_.def, hatch_views_uuid(), *markup, type, s));
  // The definition has to be in the store before this call, because it takes no argument and works
  // from what the store holds.
  if (redraw) store_.applyToSelection();
}

void VXMHatchPaletteView::applyPatternFill(const std::string& id, bool redraw) {
  const VXMPatternFills::Preset* fill = VXMPatternFills::byID(id);
  // An unknown id changes nothing, so a stored preset whose fill no longer exists keeps its old
  // markup.
  if (!fill) return;
  const double s = hatchSize(storedSize());
  const std::string markup = hatchFillMarkup(*fill, colorText(), backgroundText(), useBackground(), s);
  if (markup.empty()) return;
  if (redraw) ensureHatchFillOn();
  // The "pf:" prefix is what lets fromTileType recognise the preset again when a colour or size
  // change rebuilds it, and displayLabel find its label.
  store_.setDefinition(hatchFigureDefinition(store_.def, hatch_views_uuid(), markup, "pf:" + id, s));
  if (redraw) store_.applyToSelection();
}

// Regenerates the current figure from the defaults, with a new id, after a colour, size or
// background change.
void VXMHatchPaletteView::rebuildFromPreset(bool redraw) {
  const std::string preset = store_.def.preset;
  // A drawing of the user's own has no recipe to rebuild from, so colour and size changes leave
  // its markup alone.
  if (preset.empty()) return;
  // Built-in fills are tried first, then the classic types; a preset that is neither falls out of
  // the loop unchanged.
  if (const VXMPatternFills::Preset* fill = VXMPatternFills::fromTileType(preset)) return applyPatternFill(fill->id, redraw);
  for (const VXMHatchPreset& p : VXMHatchPresets::all())
    if (p.type == preset) return applyClassicPreset(p.type, redraw);
}

void VXMHatchPaletteView::editColor(bool background) {
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  if (!doc) return;
  // The values from before the picker opened are copied into the closing callback, since live
  // picking overwrites the defaults they came from.
  const std::string keptColor = colorText(), keptBackground = backgroundText();
  const bool keptUse = useBackground();
  // The picker's callbacks can run after this palette is gone; QPointer turns null then, and each
  // callback tests it first.
  QPointer<VXMHatchPaletteView> self = this;
  doc->showColorPickerPanel(
      background ? keptBackground : keptColor, background ? "Hatch Background" : "Hatch Color", std::nullopt,
      [self, background, keptColor, keptBackground, keptUse](bool committed) {
        // A committed choice needs no work here, because the live callback has already stored the
        // colour.
        if (!self || committed) return;
        platform::UserDefaults& d = platform::UserDefaults::standard();
        if (background) {
          d.set_string(kHatchBackgroundKey, keptBackground);
          // The flag is restored with the colour, since picking a background colour switches it
          // on.
          d.set_boolean(kHatchUseBackgroundKey, keptUse);
        } else {
          d.set_string(kHatchColorKey, keptColor);
        }
        // Cancelling rebuilds the stored definition from the restored settings and does not apply
        // it to the selection from here.
        self->rebuildFromPreset(false);
        self->showStore();
      },
      [self, background](const VXMColor& c) {
        if (!self) return;
        platform::UserDefaults& d = platform::UserDefaults::standard();
        const std::string hex = hexStringFromRGB(c.red, c.green, c.blue);
        if (background) {
          d.set_string(kHatchBackgroundKey, hex);
          // Choosing a background colour implies wanting it shown, so the check box is turned on
          // as well.
          d.set_boolean(kHatchUseBackgroundKey, true);
        } else {
          d.set_string(kHatchColorKey, hex);
        }
        // The defaults have been written by now, so the rebuild sees the new colour. A selected
        // hatch is redrawn while the user is still picking.
        self->rebuildFromPreset(self->store_.selection_is_hatch);
        self->showStore();
      });
}

}  // namespace vxm::palettes
