// VXMZoomControlSUI: the status row's zoom field with its drop-down of
// presets and Fit On Screen. It only shows and feeds VXMZoomControlModel; the
// field follows every published zoom.
#pragma once

#include <QWidget>

#include "app/window/zoom_control_model.h"

class QLineEdit;
class QToolButton;

class VXMZoomControlSUI : public QWidget {
  Q_OBJECT

 public:
  // The port lookup defaults to the window's document controller.
  explicit VXMZoomControlSUI(SVGBottomPanelVM& vm, VXMZoomControlModel::PortLookup port = {},
                             QWidget* parent = nullptr);

  VXMZoomControlModel& model() { return model_; }
  QLineEdit* field() const { return field_; }
  QToolButton* menuButton() const { return menu_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr double kFieldPointSize = 11;
  // The field's font: 11 points, or smaller when its text is wider than the field.
  void fitFieldFont();

  VXMZoomControlModel model_;
  QLineEdit* field_ = nullptr;
  QToolButton* menu_ = nullptr;
};
