#include "app/toolbox/brush_size_slot.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/fields/numeric_field_editing.h"
#include "app/fields/numeric_input.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/toolbox/tool_slot_rules.h"
#include "app/toolbox/tool_slots.h"
#include "app/window/panel_view_models.h"
#include "app/window/tool_catalogue.h"
#include "engines/core/editor_engine.h"
#include "engines/core/tool_sizes.h"
#include "platform/qt/user_defaults.h"

namespace vxm::toolbox {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

QString brushCellTip(vxm_tool tool) {
  return qs(vxm_tool_display_name(tool)) + (tool == vxm_tool::tool_spray
                                                ? VXMBrushSizeToolSlot::tr(" — double-click to show the Brushes palette")
                                                : VXMBrushSizeToolSlot::tr(" — double-click to set size"));
}

}  // namespace

VXMBrushSizeToolSlot::VXMBrushSizeToolSlot(vxm_tool tool, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager,
                                           int cell, QWidget* parent)
    : VXMPopoverToolCell(tool, tool_vm, manager, cell, QStringLiteral("vxm.tool.") + qs(vxm_tool_raw_value(tool)),
                         qs(vxm_tool_display_name(tool)), brushCellTip(tool), parent) {}

void VXMBrushSizeToolSlot::doubleClicked() {
  if (tool_ == vxm_tool::tool_eraser)
    openSizePopover();
  else
    manager_.brushesStore().showPanel();
}

void VXMBrushSizeToolSlot::setDraft(double value) {
  draft_ = value;
  if (slider_) {
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(std::clamp(value, 2.0, 400.0))));
  }
  if (field_) field_->setText(QString::number(std::llround(value)));
}

void VXMBrushSizeToolSlot::openSizePopover() {
  if (popover_) return;
  auto* popup = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup->setObjectName(QStringLiteral("vxm.eraser.size"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFixedWidth(260);
  QVBoxLayout* column = popoverColumn(popup, tr("Eraser size"));

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  slider_ = new QSlider(Qt::Horizontal, popup);
  slider_->setRange(2, 400);
  slider_->setSingleStep(1);
  slider_->setFixedWidth(150);
  slider_->setFocusPolicy(Qt::NoFocus);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    draft_ = v;
    if (field_) field_->setText(QString::number(v));
  });
  field_ = new QLineEdit(popup);
  field_->setFixedWidth(56);
  field_->setAlignment(Qt::AlignRight);
  VXMNumericFieldEditing::markNumeric(field_);
  // Typed text that reads as a number becomes the draft; other text leaves it.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (std::optional<double> v = evaluateArithmetic(text.toStdString())) {
      draft_ = *v;
      const QSignalBlocker quiet(slider_);
      slider_->setValue(int(std::lround(std::clamp(*v, 2.0, 400.0))));
    }
  });
  connect(field_, &QLineEdit::returnPressed, this, &VXMBrushSizeToolSlot::commit);
  auto* unit = new QLabel(tr("px"), popup);
  row->addWidget(slider_);
  row->addWidget(field_);
  row->addWidget(unit);
  column->addLayout(row);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(tr("Cancel"), popup);
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  auto* ok = new QPushButton(tr("OK"), popup);
  connect(cancel, &QPushButton::clicked, popup, &QWidget::close);
  connect(ok, &QPushButton::clicked, this, &VXMBrushSizeToolSlot::commit);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  popover_ = popup;

  setDraft(manager_.defaults().real(kVXMEraserSizeKey).value_or(kVXMDefaultEraserSize));
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (std::shared_ptr<VXMEditorEngine> engine = doc ? doc->activeEngine() : nullptr) {
    QPointer<VXMBrushSizeToolSlot> self(this);
    engine->js_brush_width_a(false, [self](VXMResult<std::optional<double>> r) {
      if (self && r.ok() && r.value() && *r.value() > 0) self->setDraft(double(brushSizeForCommit(*r.value())));
    });
  }
  showOnTrailingEdge(this, popup);
  // The number is selected, ready to be typed over.
  QPointer<QLineEdit> field = field_;
  QTimer::singleShot(0, popup, [field] {
    if (!field) return;
    field->setFocus();
    VXMNumericFieldEditing::scheduleSelectAll(nullptr);
  });
}

void VXMBrushSizeToolSlot::commit() {
  const int64_t size = brushSizeForCommit(draft_);
  manager_.defaults().set_real(kVXMEraserSizeKey, double(size));
  draft_ = double(size);
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (std::shared_ptr<VXMEditorEngine> engine = doc ? doc->activeEngine() : nullptr)
    engine->js_set_eraser_params_a(size, {});
  if (popover_) popover_->close();
  chooseTool();
}

}  // namespace vxm::toolbox
