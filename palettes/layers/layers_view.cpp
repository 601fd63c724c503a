/*
 * Shows the layers model of the active document and turns clicks into calls on that model. The
 * root builds one palette view per model; the model's changed signal makes the view rebuild its
 * list and its menu. The list computes a top for each row, but gives widgets just to the rows on
 * screen, taken by layer name or object id and bound again at each layout. Some actions call the
 * model directly, others go through startTask with a VXMDone that each path must complete or pass
 * on. Work that runs later holds the model by QPointer, since the document may close first.
 */
#include "palettes/layers/layers_view.h"

#include <QAction>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/layers_parse.h"
#include "app/controller/links_original.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/paint_colors.h"
#include "palettes/layers/layer_options_dialog.h"
#include "palettes/layers/layers_object_rows.h"
#include "palettes/layers/layers_palette_options.h"
#include "palettes/layers/layers_thumbnails.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::layers {

namespace {

QColor layers_view_accent(const QWidget* w, double alpha) {
  QColor c = w->palette().color(QPalette::Highlight);
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

// ---- symbol button ------------------------------------------------------------------------------

VXMSymbolButton::VXMSymbolButton(const char* objectName, int width, int height, int iconSize, QWidget* parent)
    : QToolButton(parent), icon_size_(iconSize) {
  setObjectName(QString::fromUtf8(objectName));
  setAutoRaise(true);
  setFixedSize(width, height);
  setIconSize(QSize(iconSize, iconSize));
  // A click must not take the keyboard focus away from where the user is working.
  setFocusPolicy(Qt::NoFocus);
}

void VXMSymbolButton::setSymbol(const char* symbol) {
  // Rows set their symbols at every bind, so an unchanged one returns before the icon is looked up
  // again. The symbol must not be null, as it is read as a string at once.
  if (std::string_view(symbol) == symbol_) return;
  symbol_ = symbol;
  setProperty("vxm_symbol", QString::fromUtf8(symbol));
  setIcon(vxm::icons::icon(symbol));
  update();
}

void VXMSymbolButton::setTurned(bool turned) {
  vxm::palettes::paletteRepaintOnChange(*this, turned_, turned);
}

void VXMSymbolButton::setSymbolOpacity(double opacity) {
  vxm::palettes::paletteRepaintOnChange(*this, opacity_, opacity);
}

void VXMSymbolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(opacity_);
  const QPointF c = QRectF(rect()).center();
  if (turned_) {
    // Turns the icon about the button's centre rather than its corner; a right-pointing chevron
    // then points down, which marks an opened row.
    p.translate(c);
    p.rotate(90);
    p.translate(-c);
  }
  const QRect box(QPoint(int(c.x() - icon_size_ / 2.0), int(c.y() - icon_size_ / 2.0)), QSize(icon_size_, icon_size_));
  icon().paint(&p, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

// ---- colour marks --------------------------------------------------------------------------------

VXMColorMarks::VXMColorMarks(QWidget* parent) : QWidget(parent) {
  // Square, gap and circle share a width of 21. The square fills 0 to 8 and the circle 13 to 21:
  // its 7.5 diameter starts at 13.25, which leaves 0.25 on each side for half of the 0.5 outline.
  setFixedSize(8 + 5 + 8, 8);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMColorMarks::setMarks(const QColor& color, bool selected) {
  if (vxm::palettes::paletteRepaintOnChange(*this, std::tie(color_, selected_), std::tuple(color, selected)))
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
}

void VXMColorMarks::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected_) {
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, 8, 8), 1, 1);
    p.fillPath(square, color_);
  }
  p.setBrush(color_);
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3f), 0.5));
  p.drawEllipse(QRectF(13.25, 0.25, 7.5, 7.5));
}

// ---- rows ---------------------------------------------------------------------------------------------

VXMRowTail addRowTail(QWidget* content, QHBoxLayout* items, const char* kind, QSize thumb, const QFont& font) {
  // The kind becomes part of the widgets' names, so "layer" gives "vxm.layers.layer.disclosure"
  // and "vxm.layers.layer.target". The returned pointers are borrowed: `content` owns the widgets.
  const std::string prefix = std::string("vxm.layers.") + kind;
  VXMRowTail tail;
  tail.disclosure = new VXMSymbolButton((prefix + ".disclosure").c_str(), 12, 16, 8, content);
  tail.disclosure->setSymbol("chevron.right");
  items->addWidget(tail.disclosure);
  tail.thumb = new VXMLayerThumbView(thumb.width(), thumb.height(), content);
  items->addWidget(tail.thumb);
  tail.label = new QLabel(content);
  tail.label->setFont(font);
  // A press on the label goes through to the row, which handles selecting and double clicks.
  tail.label->setAttribute(Qt::WA_TransparentForMouseEvents);
  items->addWidget(tail.label, 1);
  items->addSpacing(4);
  tail.marks = new VXMColorMarks(content);
  items->addWidget(tail.marks);
  tail.target = new VXMTargetCircleView(content);
  tail.target->setObjectName(QString::fromStdString(prefix + ".target"));
  items->addWidget(tail.target);
  tail.fade = new QGraphicsOpacityEffect(content);
  // The effect covers the whole of `content` and starts disabled, so rows at full opacity are
  // painted without it. Once set, it belongs to `content`.
  tail.fade->setEnabled(false);
  content->setGraphicsEffect(tail.fade);
  return tail;
}

VXMLayerRowView::VXMLayerRowView(VXMLayersPaletteView& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
  setObjectName(QStringLiteral("vxm.layers.layer"));
  auto* row = new QHBoxLayout(this);
  row->setSpacing(5);
  // The eye is a child of the row and not of content_, so the fade of a hidden layer leaves the
  // button that shows it again untouched.
  eye_ = new VXMSymbolButton("vxm.layers.layer.eye", 16, 16, 10, this);
  row->addWidget(eye_);
  content_ = new QWidget(this);
  auto* items = vxm::palettes::paletteRow({0, 0, 0, 0}, 5, content_);
  lock_ = new VXMSymbolButton("vxm.layers.layer.lock", 14, 16, 9, content_);
  items->addWidget(lock_);
  auto* divider = new QFrame(content_);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(16);
  items->addWidget(divider);
  QFont bold = font();
  bold.setPointSizeF(12);
  bold.setBold(true);
  const VXMRowTail tail = addRowTail(content_, items, "layer", QSize(26, 20), bold);
  disclosure_ = tail.disclosure;
  thumb_ = tail.thumb;
  label_ = tail.label;
  marks_ = tail.marks;
  target_ = tail.target;
  fade_ = tail.fade;
  row->addWidget(content_, 1);

  connect(eye_, &QToolButton::clicked, this, [this] {
    // Asks for the opposite of what the row showed at its last bind, not of a state read again
    // from the model.
    if (VXMLayersVM* vm = palette_.vm()) vm->setLayerVisible(name_, !visible_);
  });
  connect(lock_, &QToolButton::clicked, this, [this] {
    VXMLayersVM* vm = palette_.vm();
    if (!vm) return;
    // The name and state are copied at the click. The row widget may be bound to another layer or
    // be gone by the time the task runs, so the task must not read its members.
    const std::string name = name_;
    const bool locked = locked_;
    QPointer<VXMLayersVM> model(vm);
    vm->startTask([model, name, locked](VXMDone done) {
      // With the model gone there is nothing to change, but the task is still reported as done so
      // that whoever waits for it can go on.
      if (!model) return vxm_complete(done);
      model->setLayerLocked(name, !locked, std::move(done));
    });
  });
  connect(disclosure_, &QToolButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm()) vm->toggleExpanded(name_);
  });
  connect(target_, &QAbstractButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm()) vm->selectLayerContents(name_, VXMLayersPaletteView::shiftHeld());
  });
}

// Fills the row from one layer and keeps copies of the name and flags, not the pointer, so the
// click handlers stay valid when the model replaces its layers. With no layer or no model the row
// is left as it was.
void VXMLayerRowView::bind(const VXMLayer* layer, const VXMLayersRowMetrics& metrics) {
  VXMLayersVM* vm = palette_.vm();
  if (!layer || !vm) return;
  name_ = layer->name;
  current_ = layer->current;
  visible_ = layer->visible;
  locked_ = layer->locked;
  // The inset above and below has to match the one rowHeight() adds, or the content would not fit
  // the height the list gives the row.
  layout()->setContentsMargins(6, metrics.layerInset, 6, metrics.layerInset);
  eye_->setSymbol(layer->visible ? "eye.fill" : "eye.slash");
  eye_->setSymbolOpacity(layer->visible ? 1 : 0.5);
  eye_->setToolTip(QString::fromStdString(layerEyeHelp(layer->visible)));
  eye_->setAccessibleDescription(layer->visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
  lock_->setSymbol(layer->locked ? "lock.fill" : "lock.open");
  lock_->setToolTip(QString::fromStdString(layerLockHelp(layer->locked)));
  lock_->setAccessibleDescription(layer->locked ? QStringLiteral("locked") : QStringLiteral("unlocked"));
  const bool hasObjects = !layer->objects.empty();
  disclosure_->setEnabled(hasObjects);
  disclosure_->setSymbolOpacity(hasObjects ? 1 : 0.25);
  // Opened layers are remembered by name, so the chevron follows the name and not the row's
  // position.
  disclosure_->setTurned(vm->expanded().count(layer->name) > 0);
  thumb_->setThumbSize(metrics.layerThumbWidth, metrics.layerThumbHeight);
  thumb_->setThumbnail(vm->thumb_defs(), VXMLayersParsing::thumbnailText(layer->thumb), palette_.baseDir());
  label_->setText(QString::fromStdString(layer->name));
  const QColor colour = vxm::toolbox::colorFromHex(layer->color);
  const bool selection = layerHasSelection(*layer, vm->selected_ids());
  marks_->setMarks(colour, selection);
  target_->setTargeted(selection, colour);
  target_->setToolTip(QString::fromStdString(layerTargetHelp(layer->name)));
  fade_->setOpacity(layer->visible ? 1 : kHiddenRowOpacity);
  // The effect is enabled just for hidden layers; contentOpacity() relies on this and reports 1
  // whenever it is off.
  fade_->setEnabled(!layer->visible);
  update();
}

double VXMLayerRowView::contentOpacity() const { return fade_->isEnabled() ? fade_->opacity() : 1.0; }

void VXMLayerRowView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Acts on the press, not the release. The left button's press is not passed to the base class,
  // which would let it travel on to the parent.
  if (VXMLayersVM* vm = palette_.vm()) vm->makeCurrentLayer(name_);
}

void VXMLayerRowView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  VXMLayersVM* vm = palette_.vm();
  if (!vm) return;
  // The layer is looked up again by name because the row holds no pointer to it; if it is no
  // longer in the model, the double click does nothing.
  for (const VXMLayer& layer : vm->layers())
    if (layer.name == name_) return palette_.openLayerOptions(layer);
}

void VXMLayerRowView::paintEvent(QPaintEvent*) {
  // The highlight is painted by the row itself and so lies behind its child widgets.
  if (!current_) return;
  QPainter p(this);
  p.fillRect(rect().adjusted(6, 0, -6, 0), layers_view_accent(this, 0.25));
}

// ---- the list --------------------------------------------------------------------------------------

VXMLayersListView::VXMLayersListView(VXMLayersPaletteView& palette) : palette_(palette) {
  setObjectName(QStringLiteral("vxm.layers.list"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
}

// Gives the height used for tops, placement and scrolling alike, so a change here moves all three
// together. The floor of 16 is the height of the eye button: a layer thumbnail 12 high with an
// inset of 3 gives 16 + 6 = 22, one 30 high gives 36.
int VXMLayersListView::rowHeight(const VXMLayersListRow& row) const {
  const VXMLayersRowMetrics m = palette_.metrics();
  switch (row.kind) {
    case VXMLayersListRow::Kind::divider: return 1;
    case VXMLayersListRow::Kind::layer: return std::max(m.layerThumbHeight, 16) + 2 * m.layerInset;
    case VXMLayersListRow::Kind::object: break;
  }
  return std::max(m.objectThumbHeight, 16) + 4;
}

std::string VXMLayersListView::scrollIdOf(const VXMLayersListRow& row) const {
  VXMLayersVM* vm = palette_.vm();
  if (!vm) return {};
  // The prefix keeps a layer's name apart from an object id with the same text.
  if (row.kind == VXMLayersListRow::Kind::layer) return "vxm-layer-" + vm->layers()[row.layer].name;
  if (row.kind == VXMLayersListRow::Kind::object) return row.object->id;
  return {};
}

void VXMLayersListView::rebuild() {
  VXMLayersVM* vm = palette_.vm();
  // The rows hold indexes and object pointers into the model's layers, so they go stale when the
  // layers change; this has to run again before the rows are used after that.
  rows_ = vm ? listRows(vm->layers(), vm->expanded(), vm->expanded_objects()) : std::vector<VXMLayersListRow>();
  tops_.resize(rows_.size());
  total_ = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Each top is the sum of the heights above it: heights 28, 1 and 28 give tops 0, 28 and 29 and
    // a total of 57. They never decrease, which the binary searches below depend on.
    tops_[i] = total_;
    total_ += rowHeight(rows_[i]);
  }
  // Shrinking the range can move the value and so start a layout through scrollContentsBy(), which
  // is why rows, tops and total are finished first. A list of 500 in a viewport of 300 scrolls
  // from 0 to 200; a shorter list does not scroll.
  verticalScrollBar()->setRange(0, std::max(0, total_ - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  // Needed even though scrolling also lays out: when the scroll value stays the same, no scroll
  // happens, but the rows may have changed.
  layoutVisible();
  viewport()->update();
}

void VXMLayersListView::layoutVisible() {
  VXMLayersVM* vm = palette_.vm();
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  const int width = viewport()->width();
  const VXMLayersRowMetrics metrics = palette_.metrics();
  // The first row on screen, then every row until the bottom.
  size_t first = size_t(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin());
  // upper_bound finds the first row that starts below the top edge, so the row before it is the
  // one the edge cuts. With tops 0, 28, 29 and an edge at 10 it finds index 1, and the step back
  // gives row 0. An empty list stays at 0.
  if (first > 0) --first;
  for (size_t i = first; vm && i < rows_.size() && tops_[i] < bottom; ++i) {
    const VXMLayersListRow& row = rows_[i];
    // Viewport coordinates: a row with top 400 is placed at y 50 when scrolled to 350, and the
    // first row can have a negative y.
    const QRect place(0, tops_[i] - top, width, rowHeight(row));
    if (row.kind == VXMLayersListRow::Kind::layer) {
      const VXMLayer& layer = vm->layers()[row.layer];
      VXMLayerRowView* view =
          layer_views_.take(layer.name, [this] { return new VXMLayerRowView(palette_, viewport()); });
      // Binding at each layout, scrolling included, brings the row up to date with the model,
      // whichever layer the widget showed before.
      view->bind(&layer, metrics);
      view->setGeometry(place);
      view->show();
    } else if (row.kind == VXMLayersListRow::Kind::object) {
      VXMObjectRowView* view =
          object_views_.take(row.object->id, [this] { return new VXMObjectRowView(palette_, viewport()); });
      view->bind(row.object, &vm->layers()[row.layer], row.depth, metrics);
      view->setGeometry(place);
      view->show();
    }
  }
  // Settling comes after the loop, once the rows on screen have been taken. A layer row holds
  // copies, so nothing has to be undone for it; an object row is bound to null.
  layer_views_.settle([](VXMLayerRowView*) {});
  object_views_.settle([&](VXMObjectRowView* view) { view->bind(nullptr, nullptr, 0, metrics); });
}

// Centres the row with the given id and tells whether it was listed. A row at 400 with height 20
// has its centre at 410, so a viewport of 300 scrolls to 260; the scroll bar clamps values beyond
// its range. Objects inside a closed layer or group are not in the list and give false.
bool VXMLayersListView::scrollToId(const std::string& scrollId) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (scrollIdOf(rows_[i]) != scrollId) continue;
    const int centre = tops_[i] + rowHeight(rows_[i]) / 2;
    verticalScrollBar()->setValue(centre - viewport()->height() / 2);
    // Setting the value the scroll bar already has causes no scroll, so the layout is asked for
    // here.
    layoutVisible();
    return true;
  }
  return false;
}

VXMLayerRowView* VXMLayersListView::layerRowView(const std::string& name) const { return layer_views_.find(name); }

VXMObjectRowView* VXMLayersListView::objectRowView(const std::string& id) const { return object_views_.find(id); }

int VXMLayersListView::rowWidgetCount() const { return int(layer_views_.size() + object_views_.size()); }

void VXMLayersListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Row heights do not depend on the viewport, so the tops remain valid; just the range, the page
  // and the set of visible rows change.
  verticalScrollBar()->setRange(0, std::max(0, total_ - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  layoutVisible();
}

void VXMLayersListView::scrollContentsBy(int, int) {
  // The distances are ignored, as each row is placed anew from the scroll bar's value instead of
  // being shifted.
  layoutVisible();
  viewport()->update();
}

void VXMLayersListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  QColor line = palette().color(QPalette::WindowText);
  line.setAlphaF(0.35f * 0.25f);
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  size_t first = size_t(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin());
  if (first > 0) --first;
  // Dividers have no widgets; the list draws them itself as lines one pixel high, from the same
  // tops and first-row search as layoutVisible().
  for (size_t i = first; i < rows_.size() && tops_[i] < bottom; ++i)
    if (rows_[i].kind == VXMLayersListRow::Kind::divider) p.fillRect(0, tops_[i] - top, viewport()->width(), 1, line);
}

// ---- the palette view ---------------------------------------------------------------------------------

VXMLayersPaletteView::VXMLayersPaletteView(VXMLayersVM& vm, palettes::PaletteWindowManager* manager,
                                           std::string baseDir, bool enabled, QWidget* parent)
    : QWidget(parent), vm_(&vm), manager_(manager), base_dir_(std::move(baseDir)) {
  setObjectName(QStringLiteral("vxm.layers"));
  setFixedWidth(240);
  setMinimumHeight(200);
  auto* column = vxm::palettes::paletteColumn({0, 0, 0, 0}, 0, this);
  list_ = new VXMLayersListView(*this);
  column->addWidget(list_, 1);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto* footer = vxm::palettes::paletteRow({8, 5, 8, 5}, 12);
  auto button = [&](const char* symbol, const QString& tip) {
    auto* b = new VXMSymbolButton((std::string("vxm.layers.footer.") + symbol).c_str(), 22, 22, 14, this);
    b->setSymbol(symbol);
    b->setToolTip(tip);
    // Kept under the symbol's name, which is how footerButton() finds the button later.
    footer_[symbol] = b;
    footer->addWidget(b);
    return b;
  };
  VXMSymbolButton* plus = button("plus", tr("New Layer"));
  VXMSymbolButton* trash = button("trash", tr("Delete Layer"));
  footer->addStretch();
  VXMSymbolButton* up = button("arrow.up", tr("Move the selection or the current layer up"));
  VXMSymbolButton* down = button("arrow.down", tr("Move the selection or the current layer down"));
  column->addLayout(footer);

  connect(plus, &QToolButton::clicked, this, [this] {
    if (vm_) vm_->newLayer();
  });
  connect(trash, &QToolButton::clicked, this, [this] {
    if (!vm_) return;
    const VXMLayer* current = vm_->currentLayer();
    if (!current) return;
    // Deletes the layer that was current at the click, even if another has become current when the
    // task runs. The menu's delete command reads the current layer at that later moment instead.
    const std::string name = current->name;
    QPointer<VXMLayersVM> model(vm_);
    vm_->startTask([model, name](VXMDone done) {
      if (!model) return vxm_complete(done);
      model->deleteLayer(name, std::move(done));
    });
  });
  auto move = [this](bool upward) {
    if (!vm_) return;
    // The arrows move the selected objects when the footer's target is an object and something is
    // selected; otherwise they move the current layer, by 1 for up and -1 for down.
    if (vm_->footerTarget() == FooterTarget::object && !vm_->selected_ids().empty()) return vm_->moveSelection(upward);
    const VXMLayer* current = vm_->currentLayer();
    if (!current) return;
    const std::string name = current->name;
    QPointer<VXMLayersVM> model(vm_);
    vm_->startTask([model, name, upward](VXMDone done) {
      if (!model) return vxm_complete(done);
      model->moveLayer(name, upward ? 1 : -1, std::move(done));
    });
  };
  connect(up, &QToolButton::clicked, this, [move] { move(true); });
  connect(down, &QToolButton::clicked, this, [move] { move(false); });

  connect(&vm, &VXMLayersVM::changed, this, &VXMLayersPaletteView::modelChanged);
  // Set before the first fill, because rebuildMenu() reads isEnabled() when it decides which items
  // can be used.
  setEnabled(enabled);
  resize(240, 300);
  modelChanged();
}

VXMLayersPaletteView::~VXMLayersPaletteView() {
  // The options panel is a child of the window, not of this view, so it would stay open after the
  // view has gone.
  if (palette_options_) delete palette_options_.data();
  // The menu's actions are children of this view and die with it, so the chrome is told to drop
  // them first.
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this)) chrome->setOptionsItems({});
}

VXMSymbolButton* VXMLayersPaletteView::footerButton(const std::string& symbol) const {
  auto it = footer_.find(symbol);
  return it == footer_.end() ? nullptr : it->second;
}

VXMLayersRowSize VXMLayersPaletteView::rowSize() const {
  return vm_ ? storedRowSize(vm_->defaults()) : VXMLayersRowSize::medium;
}

void VXMLayersPaletteView::setRowSize(VXMLayersRowSize size) {
  if (!vm_) return;
  storeRowSize(vm_->defaults(), size);
  // Row heights follow from the stored size, so the tops have to be worked out again, not merely
  // repainted.
  list_->rebuild();
}

bool VXMLayersPaletteView::showPreviews() const { return vm_ ? vm_->previewsEnabled() : true; }

void VXMLayersPaletteView::setShowPreviews(bool on) {
  if (!vm_) return;
  vm_->defaults().set_boolean(VXMLayersVM::kShowPreviewsKey, on);
  vm_->scheduleRefresh();
  // The check mark follows at once instead of waiting for the refresh to report a change.
  rebuildMenu();
}

bool VXMLayersPaletteView::shiftHeld() {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void VXMLayersPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A chrome that was not found around the view during construction receives the menu items here.
  rebuildMenu();
}

void VXMLayersPaletteView::modelChanged() {
  list_->rebuild();
  rebuildMenu();
}

QAction* VXMLayersPaletteView::menuAction(const QString& title) const {
  for (QAction* a : menu_actions_)
    if (a->text() == title) return a;
  return nullptr;
}

void VXMLayersPaletteView::rebuildMenu() {
  // The old actions are set aside until the chrome has the new list, so it does not hold deleted
  // ones in between.
  const QList<QAction*> old = menu_actions_;
  menu_actions_.clear();
  if (vm_) {
    VXMLayersMenuState state;
    if (const VXMLayer* current = vm_->currentLayer()) state.current = current->name;
    state.layers = vm_->layers().size();
    state.canMergeDown = vm_->canMergeDown();
    state.anyVisible = vm_->anyLayerVisible();
    state.anyUnlocked = vm_->anyLayerUnlocked();
    state.anyLocked = vm_->anyLayerLocked();
    state.hasSelection = !vm_->selected_ids().empty();
    state.showPreviews = vm_->previewsEnabled();
    for (const VXMLayersMenuItem& item : menuItems(state)) {
      auto* action = new QAction(this);
      if (item.divider()) {
        action->setSeparator(true);
      } else {
        action->setText(QString::fromStdString(item.title));
        // A view built without a document is disabled, which turns off every item whatever the
        // model says.
        action->setEnabled(item.enabled && isEnabled());
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        const VXMLayersMenuCommand command = item.command;
        if (command != VXMLayersMenuCommand::none)
          connect(action, &QAction::triggered, this, [this, command] { runMenuCommand(command); });
      }
      menu_actions_.push_back(action);
    }
  }
  if (palettes::VXMPaletteChromeView* chrome = palettes::VXMPaletteChromeView::of(this)) chrome->setOptionsItems(menu_actions_);
  // Deleted later, not now: a command such as Show Previews rebuilds the menu from inside its own
  // action's triggered signal, and that action must outlive the call.
  for (QAction* a : old) a->deleteLater();
}

void VXMLayersPaletteView::runMenuCommand(VXMLayersMenuCommand command) {
  if (!vm_) return;
  using C = VXMLayersMenuCommand;
  QPointer<VXMLayersVM> model(vm_);
  // The task of a layer command names the current layer as it is when it runs.
  auto onCurrent = [model](std::function<void(VXMLayersVM&, const std::string&, VXMDone)> op) {
    model->startTask([model, op](VXMDone done) {
      const VXMLayer* current = model ? model->currentLayer() : nullptr;
      // A task that finds no model or no current layer changes nothing and reports itself done.
      if (!current) return vxm_complete(done);
      op(*model, current->name, std::move(done));
    });
  };
  switch (command) {
    case C::newLayer: return vm_->newLayer();
    case C::duplicate: return vm_->duplicateCurrentLayer();
    case C::deleteLayer:
      return onCurrent([](VXMLayersVM& m, const std::string& n, VXMDone d) { m.deleteLayer(n, std::move(d)); });
    case C::options:
      if (const VXMLayer* current = vm_->currentLayer()) openLayerOptions(*current);
      return;
    case C::makeClippingMask:
      if (manager_)
        if (std::shared_ptr<VXMDocManager> doc = manager_->active_doc()) doc->x_mask_make();
      return;
    case C::locateObject: return locateObject();
    case C::mergeSelected:
      // Checked here so that no task starts in vain, and again inside the task, since the layers
      // may have changed before it runs.
      if (!vm_->canMergeDown()) return;
      return onCurrent([](VXMLayersVM& m, const std::string& n, VXMDone d) {
        if (!m.canMergeDown()) return vxm_complete(d);
        m.mergeDown(n, std::move(d));
      });
    case C::flatten: return vm_->startTask([model](VXMDone d) { model ? model->mergeAll(std::move(d)) : vxm_complete(d); });
    case C::reverse:
      return vm_->startTask([model](VXMDone d) { model ? model->reverseLayers(std::move(d)) : vxm_complete(d); });
    // One visible layer is enough to hide them all; they are shown again when none is visible.
    case C::hideShowAll: return vm_->setAllLayersVisible(!vm_->anyLayerVisible());
    case C::lockAll: return vm_->setAllLayersLocked(true);
    case C::unlockAll: return vm_->setAllLayersLocked(false);
    case C::showPreviews: return setShowPreviews(!vm_->previewsEnabled());
    case C::paletteOptions: return showPaletteOptions();
    case C::none: return;
  }
}

void VXMLayersPaletteView::openLayerOptions(const VXMLayer& layer) {
  // The layer is copied because the dialog opens in a later turn, when the reference may no longer
  // be valid.
  QPointer<VXMLayersVM> model(vm_);
  const VXMLayer copy = [&] {
    VXMLayer l = layer;
    l.objects.clear();  // the dialog reads name, colour, visibility and lock
    return l;
  }();
  // After the click that asked for it has ended.
  platform::MainQueue::shared().post([model, copy] {
    const std::optional<VXMLayerOptionsResult> result = runLayerOptionsDialog(copy);
    // No result means no change. The model is tested after the dialog, as it may have gone while
    // the dialog was open.
    if (!result || !model) return;
    // The layer is addressed by the name it had when the dialog opened, as values.name may already
    // be the new one.
    const std::string oldName = copy.name;
    const VXMLayerOptionsResult values = *result;
    model->startReloadTask(
        [model, oldName, values](VXMDone done) {
          if (!model) return vxm_complete(done);
          model->applyLayerOptions(oldName, values.name, values.colorHex, values.show, values.lock, std::move(done));
        },
        oldName, values.name);
  });
}

void VXMLayersPaletteView::locateObject() {
  if (!vm_) return;
  const std::optional<VXMLocateTarget> target = locateTarget(vm_->layers(), vm_->selected_ids());
  if (!target) return;
  // The layer and the groups around the object are added to those already open; without that the
  // object has no row to scroll to.
  std::set<std::string> expanded = vm_->expanded();
  expanded.insert(vm_->layers()[target->layer].name);
  vm_->setExpanded(std::move(expanded));
  std::set<std::string> groups = vm_->expanded_objects();
  groups.insert(target->groups.begin(), target->groups.end());
  vm_->setExpandedObjects(std::move(groups));
  QPointer<VXMLayersListView> list(list_);
  const std::string id = target->id;
  // scrollToId() finds just the rows in the list, so the scroll comes 0.05 seconds after the
  // opening. The list may be gone by then, hence the QPointer.
  platform::MainQueue::shared().post_after(0.05, [list, id](bool) {
    if (list) list->scrollToId(id);
  });
}

void VXMLayersPaletteView::showPaletteOptions() {
  // One panel at a time: a second request brings the open one to the front.
  if (palette_options_) {
    palette_options_->raise();
    return;
  }
  // The panel belongs to the window and may outlive this view, so its callback checks that the
  // view is still there.
  QPointer<VXMLayersPaletteView> self(this);
  auto* panel = new VXMLayersPaletteOptionsView(rowSize(), [self](VXMLayersRowSize size) {
    if (self) self->setRowSize(size);
  }, window());
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // OK leads to a close, and the close deletes the panel, so the next request builds one with the
  // size stored by then.
  connect(panel, &QDialog::accepted, panel, &QWidget::close);
  palette_options_ = panel;
  panel->open();
}

// ---- root ------------------------------------------------------------------------------------------------

VXMLayersVM& VXMLayersPaletteRoot::placeholderModel() {
  // One empty model is shared by all roots without a document and is kept for the life of the
  // process. The view on it is built disabled.
  static VXMLayersVM* vm = new VXMLayersVM;
  return *vm;
}

VXMLayersPaletteRoot::VXMLayersPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  // rebuild() adds its view to layout(), so the root must have a layout by the time the callback
  // runs.
  palettes::paletteRootFollowActiveDocument(*this, manager_, QStringLiteral("vxm.layers.root"), [this] { rebuild(); });
}

void VXMLayersPaletteRoot::rebuild() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  VXMLayersVM* vm = doc ? &doc->panelState().svg_layers_vm : &placeholderModel();
  // Staying on the same model keeps the view, and with it the scroll position and an open options
  // panel.
  if (view_ && shown_ == vm) return;
  // Stays empty for a document without a file; the thumbnail renderer then resolves links against
  // ".".
  std::string folder;
  if (doc)
    if (std::shared_ptr<VXMDocumentHost> host = doc->xdoc.lock())
      if (std::optional<std::string> path = host->fileURL()) folder = vxmFolderOfFile(*path);
  delete view_;
  view_ = new VXMLayersPaletteView(*vm, &manager_, folder, doc != nullptr, this);
  layout()->addWidget(view_);
  // Shown now, not in a later turn: the palette is fitted to the view's size.
  view_->show();
  shown_ = vm;
  // A document's palette parses its drawing anew whenever it comes on screen.
  if (doc && isVisible()) {
    // Without dropping the parsed form, the refresh could reuse it. A root that is hidden now does
    // the same in showEvent().
    vm->parse_cache.reset();
    vm->scheduleRefresh();
  }
}

void VXMLayersPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The placeholder has no drawing to parse, so showing the palette without a document refreshes
  // nothing.
  if (!manager_.active_doc() || !shown_) return;
  shown_->parse_cache.reset();
  shown_->scheduleRefresh();
}

void registerLayersPalette() {
  // Registers a factory under the palette's name; a root is made when the factory is called with a
  // manager, not here.
  palettes::PaletteWindowManager::registerBody(
      "Layers", [](palettes::PaletteWindowManager& manager) -> QWidget* { return new VXMLayersPaletteRoot(manager); });
}

}  // namespace vxm::layers
