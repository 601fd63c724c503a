/*
 * Builds the Stroke palette's rows and keeps them in step with VXMStrokePaletteModel. Control
 * flows one way: a widget's callback changes the model, then showState copies the model back into
 * the widgets, so the widgets hold no stroke state that the model lacks, apart from text being
 * typed. Selection changes enter through sync, which refreshes the model first and ends in the
 * same showState. The model has to exist before a callback can run, and the widgets have to exist
 * before the first showState.
 */
#include "palettes/objects/stroke_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings/pref_ui_obj.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/objects/stroke_controls.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

QLabel* strokeViewLabel(const QString& text, double size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  paletteFontPoints(label, size);
  return label;
}

// Drawn at 0.4 and not taking input while the setting does not apply.
void strokeViewApplies(QWidget* w, bool applies) {
  // Disabling a widget also disables its children, so passing a container shuts off the whole
  // group. The opacity effect is made on the first call and reused afterwards; the widget owns it,
  // and setting a new one each time would delete the old.
  w->setEnabled(applies);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(applies ? 1.0 : 0.4);
}

// Adds the option's index to the first icon of its group, so each option table must list its
// values in the order of the enum. For example "cap" with index 1 gives capButt + 1, which is
// capRound. Any name other than "cap" or "join" is taken as alignment.
VXMStrokeIcon strokeViewIcon(const std::string& table, size_t index) {
  if (table == "cap") return VXMStrokeIcon(int(VXMStrokeIcon::capButt) + int(index));
  if (table == "join") return VXMStrokeIcon(int(VXMStrokeIcon::joinMiter) + int(index));
  return VXMStrokeIcon(int(VXMStrokeIcon::alignCenter) + int(index));
}

// Read from the settings at each call rather than kept, so the next showState picks up a changed
// unit.
std::string strokeViewUnits() { return vxm::KDPrefUIObj::shared().settings().units; }

}  // namespace

// Makes a number field bound to one member of the model, given as a member pointer with its commit
// method. Setting the value changes just the local copy; committing goes through the model, which
// sends the request, and then refreshes the palette. The empty config is a placeholder that
// applyConfigs replaces before the constructor ends.
VXMStepperComboField* VXMStrokeSettingsView::modelField(double VXMStrokePaletteModel::*value,
                                                        void (VXMStrokePaletteModel::*commit)(double), int width,
                                                        QWidget* parent) {
  return new VXMStepperComboField({}, {[this, value] { return (*model_).*value; },
                                       [this, value](double v) { (*model_).*value = v; },
                                       [this, commit](double v) {
                                         ((*model_).*commit)(v);
                                         showState();
                                       }},
                                  width, nullptr, parent);
}

VXMStrokeSettingsView::VXMStrokeSettingsView(SVGInfoPanelVM& vm, QWidget* parent) : QWidget(parent), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.stroke"));
  // Created ahead of the fields because their bindings dereference model_. Both port functions
  // look up their source when called, so a later delegate or a changed default width is seen
  // without rebuilding the model.
  model_ = std::make_unique<VXMStrokePaletteModel>(VXMStrokePaletteModel::Port{
      [this] { return vm_ ? vm_->panelDelegate() : nullptr; },
      []() -> std::optional<double> { return vxm::KDPrefUIObj::shared().settings().stroke_width_shape; }});
  QFont f = font();
  f.setPointSizeF(12);
  setFont(f);
  setMinimumWidth(240);
  auto* column = paletteColumn({10, 10, 10, 10}, 8, this);

  // Builds one group of icon buttons and appends them to out in option order, which showState
  // relies on when it pairs button i with option i. The click action copies table and value, since
  // it runs long after this lambda's arguments are gone.
  auto toggles = [this](const std::string& table, const std::vector<VXMStrokeOption>& options,
                        std::vector<VXMStrokeIconToggle*>& out, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = paletteRow({0, 0, 0, 0}, 2, box);
    for (size_t i = 0; i < options.size(); ++i) {
      const std::string value = options[i].value;
      auto* t = new VXMStrokeIconToggle(strokeViewIcon(table, i), QString::fromStdString(options[i].help),
                                        [this, table, value] {
                                          // The table name matches one of these tests, so a click
                                          // makes one choice and one request at most.
                                          if (table == "cap") model_->chooseCap(value);
                                          if (table == "join") model_->chooseJoin(value);
                                          if (table == "align") model_->chooseAlign(value);
                                          // There is no button group to keep the choice exclusive;
                                          // showState does it by comparing each button's value
                                          // with the model.
                                          showState();
                                        },
                                        box);
      // Gives names such as vxm.stroke.cap.round, built from the stored value and not from the
      // translated or displayed text.
      t->setObjectName(QString::fromStdString("vxm.stroke." + table + "." + value));
      row->addWidget(t);
      out.push_back(t);
    }
    return box;
  };
  // A row's far end: its caption, then the toggles.
  auto endWithToggles = [&](QHBoxLayout* row, const QString& caption, const std::string& table,
                            const std::vector<VXMStrokeOption>& options, std::vector<VXMStrokeIconToggle*>& out) {
    row->addStretch(1);
    row->addSpacing(4);
    row->addWidget(strokeViewLabel(caption, 10, this));
    row->addWidget(toggles(table, options, out, this));
  };

  // 1. Weight and cap.
  auto* weightRow = new QHBoxLayout;
  weightRow->setSpacing(4);
  weightRow->addWidget(strokeViewLabel(tr("Weight:"), 10, this));
  weight_ = modelField(&VXMStrokePaletteModel::weight, &VXMStrokePaletteModel::commitWeight, 42, this);
  weight_->setObjectName(QStringLiteral("vxm.stroke.weight"));
  weightRow->addWidget(weight_);
  endWithToggles(weightRow, tr("Cap:"), "cap", VXMStrokePaletteModel::capOptions(), caps_);
  column->addLayout(weightRow);

  // 2. Miter limit and join.
  auto* miterRow = new QHBoxLayout;
  miterRow->setSpacing(4);
  miter_label_ = strokeViewLabel(tr("Miter Limit:"), 10, this);
  miterRow->addWidget(miter_label_);
  // Holds the field and its "x" together so that one call can dim and disable both when the join
  // is neither miter nor mixed. The caption stays outside and is recoloured instead.
  miter_box_ = new QWidget(this);
  auto* miterInner = paletteRow({0, 0, 0, 0}, 4, miter_box_);
  miter_ = modelField(&VXMStrokePaletteModel::miterLimit, &VXMStrokePaletteModel::commitMiterLimit, 34, miter_box_);
  miter_->setObjectName(QStringLiteral("vxm.stroke.miterlimit"));
  miterInner->addWidget(miter_);
  auto* times = strokeViewLabel(QStringLiteral("x"), 10, miter_box_);
  times->setForegroundRole(QPalette::PlaceholderText);
  miterInner->addWidget(times);
  miterRow->addWidget(miter_box_);
  endWithToggles(miterRow, tr("Join:"), "join", VXMStrokePaletteModel::joinOptions(), joins_);
  column->addLayout(miterRow);

  // 3. Alignment.
  align_row_ = new QWidget(this);
  auto* alignRow = paletteRow({0, 0, 0, 0}, 4, align_row_);
  align_label_ = strokeViewLabel(tr("Align:"), 10, align_row_);
  alignRow->addWidget(align_label_);
  // Kept as a separate container inside the row so that the buttons can be disabled for an open
  // path while the row itself stays enabled and carries the tooltip with the reason.
  align_toggles_ = toggles("align", VXMStrokePaletteModel::alignOptions(), aligns_, align_row_);
  alignRow->addWidget(align_toggles_);
  alignRow->addStretch(1);
  column->addWidget(align_row_);

  // 4. and 5. Dashes.
  auto* dashedRow = new QHBoxLayout;
  dashedRow->setSpacing(6);
  dashed_ = new QCheckBox(tr("Dashed Line"), this);
  dashed_->setObjectName(QStringLiteral("vxm.stroke.dashed"));
  QFont small = dashed_->font();
  small.setPointSizeF(10);
  dashed_->setFont(small);
  dashedRow->addWidget(dashed_);
  dashedRow->addWidget(paletteDivider(this), 1);
  column->addLayout(dashedRow);
  dash_row_ = new QWidget(this);
  auto* dashes = paletteRow({0, 0, 0, 0}, 4, dash_row_);
  for (size_t i = 0; i < dash_fields_.size(); ++i) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(1);
    // Typing just stores the cell's text in the model. The request waits for the commit below, so
    // typing 12 does not first send a pattern with 1.
    dash_fields_[i] = new VXMDashField([this, i](const std::string& t) { model_->setDashCell(i, t); },
                                       [this] {
                                         model_->commitDash();
                                         showState();
                                       },
                                       dash_row_);
    dash_fields_[i]->setObjectName(QStringLiteral("vxm.stroke.dash.%1").arg(i));
    cell->addWidget(dash_fields_[i], 0, Qt::AlignHCenter);
    // Cells alternate from index 0: 0 and 2 are dashes, 1 and 3 are gaps, matching the on and off
    // lengths of a dash pattern.
    auto* caption = strokeViewLabel(i % 2 == 0 ? tr("dash") : tr("gap"), 8, dash_row_);
    caption->setForegroundRole(QPalette::PlaceholderText);
    cell->addWidget(caption, 0, Qt::AlignHCenter);
    dashes->addLayout(cell);
  }
  dashes->addStretch(1);
  column->addWidget(dash_row_);

  // 6. and 7. Non-scaling stroke, divider.
  non_scaling_ = new QCheckBox(tr("Non-Scaling Stroke"), this);
  non_scaling_->setObjectName(QStringLiteral("vxm.stroke.nonscaling"));
  non_scaling_->setFont(small);
  non_scaling_->setToolTip(QString::fromStdString(VXMStrokePaletteModel::nonScalingHelp()));
  column->addWidget(non_scaling_);
  column->addSpacing(2);
  column->addWidget(paletteDivider(this));
  column->addSpacing(2);

  // 8. and 9. Markers.
  auto picker = [this, &column](const QString& title, const char* name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = strokeViewLabel(title, 12, this);
    // Keeps short captions in one column while leaving room for longer translations: a 40-pixel
    // title gets 56, a 70-pixel title gets 76.
    label->setFixedWidth(std::max(56, label->fontMetrics().horizontalAdvance(title) + 6));
    row->addWidget(label);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setAccessibleName(title);
    combo->setFixedWidth(130);
    // The label is what the user sees and the value travels as item data. Reading and selecting
    // both go by the data, so the labels can change without touching the model.
    for (const VXMStrokeOption& o : VXMStrokePaletteModel::markerOptions())
      combo->addItem(QString::fromStdString(o.help), QString::fromStdString(o.value));
    row->addWidget(combo);
    row->addStretch(1);
    column->addLayout(row);
    return combo;
  };
  start_ = picker(tr("Start"), "vxm.stroke.marker.start");
  end_ = picker(tr("End"), "vxm.stroke.marker.end");

  // 10. Marker scale.
  marker_row_ = new QWidget(this);
  auto* scaleRow = paletteRow({0, 0, 0, 0}, 6, marker_row_);
  auto* scaleLabel = strokeViewLabel(tr("Scale"), 12, marker_row_);
  scaleLabel->setFixedWidth(std::max(56, scaleLabel->fontMetrics().horizontalAdvance(scaleLabel->text()) + 6));
  scaleRow->addWidget(scaleLabel);
  marker_scale_ =
      modelField(&VXMStrokePaletteModel::markerScale, &VXMStrokePaletteModel::commitMarkerScale, 52, marker_row_);
  marker_scale_->setObjectName(QStringLiteral("vxm.stroke.markerscale"));
  scaleRow->addWidget(marker_scale_);
  auto* percent = strokeViewLabel(QStringLiteral("%"), 10, marker_row_);
  percent->setForegroundRole(QPalette::PlaceholderText);
  scaleRow->addWidget(percent);
  scaleRow->addStretch(1);
  column->addWidget(marker_row_);
  column->addStretch(1);

  // toggled also fires when code changes the box, which is why showState blocks signals around
  // setChecked.
  connect(dashed_, &QCheckBox::toggled, this, [this](bool on) {
    model_->setDashed(on);
    showState();
  });
  connect(non_scaling_, &QCheckBox::toggled, this, [this](bool on) {
    model_->setNonScaling(on);
    showState();
  });
  // activated fires for a choice by the user and not for setCurrentIndex, so showState can move
  // the picker without starting an edit.
  connect(start_, &QComboBox::activated, this, [this](int i) {
    model_->setMarkerStart(start_->itemData(i).toString().toStdString());
    showState();
  });
  connect(end_, &QComboBox::activated, this, [this](int i) {
    model_->setMarkerEnd(end_->itemData(i).toString().toStdString());
    showState();
  });
  // Connected after the widgets are built, because sync ends in showState, which touches nearly
  // all of them.
  paletteFollowSelection(vm, this, [this] { sync(); });
  // A new display unit: the weight's step, presets, snapping and unit.
  connect(&vxm::KDPrefUIObj::shared(), &vxm::KDPrefUIObj::settingsChanged, this, [this] { showState(); });
  // With nothing selected this shows the default weight; with a selection it does nothing and sync
  // fills in the values. The panel pointer is used during the call and not stored.
  model_->appear(vm.svg_panel().get());
  sync();
}

// Each showing reads the default weight again if nothing is selected, so a default changed while
// the palette was hidden appears now. With a selection the model is shown as it stands.
void VXMStrokeSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->appear(vm_ ? vm_->svg_panel().get() : nullptr);
  showState();
}

void VXMStrokeSettingsView::sync() {
  model_->syncFromPanel(vm_ ? vm_->svg_panel().get() : nullptr);
  showState();
}

// Rebuilds the three number fields' settings from the current unit and mixed flags. The unit sets
// the weight's step and presets, while its limits stay at 0 and 500 whatever the unit is.
void VXMStrokeSettingsView::applyConfigs() {
  const std::string units = strokeViewUnits();
  VXMStepperFieldConfig weight;
  weight.unit = "pt";
  weight.step = strokeWeightStep(units);
  weight.presets = strokeWeightPresets(units);
  weight.minValue = 0;
  weight.maxValue = 500;
  weight.isLength = weight.isFineLength = true;
  // True just when lengths are displayed in points.
  weight.isWholeUnit = displayUnitIsPoints(units);
  weight.isMixed = model_->weightMixed;
  weight_->setConfig(weight);
  miter_->setConfig(VXMStepperFieldConfig::plain(1, 1, 100, model_->miterMixed));
  marker_scale_->setConfig(VXMStepperFieldConfig::plain(10, 10, 1000, model_->markerScaleMixed));
}

void VXMStrokeSettingsView::showState() {
  const VXMStrokePaletteModel& m = *model_;
  // Comes before the valueChanged calls so that the texts are refreshed under the new unit and
  // mixed state, not the previous ones.
  applyConfigs();
  weight_->valueChanged();
  miter_->valueChanged();
  marker_scale_->valueChanged();
  weight_->setToolTip(QString::fromStdString(m.weightHelp()));
  auto select = [](const std::vector<VXMStrokeIconToggle*>& ts, const std::vector<VXMStrokeOption>& options,
                   const std::string& value) {
    // A value outside the table, such as "mixed", equals no option and leaves the whole group
    // unselected.
    for (size_t i = 0; i < ts.size(); ++i) ts[i]->setSelected(options[i].value == value);
  };
  select(caps_, VXMStrokePaletteModel::capOptions(), m.cap);
  select(joins_, VXMStrokePaletteModel::joinOptions(), m.join);
  select(aligns_, VXMStrokePaletteModel::alignOptions(), m.align);
  miter_label_->setForegroundRole(m.miterApplies() ? QPalette::WindowText : QPalette::PlaceholderText);
  strokeViewApplies(miter_box_, m.miterApplies());
  align_label_->setForegroundRole(m.alignClosed ? QPalette::WindowText : QPalette::PlaceholderText);
  strokeViewApplies(align_toggles_, m.alignClosed);
  align_row_->setToolTip(QString::fromStdString(m.alignHelp()));
  {
    // Without the blockers setChecked would emit toggled, whose handler calls showState again from
    // inside this one. The braces end the blocking right after the two boxes are set.
    const QSignalBlocker a(dashed_), b(non_scaling_);
    dashed_->setChecked(m.dashed);
    non_scaling_->setChecked(m.nonScaling);
  }
  dash_row_->setVisible(m.dashed);
  // The same index is used for the model's cells, so there must not be more fields than cells.
  for (size_t i = 0; i < dash_fields_.size(); ++i) {
    const QString t = QString::fromStdString(m.dashes[i]);
    // A focused cell is left alone so that a record arriving mid-typing does not replace the text.
    // Equal text is skipped because setText moves the cursor and clears the undo history.
    if (dash_fields_[i]->text() != t && !dash_fields_[i]->hasFocus()) dash_fields_[i]->setText(t);
  }
  auto choose = [](QComboBox* combo, const std::string& value) {
    const QSignalBlocker block(combo);
    // A kind that is not in the list gives -1, and the picker then keeps its present entry.
    const int i = combo->findData(QString::fromStdString(value));
    if (i >= 0) combo->setCurrentIndex(i);
  };
  choose(start_, m.markerStart);
  choose(end_, m.markerEnd);
  // Dims the whole row, caption included, while both ends are "none"; one marker at either end is
  // enough to enable it.
  strokeViewApplies(marker_row_, m.markerScaleApplies());
  marker_row_->setToolTip(QString::fromStdString(m.markerScaleHelp()));
}

}  // namespace vxm::palettes
