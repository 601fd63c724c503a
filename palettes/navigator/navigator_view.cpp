/*
 * Builds the navigator's widgets and ties them to the document's status-bar model and canvas. Zoom
 * input from the buttons, slider and field meets in requestZoomPercent, which clamps it and hands
 * it to the document; changes come back through statusChanged, which refreshes the controls and
 * may schedule a thumbnail. paintBox draws the page, thumbnail and view rectangle from
 * currentGeometry and gives the same geometry to the drag layer, whose movements pan the canvas.
 * Views hold their document weakly, so one whose document is gone falls back to defaults. The root
 * swaps views as the active document changes.
 */
#include "palettes/navigator/navigator_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "engines/native/skia_engine.h"
#include "app/window/panel_view_models.h"
#include "canvas/view/skia_view.h"
#include "export/engine/skia_export.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::navigator {

namespace {

constexpr int kNavigatorBoxW = 208;
constexpr int kNavigatorBoxH = 156;
// The slider's integer steps over the logarithmic range.
constexpr double kNavigatorSliderSteps = 1000;

QRectF navigator_view_q(const gfx::Rect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }

}  // namespace

// ---- the drag layer -------------------------------------------------------------------

VXMNavigatorDragLayer::VXMNavigatorDragLayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.navigator.drag"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void VXMNavigatorDragLayer::setGeometryValue(const std::optional<VXMNavigatorGeometry>& geometry) {
  geometry_ = geometry;
  if (geometry_ && geometry_->hasCamera)
    setCursor(Qt::OpenHandCursor);
  else
    unsetCursor();
}

// Callers must have checked geometry_, which is used here untested. panDelta turns a movement in
// the box into the pan handed to onPan.
void VXMNavigatorDragLayer::send(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  const gfx::Point pan = geometry_->panDelta(dx, dy);
  if (onPan) onPan(pan.x, pan.y);
}

void VXMNavigatorDragLayer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Each press starts once; the running one ends first.
  centre_.reset();
  pressing_ = true;
  // Without a camera centre_ stays empty, so the moves that follow are ignored as well.
  if (!geometry_ || !geometry_->hasCamera) return;
  const gfx::Point p = geometry_->clampToPage({event->position().x(), event->position().y()});
  centre_ = p;
  const gfx::Point mid = geometry_->viewRect.center();
  // The first pan brings the rectangle's centre to the press: centre (100, 75) and a press at
  // (130, 75) send (30, 0).
  send(p.x - mid.x, p.y - mid.y);
}

void VXMNavigatorDragLayer::mouseMoveEvent(QMouseEvent* event) {
  if (!pressing_ || !geometry_ || !geometry_->hasCamera || !centre_) return;
  const gfx::Point p = geometry_->clampToPage({event->position().x(), event->position().y()});
  // Measured from the last clamped position, not from the rectangle, so the drag does not depend
  // on the geometry having been refreshed in between. With the page's right edge at 180, a pointer
  // going from 170 to 250 sends 10 and further movement to the right sends nothing.
  const double dx = p.x - centre_->x, dy = p.y - centre_->y;
  centre_ = p;
  send(dx, dy);
}

void VXMNavigatorDragLayer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressing_ = false;
  centre_.reset();
}

// ---- one document's navigator ------------------------------------------------------------

VXMNavigatorPaletteView::VXMNavigatorPaletteView(const std::shared_ptr<VXMDocManager>& doc, QWidget* parent)
    : QWidget(parent), doc_(doc) {
  setObjectName(QStringLiteral("vxm.navigator.view"));
  auto* column = vxm::palettes::paletteColumn({10, 10, 10, 10}, 8, this);
  setFixedWidth(228);

  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("vxm.navigator.box"));
  box_->setFixedSize(kNavigatorBoxW, kNavigatorBoxH);
  box_->setToolTip(QStringLiteral("Drag the red rectangle to pan the canvas; click elsewhere to centre the view there."));
  box_->installEventFilter(this);
  layer_ = new VXMNavigatorDragLayer(box_);
  layer_->setGeometry(0, 0, kNavigatorBoxW, kNavigatorBoxH);
  std::weak_ptr<VXMDocManager> weak = doc;
  layer_->onPan = [weak](double dx, double dy) {
    std::shared_ptr<VXMDocManager> d = weak.lock();
    if (!d) return;
    if (VXMSkiaView* canvas = d->main_skia_view.data()) canvas->panByViewDelta(VXMViewPoint{dx, dy});
  };
  column->addWidget(box_);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  auto makeButton = [this](const char* symbol, const char* help) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setIcon(vxm::icons::icon(symbol));
    b->setIconSize(QSize(12, 12));
    b->setToolTip(QString::fromUtf8(help));
    b->setProperty("vxm_symbol", QString::fromUtf8(symbol));
    return b;
  };
  zoom_out_ = makeButton("minus.magnifyingglass", "Zoom out");
  zoom_in_ = makeButton("plus.magnifyingglass", "Zoom in");
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("vxm.navigator.slider"));
  // Steps are thousandths of a power of two: 2585 … 10644, with 100 % at 6644, so equal distances
  // multiply the zoom equally.
  slider_->setRange(int(std::lround(kSliderMin * kNavigatorSliderSteps)), int(std::lround(kSliderMax * kNavigatorSliderSteps)));
  slider_->setFocusPolicy(Qt::NoFocus);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("vxm.navigator.zoom"));
  field_->setFixedWidth(52);
  field_->setAlignment(Qt::AlignRight);
  field_->setToolTip(QStringLiteral("Zoom level"));
  vxm::palettes::paletteFontPoints(field_, 11);
  row->addWidget(zoom_out_);
  row->addWidget(slider_, 1);
  row->addWidget(zoom_in_);
  row->addWidget(field_);
  column->addLayout(row);

  // Each step scales the current zoom, so in does not undo out: 100 goes to 75, then to 93.75. At
  // 6 % a step out asks for 4.5 and is clamped back to 6.
  connect(zoom_out_, &QToolButton::clicked, this, [this] { requestZoomPercent(statusZoom() * 0.75); });
  connect(zoom_in_, &QToolButton::clicked, this, [this] { requestZoomPercent(statusZoom() * 1.25); });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    // statusChanged moves the knob too; without this test that would come back as a zoom request.
    if (setting_slider_) return;
    const double x = std::exp2(value / kNavigatorSliderSteps);
    // Keeps the knob at the value the user chose while status changes arrive, instead of following
    // the document's reported zoom; step 7644 gives about 200 %.
    slider_override_ = x;
    requestZoomPercent(x);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    slider_override_.reset();
    statusChanged(QStringLiteral("svg_zoom"));
  });
  connect(field_, &QLineEdit::editingFinished, this, &VXMNavigatorPaletteView::commitZoomText);

  VXMNavigatorThumbnails::Hooks hooks;
  hooks.shownForDocument = [weak] {
    std::shared_ptr<VXMDocManager> d = weak.lock();
    VXMPaletteManager& m = VXMPaletteManager::shared();
    return d && m.isPaletteVisible("Navigator") && m.isActiveDoc(d.get());
  };
  hooks.engine = [weak]() -> std::shared_ptr<VXMEditorEngine> {
    std::shared_ptr<VXMDocManager> d = weak.lock();
    if (!d) return nullptr;
    if (d->current_pdf_engine) return d->current_pdf_engine;
    return d->current_skia_engine();
  };
  hooks.canvasSize = [weak]() -> std::pair<double, double> {
    std::shared_ptr<VXMDocManager> d = weak.lock();
    if (!d) return {0, 0};
    const VXMCanvasSize& s = d->panelState().svg_bottom_panel_sui_vm.svg_canvas_size();
    return {s.width, s.height};
  };
  hooks.render = [](const std::string& svg, double dpi) -> std::optional<std::string> {
    VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(svg, dpi);
    if (!png) return std::nullopt;
    return std::string(png->begin(), png->end());
  };
  QPointer<VXMNavigatorPaletteView> self(this);
  hooks.publish = [self](const std::string& png) {
    if (!self) return;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()))) return;
    self->thumb_ = image;
    self->box_->update();
  };
  thumbnails_ = std::make_unique<VXMNavigatorThumbnails>(std::move(hooks));

  // Connected after thumbnails_ exists, because statusChanged uses it without a test.
  connect(&doc->panelState().svg_bottom_panel_sui_vm, &SVGBottomPanelVM::changed, this,
          &VXMNavigatorPaletteView::statusChanged);
  statusChanged(QStringLiteral("svg_zoom"));
}

VXMNavigatorPaletteView::~VXMNavigatorPaletteView() = default;

double VXMNavigatorPaletteView::statusZoom() const {
  std::shared_ptr<VXMDocManager> d = doc_.lock();
  return d ? double(d->panelState().svg_bottom_panel_sui_vm.svg_zoom()) : 100;
}

std::optional<VXMNavigatorGeometry> VXMNavigatorPaletteView::currentGeometry() const {
  std::shared_ptr<VXMDocManager> d = doc_.lock();
  if (!d) return std::nullopt;
  // The canvas's own page and visible rectangles come first. When there are none, or fromCanvas
  // gives no result, the status bar's size, zoom and scroll stand in.
  if (std::optional<VXMDocManager::NavigatorGeometry> g = d->navigatorGeometry())
    if (auto fromCanvas = VXMNavigatorGeometry::fromCanvas(kNavigatorBoxW, kNavigatorBoxH, g->page, g->visible,
                                                           g->pointsPerUnit))
      return fromCanvas;
  const SVGBottomPanelVM& b = d->panelState().svg_bottom_panel_sui_vm;
  return VXMNavigatorGeometry::fromStatus(kNavigatorBoxW, kNavigatorBoxH, b.svg_canvas_size().width,
                                          b.svg_canvas_size().height, b.svg_zoom(), b.svg_workarea_scroll());
}

// Only certain properties schedule a thumbnail or rewrite the field; the slider, drag geometry and
// box are refreshed on every call, whatever the property.
void VXMNavigatorPaletteView::statusChanged(const QString& property) {
  if (property == QLatin1String("svg_undo_stack") || property == QLatin1String("svg_canvas_size"))
    thumbnails_->schedule(false);
  if (property == QLatin1String("svg_navigator_refresh_nonce")) {
    thumbnails_->schedule(true);
    refreshWorkareaScroll();
  }
  if (property == QLatin1String("svg_zoom") && !field_->hasFocus()) field_->setText(QString::fromStdString(formatZoom(statusZoom())));
  const double shown = slider_override_.value_or(statusZoom());
  // setValue emits valueChanged at once, and the flag keeps that from becoming a request.
  // Otherwise 100 %, rounded to step 6644, would return as about 100.01 % and change the
  // document's zoom.
  setting_slider_ = true;
  slider_->setValue(int(std::lround(sliderPosition(shown) * kNavigatorSliderSteps)));
  setting_slider_ = false;
  layer_->setGeometryValue(currentGeometry());
  box_->update();
}

// Writes the field even while it has focus, which statusChanged avoids. The text is rounded but
// the document gets the clamped value itself: 93.75 shows as 94% and is applied as 93.75.
void VXMNavigatorPaletteView::requestZoomPercent(double percent) {
  const std::optional<double> x = clampZoomRequest(percent);
  if (!x) return;
  field_->setText(QString::fromStdString(formatZoom(*x)));
  if (std::shared_ptr<VXMDocManager> d = doc_.lock()) d->applyZoomPercent(float(*x));
  refreshWorkareaScroll();
}

// Typing 2000 ends as 1600%; text that does not parse is replaced by the current zoom.
void VXMNavigatorPaletteView::commitZoomText() {
  if (std::optional<double> v = parseZoomText(field_->text().toStdString()))
    requestZoomPercent(*v);
  else
    field_->setText(QString::fromStdString(formatZoom(statusZoom())));
}

void VXMNavigatorPaletteView::refreshWorkareaScroll() {
  if (std::shared_ptr<VXMDocManager> d = doc_.lock())
    d->panelState().svg_bottom_panel_sui_vm.set_svg_workarea_scroll(d->scrollGeometry());
}

void VXMNavigatorPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  field_->setText(QString::fromStdString(formatZoom(statusZoom())));
  // Ordinary requests are dropped while the palette is hidden, so the picture may be out of date;
  // the forced one skips the visibility test.
  thumbnails_->schedule(true);
  refreshWorkareaScroll();
}

void VXMNavigatorPaletteView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Also discards an engine reply still under way, since its task number no longer matches.
  thumbnails_->cancel();
}

bool VXMNavigatorPaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::Paint) {
    paintBox();
    // Returning true ends the paint event here, so the box's own handler does not run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void VXMNavigatorPaletteView::paintBox() {
  QPainter p(box_);
  const QRectF whole(0, 0, box_->width(), box_->height());
  p.setClipRect(whole);
  p.fillRect(whole, QColor::fromRgbF(0.82f, 0.82f, 0.82f));
  const std::optional<VXMNavigatorGeometry> g = currentGeometry();
  layer_->setGeometryValue(g);
  if (g) {
    const QRectF page = navigator_view_q(g->pageRect);
    p.fillRect(page, Qt::white);
    // Until a thumbnail arrives the page stays white. The picture is stretched to the page, so an
    // old one fits a resized canvas until its replacement comes.
    if (!thumb_.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(page, thumb_);
    }
    QColor frame = palette().color(QPalette::WindowText);
    frame.setAlphaF(0.25);
    p.setPen(QPen(frame, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(page);
    QRectF view = navigator_view_q(g->viewRect);
    // At high zoom the rectangle can become too small to see: a width of 0.4 is drawn as 2,
    // growing right from its left edge. Only the drawing changes; dragging uses the true viewRect.
    view.setWidth(std::max(view.width(), 2.0));
    view.setHeight(std::max(view.height(), 2.0));
    QColor red(Qt::red);
    red.setAlphaF(g->hasCamera ? 1.0 : 0.35);
    p.setPen(QPen(red, 1));
    p.drawRect(view);
  }
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.35);
  p.setPen(QPen(outline, 0.5));
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half the 0.5 pen, so the whole stroke falls inside the clip.
  p.drawRoundedRect(whole.adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
}

// ---- the root -------------------------------------------------------------------------

VXMNavigatorPaletteRoot::VXMNavigatorPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  palettes::paletteRootFollowActiveDocument(*this, manager_, QStringLiteral("vxm.navigator.root"),
                                            [this] { rebuild(); });
  // Each showing of the palette for a document asks its navigator for a fresh look.
  connect(&manager_, &palettes::PaletteWindowManager::paletteShown, this, [this](const QString& name) {
    if (name != QLatin1String("Navigator")) return;
    if (std::shared_ptr<VXMDocManager> doc = manager_.active_doc())
      doc->panelState().svg_bottom_panel_sui_vm.bumpNavigatorRefreshNonce();
  });
}

void VXMNavigatorPaletteRoot::rebuild() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  // Keeps the current view when the document is the same, and with it the thumbnail and any
  // half-typed zoom text; an empty state already shown is kept too.
  if ((doc && view_ && shown_ == doc.get()) || (!doc && empty_)) return;
  // Both are QPointers: deleting the widget clears them, so the test above sees what really
  // exists, and deleting a null one does nothing.
  delete view_;
  delete empty_;
  // Held for the comparison above only and not dereferenced.
  shown_ = doc.get();
  if (doc) {
    view_ = new VXMNavigatorPaletteView(doc, this);
    layout()->addWidget(view_);
    return;
  }
  auto* empty = new QWidget(this);
  empty->setObjectName(QStringLiteral("vxm.navigator.empty"));
  auto* outer = new QVBoxLayout(empty);
  outer->setContentsMargins(10, 10, 10, 10);
  auto* inner = new QWidget(empty);
  // The thumbnail box's size; with the 10-point margins the empty state is as wide as a view, 228.
  inner->setFixedSize(208, 156);
  auto* stack = new QVBoxLayout(inner);
  stack->setSpacing(6);
  stack->setAlignment(Qt::AlignCenter);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  auto* symbol = new QLabel(inner);
  symbol->setPixmap(vxm::icons::icon("map", secondary).pixmap(26, 26));
  symbol->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("No open document."), inner);
  vxm::palettes::paletteFontPoints(text, 11);
  QPalette tp = text->palette();
  tp.setColor(QPalette::WindowText, secondary);
  text->setPalette(tp);
  text->setAlignment(Qt::AlignCenter);
  stack->addWidget(symbol);
  stack->addWidget(text);
  outer->addWidget(inner);
  empty_ = empty;
  layout()->addWidget(empty);
}

void registerNavigatorPalette() {
  palettes::PaletteWindowManager::registerBody("Navigator", [](palettes::PaletteWindowManager& manager) -> QWidget* {
    // Built each time the manager calls this, with no parent given.
    return new VXMNavigatorPaletteRoot(manager);
  });
}

}  // namespace vxm::navigator
