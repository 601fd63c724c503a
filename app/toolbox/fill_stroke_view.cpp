/*
 * Builds the proxy's controls and draws them by hand, leaving what a click does to one
 * VXMFillStrokeModel. The view fills the model's port with callbacks onto the panel model and the
 * palette manager, then hands the model by reference to the wells and buttons, so it has to exist
 * before they do. Changes come back as a signal from the panel model or a notice from the
 * text-editing state, and both lead to refresh(). Wells read the model and the preview again at
 * each paint instead of keeping a copy.
 */
#include "app/toolbox/fill_stroke_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/toolbox/paint_colors.h"
#include "app/window/panel_view_models.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "platform/core/main_queue.h"

namespace vxm::toolbox {
namespace {

constexpr double kWell = 26;

QColor fillStrokeFaint(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// A small drawn button: its picture comes from a painter function.
class FillStrokeGlyphButton : public QAbstractButton {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&, const QPalette&)>;
  // A square of `side` points drawn by `paint`, named `name` (its object
  // name), with its tool tip and accessible name; a click runs `onClick`.
  FillStrokeGlyphButton(int side, Paint paint, QWidget* parent, const char* name, const QString& tip,
                        const QString& label, std::function<void()> onClick)
      : QAbstractButton(parent), paint_(std::move(paint)) {
    setFixedSize(side, side);
    // A click leaves the keyboard focus where it is, for instance in text being edited.
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QString::fromLatin1(name));
    setToolTip(tip);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, std::move(onClick));
  }

 protected:
  // The painter lives for this one event, so a paint function may leave pen, brush and font
  // changed without restoring them.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.7);
    paint_(p, QRectF(rect()), palette());
  }

 private:
  Paint paint_;
};

QPainterPath fillStrokeRounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// The "T" of the text target: white in eight directions, black on top.
void fillStrokeTextBadge(QPainter& p, const QRectF& box) {
  QFont serif(QStringLiteral("serif"));
  serif.setStyleHint(QFont::Serif);
  serif.setPointSizeF(13);
  serif.setWeight(QFont::Black);
  p.setFont(serif);
  // The white copies, each shifted by one point, form an outline that keeps the letter readable on
  // a dark paint; black must come last to lie on top.
  const QPointF offsets[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  p.setPen(Qt::white);
  for (const QPointF& o : offsets) p.drawText(box.translated(o), Qt::AlignCenter, QStringLiteral("T"));
  p.setPen(Qt::black);
  p.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
}

}  // namespace

// ---- a well -----------------------------------------------------------------------------------------

VXMPaintWell::VXMPaintWell(SVGPanelEnumColorType target, VXMFillStrokeModel& model, SVGInfoPanelVM& vm,
                           QWidget* parent)
    : QWidget(parent), target_(target), model_(model), vm_(&vm) {
  setFixedSize(int(kWell), int(kWell));
  const bool stroke = target == SVGPanelEnumColorType::stroke;
  setObjectName(stroke ? QStringLiteral("vxm.paint.stroke") : QStringLiteral("vxm.paint.fill"));
  setAccessibleName(stroke ? tr("Stroke") : tr("Fill"));
  refresh();
}

void VXMPaintWell::refresh() {
  const VXMPaintWellState w = model_.well(target_);
  setAccessibleDescription(QString::fromStdString(w.accessibilityValue()));
  // A mixed paint keeps the picker hint even in text, matching paintEvent, where "?" wins over the
  // "T".
  setToolTip(!w.mixed && w.textTarget ? tr("The color applies to the selected text")
                                      : tr("Double-click to open the Color Picker"));
  update();
}

void VXMPaintWell::paintEvent(QPaintEvent*) {
  const VXMPaintWellState w = model_.well(target_);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, kWell, kWell);
  QPainterPath circle;
  circle.addEllipse(box);
  const bool stroke = target_ == SVGPanelEnumColorType::stroke;
  QPainterPath shape = circle;
  if (stroke) {
    // The stroke well is a ring: the hole is inset by 5, so 26 - 10 = 16 wide, and what lies
    // behind the well shows through it.
    QPainterPath inner;
    inner.addEllipse(box.adjusted(5, 5, -5, -5));
    shape = circle.subtracted(inner);
  }
  // Two kinds of empty are possible: no pointer when the panel model is gone, and an empty
  // optional when there is no preview. Either way the hex text is painted instead.
  const std::optional<VXMPaintPreview>* preview = nullptr;
  if (vm_) preview = stroke ? &vm_->strokePaint() : &vm_->fillPaint();
  if (preview && *preview) {
    p.save();
    // The clip is confined by save and restore; left in place it would also cut the stripe, the
    // letters and the outline to the shape.
    p.setClipPath(shape);
    paintPaintPreview(p, box, **preview);
    p.restore();
  } else {
    p.fillPath(shape, w.none ? QColor(Qt::white) : colorFromHex(w.hex));
  }
  // With an inset of 3 the line runs from (3, 23) to (23, 3); each end is about 14.1 from the
  // centre against a radius of 13, so it crosses the whole circle, the ring's hole included.
  if (w.none) paintNoneStripe(p, box, 1.8, 3);
  if (w.mixed) {
    QFont f = font();
    f.setPointSizeF(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgbF(0.35f, 0.35f, 0.35f));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
  } else if (w.textTarget) {
    fillStrokeTextBadge(p, box);
  }
  // Inset by half the 1.5 highlight pen, so the outline's outer edge falls on the widget's border
  // and isn't cut off.
  const QRectF edge = box.adjusted(0.75, 0.75, -0.75, -0.75);
  if (w.active)
    p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  else
    p.setPen(QPen(fillStrokeFaint(0.4), 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(edge);
}

void VXMPaintWell::mousePressEvent(QMouseEvent* event) {
  // A double click arrives as a press and then a double-click event, so the target is already
  // active when the picker opens. Other buttons are accepted without effect, which keeps them from
  // the parent widget.
  if (event->button() == Qt::LeftButton) model_.selectPaintTarget(target_);
  event->accept();
}

void VXMPaintWell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) model_.openPaintPicker(target_);
  event->accept();
}

// exec() runs until the menu closes, so the menu can live on the stack. A right click alone
// doesn't change the target; both actions do so inside the model.
void VXMPaintWell::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("vxm.paint.menu"));
  const SVGPanelEnumColorType target = target_;
  VXMFillStrokeModel& model = model_;
  connect(menu.addAction(tr("Show Swatches")), &QAction::triggered, this, [&model, target] { model.showSwatches(target); });
  connect(menu.addAction(tr("Color Picker\u2026")), &QAction::triggered, this,
          [&model, target] { model.openPaintPicker(target); });
  menu.exec(event->globalPos());
}

// ---- the proxy --------------------------------------------------------------------------------------

VXMFillStrokeView::VXMFillStrokeView(SVGInfoPanelVM& vm, VXMTextEditState& text_edit, QWidget* parent)
    : QWidget(parent), vm_(&vm), text_edit_(text_edit) {
  setObjectName(QStringLiteral("vxm.toolbox.fillstroke"));
  VXMFillStrokeModel::Port port;
  // The callbacks test vm_, which clears itself when the panel model is destroyed; from then on
  // the active target reads as fill, the paints as empty (shown as black) and the engine as none.
  port.activePaint = [this] { return vm_ ? vm_->active_paint() : SVGPanelEnumColorType::fill; };
  port.setActivePaint = [this](SVGPanelEnumColorType t) {
    if (vm_) vm_->set_active_paint(t);
  };
  port.fillHex = [this] { return vm_ ? vm_->fillHex() : std::string(); };
  port.strokeHex = [this] { return vm_ ? vm_->strokeHex() : std::string(); };
  port.fillHasPreview = [this] { return vm_ && vm_->fillPaint().has_value(); };
  port.strokeHasPreview = [this] { return vm_ && vm_->strokePaint().has_value(); };
  port.delegate = [this] { return vm_ ? vm_->panelDelegate() : nullptr; };
  port.engine = [this] { return vm_ ? vm_->svg_info_delegatex.lock() : nullptr; };
  port.showDocumentSwatches = [] {
    const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
    if (!doc) return false;
    doc->showSwatchesPalette();
    return true;
  };
  port.showSwatchesPalette = [this] {
    VXMPaletteManager::shared().setPaletteVisible("Swatches", window(), QRect());
  };
  model_ = std::make_unique<VXMFillStrokeModel>(std::move(port), text_edit_);

  // The hint's height of 100 is the sum of the rows: margins 6 + 6, wells 48, paints 14, targets
  // 16 and two gaps of 5. A row added or resized below has to be counted in sizeHint() too, since
  // the size is fixed.
  setFixedSize(sizeHint());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(5);

  // The wells, 48 x 48, the active one in front; swap at the top trailing
  // corner, default at the bottom leading corner.
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("vxm.paint.wells"));
  area->setFixedSize(48, 48);
  fill_ = new VXMPaintWell(SVGPanelEnumColorType::fill, *model_, vm, area);
  stroke_ = new VXMPaintWell(SVGPanelEnumColorType::stroke, *model_, vm, area);
  // 11 is (48 - 26) / 2, which would centre one well; 6 either way puts fill at 5 to 31 and stroke
  // at 17 to 43. They overlap by 14 but stay clear of the two corner buttons, so raising a well
  // never covers those.
  fill_->move(11 - 6, 11 - 6);
  stroke_->move(11 + 6, 11 + 6);
  VXMFillStrokeModel& model = *model_;
  auto* swap = new FillStrokeGlyphButton(
      14,
      [](QPainter& p, const QRectF& r, const QPalette&) {
        vxm::icons::icon("arrow.triangle.2.circlepath").paint(&p, r.toRect(), Qt::AlignCenter);
      },
      area, "vxm.swatch.proxy.swap", tr("Swap Fill and Stroke (Shift+X)"), tr("Swap Fill and Stroke"),
      [&model] { model.swapFillAndStroke(); });
  swap->move(48 - 14, 0);
  swap_ = swap;
  auto* reset = new FillStrokeGlyphButton(
      14,
      [](QPainter& p, const QRectF& r, const QPalette&) {
        const QPointF c = r.center();
        // A small copy of the wells with the default paints: the stroke ring lies 2.5 down and
        // right, 8 wide with a hole of 3, and the white fill disc drawn after it covers part of
        // it.
        const QRectF back(c.x() - 4 + 2.5, c.y() - 4 + 2.5, 8, 8);
        QPainterPath outer, inner;
        outer.addEllipse(back);
        inner.addEllipse(back.adjusted(2.5, 2.5, -2.5, -2.5));
        p.fillPath(outer, Qt::white);
        p.fillPath(outer.subtracted(inner), Qt::black);
        const QRectF front(c.x() - 4 - 2.5, c.y() - 4 - 2.5, 8, 8);
        p.setBrush(Qt::white);
        p.setPen(QPen(fillStrokeFaint(0.6), 0.6));
        p.drawEllipse(front);
      },
      area, "vxm.swatch.proxy.default", tr("Default fill and stroke (white/black)"), tr("Default Fill and Stroke"),
      [&model] { model.applyDefaultPaint(); });
  reset->move(0, 48 - 14);
  default_ = reset;
  column->addWidget(area, 0, Qt::AlignHCenter);

  auto* paints = new QHBoxLayout;
  paints->setSpacing(6);
  auto* none = new FillStrokeGlyphButton(
      14,
      [](QPainter& p, const QRectF& r, const QPalette&) {
        const QPainterPath box = fillStrokeRounded(r.adjusted(0.25, 0.25, -0.25, -0.25), 2);
        p.fillPath(box, Qt::white);
        paintNoneStripe(p, r, 1.5, 1);
        p.setPen(QPen(fillStrokeFaint(0.4), 0.5));
        p.drawPath(box);
      },
      this, "vxm.paint.none", tr("None"), tr("None"), [&model] { model.applyPaintToActiveTarget("none"); });
  none_ = none;
  auto* black = new FillStrokeGlyphButton(
      14,
      [](QPainter& p, const QRectF& r, const QPalette&) {
        const QPainterPath box = fillStrokeRounded(r.adjusted(0.25, 0.25, -0.25, -0.25), 2);
        p.fillPath(box, Qt::black);
        p.setPen(QPen(fillStrokeFaint(0.4), 0.5));
        p.drawPath(box);
      },
      this, "vxm.paint.black", tr("Black"), tr("Black"), [&model] { model.applyPaintToActiveTarget("#000000"); });
  black_ = black;
  paints->addStretch(1);
  paints->addWidget(none_);
  paints->addWidget(black_);
  paints->addStretch(1);
  column->addLayout(paints);

  auto* targetRow = new QWidget(this);
  targetRow->setObjectName(QStringLiteral("vxm.paint.target"));
  auto* targets = new QHBoxLayout(targetRow);
  targets->setContentsMargins(0, 0, 0, 0);
  targets->setSpacing(6);
  struct Family {
    const char* key;
    const char* help;
    const char* identifier;
    const char* label;
  };
  const Family families[] = {
      {"shape", "The color applies to the OBJECT (container)", "vxm.paint.target.object", "Formatting Affects Container"},
      {"text", "The color applies to the TEXT", "vxm.paint.target.text", "Formatting Affects Text"},
  };
  for (const Family& f : families) {
    // A copy of the key for the two functions below, which the button keeps and runs after this
    // loop has ended.
    const std::string key = f.key;
    auto* b = new FillStrokeGlyphButton(
        16,
        [&model, key](QPainter& p, const QRectF& r, const QPalette& palette) {
          const bool selected = model.familySelected(key);
          const QPainterPath box = fillStrokeRounded(r.adjusted(0.75, 0.75, -0.75, -0.75), 2);
          QColor accent = palette.color(QPalette::Highlight);
          QColor fill = accent;
          fill.setAlphaF(0.22f);
          p.fillPath(box, selected ? fill : palette.color(QPalette::Button));
          const QColor primary = palette.color(QPalette::WindowText);
          if (key == "text") {
            QFont serif(QStringLiteral("serif"));
            serif.setStyleHint(QFont::Serif);
            serif.setPointSizeF(11);
            serif.setWeight(QFont::Black);
            p.setFont(serif);
            p.setPen(primary);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("T"));
          } else {
            p.setPen(QPen(primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(fillStrokeRounded(QRectF(r.center().x() - 4, r.center().y() - 4, 8, 8), 1));
          }
          QColor faint = primary;
          faint.setAlphaF(0.4f);
          p.setPen(selected ? QPen(accent, 1.5) : QPen(faint, 0.5));
          p.setBrush(Qt::NoBrush);
          p.drawPath(box);
        },
        targetRow, f.identifier, tr(f.help), tr(f.label), [&model, key] { model.setPaintFamily(key); });
    targets->addWidget(b);
    (key == "text" ? text_ : object_) = b;
  }
  column->addWidget(targetRow, 0, Qt::AlignHCenter);

  // The wells and their stacking depend on these five properties; another property shown by a well
  // has to be listed here, or the proxy won't follow it.
  connect(&vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    if (property == QLatin1String("fillHex") || property == QLatin1String("strokeHex") ||
        property == QLatin1String("active_paint") || property == QLatin1String("fillPaint") ||
        property == QLatin1String("strokePaint"))
      refresh();
  });
  // The text state announces a change before storing it: read it a turn later.
  text_token_ = text_edit_.subscribe([this](VXMTextEditState::Property p) {
    if (p == VXMTextEditState::Property::is_text_editing || p == VXMTextEditState::Property::paint_family)
      scheduleRefresh();
  });
  refresh();
}

// The subscription holds a bare pointer to this view, so it must end here; the text state
// therefore has to outlive the view.
VXMFillStrokeView::~VXMFillStrokeView() { text_edit_.unsubscribe(text_token_); }

// Gathers changes: if editing ends and the family changes in the same turn, the first posts a
// refresh and the second finds the flag set. The posted task can outlast the view, hence the
// guarded pointer.
void VXMFillStrokeView::scheduleRefresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QPointer<VXMFillStrokeView> self = this;
  platform::MainQueue::shared().post([self] {
    if (!self) return;
    // Cleared before refreshing, so a change announced during the refresh posts another one.
    self->refresh_pending_ = false;
    self->refresh();
  });
}

// Needs both wells and both toggle buttons, so the constructor calls it last. Raising only
// reorders the wells; their own refresh then updates the texts and asks for a repaint.
void VXMFillStrokeView::refresh() {
  const bool strokeActive = model_->well(SVGPanelEnumColorType::stroke).active;
  (strokeActive ? stroke_ : fill_)->raise();
  fill_->refresh();
  stroke_->refresh();
  for (QAbstractButton* b : {object_, text_}) {
    const bool selected = model_->familySelected(b == text_ ? "text" : "shape");
    b->setAccessibleDescription(selected ? QStringLiteral("on") : QStringLiteral("off"));
    b->update();
  }
}

}  // namespace vxm::toolbox
