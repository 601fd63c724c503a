/*
 * Shows one object of the layer tree as a row that can be bound again, and turns its clicks and
 * drags into calls on the palette's model. bind() copies the id, works out the state and refreshes
 * the child widgets; an empty id_ marks a row with nothing bound, which the press, drag and drop
 * code tests for. During a drag the source row and the row under the pointer share the model's
 * drag_object_id and drop target, and the reorder itself is posted to run later.
 */
#include "palettes/layers/layers_object_rows.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "app/controller/layers_parse.h"
#include "app/controller/layers_vm.h"
#include "app/toolbox/paint_colors.h"
#include "palettes/layers/layers_thumbnails.h"
#include "palettes/layers/layers_view.h"
#include "platform/core/main_queue.h"
#include "palettes/common/drop_target.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::layers {

VXMObjectRowView::VXMObjectRowView(VXMLayersPaletteView& palette, QWidget* parent) : QWidget(parent), palette_(palette) {
  setObjectName(QStringLiteral("vxm.layers.object"));
  new vxm::palettes::VXMDropTarget(
      this, [](const QMimeData& data, QPoint) { return data.hasText(); },
      [this](std::optional<QPoint> at) { setTargeting(at.has_value()); },
      [this](const QMimeData& data, QPoint) { return takeDrop(data); });
  auto* row = vxm::palettes::paletteRow({6, 2, 6, 2}, 5, this);
  eye_ = new VXMSymbolButton("vxm.layers.object.eye", 16, 16, 10, this);
  row->addWidget(eye_);
  lock_ = new VXMObjectLockButton(this);
  row->addWidget(lock_);
  content_ = new QWidget(this);
  auto* items = vxm::palettes::paletteRow({0, 0, 0, 0}, 5, content_);
  indent_ = new QWidget(content_);
  indent_->setFixedWidth(0);
  indent_->setAttribute(Qt::WA_TransparentForMouseEvents);
  items->addWidget(indent_);
  QFont small = font();
  small.setPointSizeF(11);
  const VXMRowTail tail = addRowTail(content_, items, "object", QSize(22, 17), small);
  disclosure_ = tail.disclosure;
  thumb_ = tail.thumb;
  label_ = tail.label;
  label_->setForegroundRole(QPalette::PlaceholderText);  // the secondary colour
  marks_ = tail.marks;
  target_ = tail.target;
  fade_ = tail.fade;
  row->addWidget(content_, 1);

  // The model and the record are looked up at click time, since the row may have been bound to
  // another object after this connection was made.
  connect(eye_, &QToolButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm(); vm && object_) vm->setObjectVisible(*object_, !object_->visible);
  });
  connect(lock_, &QToolButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm(); vm && object_) vm->setObjectLocked(*object_, !object_->locked);
  });
  connect(disclosure_, &QToolButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm(); vm && !id_.empty()) vm->toggleExpandedObject(id_);
  });
  connect(target_, &QAbstractButton::clicked, this, [this] {
    if (VXMLayersVM* vm = palette_.vm(); vm && !id_.empty()) vm->selectObject(id_, VXMLayersPaletteView::shiftHeld());
  });
}

// With no object, layer or model the row drops its id and leaves its widgets as they were.
void VXMObjectRowView::bind(const VXMLayerObject* object, const VXMLayer* layer, int depth,
                            const VXMLayersRowMetrics& metrics) {
  object_ = object;
  VXMLayersVM* vm = palette_.vm();
  if (!object || !layer || !vm) {
    id_.clear();
    return;
  }
  id_ = object->id;
  state_ = objectRowState(*object, *layer, vm->selected_ids());
  eye_->setSymbol(state_.shown ? "eye.fill" : "eye.slash");
  eye_->setSymbolOpacity(state_.shown ? 1 : 0.5);
  // The object's own flag cannot bring it into view while a parent or the layer hides it, so the
  // eye is disabled then.
  eye_->setEnabled(!state_.eyeInherited);
  eye_->setToolTip(QString::fromStdString(state_.eyeHelp));
  eye_->setAccessibleDescription(state_.shown ? QStringLiteral("visible") : QStringLiteral("hidden"));
  lock_->setState(object->locked, state_.lockInherited, state_.name);
  indent_->setFixedWidth(depth * kObjectIndent);
  // A row that is not a group keeps the disclosure's place empty.
  disclosure_->setSymbol(object->isGroup ? "chevron.right" : "");
  // For anything but a group the button is invisible yet still takes up room, so clicks pass
  // through it. An empty group shows its arrow at 0.25 and disabled; one with children shows it at
  // full strength.
  disclosure_->setAttribute(Qt::WA_TransparentForMouseEvents, !object->isGroup);
  disclosure_->setEnabled(object->isGroup && !object->children.empty());
  disclosure_->setSymbolOpacity(!object->isGroup ? 0 : object->children.empty() ? 0.25 : 1);
  disclosure_->setTurned(object->isGroup && vm->expanded_objects().count(object->id) > 0);
  thumb_->setThumbSize(metrics.objectThumbWidth, metrics.objectThumbHeight);
  thumb_->setThumbnail(vm->thumb_defs(), VXMLayersParsing::thumbnailText(object->thumb), palette_.baseDir());
  label_->setText(QString::fromStdString(state_.name));
  const QColor colour = vxm::toolbox::colorFromHex(layer->color);
  marks_->setMarks(colour, state_.selected);
  target_->setTargeted(state_.selected, colour);
  target_->setToolTip(QString::fromStdString(state_.targetHelp));
  // The effect is enabled only for a hidden row; contentOpacity() relies on that and answers 1
  // while it is off.
  fade_->setOpacity(state_.shown ? 1 : kHiddenRowOpacity);
  fade_->setEnabled(!state_.shown);
  update();
}

double VXMObjectRowView::contentOpacity() const { return fade_->isEnabled() ? fade_->opacity() : 1.0; }

// Only the row the model names as drop target, with a dragged object known, has a mark; the model
// decides which edge.
std::optional<bool> VXMObjectRowView::dropMark() const {
  VXMLayersVM* vm = palette_.vm();
  if (!vm || id_.empty() || vm->drop_target_id() != id_ || !vm->drag_object_id) return std::nullopt;
  return vm->dropIsAbove(*vm->drag_object_id, id_);
}

void VXMObjectRowView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press_ = event->position().toPoint();
  pressed_ = true;
  if (VXMLayersVM* vm = palette_.vm(); vm && !id_.empty()) vm->selectObject(id_, VXMLayersPaletteView::shiftHeld());
}

void VXMObjectRowView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton) || id_.empty()) return;
  // Compares the sum of both distances: with a start distance of 10, a move of 6 across and 3 down
  // is still a click, while 6 and 4 begins a drag.
  if ((event->position().toPoint() - press_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_ = false;
  VXMLayersVM* vm = palette_.vm();
  if (!vm) return;
  // Must be set before exec(), which runs until the drag ends: setTargeting() and dropMark() read
  // it meanwhile.
  vm->drag_object_id = id_;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(id_));
  drag->setMimeData(data);
  drag->setPixmap(grab());
  drag->exec(Qt::MoveAction);
}

// Leaving clears the target only if it is still this row, so a late leave cannot wipe the mark of
// the row entered next.
void VXMObjectRowView::setTargeting(bool on) {
  VXMLayersVM* vm = palette_.vm();
  if (!vm || id_.empty()) return;
  if (on) {
    if (vm->drag_object_id && vm->canDrop(*vm->drag_object_id, id_) && vm->drop_target_id() != id_)
      vm->setDropTargetId(id_);
  } else if (vm->drop_target_id() == id_) {
    vm->setDropTargetId(std::nullopt);
  }
  update();
}

bool VXMObjectRowView::takeDrop(const QMimeData& data) {
  VXMLayersVM* vm = palette_.vm();
  if (!vm) return false;
  // Copied before the model is touched, since a change there may bind this row to another object.
  const std::string onto = id_;
  vm->drag_object_id.reset();
  vm->setDropTargetId(std::nullopt);
  if (!data.hasText() || onto.empty()) return false;
  // Whatever text arrives goes to the model, which checks that it is a sibling.
  const std::string dragged = data.text().toStdString();
  QPointer<VXMLayersVM> model(vm);
  // Lets the drop event return before the reorder, which can lead to the rows being bound again.
  // The true below therefore means that the text was handed over, not that anything moved.
  platform::MainQueue::shared().post([model, dragged, onto] {
    if (model) model->drop(dragged, onto);
  });
  return true;
}

void VXMObjectRowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect inset = rect().adjusted(6, 2, -6, -2);
  if (state_.selected && !id_.empty()) {
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.22f);
    p.fillRect(inset, accent);
  }
  if (std::optional<bool> above = dropMark()) {
    const QColor accent = palette().color(QPalette::Highlight);
    // Drawn after the tint and across the full width: in a row 24 high the lower mark starts at y
    // 22.
    p.fillRect(QRect(0, *above ? 0 : height() - 2, width(), 2), accent);
  }
}

}  // namespace vxm::layers
