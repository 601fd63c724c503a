/*
 * Builds the Gradient palette's widgets and keeps them in step with a shared VXMGradientVM, which
 * holds the gradient or mesh being edited. Controls either write straight into that object or call
 * VXMGradientPaletteModel, which reaches the engine, the selection and the colour picker through
 * the ports bound in the constructor. Changes come back through an observer to refreshField, which
 * redraws the geometry rows, the stop rows or the whole palette. While a refresh runs, showing_ is
 * set so that sliders moved by code do not write back. The model must exist before the first
 * refresh, and the observers must be gone before the widgets are torn down.
 */
#include "palettes/gradient/gradient_palette_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialog_frame.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/paint_colors.h"
#include "app/window/panel_view_models.h"
#include "engines/core/editor_engine.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/gradient/gradient_kind_row.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/gradient/gradient_presets.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

namespace {

// Makes a label with its own point size. Secondary text borrows the palette's placeholder colour
// instead of a fixed grey, so it starts from the colours of the current theme.
QLabel* gradientViewText(const QString& text, double points, bool secondary, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(points);
  if (bold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  if (secondary) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
  }
  return label;
}

// All captions share one object name on purpose: the constructor finds them by it to give them a
// common width. The 46 set here is only the starting width, so a caption made for another kind of
// row should not use this helper.
QLabel* gradientViewCaption(const QString& text, QWidget* parent) {
  QLabel* label = gradientViewText(text, 12, false, parent);
  label->setObjectName(QStringLiteral("vxm.gradient.caption"));
  label->setFixedWidth(46);
  return label;
}

// A colour swatch as a button: a rounded rectangle in the colour of a hex
// text, outlined in the primary colour at 35 %.
class GradientViewSwatch : public QAbstractButton {
 public:
  // Takes no focus, so clicking a swatch does not pull the keyboard focus out of a number field
  // that is being edited.
  GradientViewSwatch(QSize size, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(size);
    setFocusPolicy(Qt::NoFocus);
  }
  // An unchanged colour returns early, which matters because every refresh of the stops or the
  // mesh sets its swatches again. The hex text is also the accessible description, as the colour
  // is otherwise only painted.
  void setColour(const std::string& hex) {
    if (hex_ == hex) return;
    hex_ = hex;
    setAccessibleDescription(QString::fromStdString(hex));
    update();
  }
  const std::string& colour() const { return hex_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half the 0.5 wide pen, so the outline lies wholly inside the widget and its
    // outer half is not cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
    QColor c = toolbox::colorFromHex(hex_);
    // The swatch is painted opaque whatever alpha the parsed colour carries; a stop's opacity has
    // its own field beside it.
    c.setAlpha(255);
    p.fillPath(shape, c);
    p.setPen(QPen(paletteTextColor(palette(), 0.35), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(shape);
  }

 private:
  std::string hex_;
};

// The mesh preview: each patch as a two-colour ramp along its diagonal,
// over the checkerboard, in a rounded outline.
class GradientViewMeshPreview : public QWidget {
 public:
  // Keeps only a reference to the gradient and does not observe it. refreshMesh calls update() on
  // this widget, so a change of the mesh colours shows only once that has run.
  GradientViewMeshPreview(VXMGradientVM& vm, QWidget* parent) : QWidget(parent), vm_(vm) { setFixedHeight(22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The clip rounds the corners of the checkerboard and of the patches, which are all filled as
    // plain rectangles.
    p.setClipPath(shape);
    paintAlphaChecker(p, QRectF(rect()));
    const auto& grid = vm_.meshColors();
    // The table holds corners, not patches, and its first row sets the column count. An empty
    // table gives C = 0 without reading grid[0].
    const size_t R = grid.size(), C = R ? grid[0].size() : 0;
    // A patch needs two corners each way. With fewer, only the checkerboard and the outline are
    // drawn, and the divisions by C - 1 and R - 1 below are never reached with zero.
    if (R >= 2 && C >= 2) {
      // There is one patch fewer than corners each way. For example, 3 rows of 4 corners in a 228
      // by 22 preview give 3 by 2 patches, each 76 wide and 11 high.
      const double w = width() / double(C - 1), h = height() / double(R - 1);
      for (size_t r = 0; r + 1 < R; ++r)
        for (size_t c = 0; c + 1 < C; ++c) {
          // A row shorter than the first is drawn with what it has.
          if (c >= grid[r].size() || c + 1 >= grid[r + 1].size()) continue;
          const QRectF cell(w * c, h * r, w, h);
          // Only the top left and bottom right corners colour a patch here. The other two show up
          // only through neighbouring patches, so the preview is an approximation of the mesh.
          QLinearGradient g(cell.topLeft(), cell.bottomRight());
          g.setColorAt(0, toolbox::colorFromHex(grid[r][c]));
          g.setColorAt(1, toolbox::colorFromHex(grid[r + 1][c + 1]));
          p.fillRect(cell, g);
        }
    }
    // The clip follows the same path as the outline, so it would cut off the outer half of the pen
    // if it stayed on.
    p.setClipping(false);
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.25f);
    p.setPen(QPen(separator, 1));
    p.drawPath(shape);
  }

 private:
  VXMGradientVM& vm_;
};

// A preset chip as a button with the preset's name as its help and a menu
// holding "Delete Preset".
class GradientViewPresetButton : public QAbstractButton {
 public:
  // The remove callback is stored rather than run through the preset, so the button needs nothing
  // of the preset once its name and chip are set. The chip is a child widget that Qt deletes
  // together with the button.
  GradientViewPresetButton(const VXMGradientPreset& preset, std::function<void()> remove, QWidget* parent)
      : QAbstractButton(parent), remove_(std::move(remove)) {
    setFixedSize(34, 26);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QString::fromStdString(preset.name));
    setAccessibleName(toolTip());
    new VXMGradientPresetChip(preset, QSize(34, 26), this);
  }

 protected:
  // Empty because the chip inside does the drawing; QAbstractButton leaves paintEvent pure
  // virtual, so an override is required.
  void paintEvent(QPaintEvent*) override {}
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("Delete Preset"));
    remove->setObjectName(QStringLiteral("vxm.gradient.preset.delete"));
    connect(remove, &QAction::triggered, this, [this] {
      if (remove_) remove_();
    });
    // exec runs its own event loop until the menu closes, so "Delete Preset" is handled while this
    // function, and the menu on its stack, are still alive. Whatever removes the button in answer
    // must therefore put off its deletion.
    menu.exec(event->globalPos());
  }

 private:
  std::function<void()> remove_;
};

// Makes a flat icon button for a command. The icon is drawn 2 larger than the given size, so 10
// becomes a 12 by 12 icon, and the label serves only accessibility since no text is shown.
QToolButton* gradientViewCommand(const char* symbol, double points, const QString& help, const QString& label,
                                 QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(vxm::icons::icon(symbol));
  b->setIconSize(QSize(int(points + 2), int(points + 2)));
  b->setToolTip(help);
  b->setAccessibleName(label);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QSlider* gradientViewSlider(QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setFocusPolicy(Qt::NoFocus);
  // With tracking on, valueChanged is sent throughout a drag and not just on release; the live
  // preview depends on these steps.
  s->setTracking(true);
  s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return s;
}

// The slider's scale: hundredths.
constexpr double kGradientViewSliderScale = 100;

// One geometry row given in percent of the object. The name is part of the object names that
// refresh and rowShown look up, and lo and hi bound both the slider and the number field.
struct GradientViewPercentRow {
  const char* name;
  const char* label;
  double lo, hi;
  const char* help;
};
// The order is fixed: the index chooses the setter in makePercentRow and the slots of
// percent_values_, percent_sliders_ and percent_fields_, and refreshGeometry reads its three
// values in the same order.
const GradientViewPercentRow kGradientViewPercentRows[] = {
    {"inner", "Inner", 0, 200, "Inner circle radius, % of the object. 0 = a plain radial."},
    {"outer", "Outer", 1, 200, "Outer circle radius, % of the object \u2014 where the ramp ends."},
    {"focus", "Focus", 0, 100,
     "How far the inner circle is offset from the center, % of the object. Angle sets the direction."},
};

}  // namespace

// ---- building ----------------------------------------------------------------------------------------------

VXMGradientPaletteView::VXMGradientPaletteView(std::shared_ptr<VXMGradientVM> vm,
                                               const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM* infoVM,
                                               VXMGradientPresetStore& presets, QWidget* parent)
    : QWidget(parent), vm_holder_(std::move(vm)), vm_(*vm_holder_), doc_(doc), info_(infoVM), presets_(presets) {
  setObjectName(QStringLiteral("vxm.gradient.palette"));
  // The ports hold the document weakly, so an open palette does not keep a closed document alive.
  // Each call locks it afresh and copes with its absence.
  std::weak_ptr<VXMDocManager> weakDoc = doc;
  // A guarded pointer becomes null when the panel model is deleted, so the two ports below then
  // report that there is none instead of reaching a dead object.
  QPointer<SVGInfoPanelVM> info(infoVM);
  VXMGradientPaletteModel::Ports ports;
  ports.hasDocument = [weakDoc] { return !weakDoc.expired(); };
  ports.engine = [weakDoc]() -> std::shared_ptr<VXMEditorEngine> {
    std::shared_ptr<VXMDocManager> d = weakDoc.lock();
    return d ? d->activeEngine() : nullptr;
  };
  ports.hasInfoModel = [info] { return !info.isNull(); };
  ports.panel = [info]() -> std::shared_ptr<const SVGSelectedPanel> { return info ? info->svg_panel() : nullptr; };
  // Without a document no picker can open, so the finish handler is called at once with false. The
  // caller then gets its ending in both cases and is not left waiting for a pick that never
  // started.
  ports.openPicker = [weakDoc](const std::string& initial, const std::string& title, std::function<void(bool)> onFinish,
                               std::function<void(const VXMColor&)> onColor) {
    if (std::shared_ptr<VXMDocManager> d = weakDoc.lock())
      d->showColorPickerPanel(initial, title, std::nullopt, std::move(onFinish), std::move(onColor));
    else if (onFinish)
      onFinish(false);
  };
  // Made before any widget, because the handlers below call it and refreshStops asks it for the
  // caption and the enabled commands.
  model_ = std::make_unique<VXMGradientPaletteModel>(vm_, presets_, std::move(ports));

  // Less the two margins of 10, this leaves the rows 228 wide, the figure refreshPresets uses to
  // count its columns. Change them together.
  setFixedWidth(248);
  auto* column = paletteColumn({10, 10, 10, 10}, 8, this);
  column->setAlignment(Qt::AlignTop);
  // Keeps the widget's minimum size equal to what the layout needs, which changes as refresh shows
  // and hides rows for each kind.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  segments_ = new VXMFillStrokeSegments(this);
  segments_->setObjectName(QStringLiteral("vxm.gradient.row.target"));
  connect(segments_, &VXMFillStrokeSegments::targetChosen, this,
          [this](SVGPanelEnumColorType t) { model_->setStrokeTarget(t == SVGPanelEnumColorType::stroke); });
  column->addWidget(segments_);

  // The row reads the kind through a function instead of keeping a copy, and writes it straight to
  // the gradient. Setting the kind needs no further call here, as the observer answers it with a
  // full refresh.
  kinds_ = new VXMGradientKindRow([this] { return vm_.kind(); }, [this](const std::string& k) { vm_.setKind(k); },
                                  this);
  column->addWidget(kinds_);

  // The editor: the gradient's ramp, stops and presets, or the mesh's.
  mesh_preview_ = new GradientViewMeshPreview(vm_, this);
  mesh_preview_->setObjectName(QStringLiteral("vxm.gradient.row.meshpreview"));
  column->addWidget(mesh_preview_);
  column->addWidget(makeMeshSection());
  // The ramp edits the stops itself, so the callback's task is just to ask for an apply, starting
  // from attempt 0.
  ramp_ = new VXMGradientRamp(vm_, [this] { model_->requestApply(0); }, this);
  ramp_->setObjectName(QStringLiteral("vxm.gradient.row.ramp"));
  column->addWidget(ramp_);
  column->addWidget(makeStopRows());
  column->addWidget(makePresetsStrip());

  column->addWidget(makeAngleRow());
  for (int i = 0; i < 3; ++i) column->addWidget(makePercentRow(i));
  column->addWidget(makeSpreadRow());
  // One frame for all the geometry rows' captions, as wide as the widest needs.
  {
    // Has to run after the angle, percent and spread rows are built, since only captions that
    // already exist are found.
    const QList<QLabel*> captions = findChildren<QLabel*>(QStringLiteral("vxm.gradient.caption"));
    paletteFitCaptions(std::vector<QLabel*>(captions.begin(), captions.end()), 46);
  }
  const struct {
    const char* kind;
    const char* text;
  } notes[] = {
      {"radial", "Tip: drag the center/radius/focal handles on the canvas with the Gradient tool."},
      {"sweep", "Sweep is drawn by this program alone and has no SVG equivalent: other viewers fall back to a linear ramp with the same "
                "colors."},
      {"conical", "Conical saves as a radial with the same colors and focus \u2014 exact while Inner is 0, since SVG's "
                  "radial has no inner radius."},
  };
  // Each note carries its kind as a property and refresh shows the one that matches. Linear and
  // mesh have no entry, so no note appears for them.
  for (const auto& n : notes) {
    QLabel* note = gradientViewText(tr(n.text), 10, true, this);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("vxm.gradient.row.note.") + n.kind);
    note->setProperty("vxmKind", QString::fromLatin1(n.kind));
    notes_.push_back(note);
    column->addWidget(note);
  }
  auto* applyRow = new QWidget(this);
  applyRow->setObjectName(QStringLiteral("vxm.gradient.row.apply"));
  auto* applyLine = new QHBoxLayout(applyRow);
  applyLine->setContentsMargins(0, 0, 0, 0);
  applyLine->addStretch(1);
  apply_ = new QPushButton(tr("Apply"), applyRow);
  apply_->setObjectName(QStringLiteral("vxm.gradient.apply"));
  apply_->setToolTip(tr("Apply the gradient to the selection"));
  // Keeps Enter in a number field from pressing this button when the palette stands in a dialog,
  // where Qt would otherwise make it an automatic default.
  apply_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this, [this] { model_->applyNow(); });
  applyLine->addWidget(apply_);
  column->addWidget(applyRow);

  add_preset_ = new QAction(tr("Add a Preset"), this);
  add_preset_->setObjectName(QStringLiteral("vxm.gradient.addpreset"));
  connect(add_preset_, &QAction::triggered, this, [this] { model_->saveCurrentAsPreset(); });

  // Observing starts only now because a notice can refresh any part of the palette, and refresh
  // uses the widgets it looks up without checking for null.
  vm_observer_ = vm_.observe([this](VXMGradientVM::Field f) { refreshField(int(f)); });
  presets_observer_ = presets_.observe([this] { refreshPresets(); });
  // The idle palette has no panel model and so nothing to follow; it still shows the gradient and
  // the presets.
  if (info_)
    paletteFollowSelection(*info_, this, [this] { model_->autoLoad(info_->svg_panel()); });
  refreshPresets();
  refresh();
  // The selection as it stands: the view starts listening with it.
  model_->autoLoad(info_ ? info_->svg_panel() : nullptr);
}

// The observers go first, so that nothing changed while the preview is being ended can call back
// into widgets that are on their way out. The preview is ended here as well as in hideEvent, while
// the model and the gradient still exist.
VXMGradientPaletteView::~VXMGradientPaletteView() {
  vm_.unobserve(vm_observer_);
  presets_.unobserve(presets_observer_);
  model_->endPreviewOnDisappear();
  // The pieces that observe the gradient go while it is still held.
  delete ramp_;
  // Comes after the ramp, whose edit callback uses the model, and before the gradient, which the
  // model refers to.
  model_.reset();
}

QWidget* VXMGradientPaletteView::makeAngleRow() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("vxm.gradient.row.angle"));
  auto* h = paletteRow({0, 0, 0, 0}, 6, row);
  h->addWidget(gradientViewCaption(tr("Angle"), row));
  angle_slider_ = gradientViewSlider(row);
  angle_slider_->setObjectName(QStringLiteral("vxm.gradient.angle.slider"));
  // Whole degrees would be too coarse for a slider that works in integers, so its positions are
  // hundredths: the range is 0 to 36000, and position 4550 means 45.5 degrees.
  angle_slider_->setRange(0, int(360 * kGradientViewSliderScale));
  // Pressed and released bracket a drag, which the model needs in order to preview during it and
  // commit at its end. Both must be reported, or the model would go on believing that a drag is
  // active.
  connect(angle_slider_, &QSlider::sliderPressed, this, [this] { model_->sliderEditingChanged(true); });
  connect(angle_slider_, &QSlider::sliderReleased, this, [this] { model_->sliderEditingChanged(false); });
  connect(angle_slider_, &QSlider::valueChanged, this, [this](int v) {
    // When refreshGeometry moves the slider this handler still runs. Without the check it would
    // store the rounded position over the exact angle: 33.333 is shown at 3333 and would come back
    // as 33.33.
    if (!showing_) vm_.setAngle(v / kGradientViewSliderScale);
  });
  h->addWidget(angle_slider_);
  // The field edits angle_value_, not the gradient, and accepts angles far outside one turn. They
  // pass through normalizedGradientAngle on commit, before they are stored.
  angle_field_ = new VXMLocaleNumberField(&angle_value_, -1e9, 1e9, 0, row);
  angle_field_->setObjectName(QStringLiteral("vxm.gradient.angle.field"));
  angle_field_->setFixedWidth(38);
  angle_field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  angle_field_->onCommit = [this] { vm_.setAngle(normalizedGradientAngle(angle_value_)); };
  h->addWidget(angle_field_);
  h->addWidget(gradientViewText(QStringLiteral("\u00b0"), 11, true, row));
  return row;
}

// Must be called for 0, 1 and 2 in that order, because the slider and the field are appended to
// their lists while percent_values_ is addressed by index.
QWidget* VXMGradientPaletteView::makePercentRow(int index) {
  const GradientViewPercentRow& spec = kGradientViewPercentRows[index];
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("vxm.gradient.row.") + spec.name);
  auto* h = paletteRow({0, 0, 0, 0}, 6, row);
  h->addWidget(gradientViewCaption(tr(spec.label), row));
  QSlider* slider = gradientViewSlider(row);
  slider->setObjectName(QStringLiteral("vxm.gradient.%1.slider").arg(spec.name));
  slider->setRange(int(spec.lo * kGradientViewSliderScale), int(spec.hi * kGradientViewSliderScale));
  slider->setToolTip(tr(spec.help));
  // Slider and field both store through here, so the same limits hold for both. For Outer, a value
  // of 0 becomes 1 and 250 becomes 200.
  auto store = [this, index](double v) {
    const GradientViewPercentRow& s = kGradientViewPercentRows[index];
    v = std::min(s.hi, std::max(s.lo, v));
    if (index == 0) vm_.setConicalInner(v);
    if (index == 1) vm_.setConicalOuter(v);
    if (index == 2) vm_.setConicalFocus(v);
  };
  connect(slider, &QSlider::sliderPressed, this, [this] { model_->sliderEditingChanged(true); });
  connect(slider, &QSlider::sliderReleased, this, [this] { model_->sliderEditingChanged(false); });
  connect(slider, &QSlider::valueChanged, this, [this, store](int v) {
    if (!showing_) store(v / kGradientViewSliderScale);
  });
  h->addWidget(slider);
  auto* field = new VXMLocaleNumberField(&percent_values_[index], spec.lo, spec.hi, 0, row);
  field->setObjectName(QStringLiteral("vxm.gradient.%1.field").arg(spec.name));
  field->setFixedWidth(38);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field->onCommit = [this, index, store] { store(percent_values_[index]); };
  h->addWidget(field);
  h->addWidget(gradientViewText(QStringLiteral("%"), 11, true, row));
  percent_sliders_.push_back(slider);
  percent_fields_.push_back(field);
  return row;
}

// Buttons standing for the values "pad", "reflect" and "repeat". The value travels as a property,
// from which refresh decides which button is checked, so the translated label plays no part in it.
QWidget* VXMGradientPaletteView::makeSpreadRow() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("vxm.gradient.row.spread"));
  auto* h = paletteRow({0, 0, 0, 0}, 6, row);
  h->addWidget(gradientViewCaption(tr("Spread"), row));
  auto* segments = new QWidget(row);
  auto* line = paletteRow({0, 0, 0, 0}, 0, segments);
  auto* group = new QButtonGroup(segments);
  group->setExclusive(false);
  const struct {
    const char* label;
    const char* value;
    const char* tip;
  } options[] = {{"Pad", "pad", "Past its ends the gradient keeps its end colours"},
                 {"Reflect", "reflect", "Past its ends the gradient repeats, mirrored each time"},
                 {"Repeat", "repeat", "Past its ends the gradient repeats from its start"}};
  for (const auto& o : options) {
    auto* b = new QToolButton(segments);
    b->setText(tr(o.label));
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setObjectName(QStringLiteral("vxm.gradient.spread.") + o.value);
    b->setToolTip(tr(o.tip));
    b->setProperty("vxmSpread", QString::fromLatin1(o.value));
    // A copy for the handler, which outlives the options array of this function.
    const std::string value = o.value;
    connect(b, &QToolButton::clicked, this, [this, value] {
      vm_.setSpreadMethod(value);
      // A click flips the checkable button by itself. Refreshing from the gradient puts it right
      // even when the value did not change: a second click on Pad would otherwise leave no button
      // checked.
      refresh();
    });
    line->addWidget(b);
    spread_segments_.push_back(b);
  }
  h->addWidget(segments, 1);
  return row;
}

QWidget* VXMGradientPaletteView::makeStopRows() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("vxm.gradient.row.stops"));
  auto* column = paletteColumn({0, 0, 0, 0}, 8, box);

  // Only this row depends on a selected stop and is hidden without one; the commands below it
  // stay, so a stop can still be added or selected.
  stop_row_ = new QWidget(box);
  stop_row_->setObjectName(QStringLiteral("vxm.gradient.row.selectedstop"));
  auto* h = paletteRow({0, 0, 0, 0}, 10, stop_row_);
  // Puts a control above its small caption. Adding the control to this layout moves it to the new
  // cell widget, which then owns it.
  auto captioned = [this](QWidget* control, const QString& caption) {
    auto* c = new QWidget(stop_row_);
    auto* v = paletteColumn({0, 0, 0, 0}, 3, c);
    v->addWidget(control, 0, Qt::AlignHCenter);
    v->addWidget(gradientViewText(caption, 10, true, c), 0, Qt::AlignHCenter);
    return c;
  };
  auto* swatch = new GradientViewSwatch(QSize(34, 20), stop_row_);
  swatch->setObjectName(QStringLiteral("vxm.gradient.stop.color"));
  swatch->setAccessibleName(tr("Color"));
  swatch->setToolTip(tr("The selected stop's colour: click to choose another"));
  connect(swatch, &QAbstractButton::clicked, this, [this] { model_->pickStopColor(); });
  stop_colour_ = swatch;
  h->addWidget(captioned(swatch, tr("Color")));
  // The fields work in percent and hand it to the model unconverted. The gradient itself keeps
  // offsets and opacities as fractions, which refreshStops multiplies by 100.
  auto offset = [this](double percent) { model_->setSelectedStopOffset(percent); };
  auto opacity = [this](double percent) { model_->setSelectedStopOpacity(percent); };
  stop_position_ = new VXMPickerNumField(0, 0, 100, nullptr, offset, offset, stop_row_);
  stop_position_->setObjectName(QStringLiteral("vxm.gradient.stop.position"));
  h->addWidget(captioned(stop_position_, tr("Pos %")));
  stop_opacity_ = new VXMPickerNumField(100, 0, 100, nullptr, opacity, opacity, stop_row_);
  stop_opacity_->setObjectName(QStringLiteral("vxm.gradient.stop.opacity"));
  h->addWidget(captioned(stop_opacity_, tr("Alpha %")));
  h->addStretch(1);
  column->addWidget(stop_row_);

  auto* commands = new QWidget(box);
  commands->setObjectName(QStringLiteral("vxm.gradient.row.commands"));
  auto* c = paletteRow({0, 0, 0, 0}, 6, commands);
  QToolButton* previous = gradientViewCommand("chevron.left", 10, tr("Select the previous stop"), tr("Previous stop"), commands);
  previous->setObjectName(QStringLiteral("vxm.gradient.stop.previous"));
  connect(previous, &QToolButton::clicked, this, [this] { model_->selectAdjacentStop(-1); });
  stop_caption_ = gradientViewText(QString(), 10, true, commands);
  stop_caption_->setObjectName(QStringLiteral("vxm.gradient.stop.caption"));
  QToolButton* next = gradientViewCommand("chevron.right", 10, tr("Select the next stop"), tr("Next stop"), commands);
  next->setObjectName(QStringLiteral("vxm.gradient.stop.next"));
  connect(next, &QToolButton::clicked, this, [this] { model_->selectAdjacentStop(+1); });
  QToolButton* add = gradientViewCommand("plus", 10, tr("Add a stop halfway to the next one (or double-click the bar)"),
                                         tr("Add stop"), commands);
  add->setObjectName(QStringLiteral("vxm.gradient.stop.add"));
  connect(add, &QToolButton::clicked, this, [this] { model_->addStopHalfway(); });
  // Has no help text yet, because refreshStops sets it according to whether the stop may be
  // deleted.
  QToolButton* remove = gradientViewCommand("trash", 11, QString(), tr("Delete stop"), commands);
  remove->setObjectName(QStringLiteral("vxm.gradient.stop.delete"));
  connect(remove, &QToolButton::clicked, this, [this] { model_->deleteSelectedStop(); });
  c->addWidget(previous);
  c->addWidget(stop_caption_);
  c->addWidget(next);
  c->addStretch(1);
  c->addWidget(add);
  c->addWidget(remove);
  // refreshStops addresses these by position and stopCommand by a list of names in the same order,
  // so a new command has to be added in all three places.
  stop_commands_ = {previous, next, add, remove};
  column->addWidget(commands);
  return box;
}

QWidget* VXMGradientPaletteView::makePresetsStrip() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("vxm.gradient.row.presets"));
  auto* column = paletteColumn({0, 0, 0, 0}, 4, box);
  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  header->addWidget(gradientViewText(tr("Presets"), 11, false, box, true));
  header->addStretch(1);
  QToolButton* plus = gradientViewCommand("plus", 10, tr("Save the current gradient as a preset"), tr("Add a Preset"), box);
  plus->setObjectName(QStringLiteral("vxm.gradient.preset.add"));
  connect(plus, &QToolButton::clicked, this, [this] { model_->saveCurrentAsPreset(); });
  save_preset_ = plus;
  header->addWidget(plus);
  column->addLayout(header);
  // The grid starts empty and refreshPresets fills it. Either the grid or the text below it is
  // shown, depending on whether there are presets.
  presets_grid_ = new QWidget(box);
  auto* grid = new QGridLayout(presets_grid_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(presets_grid_);
  no_presets_ = gradientViewText(tr("No presets \u2014 click + to save the current gradient."), 10, true, box);
  no_presets_->setWordWrap(true);
  column->addWidget(no_presets_);
  return box;
}

QWidget* VXMGradientPaletteView::makeMeshSection() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("vxm.gradient.row.mesh"));
  auto* column = paletteColumn({0, 0, 0, 0}, 6, box);
  auto* steppers = new QHBoxLayout();
  steppers->setSpacing(10);
  // Builds one counter, for the columns or the rows. It captures by reference because it is used
  // only within this function, whereas the step handler inside takes copies since it runs long
  // afterwards.
  auto stepper = [&](bool columns) {
    auto* cell = new QHBoxLayout();
    cell->setSpacing(4);
    QLabel* label = gradientViewText(QString(), 11, false, box);
    int* value = columns ? &mesh_cols_value_ : &mesh_rows_value_;
    // The stepper changes the int member it is given, limited to 1 to 12. The gradient learns of
    // it only in the step handler, and refreshMesh copies the gradient's counts back into the
    // members.
    auto* s = new VXMStepper(value, 1, 12, box);
    s->setObjectName(columns ? QStringLiteral("vxm.gradient.mesh.cols") : QStringLiteral("vxm.gradient.mesh.rows"));
    s->onStep = [this, columns] {
      if (columns)
        vm_.setMeshCols(mesh_cols_value_);
      else
        vm_.setMeshRows(mesh_rows_value_);
      // Called after the count is stored, so the model finds the new number in the gradient.
      model_->meshCountChanged();
    };
    cell->addWidget(label);
    cell->addWidget(s);
    steppers->addLayout(cell);
    (columns ? mesh_cols_ : mesh_rows_) = s;
    (columns ? mesh_cols_label_ : mesh_rows_label_) = label;
  };
  stepper(false);
  stepper(true);
  steppers->addStretch(1);
  column->addLayout(steppers);
  auto* scroll = new QScrollArea(box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the corner grid fill the area while it fits, so it can be centred, and scroll sideways
  // once it is wider.
  scroll->setWidgetResizable(true);
  corner_grid_ = new QWidget(scroll);
  auto* grid = new QGridLayout(corner_grid_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  grid->setAlignment(Qt::AlignCenter);
  scroll->setWidget(corner_grid_);
  column->addWidget(scroll);
  return box;
}

// ---- showing the model ------------------------------------------------------------------------------------------

QAbstractButton* VXMGradientPaletteView::spreadSegment(const char* value) const {
  // Gives null when no segment carries the value, so callers have to check.
  for (QAbstractButton* b : spread_segments_)
    if (b->property("vxmSpread").toString() == QLatin1String(value)) return b;
  return nullptr;
}

// Gives null for an unknown name. The names here must keep the order in which makeStopRows fills
// stop_commands_.
QAbstractButton* VXMGradientPaletteView::stopCommand(const char* name) const {
  const char* names[] = {"previous", "next", "add", "delete"};
  for (size_t i = 0; i < 4; ++i)
    if (std::string(name) == names[i]) return stop_commands_[i];
  return nullptr;
}

bool VXMGradientPaletteView::rowShown(const char* name) const {
  const QWidget* row = findChild<QWidget*>(QStringLiteral("vxm.gradient.row.") + name);
  // Asks for the row's own hidden flag, not isVisible, so the answer is also right while the
  // palette itself is not on screen. An unknown row counts as not shown.
  return row && !row->isHidden();
}

// Redraws just the part a field affects. This keeps a slider drag cheap, as each step arrives here
// as a geometry change. Fields not named, such as the kind, may change which rows are shown and
// therefore take the full refresh.
void VXMGradientPaletteView::refreshField(int field) {
  switch (VXMGradientVM::Field(field)) {
    case VXMGradientVM::Field::angle:
    case VXMGradientVM::Field::conicalInner:
    case VXMGradientVM::Field::conicalOuter:
    case VXMGradientVM::Field::conicalFocus:
      // The partial refreshes do not set the flag themselves, so it is raised around them here;
      // refresh raises its own.
      showing_ = true;
      refreshGeometry();
      showing_ = false;
      return;
    case VXMGradientVM::Field::stops:
    case VXMGradientVM::Field::selected:
      showing_ = true;
      refreshStops();
      showing_ = false;
      return;
    default:
      return refresh();
  }
}

// Brings every part into line with the gradient, beginning with which rows suit the kind. A
// radial, for instance, shows the ramp, the stops, the presets and Spread but no Angle, while a
// mesh shows only its preview and mesh section besides the target, the kinds and Apply. Rows are
// found by object name and used unchecked, so renaming one breaks this.
void VXMGradientPaletteView::refresh() {
  showing_ = true;
  const std::string& kind = vm_.kind();
  const bool mesh = kind == "mesh";
  const bool angled = kind == "linear" || kind == "sweep" || kind == "conical";
  const bool conical = kind == "conical";
  kinds_->refresh();
  mesh_preview_->setVisible(mesh);
  findChild<QWidget*>(QStringLiteral("vxm.gradient.row.mesh"))->setVisible(mesh);
  ramp_->setVisible(!mesh);
  findChild<QWidget*>(QStringLiteral("vxm.gradient.row.stops"))->setVisible(!mesh);
  findChild<QWidget*>(QStringLiteral("vxm.gradient.row.presets"))->setVisible(!mesh);
  findChild<QWidget*>(QStringLiteral("vxm.gradient.row.angle"))->setVisible(angled);
  for (const char* row : {"inner", "outer", "focus"})
    findChild<QWidget*>(QStringLiteral("vxm.gradient.row.") + row)->setVisible(conical);
  findChild<QWidget*>(QStringLiteral("vxm.gradient.row.spread"))->setVisible(!mesh);
  for (QLabel* note : notes_) note->setVisible(note->property("vxmKind").toString().toStdString() == kind);
  // The same slider means something different for each kind, so its help text follows the kind.
  angle_slider_->setToolTip(kind == "sweep" ? tr("Sweep start angle: 0\u00b0 = right, 90\u00b0 = up (the ramp turns from there)")
                            : conical ? tr("Direction the Focus pushes the inner circle: 0\u00b0 = right, 90\u00b0 = up")
                                      : tr("Gradient angle: 0\u00b0 = left\u2192right, 90\u00b0 = bottom\u2192top"));
  refreshGeometry();
  for (QAbstractButton* b : spread_segments_)
    b->setChecked(b->property("vxmSpread").toString().toStdString() == vm_.spreadMethod());
  // The menu action is not inside the presets strip hidden above, so it has to be disabled
  // separately for a mesh.
  add_preset_->setEnabled(!mesh);
  refreshStops();
  refreshMesh();
  showing_ = false;
}

void VXMGradientPaletteView::refreshGeometry() {
  // In a conical gradient the angle only gives the direction in which the inner circle is pushed.
  // With a focus of 0 there is no push, and turning the slider would change nothing.
  angle_slider_->setEnabled(!(vm_.kind() == "conical" && vm_.conicalFocus() == 0));
  // A slider held by the user is left alone, or the value coming back from its own change could
  // pull it from under the pointer. Otherwise the angle is rounded to the nearest hundredth, so
  // 12.346 goes to position 1235.
  if (!angle_slider_->isSliderDown()) angle_slider_->setValue(int(std::lround(vm_.angle() * kGradientViewSliderScale)));
  // Negative zero compares equal to 0 and is replaced by plain 0, so the field cannot show it with
  // a minus sign.
  angle_value_ = vm_.angle() == 0 ? 0 : vm_.angle();
  // A field with the focus is not told of the new value, so that text being typed is not replaced.
  if (!angle_field_->hasFocus()) angle_field_->valueChanged();
  const double percents[3] = {vm_.conicalInner(), vm_.conicalOuter(), vm_.conicalFocus()};
  for (int i = 0; i < 3; ++i) {
    if (!percent_sliders_[size_t(i)]->isSliderDown())
      percent_sliders_[size_t(i)]->setValue(int(std::lround(percents[i] * kGradientViewSliderScale)));
    percent_values_[i] = percents[i];
    if (!percent_fields_[size_t(i)]->hasFocus()) percent_fields_[size_t(i)]->valueChanged();
  }
}

// Also runs when nothing is selected: the stop's own row is then hidden and its fields keep their
// old values, but the caption and the commands are still updated.
void VXMGradientPaletteView::refreshStops() {
  const std::optional<size_t> i = vm_.selectedIndex();
  stop_row_->setVisible(i.has_value());
  if (i) {
    const VXMGradientStop& s = vm_.stops()[*i];
    static_cast<GradientViewSwatch*>(stop_colour_)->setColour(s.color);
    // Offsets and opacities are fractions, so a stop at 0.25 reads 25 in the field.
    stop_position_->setValue(s.offset * 100);
    stop_opacity_->setValue(s.opacity * 100);
  }
  stop_caption_->setText(QString::fromStdString(model_->stopCaption()));
  stop_commands_[0]->setEnabled(model_->canSelectPrevious());
  stop_commands_[1]->setEnabled(model_->canSelectNext());
  // Asked once and used for both the button and its help text, so a disabled button explains why
  // it does not act.
  const bool deletable = model_->canDeleteStop();
  stop_commands_[3]->setEnabled(deletable);
  stop_commands_[3]->setToolTip(deletable ? tr("Delete the selected stop")
                                          : tr("Delete stop \u2014 a gradient keeps at least 2 stops, add one first"));
}

// Rebuilds all chips from the store instead of comparing old with new. The old ones are deleted
// later, not at once, since the removal may have been asked for from a chip's own menu, whose
// handler is still running inside that chip.
void VXMGradientPaletteView::refreshPresets() {
  for (QAbstractButton* b : preset_chips_) b->deleteLater();
  preset_chips_.clear();
  auto* grid = static_cast<QGridLayout*>(presets_grid_->layout());
  const std::vector<VXMGradientPreset>& presets = presets_.presets();
  // Columns exactly 34 points wide, 6 apart, in the rows' 228 points.
  const int columns = (228 + 6) / (34 + 6);
  for (size_t i = 0; i < presets.size(); ++i) {
    // Copied into the click handler, so a chip keeps its own preset and does not depend on the
    // store's list staying as it is.
    const VXMGradientPreset preset = presets[i];
    auto* chip = new GradientViewPresetButton(preset, [this, id = preset.id] { presets_.remove(id); }, presets_grid_);
    chip->setObjectName(QString::fromStdString("vxm.gradient.preset." + preset.id));
    connect(chip, &QAbstractButton::clicked, this, [this, preset] { model_->applyPreset(preset); });
    // Filled row by row: with 5 columns, the chip at index 7 lands in row 1, column 2.
    grid->addWidget(chip, int(i) / columns, int(i) % columns);
    preset_chips_.push_back(chip);
  }
  presets_grid_->setVisible(!presets.empty());
  no_presets_->setVisible(presets.empty());
}

void VXMGradientPaletteView::refreshMesh() {
  // Writes the counts back to the members the steppers edit, so that the next step starts from the
  // gradient's number, also after a mesh was loaded from the selection.
  mesh_rows_value_ = vm_.meshRows();
  mesh_cols_value_ = vm_.meshCols();
  mesh_rows_label_->setText(tr("Rows %1").arg(qlonglong(vm_.meshRows())));
  mesh_cols_label_->setText(tr("Cols %1").arg(qlonglong(vm_.meshCols())));
  mesh_preview_->update();
  const auto& colours = vm_.meshColors();
  // The swatches follow the colour table's own size, not the Rows and Cols counts, so the code
  // does not rely on the two agreeing. An empty table gives no swatches.
  const size_t rows = colours.size(), cols = rows ? colours[0].size() : 0;
  // The grid is rebuilt only when its size changed; its swatches follow the colours.
  if (corners_.size() != rows * cols) {
    for (QAbstractButton* b : corners_) b->deleteLater();
    corners_.clear();
    auto* grid = static_cast<QGridLayout*>(corner_grid_->layout());
    for (size_t r = 0; r < rows; ++r)
      for (size_t c = 0; c < cols; ++c) {
        auto* corner = new GradientViewSwatch(QSize(26, 22), corner_grid_);
        corner->setObjectName(QStringLiteral("vxm.gradient.mesh.corner.%1.%2").arg(r).arg(c));
        connect(corner, &QAbstractButton::clicked, this, [this, r, c] { model_->pickMeshCornerColor(r, c); });
        grid->addWidget(corner, int(r), int(c));
        corners_.push_back(corner);
      }
  }
  // A row shorter than the first has no colour for its last corners; they show black instead of
  // reading past its end.
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c)
      static_cast<GradientViewSwatch*>(corners_[r * cols + c])
          ->setColour(c < colours[r].size() ? colours[r][c] : std::string("#000000"));
}

// Each time it appears the palette makes sure a stop is selected, so the stop row has something to
// show, and hands its own menu item to the surrounding chrome if it stands in one.
void VXMGradientPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->selectFirstStopIfNone();
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this)) chrome->setOptionsItems({add_preset_});
}

// A hidden palette gets no slider release, so a preview still running is ended here.
void VXMGradientPaletteView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->endPreviewOnDisappear();
}

// ---- the palette's body -------------------------------------------------------------------------------------------

void registerGradientPalette() {
  // The factory runs once for each body made, and each body gets its own gradient. The inner
  // function holds it and passes it to every view it builds, so a view made for another document
  // goes on with the same gradient. Without a document the view gets no panel model and stays
  // idle.
  PaletteWindowManager::registerBody("Gradient", [](PaletteWindowManager& manager) -> QWidget* {
    // The gradient being edited lives as long as the body.
    auto vm = std::make_shared<VXMGradientVM>();
    return new VXMDocumentPaletteRoot(
        manager, QStringLiteral("vxm.gradient.root"),
        [vm](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& info) -> QWidget* {
          return new VXMGradientPaletteView(vm, doc, doc ? &info : nullptr, VXMGradientPresetStore::shared());
        });
  });
}

}  // namespace vxm::palettes
