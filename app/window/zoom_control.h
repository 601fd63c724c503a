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

 private:
  VXMZoomControlModel model_;
  QLineEdit* field_ = nullptr;
  QToolButton* menu_ = nullptr;
};
