/*
 * Draws a four-column grid of brush cells above the active brush's sliders and a status line, and
 * turns clicks and slider moves into store calls. Cells and sliders hold no brush data: a command
 * changes the store, the store calls the observer set in the constructor, and refresh() brings the
 * widgets back in line. refresh() compares the list of brush ids and a signature string with the
 * last ones built, so widgets are replaced only when their structure changes and otherwise just
 * get new values. Replaced widgets are deleted later, because a refresh can start inside one of
 * their own signals.
 */
#include "palettes/brushes/brushes_palette_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/brushes/brushes_store.h"
#include "palettes/brushes/brush_settings_section.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

// Four cells, three 6-pixel gaps and two 8-pixel margins take 160 + 18 + 16 = 194 pixels, which
// fits the palette's fixed width of 196. A larger cell needs a wider palette or fewer columns in
// rebuildGrid().
constexpr int kBrushesCell = 40;
// QSlider holds integers, so a row's range is spread over 1000 steps: Size (0.2 to 4) moves by
// 0.0038 a step, Spacing (0 to 60) by 0.06.
constexpr int kBrushesSliderSteps = 1000;

QImage brushes_view_image(const VXMThumbRef& thumb) {
  if (!thumb) return {};
  // This constructor only wraps the pixel buffer, with rows packed at four bytes a pixel and no
  // padding.
  QImage wrapped(reinterpret_cast<const uchar*>(thumb->pixels.data()), thumb->width, thumb->height,
                 thumb->width * 4, QImage::Format_ARGB32_Premultiplied);
  // The deep copy lets the image outlive the thumbnail reference that the caller passed as a
  // temporary.
  return wrapped.copy();
}

}  // namespace

// ---- cells ----

VXMBrushCell::VXMBrushCell(VXMBrushesStore& store, std::optional<std::string> brushId, int side, QWidget* parent)
    : QAbstractButton(parent), store_(store), brush_id_(std::move(brushId)), side_(side) {
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  if (brush_id_) {
    setObjectName(QStringLiteral("vxm.brushes.cell.") + QString::fromStdString(*brush_id_));
    if (const VXMBrushDef* b = store_.brush(*brush_id_))
      setToolTip(QString::fromStdString(b->name) + (b->preset ? QString() : QStringLiteral(" (user brush)")));
  } else {
    setObjectName(QStringLiteral("vxm.brushes.cell.none"));
    setToolTip(QStringLiteral("No brush \u2014 removes the brush from the selection, and the pencil draws a normal path"));
  }
  // The private clicked() hides the base class's signal of the same name, so the signal is named
  // with its class here and the lambda calls the private method.
  connect(this, &QAbstractButton::clicked, this, [this] { clicked(); });
}

// The no-brush cell counts as active exactly when the store has no active id.
bool VXMBrushCell::isActiveCell() const { return brush_id_ ? store_.active_id() == brush_id_ : !store_.active_id(); }

bool VXMBrushCell::showsThumbnail() const {
  const VXMBrushDef* b = brush_id_ ? store_.brush(*brush_id_) : nullptr;
  return b && store_.thumbnail(*b) != nullptr;
}

// With artwork selected, a click applies the brush, or removes it for the no-brush cell; without a
// selection it only changes which brush is active. A host with no hasSelection callback counts as
// having no selection.
void VXMBrushCell::clicked() {
  const bool selected = store_.host().hasSelection && store_.host().hasSelection();
  if (!brush_id_) {
    store_.setActiveId(std::nullopt);
    store_.pushActiveBrush();
    if (selected) store_.removeBrushFromSelection();
    return;
  }
  // No toggling here: clicking the brush that is already active applies it again instead of
  // switching it off. The id is set first because the two calls after it take no id.
  if (selected) {
    store_.setActiveId(*brush_id_);
    store_.pushActiveBrush();
    store_.applyActiveBrush();
  } else {
    store_.toggleActive(*brush_id_);
  }
}

void VXMBrushCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline is centred on this path, so the one-pixel inset keeps the outer half of the
  // two-pixel active pen inside the widget.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath shape;
  shape.addRoundedRect(r, 4, 4);
  QColor text = palette().color(QPalette::WindowText);
  if (brush_id_) {
    p.fillPath(shape, QColor(255, 255, 255, 217));
    const VXMBrushDef* b = store_.brush(*brush_id_);
    const QImage image = b ? brushes_view_image(store_.thumbnail(*b)) : QImage();
    // A null image covers both a brush the store no longer has and one without a thumbnail; either
    // way the 18-pixel icon is centred, at 11 pixels from each edge of a 40-pixel cell.
    if (!image.isNull()) {
      p.drawImage(QRectF(rect()).adjusted(4, 4, -4, -4), image);
    } else {
      const QIcon icon = vxm::icons::icon("paintbrush", palette().color(QPalette::PlaceholderText));
      p.drawPixmap(QRect(width() / 2 - 9, height() / 2 - 9, 18, 18), icon.pixmap(18, 18));
    }
  } else {
    QColor fill = text;
    fill.setAlphaF(0.05);
    p.fillPath(shape, fill);
    const QIcon icon = vxm::icons::icon("circle.slash", palette().color(QPalette::PlaceholderText));
    p.drawPixmap(QRect(width() / 2 - 9, height() / 2 - 9, 18, 18), icon.pixmap(18, 18));
  }
  if (isActiveCell()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  } else {
    QColor line = text;
    line.setAlphaF(0.2);
    p.setPen(QPen(line, 0.5));
  }
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

void VXMBrushCell::contextMenuEvent(QContextMenuEvent* event) {
  const VXMBrushDef* b = brush_id_ ? store_.brush(*brush_id_) : nullptr;
  // Also covers the no-brush cell and an id the store no longer knows. Accepting the event keeps
  // it from going on to the parent widget.
  if (!b || b->preset) return event->accept();  // presets offer nothing
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("vxm.brushes.cellmenu"));
  // The action gets its own copy of the id, since deleting the brush can rebuild the grid and
  // detach this cell.
  const std::string id = *brush_id_;
  menu.addAction(QStringLiteral("Delete Brush"), this, [this, id] { store_.deleteBrush(id); });
  menu.exec(event->globalPos());
}

// ---- slider rows ----

VXMBrushSliderRow::VXMBrushSliderRow(const QString& label, double low, double high, QWidget* parent)
    : QWidget(parent), low_(low), high_(high) {
  // high must be greater than low, because setValue() divides by their difference. The callbacks
  // may stay unset; both are tested before each call.
  auto* h = paletteRow({0, 0, 0, 0}, 6, this);
  h->addWidget(brushCaption(label, this));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, kBrushesSliderSteps);
  slider_->setFocusPolicy(Qt::NoFocus);
  h->addWidget(slider_, 1);
  value_ = new QLabel(this);
  QFont vf = value_->font();
  vf.setPixelSize(9);
  vf.setStyleHint(QFont::Monospace);
  value_->setFont(vf);
  value_->setFixedWidth(34);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(value_);
  // Maps a step back to the range: for Size, step 500 gives 0.2 + 3.8 * 500 / 1000 = 2.1. The
  // product is already a double when it is divided, so no fraction is lost.
  connect(slider_, &QSlider::valueChanged, this, [this](int step) {
    if (onMove) onMove(low_ + (high_ - low_) * step / kBrushesSliderSteps);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    if (onRelease) onRelease();
  });
}

void VXMBrushSliderRow::setValue(double value, const QString& text) {
  // Without the blocker, showing a stored value would fire valueChanged and write the rounded step
  // back to the store through onMove.
  const QSignalBlocker quiet(slider_);
  // A handle being dragged is left where the mouse has it, while the text still follows the store.
  // Otherwise 2.1 on the Size row gives 1.9 / 3.8 * 1000 = step 500; values outside the range put
  // the handle at an end, but the text is shown as given.
  if (!slider_->isSliderDown())
    slider_->setValue(int(std::lround((std::clamp(value, low_, high_) - low_) / (high_ - low_) * kBrushesSliderSteps)));
  value_->setText(text);
}

// ---- the palette ----

VXMBrushesPaletteView::VXMBrushesPaletteView(VXMBrushesStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.brushes.root"));
  setFixedWidth(196);
  layout_ = paletteColumn({0, 0, 0, 0}, 0, this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("vxm.brushes.grid"));
  scroll->setFixedHeight(158);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new QWidget(scroll);
  scroll->setWidget(grid_);
  layout_->addWidget(scroll);
  layout_->addWidget(paletteMidDivider(this));
  // The active-brush block goes here (index 2), then the status line.
  auto* status = new QWidget(this);
  auto* sh = new QHBoxLayout(status);
  sh->setContentsMargins(8, 5, 8, 5);
  status_ = new QLabel(status);
  status_->setObjectName(QStringLiteral("vxm.brushes.status"));
  QFont f = status_->font();
  f.setPixelSize(10);
  status_->setFont(f);
  status_->setForegroundRole(QPalette::PlaceholderText);
  sh->addWidget(status_, 1);
  plus_ = new QToolButton(status);
  plus_->setObjectName(QStringLiteral("vxm.brushes.new"));
  plus_->setAutoRaise(true);
  plus_->setIcon(vxm::icons::icon("plus"));
  plus_->setToolTip(QStringLiteral("New Brush \u2014 saves the selected artwork with the settings shown here; with nothing "
                                   "selected, saves the active brush and its current settings"));
  connect(plus_, &QToolButton::clicked, this, [this] { store_.newBrush(); });
  sh->addWidget(plus_);
  layout_->addWidget(status);
  // Observing and the first refresh come last, since refresh() uses the grid, the layout and the
  // status label made above.
  token_ = store_.observe([this] { refresh(); });
  refresh();
}

// The observer captures this, so it must be taken off before the view goes. The store therefore
// has to outlive the view.
VXMBrushesPaletteView::~VXMBrushesPaletteView() { store_.unobserve(token_); }

// Children come in creation order, so the no-brush cell is first and the brushes follow in store
// order. The pointers hold until the next grid rebuild.
std::vector<VXMBrushCell*> VXMBrushesPaletteView::cells() const {
  std::vector<VXMBrushCell*> out;
  for (QObject* child : grid_->children())
    if (auto* cell = qobject_cast<VXMBrushCell*>(child)) out.push_back(cell);
  return out;
}

// Passing nullopt finds the no-brush cell, as two empty optionals compare equal.
VXMBrushCell* VXMBrushesPaletteView::cellFor(const std::optional<std::string>& brushId) const {
  for (VXMBrushCell* cell : cells())
    if (cell->brushId() == brushId) return cell;
  return nullptr;
}

// Looks the row up by object name, so a row is found only if it is named with this prefix and its
// exact label, as rebuildActiveBlock() does.
VXMBrushSliderRow* VXMBrushesPaletteView::sliderRow(const QString& label) const {
  return active_block_ ? active_block_->findChild<VXMBrushSliderRow*>(QStringLiteral("vxm.brushes.row.") + label) : nullptr;
}

void VXMBrushesPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The refresh in the constructor may run before the view sits inside its chrome, so the menu is
  // handed over again on show.
  rebuildMenu();
}

// Dragging Size or Spacing lands here on each store change. Those values are not part of the
// signature, so the block and the slider under the mouse survive and only their values are
// updated.
void VXMBrushesPaletteView::refresh() {
  std::vector<std::string> ids;
  for (const VXMBrushDef& b : store_.brushes()) ids.push_back(b.id);
  if (ids != grid_ids_) rebuildGrid();
  for (VXMBrushCell* cell : cells()) cell->update();
  if (activeSignature() != active_signature_)
    rebuildActiveBlock();
  else
    updateActiveValues();
  std::optional<VXMBrushDef> active = store_.activeBrush();
  status_->setText(active ? QString::fromStdString(active->name) : QStringLiteral("No brush (plain pencil)"));
  rebuildMenu();
}

void VXMBrushesPaletteView::rebuildGrid() {
  // Detaching takes the old cells out of grid_'s children at once, so cells() no longer returns
  // them; deletion waits because the refresh may come from a cell's own click. cells() returns a
  // copy, so the loop is not disturbed.
  for (VXMBrushCell* cell : cells()) cell->deleteLater(), cell->setParent(nullptr);
  // A widget can have only one layout, so the old one must go before the new one is installed.
  delete grid_->layout();
  auto* grid = new QGridLayout(grid_);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid_ids_.clear();
  int index = 0;
  auto place = [&](VXMBrushCell* cell) {
    // Filled row by row: index 5 lands in row 1, column 1.
    grid->addWidget(cell, index / 4, index % 4);
    ++index;
  };
  place(new VXMBrushCell(store_, std::nullopt, kBrushesCell, grid_));
  for (const VXMBrushDef& b : store_.brushes()) {
    grid_ids_.push_back(b.id);
    place(new VXMBrushCell(store_, b.id, kBrushesCell, grid_));
  }
}

// Names what decides the block's structure: the brush, its slider rows, whether it has at least
// two artworks, and whether the scatter section is open. Anything new that adds or removes widgets
// must be added here, or refresh() will keep the old block. With no active brush it is empty,
// which no brush can match because of the "#".
std::string VXMBrushesPaletteView::activeSignature() const {
  std::optional<VXMBrushDef> b = store_.activeBrush();
  if (!b) return {};
  std::string rows;
  for (const std::string& r : brushSettingsRows(*b)) rows += r + "|";
  return b->id + "#" + rows + (b->markups.size() >= 2 ? "art" : "") + (scatter_open_ ? "open" : "");
}

void VXMBrushesPaletteView::rebuildActiveBlock() {
  if (active_block_) {
    layout_->removeWidget(active_block_);
    // A control inside the block may have caused this rebuild, so it is hidden now and deleted
    // once control is back in the event loop. Clearing the pointers keeps sliderRow() and the
    // accessors off the old widgets.
    active_block_->deleteLater();
    active_block_->hide();
    active_block_ = nullptr;
    scatter_toggle_ = nullptr;
    settings_ = nullptr;
  }
  std::optional<VXMBrushDef> b = store_.activeBrush();
  // The opening rule: a brush with scatter settings shows them at once.
  if (b && b->hasScatterOptions()) scatter_open_ = true;
  // Taken after the opening rule has set scatter_open_, which is part of the signature; taken
  // earlier, it would differ at the next refresh and force a second rebuild.
  active_signature_ = activeSignature();
  if (!b) return;
  // The callbacks keep this id, so they write to the brush the block was built for, not to
  // whichever is active when they run.
  const std::string id = b->id;
  active_block_ = new QWidget(this);
  active_block_->setObjectName(QStringLiteral("vxm.brushes.active"));
  auto* column = paletteColumn({8, 6, 8, 6}, 4, active_block_);
  auto* size = new VXMBrushSliderRow(QStringLiteral("Size"), 0.2, 4, active_block_);
  size->setObjectName(QStringLiteral("vxm.brushes.row.Size"));
  size->onMove = [this, id](double v) { store_.updateNumber(id, v, [](VXMBrushDef& d, double x) { d.scale = x; }); };
  // Moves only update the brush; the selection is restamped once, when the handle is released.
  size->onRelease = [this, id] { store_.restampSelection(id); };
  column->addWidget(size);
  auto* spacing = new VXMBrushSliderRow(QStringLiteral("Spacing"), 0, 60, active_block_);
  spacing->setObjectName(QStringLiteral("vxm.brushes.row.Spacing"));
  spacing->onMove = [this, id](double v) {
    // Values under 0.5 are stored as 0, shown as "Auto": step 8 (0.48) becomes 0, while step 9
    // (0.54) is kept and reads "1".
    store_.updateNumber(id, v, [](VXMBrushDef& d, double x) { d.spacing = x < 0.5 ? 0 : x; });
  };
  spacing->onRelease = [this, id] { store_.restampSelection(id); };
  column->addWidget(spacing);
  scatter_toggle_ = new QToolButton(active_block_);
  scatter_toggle_->setObjectName(QStringLiteral("vxm.brushes.scatter"));
  scatter_toggle_->setText(QStringLiteral("Scatter Options"));
  scatter_toggle_->setCheckable(true);
  // Set before the toggled connection is made, so building the block does not trigger a refresh.
  scatter_toggle_->setChecked(scatter_open_);
  scatter_toggle_->setAutoRaise(true);
  scatter_toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  scatter_toggle_->setArrowType(scatter_open_ ? Qt::DownArrow : Qt::RightArrow);
  QFont tf = scatter_toggle_->font();
  tf.setPixelSize(10);
  tf.setWeight(QFont::Medium);
  scatter_toggle_->setFont(tf);
  connect(scatter_toggle_, &QToolButton::toggled, this, [this](bool open) {
    scatter_open_ = open;
    // Queued because the changed flag makes refresh() replace the block, including the button
    // whose signal is still being delivered.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
  });
  column->addWidget(scatter_toggle_, 0, Qt::AlignLeft);
  if (scatter_open_) {
    settings_ = new VXMBrushSettingsSection(store_, *b, active_block_);
    column->addWidget(settings_);
  }
  layout_->insertWidget(2, active_block_);
  layout_->insertWidget(3, paletteMidDivider(active_block_));
  updateActiveValues();
}

void VXMBrushesPaletteView::updateActiveValues() {
  std::optional<VXMBrushDef> b = store_.activeBrush();
  // Does nothing without an active brush, which is also the state where no block is built.
  if (!b || !active_block_) return;
  if (VXMBrushSliderRow* size = sliderRow(QStringLiteral("Size"))) size->setValue(b->scale, QString::asprintf("%.1f\u00D7", b->scale));
  if (VXMBrushSliderRow* spacing = sliderRow(QStringLiteral("Spacing")))
    spacing->setValue(b->spacing, b->spacing < 0.5 ? QStringLiteral("Auto") : QString::asprintf("%.0f", b->spacing));
  if (auto* section = qobject_cast<VXMBrushSettingsSection*>(settings_)) section->showValues(*b);
}

void VXMBrushesPaletteView::rebuildMenu() {
  // Deleted later, since the command of one of these actions can change the store and lead back
  // here while the action is still running.
  for (QAction* a : menu_items_) a->deleteLater();
  menu_items_.clear();
  auto item = [this](const QString& title, std::function<void()> run) {
    paletteMenuItem(menu_items_, this, title, std::move(run));
  };
  auto separator = [this] { paletteMenuSeparator(menu_items_, this); };
  item(QStringLiteral("Apply Brush to Selection"), [this] { store_.applyBrushToSelection(); });
  item(QStringLiteral("Remove Brush from Selection"), [this] { store_.removeBrushFromSelection(); });
  separator();
  item(QStringLiteral("New Brush from Current Settings"), [this] { store_.newBrush(); });
  item(QStringLiteral("Define Brush from Selection"), [this] { store_.defineBrushFromSelection(); });
  std::optional<VXMBrushDef> active = store_.activeBrush();
  // Presets get no delete entry, matching the cell's context menu. The title carries the brush's
  // name, one reason the menu is rebuilt at each refresh.
  if (active && !active->preset) {
    separator();
    const std::string id = active->id;
    item(QStringLiteral("Delete \"") + QString::fromStdString(active->name) + QStringLiteral("\""),
         [this, id] { store_.deleteBrush(id); });
  }
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this)) chrome->setOptionsItems(menu_items_);
}

void registerBrushesPalette() {
  PaletteWindowManager::registerBody("Brushes", [](PaletteWindowManager& manager) -> QWidget* {
    // Created without a parent, so the caller of this factory has to place the widget and take
    // charge of it.
    return new VXMBrushesPaletteView(manager.brushesStore());
  });
}

}  // namespace vxm::palettes
