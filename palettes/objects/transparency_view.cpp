/*
 * Builds the Transparency palette's widgets and keeps them in step with the model. User edits go
 * from a widget signal or number box callback into the model, after which showState redraws the
 * widgets from it; a moving slider refreshes just the number box. Selection updates take the other
 * direction: sync copies the panel record into the model, then calls showState. The widgets hold
 * no state of their own beyond what showState writes, so a new control needs both a handler and a
 * line there.
 */
#include "palettes/objects/transparency_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/fields/number_box.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

QLabel* transparencyViewLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Short labels share the 50 pixel minimum, which lines up the controls beside them. A text 60
  // pixels wide gets 66 instead of being cut off.
  label->setFixedWidth(std::max(50, label->fontMetrics().horizontalAdvance(text) + 6));
  return label;
}

}  // namespace

VXMTransparencyView::VXMTransparencyView(SVGInfoPanelVM& vm, QWidget* parent) : QWidget(parent), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.transparency"));
  // vm_ is a QPointer and turns null when the view model is destroyed; requests then find no
  // delegate and are dropped. The model must exist before the number box, whose callbacks use it.
  model_ = std::make_unique<VXMTransparencyPaletteModel>([this] { return vm_ ? vm_->panelDelegate() : nullptr; });
  QFont f = font();
  f.setPointSizeF(11);
  setFont(f);
  setMinimumWidth(240);
  auto* column = paletteColumn({12, 12, 12, 12}, 10, this);

  auto* blendRow = new QHBoxLayout;
  blendRow->setSpacing(8);
  blendRow->addWidget(transparencyViewLabel(tr("Blend"), this));
  blend_ = new QComboBox(this);
  blend_->setObjectName(QStringLiteral("vxm.transparency.blend"));
  blend_->setToolTip(tr("Blend Mode \u2014 CSS mix-blend-mode, applied to every selected object."));
  blend_->setAccessibleName(tr("Blend Mode"));
  blendRow->addWidget(blend_, 1);
  column->addLayout(blendRow);

  auto* opacityRow = new QHBoxLayout;
  opacityRow->setSpacing(8);
  opacityRow->addWidget(transparencyViewLabel(tr("Opacity"), this));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("vxm.transparency.slider"));
  // Tenths of a percent, as QSlider holds integers: 55.5 % is position 555.
  slider_->setRange(0, 1000);
  // A zero page step and no focus keep page steps and arrow keys from moving the slider outside a
  // drag.
  slider_->setPageStep(0);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setAccessibleName(tr("Opacity"));
  opacityRow->addWidget(slider_, 1);
  vxm::fields::NumberBoxConfig config;
  config.unit = "";
  config.min_value = 0;
  config.max_value = 100;
  config.fractional = true;
  config.mixed_text = "\u2014";
  // The callbacks read the value, write it, and commit it. The commit also calls showState so that
  // the slider follows the typed number.
  box_ = new vxm::fields::VXMNumberBox(
      config,
      {[this] { return model_->opacity(); }, [this](double v) { model_->setOpacity(v); },
       [this](double v) {
         model_->commitTypedOpacity(v);
         showState();
       },
       {}},
      false, nullptr, this);
  box_->setObjectName(QStringLiteral("vxm.transparency.opacity"));
  opacityRow->addWidget(box_);
  auto* percent = new QLabel(QStringLiteral("%"), this);
  percent->setForegroundRole(QPalette::PlaceholderText);
  opacityRow->addWidget(percent);
  column->addLayout(opacityRow);

  knockout_ = new QCheckBox(tr("Knockout Group"), this);
  knockout_->setObjectName(QStringLiteral("vxm.transparency.knockout"));
  column->addWidget(knockout_);
  column->addStretch(1);

  // activated fires for the user's choices, not for the index changes showState makes.
  connect(blend_, &QComboBox::activated, this, [this](int index) {
    model_->chooseBlend(blend_->itemData(index).toString().toStdString());
    showState();
  });
  connect(slider_, &QSlider::sliderPressed, this, [this] { model_->beginDrag(); });
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    // Changes outside a drag are not edits. During one, position 555 becomes 55.5.
    if (!model_->dragging()) return;
    model_->setOpacity(v / 10.0);
    box_->refreshFromModel();
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    model_->endDrag();
    showState();
  });
  connect(knockout_, &QCheckBox::toggled, this, [this](bool on) {
    model_->setKnockout(on);
    showState();
  });
  // Comes after the widgets are built, because sync reaches showState, which dereferences them
  // all.
  paletteFollowSelection(vm, this, [this] { sync(); });
  sync();
}

void VXMTransparencyView::sync() {
  model_->syncFromPanel(vm_ ? vm_->svg_panel().get() : nullptr);
  showState();
}

void VXMTransparencyView::showState() {
  {
    const QSignalBlocker block(blend_);
    // Rebuilt each time because the leading entries depend on the selection; index 0 is the
    // fallback when no item matches the mode.
    blend_->clear();
    int current = 0;
    const std::vector<VXMBlendChoice> items = model_->blendMenu();
    for (size_t i = 0; i < items.size(); ++i) {
      blend_->addItem(QString::fromStdString(items[i].label), QString::fromStdString(items[i].value));
      if (items[i].value == model_->blendMode()) current = int(i);
    }
    blend_->setCurrentIndex(current);
  }
  // During a drag the slider is the source of the value, so it is not written back. Otherwise
  // 33.33 is shown at position 333 while the model keeps 33.33.
  if (!model_->dragging()) {
    const QSignalBlocker block(slider_);
    slider_->setValue(int(std::lround(model_->opacity() * 10)));
  }
  box_->setMixed(model_->opacityMixed());
  box_->refreshFromModel();
  box_->setToolTip(QString::fromStdString(model_->opacityHelp()));
  {
    // setChecked emits toggled on a change; unblocked, a copied state would re-enter the handler
    // and call setKnockout as if the user had clicked.
    const QSignalBlocker block(knockout_);
    knockout_->setChecked(model_->knockout());
  }
  knockout_->setEnabled(model_->knockoutApplies());
  knockout_->setToolTip(QString::fromStdString(model_->knockoutHelp()));
}

}  // namespace vxm::palettes
