// One object row of the Layers palette: eye, lock, the indented content
// (disclosure of a group, thumbnail, name, selection square, colour dot,
// target), clicks that select, and drag reordering among siblings. The drag
// carries the row's id as plain text; a drop hands whatever text it brings to
// the model, which changes nothing unless the two rows are siblings.
#pragma once

#include <QWidget>

#include <string>

#include "engines/values/layer_rows.h"
#include "palettes/layers/layers_palette_model.h"

class QLabel;
class QMimeData;
class QGraphicsOpacityEffect;

namespace vxm::layers {

class VXMLayersPaletteView;
class VXMSymbolButton;
class VXMObjectLockButton;
class VXMLayerThumbView;
class VXMColorMarks;
class VXMTargetCircleView;

class VXMObjectRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMObjectRowView(VXMLayersPaletteView& palette, QWidget* parent = nullptr);
  // The record and its layer stay valid until the model changes, when the
  // list binds the row again.
  void bind(const VXMLayerObject* object, const VXMLayer* layer, int depth, const VXMLayersRowMetrics& metrics);
  const std::string& objectId() const { return id_; }
  const VXMObjectRowState& state() const { return state_; }
  VXMSymbolButton* eye() const { return eye_; }
  VXMObjectLockButton* lock() const { return lock_; }
  VXMSymbolButton* disclosure() const { return disclosure_; }
  VXMTargetCircleView* target() const { return target_; }
  VXMLayerThumbView* thumbnail() const { return thumb_; }
  VXMColorMarks* marks() const { return marks_; }
  QLabel* nameLabel() const { return label_; }
  QWidget* indent() const { return indent_; }
  double contentOpacity() const;
  // The insertion mark drawn now: none, or along the top (true) or bottom edge.
  std::optional<bool> dropMark() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setTargeting(bool on);
  // A drop of text onto the row, handed to the model; false when refused.
  bool takeDrop(const QMimeData& data);

  VXMLayersPaletteView& palette_;
  const VXMLayerObject* object_ = nullptr;
  std::string id_;
  VXMObjectRowState state_;
  QPoint press_;
  bool pressed_ = false;
  VXMSymbolButton *eye_, *disclosure_;
  VXMObjectLockButton* lock_;
  QWidget *indent_, *content_;
  VXMLayerThumbView* thumb_;
  QLabel* label_;
  VXMColorMarks* marks_;
  VXMTargetCircleView* target_;
  QGraphicsOpacityEffect* fade_;
};

}  // namespace vxm::layers
